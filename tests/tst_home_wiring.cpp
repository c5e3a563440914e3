/*
 * Opens the home route in a real main window and checks that the wired screen holds the real list
 * and app bar, marks home as opened and asks the server for the appointment list. The fixture and
 * Navigator's route builder outlive a single window, so both are set up before the test and taken
 * down after it.
 */
#include "services/common/local_datas.h"
#include "support/app_bar_parts.h"
#include "support/service_fixture.h"
#include "views/shell/app_routes.h"
#include "views/shell/custom_app_bar.h"
#include "views/shell/navigator.h"
#include "views/visits/home_screen_pc.h"
#include "views/visits/home_wiring.h"
#include "views/visits/pc_existing_list_part.h"

#include <QtTest>

using namespace test_support;

// The home route with the real app bar, list and panels in its slots.
class TestHomeWiring : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> fx;

private Q_SLOTS:
    void initTestCase() {
        fx = std::make_unique<ServiceFixture>();
        test_support::registerAppBarParts();
        Navigator::setRouteBuilder(AppRoutes::withHome(home_wiring::factories()));
    }
    void cleanupTestCase() {
        // The builder goes first, so none is left that could build a screen once the fixture is
        // gone.
        Navigator::setRouteBuilder({});
        fx.reset();
    }

    void homeShowsTheRealListAndAppBarAndFetchesToday() {
        fx->local().jwt = QStringLiteral("tok");
        fx->api.setDefaultReply(ScriptedReply::json(R"({"status":"success","data":[]})"));
        MainWindow window;
        window.show();
        window.navigator()->pushRemoveUntil(QStringLiteral("/home"));
        auto *home = qobject_cast<HomeScreenPc *>(window.navigator()->topWidget());
        QVERIFY(home);
        home->ensureBuilt();
        QTRY_VERIFY(home->findChild<PcExistingListPart *>());
        QVERIFY(home->findChild<CustomAppBar *>());
        QVERIFY(fx->local().homeOpened);
        // The fetch is asynchronous and other requests may surround it, so each poll searches all
        // requests recorded so far, not just the last.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const auto &request : fx->apiRequests())
                    if (request.query.contains("actionVal=getAppointmentList"))
                        return true;
                return false;
            }(),
            5000);
    }
};

QTEST_MAIN(TestHomeWiring)
#include "tst_home_wiring.moc"
