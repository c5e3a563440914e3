/*
 * Drives the visit blocs without any widgets: a test adds events and then compares the state the
 * bloc holds. Most events take effect before add returns, so the state can be read on the next
 * line. Starting a visit is the exception, as its panel follows a timed loader and the test has to
 * let the event loop run. The appointment form also needs its services registered in the shared
 * locator first, while the other blocs are built on their own.
 */
#include "base/common/delays.h"
#include "services/common/device_info_services.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"
#include "state/visits/appointment_form_bloc.h"
#include "state/visits/between_list_and_record_bloc.h"
#include "state/visits/home_screen_pc_bloc.h"
#include "state/visits/pc_start_visit_bloc.h"
#include "support/registered_services.h"

#include <QSignalSpy>
#include <QtTest>
#include <qcoro/qcorotask.h>

class TestVisitBlocs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A picked search row stays in force until another patient type, template, date or time is
    // chosen: until then, choosing one of the provider's own templates writes its gender, name and
    // age again over the edits made since. A gender choice alone does not end it.
    void appointmentFormPickStaysUntilAnotherChoice_data() {
        // Names the choice made between the pick and the custom template. The gender column is 1
        // where the picked value is written back and 0 where the last edit survives.
        QTest::addColumn<QString>("between");
        QTest::addColumn<int>("gender");
        QTest::addColumn<bool>("filledAgain");
        QTest::newRow("nothing") << "" << 1 << true;
        QTest::newRow("a gender") << "gender" << 1 << true;
        QTest::newRow("a patient type") << "type" << 0 << false;
        QTest::newRow("a general template") << "template" << 0 << false;
        QTest::newRow("a date") << "date" << 0 << false;
        QTest::newRow("a time") << "time" << 0 << false;
    }
    void appointmentFormPickStaysUntilAnotherChoice() {
        QFETCH(QString, between);
        QFETCH(int, gender);
        QFETCH(bool, filledAgain);
        // The form's choices ask nothing of the server: its client is only handed in.
        auto &locator = get_it_bindings::getIt();
        locator.registerSingleton(new LocalDatas);
        locator.registerSingleton(new DioServices);
        // Declared before the client and the bloc, so it runs after both are destroyed. It also
        // runs when a failed QCOMPARE returns early, which leaves the shared locator ready for the
        // next row to register again.
        const auto unregistered = qScopeGuard([&locator] { locator.reset(); });
        DeviceInfoServices device;
        ApiServices api(locator.get<LocalDatas>(), locator.get<DioServices>(), device,
                        &test_support::registeredHive);
        AppointmentFormBloc bloc(api, locator.get<LocalDatas>());
        // The form starts with a general template set, which gives the last check of this test
        // something to see cleared.
        QCOMPARE(bloc.current().generalTemplate, std::optional<int>(2));
        // Acts as the picked row: gender 1, a name and an age. The pick also sets the patient type
        // to established, as checked next.
        bloc.add(AppointmentFormBloc::UpdateValues{1, std::nullopt, QStringLiteral("Ann Lee"),
                                                   QStringLiteral("40")});
        QCOMPARE(bloc.current().patientType, AppointmentFormBloc::establishedPatient);
        // Kept as a starting point because the pick itself may have counted. Only the difference
        // made by the later events is compared.
        const quint64 fills = bloc.current().fills;
        if (between == QLatin1String("gender"))
            bloc.add(AppointmentFormBloc::ChangeGender{2});
        else if (between == QLatin1String("type"))
            bloc.add(AppointmentFormBloc::ChangePatientType{QStringLiteral("New Patient")});
        else if (between == QLatin1String("template"))
            bloc.add(AppointmentFormBloc::ChangeTemplate{0, std::nullopt});
        else if (between == QLatin1String("date"))
            bloc.add(AppointmentFormBloc::ChangeAppointmentDate{QDateTime(QDate(2026, 2, 1), QTime(0, 0))});
        else if (between == QLatin1String("time"))
            bloc.add(AppointmentFormBloc::ChangeAppointmentTime{QTime(14, 30)});
        // Sets a gender other than the picked 1 in every row, even after the "gender" row has set
        // 2. If the pick is still in force, the custom template turns 0 back into 1; if not, 0
        // stays.
        bloc.add(AppointmentFormBloc::ChangeGender{0});
        bloc.add(AppointmentFormBloc::ChooseCustomTemplate{QStringLiteral("Ortho")});
        QCOMPARE(bloc.current().gender, gender);
        // A refill raises the counter by exactly one. Without a pick in force it must not move,
        // even though the template itself changes.
        QCOMPARE(bloc.current().fills, filledAgain ? fills + 1 : fills);
        QCOMPARE(bloc.current().customTemplate, std::optional<QString>(QStringLiteral("Ortho")));
        // The two kinds of template exclude each other, whether or not the pick was still in
        // force.
        QCOMPARE(bloc.current().generalTemplate, std::nullopt);
    }

    void homeTabs() {
        HomeScreenPcBloc bloc;
        QCOMPARE(bloc.tab(), 0);
        bloc.add(HomeScreenPcBloc::ChangeTab{1});
        QCOMPARE(bloc.tab(), 1);
        // Sent while tab 1 is open, so the 0 read below comes from the new state and not from the
        // starting value.
        bloc.add(HomeScreenPcBloc::ShowStatic{});
        QVERIFY(bloc.stateIs<HomeScreenPcBloc::ShowStaticTab>());
        QCOMPARE(bloc.tab(), 0);
    }

    void selectionIsTheLastEvent() {
        BetweenListAndRecordBloc bloc;
        QVERIFY(!bloc.selection());
        AppointmentDetails row;
        row.patient_id = QStringLiteral("p1");
        bloc.add(BetweenListAndRecordEvent{row});
        QCOMPARE(bloc.selection()->patient_id, QStringLiteral("p1"));
        // An event without a row clears the selection; it is not ignored as an empty update.
        bloc.add(BetweenListAndRecordEvent{std::nullopt});
        QVERIFY(!bloc.selection());
    }

    void startVisitShowsItsPanelAfterTheLoader_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("withPath");
        QTest::addColumn<QString>("expected");
        // The enum is cast to int to fit the int column and is turned back when the event is
        // built.
        QTest::newRow("record") << int(RecordTypes::record) << false << "recorder";
        QTest::newRow("dictate") << int(RecordTypes::dictate) << false << "dictate";
        QTest::newRow("upload") << int(RecordTypes::upload) << true << "player";
        // An upload without a path has nothing to play, so neither the recorder nor the player is
        // shown and the test's fallback name remains.
        QTest::newRow("upload without a file") << int(RecordTypes::upload) << false << "tiles";
    }
    void startVisitShowsItsPanelAfterTheLoader() {
        QFETCH(int, kind);
        QFETCH(bool, withPath);
        QFETCH(QString, expected);
        PCStartVisitBloc bloc;
        PausedData paused{QStringLiteral("p"), QStringLiteral("b"), QStringLiteral("a")};
        bloc.add(PCStartVisitBloc::StartVisit{
            RecordTypes(kind), withPath ? std::optional<QString>(QStringLiteral("/x.wav")) : std::nullopt,
            std::nullopt, paused});
        QVERIFY(bloc.stateIs<PCStartVisitBloc::StartVisitLoading>());
        // Runs the event loop until the loader's wait is over. A plain check would fail, since the
        // timer cannot fire while the test blocks.
        QTRY_VERIFY(!bloc.stateIs<PCStartVisitBloc::StartVisitLoading>());
        // Bound only after the loader has gone, so the variant examined below is the final one.
        const auto &state = bloc.state();
        QString got = QStringLiteral("tiles");
        if (const auto *recorder = std::get_if<PCStartVisitBloc::ShowRecorder>(&state)) {
            got = recorder->isDictate ? QStringLiteral("dictate") : QStringLiteral("recorder");
            // The paused data must come through the loader unchanged, for the recorder here and
            // for the player below.
            QCOMPARE(recorder->pausedData, std::optional<PausedData>(paused));
        } else if (const auto *player = std::get_if<PCStartVisitBloc::ShowPlayer>(&state)) {
            got = QStringLiteral("player");
            QCOMPARE(player->path, QStringLiteral("/x.wav"));
            QCOMPARE(player->pausedData, std::optional<PausedData>(paused));
        }
        QCOMPARE(got, expected);
    }

    // Closing during the loader must not be undone when the loader's wait ends.
    void closeDuringTheLoaderWins() {
        PCStartVisitBloc bloc;
        // Attached before the first event, so that the change to the loader is counted too.
        QSignalSpy spy(&bloc, &BlocBase::stateChanged);
        bloc.add(PCStartVisitBloc::StartVisit{RecordTypes::record, std::nullopt, std::nullopt, std::nullopt});
        bloc.add(PCStartVisitBloc::CloseCurrentRecording{});
        // Started after the loader's 1 s and longer: the loader's wait is over when this one ends.
        QCoro::waitFor(delays::wait(std::chrono::seconds(5)));
        QVERIFY(bloc.stateIs<PCStartVisitBloc::StartVisitInitial>());
        // One change to the loader and one back to the initial state. A third would mean that the
        // loader's end still emitted something after the close.
        QCOMPARE(spy.count(), 2);
    }

    void kindTexts() {
        // The text carries the type name as a prefix, so a bare "record" would not match.
        QCOMPARE(recordTypesText(RecordTypes::record), QStringLiteral("RecordTypes.record"));
        QCOMPARE(recordTypesText(RecordTypes::upload), QStringLiteral("RecordTypes.upload"));
    }
};

QTEST_GUILESS_MAIN(TestVisitBlocs)
#include "tst_visit_blocs.moc"
