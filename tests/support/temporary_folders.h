#pragma once

#include <QDir>
#include <QTemporaryDir>

// Points the client's data, cache and temporary folders into root, so that a test run writes
// nothing outside it. Call before anything asks for a standard folder.
inline void useTemporaryFolders(const QTemporaryDir &root) {
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", root.filePath(QStringLiteral("cache")).toUtf8());
    QDir().mkpath(root.filePath(QStringLiteral("tmp")));
    qputenv("TMPDIR", root.filePath(QStringLiteral("tmp")).toUtf8());
}
