// The build's guard against dropped coroutine starts: scripts/check_tasks.py refuses a function or
// lambda that returns a task without [[nodiscard]], and a task silenced or parked unused; the
// compiler, with warnings as errors, then refuses a call whose task is dropped. Each rule is shown
// on small trees of its own and by one wrong line added to a copy of the real tree, which passes
// as it is; the compiler's part on the project's own headers.
#include "support/source_trees.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace test_support;

namespace {

// Runs the check as the build does, on root.
Outcome check(const QString &root, const QString &stamp) {
    // The script comes from the real source tree even when root is a small made-up one, so the
    // rules judged here are the ones the build applies.
    return run(QStringLiteral("python3"),
               {QStringLiteral(KLVR_SOURCE_DIR "/scripts/check_tasks.py"), QStringLiteral("--root"), root,
                QStringLiteral("--stamp"), stamp},
               stamp);
}

// A screen whose starts are all declared and handed on as they should be.
const QByteArray goodScreen = "#pragma once\n"
                              "#include <qcoro/qcorotask.h>\n"
                              "class Screen {\n"
                              "public:\n"
                              "    [[nodiscard]] virtual QCoro::Task<bool> saveUnsaved();\n"
                              "private:\n"
                              "    [[nodiscard]] static QCoro::Task<> load(int generation);\n"
                              "};\n"
                              "template <typename T> [[nodiscard]] QCoro::Task<T> fetch(T value);\n"
                              "[[nodiscard]] QCoro::Task<std::optional<std::pair<int, int>>>\n"
                              "    pick(int first, int second);\n";
const QByteArray goodSource =
    "#include \"views/visits/screen.h\"\n"
    "// A definition of a declared member takes the declaration's attribute.\n"
    "QCoro::Task<> Screen::load(int generation) { co_return; }\n"
    "QCoro::Task<bool>\nScreen::saveUnsaved() { co_return true; }\n"
    "void start(int generation, int unused) {\n"
    "    Q_UNUSED(unused);\n"
    "    detached(Screen::load(generation), \"load\");\n"
    "    auto loader = Screen::load(generation);\n"
    "    detached(std::move(loader), \"loader\");\n"
    "    auto pick = [] [[nodiscard]] (int n) -> QCoro::Task<> { co_return; };\n"
    "    detached(pick(generation), \"pick\");\n"
    "}\n";

} // namespace

// The tests share no state: each data row builds its own tree or folder, so a wrong line in one
// row cannot reach another.
class TestTaskCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void judgesTasks_data() {
        QTest::addColumn<QList<Source>>("sources");
        // Every line must appear in the check's errors; the check passes when there are none.
        QTest::addColumn<QStringList>("errors");

