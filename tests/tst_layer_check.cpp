// The build's include check (scripts/check_layers.py). A file's layer is its top folder under src/;
// it may include its own and lower layers only, whatever the brackets, no widget header below the
// views, no include loop, no file outside the layer folders, and a header that names its only
// includers (the service locator's) is included by no other. Each rule is shown on small trees of
// its own and by one wrong line added to a copy of the real tree, which passes as it is.
#include "support/source_trees.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace test_support;

namespace {

// Runs the check as the build does, on root, with the given include folders of the widget toolkit.
Outcome check(const QString &root, const QStringList &widgetDirs, const QString &stamp) {
    // KLVR_SOURCE_DIR is a string literal from the build, joined to the path at compile time, so
    // the script is found whatever folder the test is started in.
    QStringList arguments{QStringLiteral(KLVR_SOURCE_DIR "/scripts/check_layers.py"),
                          QStringLiteral("--root"), root};
    // The layers go in lowest first, and that order is what the expected errors reflect: 'views'
    // comes after 'services' here and is reported as "above 'services'".
    for (const char *layer : {"base", "services", "state", "views"})
        arguments << QStringLiteral("--layer") << QString::fromLatin1(layer);
    // The file named by --program may lie outside the layer folders: main.cpp stands at the root
    // in the first row below and raises no error, while helpers.h in the same place does.
    arguments << QStringLiteral("--widget-layer") << QStringLiteral("views") << QStringLiteral("--program")
              << QStringLiteral("main.cpp") << QStringLiteral("--stamp") << stamp;
    // The option is repeated once for each folder: the small trees pass one, the real tree two.
    for (const QString &dir : widgetDirs)
        arguments << QStringLiteral("--widget-dir") << dir;
    return run(QStringLiteral("python3"), arguments, stamp);
}

} // namespace

// Two table-driven tests share check(). judgesIncludes() builds a small tree from each row and can
// list the errors in full; judgesTheRealTree() adds the row's lines to a copy of the real sources
// and looks for one error text.
class TestLayerCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void judgesIncludes_data() {
        QTest::addColumn<QList<Source>>("sources");
        // Every line must appear in the check's errors; the check passes when there are none.
        QTest::addColumn<QStringList>("errors");

