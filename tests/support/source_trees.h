#pragma once

// Small source trees for the tests of the build's checks (scripts/check_*.py): files written
// into a temporary src/, or added to a copy of the real tree, and the check's outcome.

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace test_support {

// One file of a tree: its path under src/ and its text. The text is added to the end of the
// file, which is created when missing (so a copy of the real tree gets one wrong line more).
struct Source {
    QString path;
    QByteArray text;
};

struct Outcome {
    int exitCode = -1; // -1: did not run to its end
    QString errors;    // what it wrote, standard error first
    bool stamped = false;
};

bool addSources(const QDir &root, const QList<Source> &sources);
bool copyTree(const QString &from, const QDir &to);

// A temporary src/ holding the sources, after a copy of the project's own src/ when
// `onTheRealTree`; the stamp a passing check leaves goes beside it.
class SourceTree {
public:
    explicit SourceTree(const QList<Source> &sources, bool onTheRealTree = false);
    bool isValid() const { return mValid; }
    QString root() const;
    QString stamp() const;
    // A path in the temporary folder, beside src/.
    QString filePath(const QString &name) const { return mDir.filePath(name); }

private:
    QTemporaryDir mDir;
    bool mValid = false;
};

// The errors a row expects: none (a pass) for an empty text.
inline QStringList expected(const QString &error) {
    return error.isEmpty() ? QStringList() : QStringList{error};
}

// Runs program with arguments; `stamp` is the file a passing check leaves.
Outcome run(const QString &program, const QStringList &arguments, const QString &stamp = QString());

// What is wrong with an outcome that should show every one of errors (a pass when there are none),
// or nothing. The stamp the build waits for exists only after a pass.
QString mismatch(const Outcome &outcome, const QStringList &errors);

} // namespace test_support

Q_DECLARE_METATYPE(QList<test_support::Source>)
