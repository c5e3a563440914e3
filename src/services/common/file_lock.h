#pragma once

#include <QString>

#include <utility>

// An exclusive, non-waiting lock on a file, taken with flock(): the lock belongs to the open
// file description, so a second descriptor in this same process cannot take it either, and a
// child process never inherits it (the descriptor is close-on-exec).
class FileLock {
public:
    enum class Result { Locked, HeldElsewhere, Failed };

    FileLock() = default;
    explicit FileLock(QString path) : mPath(std::move(path)) {}
    ~FileLock();

    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    FileLock(FileLock &&other) noexcept;
    FileLock &operator=(FileLock &&other) noexcept;

    // Creates the file when missing (mode 0600) and takes the lock without waiting.
    Result tryLock();

    // Gives the lock up; with removeFile the file is deleted first, while still held, so that
    // nobody can lock a name that is about to disappear.
    void unlock(bool removeFile = false);

    bool isLocked() const { return mFd >= 0; }
    const QString &path() const { return mPath; }
    // Why the last tryLock did not give Locked.
    const QString &errorString() const { return mError; }

private:
    QString mPath;
    QString mError;
    int mFd = -1;
};
