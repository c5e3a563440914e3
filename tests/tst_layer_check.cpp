// The build's include check (scripts/check_layers.py) on small source trees of its own: a file may
// include its own and lower layers only, no widget header below the views, and no include loop.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One source of a tree: its layer's rank and name, its path under src/ and its text.
struct Source {
    int rank;
    QString layer;
    QString path;
    QByteArray text;
};

} // namespace

Q_DECLARE_METATYPE(QList<Source>)

class TestLayerCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void judgesIncludes_data() {
        QTest::addColumn<QList<Source>>("sources");
        QTest::addColumn<int>("exitCode");
        // Every line must appear in the check's errors; none are expected when it passes.
        QTest::addColumn<QStringList>("errors");

        const Source model{0, "base", "Models/record.h", "#pragma once\n#include <QString>\n"};
        QTest::newRow("downward and own layer")
            << QList<Source>{model,
                             {1, "services", "Services/store.h",
                              "#pragma once\n#include \"Models/record.h\"\n"},
                             {1, "services", "Services/store.cpp",
                              "#include \"Services/store.h\"\n#include <QImage>\n"},
                             {3, "views", "Views/screen.cpp",
                              "#include \"Services/store.h\"\n#include <QWidget>\n"}}
            << 0 << QStringList();
        QTest::newRow("service includes a view")
            << QList<Source>{{1, "services", "Services/store.cpp",
                              "#include <QString>\n\n#include \"Views/screen.h\"\n"},
                             {3, "views", "Views/screen.h", "#pragma once\n"}}
            << 1
            << QStringList{"Services/store.cpp:3: error: \"Views/screen.h\" is in layer 'views', above "
                           "'services'"};
        QTest::newRow("state holder includes a view")
            << QList<Source>{{2, "state", "Bloc/holder.h", "#include \"Views/screen.h\"\n"},
                             {3, "views", "Views/screen.h", "#pragma once\n"}}
            << 1 << QStringList{"Bloc/holder.h:1: error: \"Views/screen.h\" is in layer 'views'"};
        QTest::newRow("service includes a state holder")
            << QList<Source>{{1, "services", "Services/store.h", "#  include \"Bloc/holder.h\"\n"},
                             {2, "state", "Bloc/holder.h", "#pragma once\n"}}
            << 1 << QStringList{"Services/store.h:1: error: \"Bloc/holder.h\" is in layer 'state'"};
        QTest::newRow("include beside the file")
            << QList<Source>{{0, "base", "Utils/pure.cpp", "#include \"widgety.h\"\n"},
                             {3, "views", "Utils/widgety.h", "#pragma once\n"}}
            << 1 << QStringList{"Utils/pure.cpp:1: error: \"widgety.h\" is in layer 'views'"};
        QTest::newRow("widget header below the views")
            << QList<Source>{{1, "services", "Services/picker.cpp", "#include <QFileDialog>\n"}} << 1
            << QStringList{"Services/picker.cpp:1: error: layer 'services' may not include the widget "
                           "header <QFileDialog>"};
        QTest::newRow("widget header by its module path")
            << QList<Source>{{2, "state", "Bloc/holder.cpp", "#include <QtWidgets/QWidget>\n"}} << 1
            << QStringList{"Bloc/holder.cpp:1: error: layer 'state' may not include the widget header"};
        QTest::newRow("unknown include is not judged")
            << QList<Source>{{0, "base", "Models/record.cpp",
                              "#include \"record.moc\"\n#include \"gone.h\"\n"}}
            << 0 << QStringList();
        QTest::newRow("include loop in one layer")
            << QList<Source>{{3, "views", "Views/a.h", "#include \"Views/b.h\"\n"},
                             {3, "views", "Views/b.h", "#include \"Views/c.h\"\n"},
                             {3, "views", "Views/c.h", "#include \"Views/a.h\"\n"},
                             {3, "views", "Views/d.h", "#include \"Views/a.h\"\n"}}
            << 1 << QStringList{"error: include cycle between", "Views/a.h", "Views/b.h", "Views/c.h"};
    }

    void judgesIncludes() {
        QFETCH(QList<Source>, sources);
        QFETCH(int, exitCode);
        QFETCH(QStringList, errors);

        QTemporaryDir tree;
        QVERIFY(tree.isValid());
        const QDir root(tree.filePath(QStringLiteral("src")));
        QByteArray layers;
        for (const Source &source : sources) {
            const QString path = root.filePath(source.path);
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(source.text);
            layers += QByteArray::number(source.rank) + '\t' + source.layer.toUtf8() + '\t' +
                      source.path.toUtf8() + '\n';
        }
        QFile layersFile(tree.filePath(QStringLiteral("layers.txt")));
        QVERIFY(layersFile.open(QIODevice::WriteOnly));
        layersFile.write(layers);
        layersFile.close();

        // A stand-in for the toolkit's include folder: the check reads only the names in it.
        const QDir widgets(tree.filePath(QStringLiteral("include/QtWidgets")));
        QVERIFY(QDir().mkpath(widgets.path()));
        for (const char *name : {"QWidget", "QFileDialog", "qwidget.h"}) {
            QFile header(widgets.filePath(QString::fromLatin1(name)));
            QVERIFY(header.open(QIODevice::WriteOnly));
        }
        const QString stamp = tree.filePath(QStringLiteral("ok.stamp"));

        QProcess check;
        check.start(QStringLiteral("python3"),
                    {QStringLiteral(KLVR_SOURCE_DIR "/scripts/check_layers.py"), QStringLiteral("--root"),
                     root.path(), QStringLiteral("--layers"), layersFile.fileName(),
                     QStringLiteral("--widget-rank"), QStringLiteral("3"), QStringLiteral("--widget-dir"),
                     widgets.path(), QStringLiteral("--stamp"), stamp});
        QVERIFY2(check.waitForFinished(60000), "the check did not finish");
        const QString stderrText = QString::fromUtf8(check.readAllStandardError());
        QCOMPARE(check.exitStatus(), QProcess::NormalExit);
        QVERIFY2(check.exitCode() == exitCode, qPrintable(stderrText));
        for (const QString &error : errors)
            QVERIFY2(stderrText.contains(error), qPrintable(stderrText));
        // The stamp the build waits for exists only after a pass.
        QCOMPARE(QFile::exists(stamp), exitCode == 0);
        if (exitCode == 0)
            QVERIFY2(stderrText.isEmpty(), qPrintable(stderrText));
    }
};

QTEST_GUILESS_MAIN(TestLayerCheck)
#include "tst_layer_check.moc"
