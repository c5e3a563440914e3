#include "services/common/file_lock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

FileLock::~FileLock() {
    unlock();
}

FileLock::FileLock(FileLock &&other) noexcept
    : mPath(std::move(other.mPath)), mError(std::move(other.mError)), mFd(other.mFd) {
    other.mFd = -1;
}

FileLock &FileLock::operator=(FileLock &&other) noexcept {
    if (this != &other) {
        unlock();
        mPath = std::move(other.mPath);
        mError = std::move(other.mError);
        mFd = other.mFd;
        other.mFd = -1;
    }
    return *this;
}

FileLock::Result FileLock::tryLock() {
    if (mFd >= 0)
        return Result::Locked;
    mError.clear();
    const QByteArray native = QFile::encodeName(mPath);
    // A holder that closes deletes the file while it still holds the lock. Whoever opened the
    // old file just before may then lock an unlinked file, so the lock only counts when the
    // name still leads to the very file that was locked; otherwise try again with the new one.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            mError = QStringLiteral("Could not open lock file: %1")
                         .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return Result::Failed;
        }
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK) {
                mError = QStringLiteral("The lock file is held by another process.");
                return Result::HeldElsewhere;
            }
            mError =
                QStringLiteral("Could not lock file: %1").arg(QString::fromLocal8Bit(std::strerror(err)));
            return Result::Failed;
        }
        struct stat byFd {};
        struct stat byName {};
        if (::fstat(fd, &byFd) == 0 && ::stat(native.constData(), &byName) == 0 &&
            byFd.st_dev == byName.st_dev && byFd.st_ino == byName.st_ino) {
            mFd = fd;
            return Result::Locked;
        }
        ::close(fd);
    }
    mError = QStringLiteral("The lock file keeps being replaced.");
    return Result::Failed;
}

void FileLock::unlock(bool removeFile) {
    if (mFd < 0)
        return;
    if (removeFile)
        ::unlink(QFile::encodeName(mPath).constData());
    ::close(mFd); // closing the only descriptor of the description releases the flock
    mFd = -1;
}
