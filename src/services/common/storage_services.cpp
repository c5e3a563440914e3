/*
 * Supplies the client's own folders and does the file work inside them: cleaning names, storing
 * copies, and listing and deleting recordings. The folder getters create what they return, so
 * asking for a path touches the disk. Before storeData() writes or deleteFile() removes anything,
 * resolvedEntry() resolves the links in the parent folders and insideRoots() requires the result
 * to lie under the support, cache or temporary folder. A stored file is built beside its target,
 * through the kernel where possible and through memory otherwise, and takes its final name only on
 * commit.
 */
#include "services/common/storage_services.h"

#include "base/common/logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>
#include <optional>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <cerrno>
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

namespace {

QString ensured(const QString &path) {
    QDir().mkpath(path);
    return QDir::cleanPath(path);
}

// Gives a folder name from the application name: "My App" becomes "my_app". When nothing usable is
// left, the fallback "klvr" is used.
QString clientName() {
    const QString name = QCoreApplication::applicationName().trimmed().toLower();
    const QString safe = StorageServices::safeFileName(name, QStringLiteral("klvr"));
    return safe.contains(QLatin1Char(' ')) ? QString(safe).replace(QLatin1Char(' '), QLatin1Char('_')) : safe;
}

// The real location of a path whose last components may not exist yet: the canonical form of
// its deepest existing ancestor followed by the rest. Only absolute paths are accepted.
std::optional<QString> realLocation(const QString &path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return std::nullopt;
    QString existing = QDir::cleanPath(path);
    QStringList rest;
    // Walks up until something exists and collects the names passed. If /a/link points to /b and x
    // does not exist yet, /a/link/x/y.wav leaves x and y.wav in rest and comes out as /b/x/y.wav.
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        const QString parent = info.path();
        // The root is its own parent; without this test the loop would not end there.
        if (parent == existing)
            return std::nullopt;
        rest.prepend(info.fileName());
        existing = parent;
    }
    QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    for (const QString &component : rest)
        canonical += QLatin1Char('/') + component;
    return canonical;
}

// The path with its parent resolved and its last component kept as it is, so that a link in
// our folder is handled as the link, not as what it points to.
std::optional<QString> resolvedEntry(const QString &path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return std::nullopt;
    // Cleaning drops a trailing slash, which would otherwise leave the file name empty.
    const QFileInfo info(QDir::cleanPath(path));
    const QString name = info.fileName();
    // These names stand for a folder, not for an entry in the parent, so the parent check would
    // say nothing about them.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    const std::optional<QString> parent = realLocation(info.path());
    if (!parent)
        return std::nullopt;
    return *parent + QLatin1Char('/') + name;
}

// candidate must already be resolved, as the root is made canonical here. The added slash keeps
// /x/cache-old/f from matching the root /x/cache, and it also means that the root itself does not
// count as inside.
bool under(const QString &candidate, const QString &root) {
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return false;
    return candidate.startsWith(canonicalRoot + QLatin1Char('/'));
}

// Each getter creates its folder first, which gives canonicalFilePath() something to resolve; for
// a folder that does not exist it returns an empty text.
bool insideRoots(const QString &resolved) {
    return under(resolved, StorageServices::getAppSupportPath()) ||
           under(resolved, StorageServices::getAppCachePath()) ||
           under(resolved, StorageServices::getTempPath());
}

bool isReservedWindowsName(const QString &name) {
    static const QStringList reserved = {
        QStringLiteral("con"),  QStringLiteral("prn"),  QStringLiteral("aux"),  QStringLiteral("nul"),
        QStringLiteral("com1"), QStringLiteral("com2"), QStringLiteral("com3"), QStringLiteral("com4"),
        QStringLiteral("com5"), QStringLiteral("com6"), QStringLiteral("com7"), QStringLiteral("com8"),
        QStringLiteral("com9"), QStringLiteral("lpt1"), QStringLiteral("lpt2"), QStringLiteral("lpt3"),
        QStringLiteral("lpt4"), QStringLiteral("lpt5"), QStringLiteral("lpt6"), QStringLiteral("lpt7"),
        QStringLiteral("lpt8"), QStringLiteral("lpt9")};
    // Windows reserves these names whatever extension follows, so only the part before the first
    // dot counts: "NUL.tar.gz" gives "nul".
    const QString stem = name.section(QLatin1Char('.'), 0, 0).toLower();
    return reserved.contains(stem);
}

} // namespace