        // These two files are shared by several rows. A row that includes screen.h must also put
        // it in the tree, because an include that leads to no known file is not judged and the row
        // would find no error.
        const Source record{"base/common/record.h", "#pragma once\n#include <QString>\n"};
        const Source screen{"views/visits/screen.h", "#pragma once\n"};
        QTest::newRow("downward and own layer, either brackets")
            << QList<Source>{record,
                             {"services/common/store.h", "#pragma once\n#include \"base/common/record.h\"\n"},
                             {"services/common/store.cpp",
                              "#include <services/common/store.h>\n#include <QImage>\n"},
                             {"views/visits/screen.cpp",
                              "#include \"services/common/store.h\"\n#include <QWidget>\n"},
                             {"main.cpp", "#include \"views/visits/screen.h\"\n#include <QApplication>\n"},
                             screen}
            << QStringList();
        // The include is the third line of the file, after another include and an empty line, so
        // the ":3:" also shows that empty lines are counted.
        QTest::newRow("quoted include of a higher layer")
            << QList<Source>{{"services/common/store.cpp",
                              "#include <QString>\n\n#include \"views/visits/screen.h\"\n"},
                             screen}
            << QStringList{
                   "services/common/store.cpp:3: error: \"views/visits/screen.h\" is in layer 'views', "
                   "above 'services'"};
        // The error repeats the include with the brackets it was written with, here angle
        // brackets.
        QTest::newRow("angle include of a higher layer")
            << QList<Source>{{"services/server/api.cpp", "#include <views/visits/screen.h>\n"}, screen}
            << QStringList{
                   "services/server/api.cpp:1: error: <views/visits/screen.h> is in layer 'views', above "
                   "'services'"};
        // The expected text may be just the beginning of the error: this one stops before the
        // "above" part that the two rows before it spell out.
        QTest::newRow("state holder includes a view")
            << QList<Source>{{"state/visits/holder.h", "#include \"views/visits/screen.h\"\n"}, screen}
            << QStringList{"state/visits/holder.h:1: error: \"views/visits/screen.h\" is in layer 'views'"};
        // The spaces between # and include are legal in C++ and must not hide the line from the
        // check.
        QTest::newRow("service includes a state holder")
            << QList<Source>{{"services/common/store.h", "#  include \"state/visits/holder.h\"\n"},
                             {"state/visits/holder.h", "#pragma once\n"}}
            << QStringList{"services/common/store.h:1: error: \"state/visits/holder.h\" is in layer 'state'"};
        // A quoted path starts from the including file's folder: from base/common, two steps up
        // reach the root, and the rest leads to views/common/widgety.h. The layer is judged from
        // that result, not from the text of the path.
        QTest::newRow("include beside the file, into a higher layer")
            << QList<Source>{{"base/common/pure.cpp", "#include \"../../views/common/widgety.h\"\n"},
                             {"views/common/widgety.h", "#pragma once\n"}}
            << QStringList{
                   "base/common/pure.cpp:1: error: \"../../views/common/widgety.h\" is in layer 'views'"};
        QTest::newRow("widget header below the views")
            << QList<Source>{{"services/common/picker.cpp", "#include <QFileDialog>\n"}}
            << QStringList{"services/common/picker.cpp:1: error: layer 'services' may not include the widget "
                           "header <QFileDialog>"};
        QTest::newRow("widget header in quotes")
            << QList<Source>{{"base/common/pure.h", "#include \"QFileDialog\"\n"}}
            << QStringList{"base/common/pure.h:1: error: layer 'base' may not include the widget header "
                           "\"QFileDialog\""};
        // Here the header is written with its module folder, so it has to be recognised by that
        // folder's name as well as by its own.
        QTest::newRow("widget header by its module path")
            << QList<Source>{{"state/common/holder.cpp", "#include <QtWidgets/QWidget>\n"}}
            << QStringList{
                   "state/common/holder.cpp:1: error: layer 'state' may not include the widget header"};
        // None of these names is in the tree or in the widget folder. A generated .moc file is a
        // normal case of this, so an include that cannot be found must not fail the build.
        QTest::newRow("unknown include is not judged")
            << QList<Source>{{"base/common/record.cpp",
                              "#include \"record.moc\"\n#include \"gone.h\"\n#include <gone.h>\n"}}
            << QStringList();
        // The loop runs a, b, c and back to a, through quoted, angle and same-folder includes, so
        // each spelling has to lead to the same file. d.h leads into the loop without being on it
        // and is not among the expected names.
        QTest::newRow("include loop in one layer")
            << QList<Source>{{"views/common/a.h", "#include \"views/common/b.h\"\n"},
                             {"views/common/b.h", "#include <views/common/c.h>\n"},
                             {"views/common/c.h", "#include \"a.h\"\n"},
                             {"views/common/d.h", "#include \"views/common/a.h\"\n"}}
            << QStringList{"error: include cycle between", "views/common/a.h", "views/common/b.h",
                           "views/common/c.h"};
        // Each "Included only by" line names one file, and the lines add up: both files named here
        // may include the header.
        const Source registry{"services/common/registry.h",
                              "#pragma once\n// Included only by: views/shell/start.cpp\n"
                              "// Included only by: services/common/registry.cpp\n"};
        // One includer uses the bare name from the same folder and the other the full path in
        // angle brackets; both must be matched with the confined header.
        QTest::newRow("a confined header, by the files it names")
            << QList<Source>{registry,
                             {"services/common/registry.cpp", "#include \"registry.h\"\n"},
                             {"views/shell/start.cpp", "#include <services/common/registry.h>\n"}}
            << QStringList();
        // Being in the same layer, or even the same folder, gives no right to include it, as
        // other.h shows. The error lists the permitted files in alphabetical order, not in the
        // order the header names them.
        QTest::newRow("a confined header, by another file")
            << QList<Source>{registry,
                             {"views/visits/screen.cpp", "#include \"services/common/registry.h\"\n"},
                             {"services/common/other.h", "#include \"registry.h\"\n"}}
            << QStringList{"views/visits/screen.cpp:1: error: \"services/common/registry.h\" may be included "
                           "only by services/common/registry.cpp, views/shell/start.cpp",
                           "services/common/other.h:1: error: \"registry.h\" may be included only by"};
        // One file lies directly at the root, the other in a folder that is no layer. The error
        // has no line number since it concerns the file's place, and a harmless include of base
        // does not excuse it.
        QTest::newRow("file in no layer folder")
            << QList<Source>{record,
                             {"helpers.h", "#pragma once\n"},
                             {"Utils/old_place.h", "#include \"base/common/record.h\"\n"}}
            << QStringList{"helpers.h: error: lies in no layer folder",
                           "Utils/old_place.h: error: lies in no layer folder"};
    }

    void judgesIncludes() {
        QFETCH(QList<Source>, sources);
        QFETCH(QStringList, errors);

        const SourceTree tree(sources);
        QVERIFY(tree.isValid());
        // A stand-in for the toolkit's include folder: the check reads only the names in it.
        const QDir widgets(tree.filePath(QStringLiteral("include/QtWidgets")));
        QVERIFY(QDir().mkpath(widgets.path()));
        // The files stay empty. The list has both spellings found in the toolkit's folder, the
        // class name and the lower-case .h file.
        for (const char *name : {"QWidget", "QFileDialog", "qwidget.h"}) {
            QFile header(widgets.filePath(QString::fromLatin1(name)));
            QVERIFY(header.open(QIODevice::WriteOnly));
        }

        // mismatch() gives an empty text when the outcome is the expected one; otherwise its text
        // becomes the failure message.
        const QString problem = mismatch(check(tree.root(), {widgets.path()}, tree.stamp()), errors);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // The real tree with the toolkit's real headers passes; one wrong line added to it fails.
    void judgesTheRealTree_data() {
        QTest::addColumn<QList<Source>>("wrong");
        QTest::addColumn<QString>("error");

        // This row gives the others their meaning: as the unchanged copy passes, an error in a
        // later row comes from the line that row adds.
        QTest::newRow("as it stands") << QList<Source>() << QString();
        // In these rows the expected text leaves out the file and line number, so it does not
        // depend on where in the real file the added line ends up.
        QTest::newRow("quoted include of a view in a service")
            << QList<Source>{{"services/server/api_services.cpp", "#include \"views/visits/visit_card.h\"\n"}}
            << QStringLiteral("\"views/visits/visit_card.h\" is in layer 'views', above 'services'");
        QTest::newRow("angle include of a view in a service")
            << QList<Source>{{"services/server/api_services.cpp", "#include <views/visits/visit_card.h>\n"}}
            << QStringLiteral("<views/visits/visit_card.h> is in layer 'views', above 'services'");
        QTest::newRow("widget header in a state holder")
            << QList<Source>{{"state/common/bloc.h", "#include <QPushButton>\n"}}
            << QStringLiteral("layer 'state' may not include the widget header <QPushButton>");
        // Each of the two lines is a permitted include within base; only together do they close a
        // loop.
        QTest::newRow("include cycle")
            << QList<Source>{{"base/common/delays.h", "#include \"base/common/logging.h\"\n"},
                             {"base/common/logging.h", "#include \"base/common/delays.h\"\n"}}
            << QStringLiteral("error: include cycle between");
        // Going down from state to services is allowed by the layer order, so this error can come
        // only from the header's own list of includers.
        QTest::newRow("a state holder asks the service locator")
            << QList<Source>{{"state/settings/plans_bloc.cpp",
                              "#include \"services/common/service_locator.h\"\n"}}
            << QStringLiteral("\"services/common/service_locator.h\" may be included only by");
        QTest::newRow("a screen asks the service locator")
            << QList<Source>{{"views/settings/plans_screen.cpp",
                              "#include <services/common/service_locator.h>\n"}}
            << QStringLiteral("<services/common/service_locator.h> may be included only by");
        // The folder differs from the layer "views" in its capital letter alone, so folder names
        // have to be compared with case.
        QTest::newRow("file left in an old folder")
            << QList<Source>{{"Views/leftover.h", "#pragma once\n"}}
            << QStringLiteral("Views/leftover.h: error: lies in no layer folder");
    }

    void judgesTheRealTree() {
        QFETCH(QList<Source>, wrong);
        QFETCH(QString, error);

        // The second argument asks for a copy of the real sources, to which the row's lines are
        // added.
        const SourceTree tree(wrong, true);
        QVERIFY(tree.isValid());
        const QString headers = QLibraryInfo::path(QLibraryInfo::HeadersPath);
        const QStringList widgetDirs{headers + QStringLiteral("/QtWidgets"),
                                     headers + QStringLiteral("/QtPrintSupport")};
        // Makes sure the folder really holds the toolkit's headers. With a wrong path the check
        // would know no widget headers, and the row "as it stands" would pass without having
        // tested them.
        QVERIFY2(QFileInfo::exists(widgetDirs.first() + QStringLiteral("/QPushButton")), qPrintable(headers));

        const QString problem = mismatch(check(tree.root(), widgetDirs, tree.stamp()), expected(error));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

// The test needs no window system, so it runs with a plain QCoreApplication and works on a build
// machine without a display.
QTEST_GUILESS_MAIN(TestLayerCheck)
#include "tst_layer_check.moc"
