#include "services/common/box_store.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/secrets.h"
#include "services/common/service_locator.h"
#include "services/common/storage_services.h"
#include "support/temporary_folders.h"
#include "views/shell/navigator.h"
#include "views/shell/startup_notices.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <qcoro/qcorotask.h>

#include <memory>

namespace {

UploadAudioModel entry(const QString &name) {
    UploadAudioModel m;
    m.patientName = name;
    m.patientType = QStringLiteral("New Patient");
    m.age = QStringLiteral("40");
    m.audioCompleted = true;
    return m;
}

// The label texts of the open start-up notice, or none.
QString noticeText(QWidget *window) {
    for (QWidget *frame : window->findChildren<QWidget *>(QStringLiteral("startupNotice")))
        if (frame->isVisible())
            if (auto *label = frame->findChild<QLabel *>(QStringLiteral("title")))
                return label->text();
    return {};
}

QPushButton *noticeButton(QWidget *window, const QString &name) {
    for (QWidget *frame : window->findChildren<QWidget *>(QStringLiteral("startupNotice")))
        if (frame->isVisible())
            if (auto *button = frame->findChild<QPushButton *>(name))
                return button;
    return nullptr;
}

} // namespace

// What earlier runs left for the provider to decide, told once the passcode has let them in.
class TestKeptRecordings : public QObject {
    Q_OBJECT
    QTemporaryDir *mRoot;
    HiveServices *mHive = nullptr;
    std::unique_ptr<MainWindow> mWindow;

    QString storeFolder() const { return mRoot->filePath(QStringLiteral("store")); }

    // The services of a new start: the store opened again from its files.
    void closeStore() {
        get_it_bindings::getIt().reset();
        mHive = nullptr;
    }
    void reopenStore() {
        closeStore();
        auto &locator = get_it_bindings::getIt();
        locator.registerSingleton(new LocalDatas);
        mHive = new HiveServices;
        locator.registerSingleton(mHive);
        QCoro::waitFor(mHive->openBoxes());
    }

public:
    explicit TestKeptRecordings(QTemporaryDir *root) : mRoot(root) {}

private Q_SLOTS:
    void initTestCase() {
        secrets::setKeyFolder(mRoot->filePath(QStringLiteral("keys")));
        HiveServices::init(storeFolder());
        qApp->setQuitOnLastWindowClosed(false);
    }
    void init() {
        QDir(storeFolder()).removeRecursively();
        reopenStore();
        Navigator::setRouteBuilder(
            [](const QString &, const QVariant &) -> QWidget * { return new QWidget; });
        mWindow = std::make_unique<MainWindow>();
        mWindow->show();
        mWindow->navigator()->pushRemoveUntil(QStringLiteral("/home"));
    }
    void cleanup() {
        mWindow.reset();
        closeStore();
    }

    // A damaged queue read back in part: once home opens, a dialog says how many recordings could
    // not be read, and stays until it is answered.
    void unreadableEntriesAreToldOnce() {
        for (const char *name : {"Ann Able", "Ben Baker", "Cy Cole"})
            QCoro::waitFor(mHive->storePendingUploadAudios(entry(QString::fromLatin1(name))));
        closeStore();
        const QString path = QDir(storeFolder()).filePath(QStringLiteral("pendinguploadaudio.hive"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        bytes[bytes.indexOf("Ben Baker") + 2] = 'X';
        file.seek(0);
        file.write(bytes);
        file.close();
        QTest::ignoreMessage(QtInfoMsg, "Recovering corrupted box.");
        reopenStore();

        QWidget *home = mWindow->navigator()->topWidget();
        auto shown = startup_notices::showNotices(home);
        QTRY_COMPARE(noticeText(mWindow.get()), HiveServices::unreadableEntriesMessage(1));
        // A press beside it does not close it.
        QTest::mouseClick(mWindow.get(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(noticeText(mWindow.get()), HiveServices::unreadableEntriesMessage(1));
        noticeButton(mWindow.get(), QStringLiteral("okButton"))->click();
        QCoro::waitFor(std::move(shown));
        QVERIFY(noticeText(mWindow.get()).isEmpty());
        // Said once.
        QCoro::waitFor(startup_notices::showNotices(home));
        QVERIFY(noticeText(mWindow.get()).isEmpty());
    }
};

int main(int argc, char **argv) {
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    useTemporaryFolders(root);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("KLVR"));
    TestKeptRecordings test(&root);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kept_recordings.moc"
