#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

#include <stdexcept>

// The client's standard folders and its two file helpers. Files are written and deleted only
// inside the client's own folders (application support with its takes folder, cache, and its
// private temporary folder); names that come from the server or the user go through safeFileName
// first.
// Safe to call from worker threads.
class StorageServices {
public:
    class StorageError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Created when missing. The application-support folder (the store, copies of recordings) is
    // its owner's only.
    static QString getAppSupportPath();
    static QString getAppCachePath();
    // The client's private folder under the system's temporary folder (owner-only access);
    // downloaded print logos and pictures go here. A reboot may empty it.
    static QString getTempPath();
    // Where visit recordings are made ("takes"): a folder of the application-support folder its
    // owner alone can enter, beside the copies kept for upload, so that a take survives a crash, a
    // kill and a reboot until the provider has decided on it.
    static QString getTakesPath();
    // The visit audio downloaded for playback: a folder of the cache its owner alone can enter.
    // Its files are only ever a copy of what the service holds.
    static QString getDownloadedAudioPath();

    // Only the owner may read and write the file (0600 where modes exist). False when that
    // could not be set.
    static bool makePrivate(const QString &path);
    // Deletes every downloaded audio file (at sign-out and at start-up).
    static void clearDownloadedAudio();
    // The recording takes ("audio-*.wav") in the takes folder, by absolute path, in name order
    // (the name holds the start time).
    static QStringList takes();
    // A recording take of this client ("audio-*.wav" in its takes folder), never a file the
    // provider picked.
    static bool isTake(const QString &path);
    // Deletes the file when it is a take; false when it is none or could not be deleted.
    static bool dropTake(const QString &path);

    // True when the path names something strictly inside one of the folders above, after
    // resolving "..", and symbolic links of the folders on the way.
    static bool isInsideOwnFolders(const QString &path);

    // The last component of the name, without separators, control characters, characters
    // that are invalid in Windows names, and leading or trailing dots and spaces; the fallback
    // when nothing usable is left.
    static QString safeFileName(const QString &name, const QString &fallback = QStringLiteral("file"));
    // folder + "/" + safeFileName(name).
    static QString pathIn(const QString &folder, const QString &name);

    // Deletes the file when it exists. A missing file is no error (true). A path outside the
    // client's folders, or a folder, is left alone (false, with a warning).
    static bool deleteFile(const QString &path);

    // Copies all bytes of the source file to the target path, creating or replacing it, and
    // returns the target path. The target must lie inside the client's folders and must not
    // be a symbolic link. Throws StorageError when the copy cannot be made; a failed copy
    // leaves an existing target as it was. `progress` hears the bytes copied so far and the
    // source's length after every chunk, on the thread that copies (any thread may).
    // The copy is made by the kernel where it can (a reflink, else copy_file_range), a piece of
    // this size at a time, each piece told to `progress`; through memory otherwise.
    using CopyProgress = std::function<void(qint64 copied, qint64 total)>;
    static constexpr qint64 kernelCopyPieceBytes = 1LL << 20;
    static QString storeData(const QString &sourcePath, const QString &targetPath,
                             const CopyProgress &progress = {});
};
