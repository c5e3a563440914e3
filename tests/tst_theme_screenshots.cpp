#include "base/common/delays.h"
#include "services/common/local_datas.h"
#include "support/contrast_check.h"
#include "support/service_fixture.h"
#include "views/common/extensions.h"
#include "views/common/theme_datas.h"
#include "views/notes/new_expandable_widget.h"
#include "views/shell/app_routes.h"
#include "views/shell/message_host.h"
#include "views/shell/navigator.h"
#include "views/visits/appointment_creation_screen.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

using test_support::ServiceFixture;

namespace {

bool near(const QColor &a, const QColor &b) {
    return qAbs(a.red() - b.red()) <= 4 && qAbs(a.green() - b.green()) <= 4 && qAbs(a.blue() - b.blue()) <= 4;
}

} // namespace

// Dialogs, snack bars and a form in the light and the dark theme, opened in one and switched to the
// other while shown. With KLVR_SCREENSHOT_DIR set, each look is saved as a picture for a visual check.
class TestThemeScreenshots : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> fx;
    std::unique_ptr<MainWindow> window;

    Navigator *nav() const { return window->navigator(); }

    void openWindow() {
        window = std::make_unique<MainWindow>();
        window->resize(1366, 768);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        nav()->pushRemoveUntil(QStringLiteral("/blank"));
        fx->local().currentContext = nav()->topWidget();
    }

    void shoot(const QString &name) {
        const QString dir = qEnvironmentVariable("KLVR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        QVERIFY(window->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    }

    // The colour at the middle of the left edge strip of a shown frame (away from its texts).
    QColor frameColour(const char *name) const {
        auto *frame = window->findChild<QWidget *>(QString::fromLatin1(name));
        if (!frame || !frame->isVisible())
            return QColor();
        return frame->grab().toImage().pixelColor(4, frame->height() / 2);
    }

private Q_SLOTS:
    void initTestCase() {
        fx = std::make_unique<ServiceFixture>();
        Navigator::setRouteBuilder([](const QString &name, const QVariant &arg) -> QWidget * {
            if (name == QLatin1String("/create_appointment"))
                return AppRoutes::generateRoute(name, arg);
            auto *page = new QWidget;
            page->setObjectName(name);
            page->setProperty(ThemeDatas::roleProperty, QStringLiteral("scaffold"));
            page->setAttribute(Qt::WA_StyledBackground);
            return page;
        });
        // Snack bars stay up for their real time, long enough to be pictured.
        delays::setScale(1.0);
    }
    void cleanupTestCase() {
        window.reset();
        fx.reset();
        ThemeDatas::apply(*qApp, true);
    }
    void init() {
        fx->resetSession();
        fx->local().jwt = QStringLiteral("token");
        fx->local().patientTypes = {QStringLiteral("New Patient"), QStringLiteral("Established Patient")};
    }
    void cleanup() { window.reset(); }

    void looks_data() {
        QTest::addColumn<bool>("light");
        QTest::newRow("light") << true;
        QTest::newRow("dark") << false;
    }

    // The form, both snack bars and a confirmation dialog; switching the
    // theme under the dialog restyles it.
    void looks() {
        QFETCH(bool, light);
        const QString theme = light ? QStringLiteral("light") : QStringLiteral("dark");
        const QString other = light ? QStringLiteral("dark") : QStringLiteral("light");
        const ThemeDatas datas;
        const AppTheme &mine = light ? datas.lightTheme : datas.darkTheme;
        const AppTheme &theirs = light ? datas.darkTheme : datas.lightTheme;

        ThemeDatas::apply(*qApp, light);
        openWindow();
        nav()->push(QStringLiteral("/create_appointment"));
        QTRY_VERIFY(qobject_cast<AppointmentCreationScreen *>(nav()->topWidget()));
        shoot(QStringLiteral("appointment_") + theme);

        QPointer<SnackBarController> snack =
            ContextExtension::toSnack(nav()->topWidget(), QStringLiteral("Saved"));
        QVERIFY(snack);
        QTRY_VERIFY(near(frameColour("klvrSnack"), mine.scaffoldBackground));
        shoot(QStringLiteral("snack_") + theme);
        snack->close();
        QTRY_VERIFY(!snack);
        QPointer<SnackBarController> action = ContextExtension::toSnackWithButton(nav()->topWidget(), {});
        QVERIFY(action);
        QTRY_VERIFY(frameColour("klvrSnackAction").isValid());
        shoot(QStringLiteral("snack_action_") + theme);
        {
            // Its white message on the primary colour at 80 %, read once it has fully come in.
            auto *frame = window->findChild<QWidget *>(QStringLiteral("klvrSnackAction"));
            auto *message = frame->findChild<QLabel *>(QStringLiteral("message"));
            QVERIFY(message);
            QTRY_VERIFY(!frame->graphicsEffect() ||
                        qobject_cast<QGraphicsOpacityEffect *>(frame->graphicsEffect())->opacity() >= 1.0);
            const QRect text = message->fontMetrics().boundingRect(
                message->contentsRect(), int(message->alignment()), message->text());
            const double read = test_support::inkContrast(
                window->grab().toImage(), QRect(message->mapTo(window.get(), text.topLeft()), text.size()));
            QVERIFY2(read >= 4.5, qPrintable(QString::number(read)));
        }
        action->close();
        QTRY_VERIFY(!action);

        // Switching the theme under a shown dialog restyles the dialog and the form behind it.
        auto *content = new QLabel(QStringLiteral("Do you want to delete this visit?"));
        auto alert =
            ContextExtension::showAlertPopUp(nav()->topWidget(), content, {}, QStringLiteral("Delete Visit"));
        QTRY_VERIFY(near(frameColour("klvrDialog"), mine.dialogBackground));
        shoot(QStringLiteral("alert_") + theme);
        ThemeDatas::apply(*qApp, !light);
        QTRY_VERIFY(near(frameColour("klvrDialog"), theirs.dialogBackground));
        shoot(QStringLiteral("alert_switched_to_") + other);
        auto *cancel = window->findChild<QPushButton *>(QStringLiteral("cancelButton"));
        QVERIFY(cancel);
        cancel->click();
        QTRY_VERIFY(alert.isReady());
        // The form opened in one theme reads in the other.
        QApplication::processEvents();
        const QStringList problems = test_support::lowContrast(nav()->topWidget(), window->grab().toImage());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // A note's section card built in one theme and switched to the other while shown: its title
    // and its icons take the new theme's colours at once (they were drawn black on black until
    // another visit was opened).
    void noteCardFollowsALiveSwitch_data() { looks_data(); }
    void noteCardFollowsALiveSwitch() {
        QFETCH(bool, light);
        ThemeDatas::apply(*qApp, light);
        openWindow();
        auto *card =
            new NewExpandableWidget(QStringLiteral("Subjective"), QStringLiteral("<p>Knee pain.</p>"), true,
                                    false, nullptr, nav()->topWidget());
        card->setGeometry(20, 20, 640, 240);
        card->show();
        QTRY_VERIFY(card->iconButton(QStringLiteral("copy"))->isVisible());
        ThemeDatas::apply(*qApp, !light);
        QApplication::processEvents();
        const QImage shot = window->grab().toImage();
        shoot(QStringLiteral("note_card_switched_to_") + (light ? "dark" : "light"));
        const QStringList problems = test_support::lowContrast(card, shot);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestThemeScreenshots)
#include "tst_theme_screenshots.moc"
