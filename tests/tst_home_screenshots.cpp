/*
 * Drives the real main window to its home route against canned server replies and checks what the
 * page ends up showing. One fixture, set up before the first test, serves both theme tests; each
 * applies its theme and then opens a fresh window, so the page is built under that theme. Since
 * the page fills in asynchronously, the shared check first waits for list, bell and counts, and
 * only then compares texts and card geometry.
 */
#include "base/account/user_info.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "support/app_bar_parts.h"
#include "support/home_day.h"
#include "support/home_replies.h"
#include "support/service_fixture.h"
#include "views/common/theme_datas.h"
#include "views/shell/app_routes.h"
#include "views/shell/custom_app_bar.h"
#include "views/shell/navigator.h"
#include "views/visits/home_screen_pc.h"
#include "views/visits/home_wiring.h"
#include "views/visits/pc_existing_list_part.h"
#include "views/visits/visit_card_delegate.h"
#include "views/visits/visit_card_layout.h"
#include "views/visits/visit_list_view.h"

#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QUrlQuery>

using namespace test_support;

// The home page against a realistic day, in the light and the dark theme; with
// KLVR_SCREENSHOT_DIR set, each look is also saved as a picture for a visual check.
class TestHomeScreenshots : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> fx;
    // Declared after the fixture, so default destruction also takes the window down first.
    std::unique_ptr<MainWindow> window;

    // Returns null when the route's top widget is not a HomeScreenPc; the caller has to check. On
    // a second call the new window is constructed before the assignment destroys the old one.
    HomeScreenPc *openHome() {
        window = std::make_unique<MainWindow>();
        window->resize(1366, 768);
        window->show();
        window->navigator()->pushRemoveUntil(QStringLiteral("/home"));
        auto *home = qobject_cast<HomeScreenPc *>(window->navigator()->topWidget());
        if (home)
            home->ensureBuilt();
        fx->local().currentContext = home;
        return home;
    }

    // Visibility is judged relative to the given widget, so labels hidden inside it are skipped
    // even though its own ancestors don't matter.
    static QStringList labelTexts(QWidget *in) {
        QStringList out;
        for (QLabel *label : in->findChildren<QLabel *>())
            if (label->isVisibleTo(in))
                out << label->text();
        return out;
    }

    // A failed QVERIFY or QCOMPARE returns from this helper only, not from the calling slot, so
    // calls to it belong last in a test.
    void checkAndShoot(const QString &fileName) {
        HomeScreenPc *home = openHome();
        QVERIFY(home);
        PcExistingListPart *list = nullptr;
        // The lookup is repeated until it succeeds, which also leaves the pointer set for the
        // lines below.
        QTRY_VERIFY((list = home->findChild<PcExistingListPart *>()));
        QTRY_COMPARE_WITH_TIMEOUT(list->bodyKind(), QStringLiteral("list"), 5000);
        const int rows = homeDayVisitCount();
        QTRY_COMPARE_WITH_TIMEOUT(int(list->cards().size()), rows, 5000);
        // The bell's first poll and the counts come in their own time.
        auto *bar = home->findChild<CustomAppBar *>();
        QVERIFY(bar);
        QTRY_COMPARE_WITH_TIMEOUT(bar->notificationsWidget()->count(), 2, 5000);
        // The 2 and the 12 are literals, unlike the row count above, so a change to the canned day
        // may have to be repeated here.
        QTRY_COMPARE_WITH_TIMEOUT(list->filterBox()->currentText(), QStringLiteral("All (12)"), 5000);
        const QList<ShownCard> cards = list->cards();
        const CardFonts &fonts = list->dayList()->cardDelegate()->fonts();
        QCOMPARE(cards.first().card.name, QStringLiteral("Maria Lopez"));
        // Laying the card out again with the delegate's own fonts shows whether the name fits: a
        // shortened one would differ from the full text.
        QCOMPARE(visit_card_layout::layoutCard(cards.first().card, cards.first().rect, fonts).nameText,
                 QStringLiteral("Maria Lopez"));
        QCOMPARE(bar->notificationsWidget()->badge()->text(), QStringLiteral("2"));
        const QStringList panelTexts = labelTexts(home->columns()->rightPanel());
        for (const char *title : {"Capture Conversation", "Dictate Notes", "Upload"})
            QVERIFY2(panelTexts.contains(QString::fromLatin1(title)), title);

        const QString dir = qEnvironmentVariable("KLVR_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QTest::qWait(300); // the picture shows the cards after their entry animation
            QDir().mkpath(dir);
            QVERIFY(window->grab().save(QDir(dir).filePath(fileName)));
        }

        // Nothing of the list column spills over into the panel beside it.
        QWidget *column = home->columns()->listColumn();
        QWidget *viewport = list->dayList()->viewport();
        for (const ShownCard &card : cards) {
            // Card rectangles are in viewport coordinates and must be mapped to the column before
            // comparing. QRect::right() is left + width - 1, hence the strict comparison: in a
            // column 400 wide, a card from 0 with width 400 ends at 399 and passes, width 401 ends
            // at 400 and fails.
            const QRect inColumn(viewport->mapTo(column, card.rect.topLeft()), card.rect.size());
            QVERIFY2(inColumn.right() < column->width(), qPrintable(QStringLiteral("%1: %2 > %3")
                                                                        .arg(card.card.name)
                                                                        .arg(inColumn.right())
                                                                        .arg(column->width())));
            // The time and the length are read whole at this width.
            const CardTextLayout layout = visit_card_layout::layoutCard(card.card, card.rect, fonts);
            QVERIFY2(layout.dateLineText == card.card.dateLine, qPrintable(layout.dateLineText));
        }
    }

private Q_SLOTS:
    // Routes, session and reply handler must be in place before a window opens, because the page
    // starts asking for its data from then on.
    void initTestCase() {
        fx = std::make_unique<ServiceFixture>();
        test_support::registerAppBarParts();
        Navigator::setRouteBuilder(AppRoutes::withHome(home_wiring::factories()));
        fx->local().jwt = QStringLiteral("tok");
        fx->local().isOnline = true;
        UserInfo info;
        info.provider_id = QStringLiteral("101");
        info.provider_name = QStringLiteral("Dr. Avery Demo");
        fx->local().userInfo = info;
        fx->api.setHandler(homeReplies(homeDayVisits, homeDayCounts, homeDayNotifications));
    }
    void cleanupTestCase() {
        window.reset();
        // Objects released with deleteLater() are destroyed here, while the fixture still exists,
        // rather than after it is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ThemeDatas::apply(*qApp, true);
        Navigator::setRouteBuilder({});
        fx.reset();
    }

    void lightHome() {
        ThemeDatas::apply(*qApp, true);
        checkAndShoot(QStringLiteral("home_light.png"));
    }

    void darkHome() {
        // What the theme switch in the settings does: keep the choice, then restyle the app.
        QCoro::waitFor(fx->hive().storeTheme(false));
        QVERIFY(!fx->hive().getTheme());
        ThemeDatas::apply(*qApp, false);
        checkAndShoot(QStringLiteral("home_dark.png"));
    }
};

// Supplies the QApplication that qApp refers to; the moc include is needed because the Q_OBJECT
// class is defined in a source file.
QTEST_MAIN(TestHomeScreenshots)
#include "tst_home_screenshots.moc"
