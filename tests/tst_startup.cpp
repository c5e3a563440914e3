#include "Bloc/details/details_bloc.h"
#include "Services/crash_log.h"
#include "Services/local_datas.h"
#include "Utils/chat_listener.h"
#include "klvr_application.h"
#include "platform/service_locator.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

namespace {
class Thrower : public QObject {
public:
    bool event(QEvent *e) override {
        if (e->type() == QEvent::User)
            throw std::runtime_error("boom in handler");
        return QObject::event(e);
    }
};
} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void timeStamp_data() {
        QTest::addColumn<int>("micro");
        QTest::addColumn<QString>("expected");
        QTest::newRow("milliseconds only") << 0 << "2026-12-14 12:16:08.123";
        QTest::newRow("with microseconds") << 456 << "2026-12-14 12:16:08.123456";
        QTest::newRow("padded microseconds") << 7 << "2026-12-14 12:16:08.123007";
    }
    void timeStamp() {
        QFETCH(int, micro);
        QFETCH(QString, expected);
        const QDateTime when(QDate(2026, 12, 14), QTime(12, 16, 8, 123));
        QCOMPARE(crash_log::timeStamp(when, micro), expected);
    }

    void recordFormat() {
        const QDateTime when(QDate(2026, 12, 14), QTime(12, 16, 8, 123));
        QCOMPARE(crash_log::record(when, 0, "bad state", ""),
                 QByteArray("\n[2026-12-14 12:16:08.123] bad state\nnull\n"));
        QCOMPARE(crash_log::record(when, 0, "e", "#0 f\n#1 g"),
                 QByteArray("\n[2026-12-14 12:16:08.123] e\n#0 f\n#1 g\n"));
    }

    void uncaughtHandlerErrorsAppendRecords() {
        QTemporaryDir dir;
        const QString old = QDir::currentPath();
        QDir::setCurrent(dir.path());
        Thrower thrower;
        for (int i = 0; i < 2; ++i) {
            QEvent ev(QEvent::User);
            QCoreApplication::sendEvent(&thrower, &ev);
        }
        QFile file(dir.filePath("klvr_crash_log.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QDir::setCurrent(old);
        static const QRegularExpression one(
            QStringLiteral(R"(\n\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3,6}\] boom in handler\nnull\n)"));
        QCOMPARE(text.count(one), 2);
        QVERIFY(text.startsWith('\n'));
    }

    void detailsBlocEmitsOnEveryChange() {
        DetailsBloc bloc;
        QSignalSpy spy(&bloc, &BlocBase::stateChanged);
        bloc.add(DetailsBloc::DataChanged{"A"});
        bloc.add(DetailsBloc::DataChanged{"A"});
        QCOMPARE(spy.count(), 2);
        QVERIFY(bloc.stateIs<DetailsBloc::UpdateState>());
    }

    void chatListenerIsLazy() {
        auto &locator = get_it_bindings::getIt();
        locator.reset();
        locator.registerSingleton(new LocalDatas);
        locator.registerLazySingleton<ChatListener>([] { return new ChatListener; });
        QVERIFY(!locator.isBuilt<ChatListener>());
        QCOMPARE(ChatListener::instancesBuilt(), 0);
        QSignalSpy spy(&locator.get<ChatListener>(), &ChatListener::chatCount);
        QVERIFY(spy.wait(2000));
        locator.reset();
    }
};

int main(int argc, char **argv) {
    KlvrApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startup.moc"