namespace {

constexpr QFileDevice::Permissions kOwnerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Applied at each request, so a folder whose permissions were widened is narrowed again the next
// time its path is asked for.
QString ownersOnly(const QString &folder) {
    QFile::setPermissions(folder, kOwnerFolder);
    return folder;
}

} // namespace

QString StorageServices::getAppSupportPath() {
    return ownersOnly(ensured(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
}

QString StorageServices::getDownloadedAudioPath() {
    return ownersOnly(ensured(getAppCachePath() + QStringLiteral("/audio")));
}

bool StorageServices::makePrivate(const QString &path) {
    return QFile::setPermissions(path, kOwnerFile);
}

void StorageServices::clearDownloadedAudio() {
    const QDir folder(getDownloadedAudioPath());
    // The filters also list links, including those whose target is gone. deleteFile() removes such
    // a link itself and leaves its target alone; subfolders are not listed and stay.
    for (const QFileInfo &file : folder.entryInfoList(QDir::Files | QDir::System | QDir::Hidden))
        deleteFile(file.absoluteFilePath());
}

QString StorageServices::getTakesPath() {
    return ownersOnly(ensured(getAppSupportPath() + QStringLiteral("/takes")));
}

// Takes lie directly in the takes folder and are named audio-*.wav, in lower case. Both folders
// are compared in canonical form, so a path that reaches the folder through a link still matches.
// Whether the file exists is not checked.
bool StorageServices::isTake(const QString &path) {
    const QFileInfo file(path);
    return file.fileName().startsWith(QLatin1String("audio-")) && file.suffix() == QLatin1String("wav") &&
           QFileInfo(file.absolutePath()).canonicalFilePath() ==
               QFileInfo(getTakesPath()).canonicalFilePath();
}

// A take that is already gone still gives true, because deleteFile() counts an absent file as
// deleted.
bool StorageServices::dropTake(const QString &path) {
    return isTake(path) && deleteFile(path);
}

QStringList StorageServices::takes() {
    QStringList out;
    const QDir folder(getTakesPath());
    for (const QFileInfo &file :
         folder.entryInfoList({QStringLiteral("audio-*.wav")}, QDir::Files | QDir::NoSymLinks, QDir::Name))
        out << file.absoluteFilePath();
    return out;
}

QString StorageServices::getAppCachePath() {
    return ensured(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
}

QString StorageServices::getTempPath() {
    QString name = clientName();
#ifdef Q_OS_UNIX
    // The system's temporary folder is shared: keep one folder per user, reachable by its owner only.
    name += QLatin1Char('-') + QString::number(::getuid());
#endif
    const QString path = QDir::cleanPath(QDir::tempPath() + QLatin1Char('/') + name);
    // mkpath() also succeeds when the folder is already there, whoever made it, so the owner is
    // looked at afterwards.
    QDir().mkpath(path);
    const QFileInfo info(path);
#ifdef Q_OS_UNIX
    // isDir() follows links, so a link to a folder has to be ruled out separately.
    if (info.isSymLink() || !info.isDir() || info.ownerId() != ::getuid()) {
        // Someone else's folder under our name: use one inside our cache instead.
        return ensured(getAppCachePath() + QStringLiteral("/tmp"));
    }
#endif
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

bool StorageServices::isInsideOwnFolders(const QString &path) {
    const std::optional<QString> resolved = resolvedEntry(path);
    return resolved && insideRoots(*resolved);
}

QString StorageServices::safeFileName(const QString &name, const QString &fallback) {
    QString base = name;
    // Both separators count on each platform: "..\..\a/b.wav" is cut down to "b.wav".
    const qsizetype cut = std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        base = base.mid(cut + 1);
    QString clean;
    clean.reserve(base.size());
    static const QString invalid = QStringLiteral("<>:\"|?*");
    for (const QChar c : std::as_const(base)) {
        // Besides control characters and those Windows forbids, this drops invisible format
        // characters such as direction marks, which can make a name display differently from what
        // it is.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || invalid.contains(c) ||
            c.category() == QChar::Other_Format)
            continue;
        clean.append(c);
    }
    // Dots and spaces go from both ends only: ".." becomes empty, ".notes" becomes "notes" and
    // "a.b" stays.
    qsizetype start = 0;
    qsizetype end = clean.size();
    while (start < end && (clean[start] == QLatin1Char('.') || clean[start].isSpace()))
        ++start;
    while (end > start && (clean[end - 1] == QLatin1Char('.') || clean[end - 1].isSpace()))
        --end;
    clean = clean.mid(start, end - start);
    // Most file systems allow 255 bytes per name; keep the extension when shortening.
    while (clean.toUtf8().size() > 255) {
        // The limit is in bytes but the cut is in characters, so one goes per round and the size
        // is measured again. For 300 letters plus ".wav" the stem shrinks to 251, giving 255 in
        // all. An ending longer than 16 characters, dot included, is treated as part of the name
        // and shortened with it.
        const qsizetype dot = clean.lastIndexOf(QLatin1Char('.'));
        const QString suffix = dot > 0 && clean.size() - dot <= 16 ? clean.mid(dot) : QString();
        QString stem = clean.left(clean.size() - suffix.size());
        stem.chop(1);
        clean = stem + suffix;
    }
    // Tested last, because the trimming above can leave an empty or reserved name. The fallback is
    // returned as given, so it must itself be a valid file name.
    if (clean.isEmpty() || isReservedWindowsName(clean))
        return fallback;
    return clean;
}

QString StorageServices::pathIn(const QString &folder, const QString &name) {
    return QDir::cleanPath(folder) + QLatin1Char('/') + safeFileName(name);
}

bool StorageServices::deleteFile(const QString &path) {
    qCDebug(klvrDev).noquote() << "Triggered for delete =>" << path;
    const std::optional<QString> resolved = resolvedEntry(path);
    if (!resolved || !insideRoots(*resolved)) {
        qCWarning(klvrDev) << "Refused to delete a file outside the client's folders";
        return false;
    }
    const QFileInfo info(*resolved);
    // An absent file counts as deleted. exists() follows links, so without the link test a link
    // whose target is gone would be taken for absent and left behind.
    if (!info.isSymLink() && !info.exists())
        return true;
    // A link to a folder passes, since removing it takes away only the link.
    if (info.isDir() && !info.isSymLink()) {
        qCWarning(klvrDev) << "Refused to delete a folder";
        return false;
    }
    if (!QFile::remove(*resolved)) {
        qCWarning(klvrDev) << "Could not delete a file of the client's folders";
        return false;
    }
    return true;
}

namespace {

// Unavailable means that no byte was written, so the caller can start from the beginning. Failed
// sets the error text and may leave part of the data in the target, which must then be discarded.
enum class KernelCopy { Done, Unavailable, Failed };

// Copies the whole of `source` into the empty `target` inside the kernel: a reflink where the
// file system shares blocks between files (nothing is copied at all), else copy_file_range, which
// moves the bytes without bringing them into the process. Unavailable when neither can start (the
// files lie on file systems the kernel cannot copy between, or the platform has neither): the
// caller then copies through memory. A recording of hundreds of megabytes costs the client a few
// system calls instead of reading and writing every byte.
KernelCopy kernelCopy(QFile &source, QFileDevice &target, qint64 total,
                      const StorageServices::CopyProgress &progress, qint64 &copied, std::string &error) {
#ifdef Q_OS_LINUX
    const int from = source.handle();
    const int to = target.handle();
    if (from < 0 || to < 0)
        return KernelCopy::Unavailable;
    // Any failure of the clone just leads on to the copy below. An empty source skips both and
    // ends as Done.
    if (total > 0 && ::ioctl(to, FICLONE, from) == 0) {
        copied = total;
        if (progress)
            progress(copied, total);
        return KernelCopy::Done;
    }
    // Pieces small enough to tell the progress as the copy goes.
    constexpr qint64 piece = StorageServices::kernelCopyPieceBytes;
    // With its own offsets copy_file_range leaves the position of both files alone, so a fallback
    // to memory still starts reading at byte 0.
    loff_t in = 0;
    loff_t out = 0;
    while (copied < total) {
        const ssize_t n =
            ::copy_file_range(from, &in, to, &out, std::size_t(std::min(piece, total - copied)), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // These errors mean "not possible here" only before the first byte. Once something was
        // copied, falling back would write the start a second time, so the same errors then count
        // as a failure.
        if (n < 0 && copied == 0 &&
            (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF ||
             errno == EPERM))
            return KernelCopy::Unavailable;
        if (n < 0) {
            error = std::strerror(errno);
            return KernelCopy::Failed;
        }
        // The source ended early (it shrank while copied): what was there is what is kept.
        if (n == 0)
            break;
        copied += n;
        if (progress)
            progress(copied, total);
    }
    return KernelCopy::Done;
#else
    Q_UNUSED(source);
    Q_UNUSED(target);
    Q_UNUSED(total);
    Q_UNUSED(progress);
    Q_UNUSED(copied);
    Q_UNUSED(error);
    return KernelCopy::Unavailable;
#endif
}

} // namespace

QString StorageServices::storeData(const QString &sourcePath, const QString &targetPath,
                                   const CopyProgress &progress) {
    const std::optional<QString> target = resolvedEntry(targetPath);
    if (!target || !insideRoots(*target))
        throw StorageError("the target lies outside the client's folders");
    // Refused because QSaveFile writes to the file a link points to, which the folder check above
    // has not looked at.
    if (QFileInfo(*target).isSymLink())
        throw StorageError("the target is a symbolic link");
    if (QFileInfo(*target).isDir())
        throw StorageError("the target is a folder");

    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        throw StorageError("cannot read the source file: " + source.errorString().toStdString());
    QDir().mkpath(QFileInfo(*target).path());
    // Writes to a temporary file and renames it on commit(), so an existing target keeps its old
    // content if anything fails before that.
    QSaveFile out(*target);
    if (!out.open(QIODevice::WriteOnly))
        throw StorageError("cannot write the target file: " + out.errorString().toStdString());
    const qint64 total = source.size();
    qint64 copied = 0;
    std::string copyError;
    switch (kernelCopy(source, out, total, progress, copied, copyError)) {
    case KernelCopy::Done:
        break;
    case KernelCopy::Failed:
        out.cancelWriting();
        throw StorageError("cannot copy the file: " + copyError);
    case KernelCopy::Unavailable: {
        // Pieces of 1 MiB bound the memory used: a file of 2.5 MiB takes three reads and reports
        // progress three times.
        constexpr qint64 chunk = 1 << 20;
        while (!source.atEnd()) {
            const QByteArray bytes = source.read(chunk);
            // read() gives an empty array both at the end and on an error, so the error state has
            // to tell them apart.
            if (bytes.isEmpty() && source.error() != QFileDevice::NoError) {
                out.cancelWriting();
                throw StorageError("cannot read the source file: " + source.errorString().toStdString());
            }
            if (out.write(bytes) != bytes.size()) {
                out.cancelWriting();
                throw StorageError("cannot write the target file: " + out.errorString().toStdString());
            }
            copied += bytes.size();
            if (progress)
                progress(copied, total);
        }
        break;
    }
    }
    // Set before the commit, so that the data is already closed to other users when it appears
    // under its final name.
    out.setPermissions(kOwnerFile);
    if (!out.commit())
        throw StorageError("cannot write the target file: " + out.errorString().toStdString());
    makePrivate(*target);
    // The caller gets its own path back, cleaned but with links in the parent folders unresolved.
    const QString stored = QDir::cleanPath(targetPath);
    qCDebug(klvrDev).noquote() << "Currently stored in =>" << stored;
    return stored;
}
