/*
 * Writes small source files into a temporary folder, runs a checking program over them and
 * compares its exit code, output and stamp file with what a test expects. A SourceTree does its
 * work in the constructor, so a test looks at isValid() before it hands root() and stamp() to a
 * check. run() turns the finished process into an Outcome, and mismatch() reduces that Outcome to
 * an empty string or to a text the test can print.
 */
#include "support/source_trees.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace test_support {

bool addSources(const QDir &root, const QList<Source> &sources) {
    for (const Source &source : sources) {
        const QString path = root.filePath(source.path);
        if (!QDir().mkpath(QFileInfo(path).path()))
            return false;
        QFile file(path);
        // Append keeps what the file already holds, so a source that names a copied file grows it
        // at the end, and two sources with one path follow each other.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        file.write(source.text);
    }
    return true;
}

bool copyTree(const QString &from, const QDir &to) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to.filePath(QDir(from).relativeFilePath(path));
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(path, target))
            return false;
    }
    return true;
}

SourceTree::SourceTree(const QList<Source> &sources, bool onTheRealTree) {
    const QDir src(root());
    // The copy comes first because QFile::copy refuses a target that exists. mkpath is there for
    // an empty list of sources, which would otherwise leave no src/ at all. The first step that
    // fails leaves mValid false.
    mValid = mDir.isValid() && (!onTheRealTree || copyTree(QStringLiteral(KLVR_SOURCE_DIR "/src"), src)) &&
             QDir().mkpath(src.path()) && addSources(src, sources);
}

QString SourceTree::root() const {
    return mDir.filePath(QStringLiteral("src"));
}

QString SourceTree::stamp() const {
    return mDir.filePath(QStringLiteral("ok.stamp"));
}

Outcome run(const QString &program, const QStringList &arguments, const QString &stamp) {
    QProcess process;
    process.start(program, arguments);
    Outcome outcome;
    // The limit is four minutes. A program that did not start, is still running or crashed keeps
    // exitCode at -1, which mismatch() reports whether a pass or errors were expected, since it
    // accepts just 0 or 1.
    if (!process.waitForFinished(240000) || process.exitStatus() != QProcess::NormalExit)
        return outcome;
    outcome.exitCode = process.exitCode();
    outcome.errors = QString::fromUtf8(process.readAllStandardError() + process.readAllStandardOutput());
    outcome.stamped = !stamp.isEmpty() && QFile::exists(stamp);
    return outcome;
}

QString mismatch(const Outcome &outcome, const QStringList &errors) {
    const bool pass = errors.isEmpty();
    // A pass needs exit code 0, the stamp and no output at all; expected errors need exit code 1
    // and no stamp. Their texts are looked for afterwards, as parts of the output.
    if (outcome.exitCode != (pass ? 0 : 1) || outcome.stamped != pass || (pass && !outcome.errors.isEmpty()))
        return QStringLiteral("exit code %1, stamp %2, errors:\n%3")
            .arg(outcome.exitCode)
            .arg(outcome.stamped)
            .arg(outcome.errors);
    for (const QString &error : errors) {
        if (!outcome.errors.contains(error))
            return QStringLiteral("no \"%1\" in:\n%2").arg(error, outcome.errors);
    }
    return QString();
}

} // namespace test_support
