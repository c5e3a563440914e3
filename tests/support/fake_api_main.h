#pragma once

#include "support/fake_server.h"
#include "support/temporary_folders.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

// The main() of a test program whose test object takes the fake API server and the root of its
// folders: the client's folders in a temporary root, the API origin on the fake server (read once,
// on first use, so set before any request is formed), then the test.
template <typename Test> int mainWithFakeApi(int argc, char **argv) {
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    useTemporaryFolders(root);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("KLVR"));
    test_support::FakeServer server;
    qputenv("KLVR_API_ORIGIN", server.origin().toUtf8());
    Test test(&server, &root);
    return QTest::qExec(&test, argc, argv);
}