        const Source header{"views/visits/screen.h", goodScreen};
        // Adds body to sources that pass, so that whatever the check reports for such a row comes
        // from body alone.
        const auto screen = [&](const QByteArray &body) {
            return QList<Source>{header, {"views/visits/screen.cpp", goodSource + body}};
        };
        QTest::newRow("declared, defined, detached and awaited") << screen(QByteArray()) << QStringList();
        QTest::newRow("free function without the attribute")
            << screen("QCoro::Task<> refresh();\n")
            << QStringList{"views/visits/screen.cpp:14: error: 'refresh' returns a task but is not [[nodiscard]]"};
        QTest::newRow("member without the attribute")
            << QList<Source>{{"state/support/holder.h", "struct Holder {\n    static QCoro::Task<int>\n"
                                                        "    reconnect(QString why);\n};\n"}}
            << QStringList{"state/support/holder.h:2: error: 'reconnect' returns a task but is not [[nodiscard]]"};
        QTest::newRow("attribute of the previous declaration does not carry over")
            << QList<Source>{{"base/common/waits.h",
                              "[[nodiscard]] QCoro::Task<> first();\nQCoro::Task<> second();\n"}}
            << QStringList{"base/common/waits.h:2: error: 'second' returns a task"};
        QTest::newRow("attribute only in a comment or a string")
            << screen("// [[nodiscard]]\nQCoro::Task<> commented();\n"
                      "const char *text = \"[[nodiscard]]\"; QCoro::Task<> quoted();\n")
            << QStringList{"'commented' returns a task but is not [[nodiscard]]",
                           "'quoted' returns a task but is not [[nodiscard]]"};
        QTest::newRow("lambda without the attribute")
            << screen("void f() {\n    auto pick = [this](QPointer<Screen> self) mutable -> QCoro::Task<> {\n"
                      "        co_return;\n    };\n    detached(pick(this), \"pick\");\n}\n")
            << QStringList{"views/visits/screen.cpp:15: error: lambda returning a task but is not [[nodiscard]]"};
        QTest::newRow("Q_UNUSED of a started task")
            << screen("void g() {\n    auto task = Screen::load(2);\n    Q_UNUSED(task);\n}\n")
            << QStringList{"views/visits/screen.cpp:16: error: Q_UNUSED(task) drops a started task"};
        QTest::newRow("Q_UNUSED of a variable of the task type")
            << screen("void g() {\n    QCoro::Task<int> asked = fetch(2);\n    Q_UNUSED(asked);\n}\n")
            << QStringList{"screen.cpp:16: error: Q_UNUSED(asked) drops a started task"};
        QTest::newRow("cast to void, std::ignore")
            << screen("void g() {\n    (void)Screen::load(1);\n    static_cast<void>(fetch(2));\n"
                      "    std::ignore = pick(1, 2);\n}\n")
            << QStringList{"screen.cpp:15: error: (void) drops the task of load()",
                           "screen.cpp:16: error: static_cast<void> drops the task of fetch()",
                           "screen.cpp:17: error: std::ignore = drops the task of pick()"};
        QTest::newRow("maybe_unused on a task")
            << screen("void g() {\n    [[maybe_unused]] auto loader = Screen::load(1);\n}\n")
            << QStringList{"screen.cpp:15: error: [[maybe_unused]] on the task 'loader' drops it"};
        QTest::newRow("task held and never awaited")
            << screen("void g() {\n    auto loader = Screen::load(1);\n}\n"
                      "void h() {\n    auto loader = Screen::load(1);\n    detached(std::move(loader), \"l\");\n}\n")
            << QStringList{"screen.cpp:15: error: the task 'loader' is held and never awaited"};
        // Here running is held and not awaited, which the row above refuses, yet under this path
        // it has to pass: this is where a task is let go on purpose.
        QTest::newRow("the facility itself may let a task go")
            << QList<Source>{{"base/common/detached.h",
                              "template <typename T> [[nodiscard]] QCoro::Task<> contain(QCoro::Task<T> task);\n"
                              "template <typename T> void detached(QCoro::Task<T> task) {\n"
                              "    QCoro::Task<> running = contain(std::move(task));\n}\n"}}
            << QStringList();
    }

    void judgesTasks() {
        QFETCH(QList<Source>, sources);
        QFETCH(QStringList, errors);

        const SourceTree tree(sources);
        QVERIFY(tree.isValid());
        const QString problem = mismatch(check(tree.root(), tree.stamp()), errors);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // The real tree passes; one wrong line added to it fails.
    void judgesTheRealTree_data() {
        QTest::addColumn<QList<Source>>("wrong");
        QTest::addColumn<QString>("error");

        // No added source and an empty error: the copy of the tree has to pass as it is. Without
        // this row the failures below could come from something already wrong in the tree.
        QTest::newRow("as it stands") << QList<Source>() << QString();
        // The expected texts here give no file or line, since the place of an added line can move
        // when the real file changes.
        QTest::newRow("a screen's start declared without the attribute")
            << QList<Source>{{"views/support/tickets_screen.h", "QCoro::Task<> reloadTickets();\n"}}
            << QStringLiteral("'reloadTickets' returns a task but is not [[nodiscard]]");
        QTest::newRow("a start silenced with Q_UNUSED")
            << QList<Source>{{"views/support/tickets_screen.cpp",
                              "void again(QWidget *context) {\n"
                              "    auto task = ContextExtension::showPopUpLoader(context);\n"
                              "    Q_UNUSED(task);\n}\n"}}
            << QStringLiteral("Q_UNUSED(task) drops a started task");
    }

    void judgesTheRealTree() {
        QFETCH(QList<Source>, wrong);
        QFETCH(QString, error);

        const SourceTree tree(wrong, true);
        QVERIFY(tree.isValid());
        const QString problem = mismatch(check(tree.root(), tree.stamp()), expected(error));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // With the attribute in place, the compiler (warnings as errors, as the build has them) refuses
    // a dropped start of the project's own declarations and takes the ones handed on.
    void compilerRefusesADroppedStart_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("builds");

        // Each body is pasted into start() behind an indent, so its first line has none; 1ms works
        // through the using directive written there.
        QTest::newRow("detached and awaited") << QByteArray("detached(delays::wait(1ms), \"pause\");\n"
                                                            "    auto pick = [] [[nodiscard]] () -> QCoro::Task<> {\n"
                                                            "        co_await delays::wait(1ms);\n    };\n"
                                                            "    detached(pick(), \"pick\");\n")
                                              << true;
        // Relies on the attribute at the real declaration of delays::wait: were it taken off
        // there, this body would compile and the row would fail.
        QTest::newRow("a declared start dropped") << QByteArray("delays::wait(1ms);\n") << false;
        QTest::newRow("a lambda's start dropped")
            << QByteArray("auto pick = [] [[nodiscard]] () -> QCoro::Task<> { co_return; };\n    pick();\n")
            << false;
    }

    void compilerRefusesADroppedStart() {
        QFETCH(QByteArray, body);
        QFETCH(bool, builds);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile source(dir.filePath(QStringLiteral("start.cpp")));
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write("#include \"base/common/delays.h\"\n#include \"base/common/detached.h\"\n"
                     "using namespace std::chrono_literals;\n"
                     "void start() {\n    " +
                     body + "}\n");
        // QFile buffers its writes; without the close the compiler could read an empty or cut-off
        // file.
        source.close();
        const QString headers = QLibraryInfo::path(QLibraryInfo::HeadersPath);
        // -fsyntax-only gives the warnings without writing an object file, and -Werror turns the
        // one for a dropped nodiscard value into a failing exit code. -fPIC is there because Qt's
        // headers may refuse to compile without it.
        const Outcome outcome =
            run(QStringLiteral(KLVR_CXX_COMPILER),
                {QStringLiteral("-std=c++20"), QStringLiteral("-fsyntax-only"), QStringLiteral("-fPIC"),
                 QStringLiteral("-Wall"), QStringLiteral("-Wextra"), QStringLiteral("-Wpedantic"),
                 QStringLiteral("-Werror"), QStringLiteral("-I" KLVR_SOURCE_DIR "/src"),
                 QStringLiteral("-I" KLVR_QCORO_INCLUDE), QStringLiteral("-I") + headers,
                 QStringLiteral("-I") + headers + QStringLiteral("/QtCore"), source.fileName()});
        // Asked first, so that a compiler that could not be started is reported as such and not as
        // a wrong verdict on the code.
        QVERIFY2(outcome.exitCode != -1, "the compiler did not run");
        // A failing exit code alone is not enough for a refused body: a missing header would give
        // one too, so the message has to mention nodiscard.
        if (builds)
            QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.errors));
        else
            QVERIFY2(outcome.exitCode != 0 && outcome.errors.contains(QStringLiteral("nodiscard")),
                     qPrintable(outcome.errors));
    }
};

// No widgets are involved, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestTaskCheck)
#include "tst_task_check.moc"
