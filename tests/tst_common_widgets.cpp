/*
 * Drives the shared widgets and the shell's navigator through Qt Test, as a user would with clicks
 * and keys, and checks what they show, return and record. The test framework calls init() before
 * each test function and each data row, so a fresh main window with one home page stands ready,
 * and cleanup() takes it down again. URL handlers for the listed schemes point at a recorder, so a
 * test can read which addresses were opened. Many tests push a widget as an overlay, take its
 * awaitable result, act on it, and then wait for the value. Application-wide state such as theme,
 * default locale and URL handlers outlives the window, so the tests that change it set it again
 * before they end.
 */
#include "base/common/delays.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "support/message_recorder.h"
#include "views/common/app_colors.h"
#include "views/common/custom_tooltip_container.h"
#include "views/common/custom_web_view.h"
#include "views/common/extensions.h"
#include "views/common/focus_ring.h"
#include "views/common/page_bar.h"
#include "views/common/pc_widgets.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/shell/navigator.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QImageReader>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMovie>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QtTest>
#include <qcoro/qcorotask.h>

#include <memory>

namespace {

// Runs pending deleteLater() calls now; the null receiver means those of every object. Code that
// waits for a deletion, or must not leak one into the next test, calls this because a test
// function does not itself return to the event loop.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A validator in the form the fields expect: a message for bad text, nullopt for good text. Only a
// string of length zero fails, since nothing is trimmed; a single blank would pass.
std::optional<QString> required(const QString &text) {
    if (text.isEmpty())
        return QStringLiteral("Required");
    return std::nullopt;
}

} // namespace

// Stands in for the desktop's browser: records what it was asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Addresses in the order they arrived. init() empties the list, so each test and data row
    // counts from zero.
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices calls this slot by name, so the name must match the "open" string passed to
    // setUrlHandler().
    void open(const QUrl &url) { opened << url; }
};

// Private slots are the tests. A slot whose name ends in _data fills the table for the slot of the
// same name, which then runs once per row and reads its row with QFETCH.
class TestCommonWidgets : public QObject {
    Q_OBJECT
    std::unique_ptr<MainWindow> window;
    // Registered as the URL handler in initTestCase() and removed in cleanupTestCase(), so it has
    // to stay alive between the two; being a member ensures that.
    UrlRecorder browser;
    // Schemes the links must refuse are listed as well. A link opened by mistake then lands in the
    // recorder, where the size or content check fails, instead of starting a program on the
    // machine.
    const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"),
                              QStringLiteral("file"), QStringLiteral("javascript"),
                              QStringLiteral("ftp"),  QStringLiteral("mailto")};

    // Valid only between init() and cleanup(), because the window pointer is null outside them.
    Navigator *nav() const { return window->navigator(); }

private Q_SLOTS:
    void initTestCase() {
        // Registered before init() builds the first window, and kept for the whole run until
        // cleanupTestCase() resets the locator.
        get_it_bindings::getIt().registerSingleton(new LocalDatas);
        // Any route gives an empty widget, so pushing "/home" builds no real page and depends on
        // no other screen.
        Navigator::setRouteBuilder(
            [](const QString &, const QVariant &) -> QWidget * { return new QWidget; });
        for (const QString &scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, &browser, "open");
    }
    void cleanupTestCase() {
        for (const QString &scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
        get_it_bindings::getIt().reset();
    }
    void init() {
        browser.opened.clear();
        window = std::make_unique<MainWindow>();
        window->show();
        // The home page makes the navigator's depth 1. Tests rely on that base: one overlay on top
        // gives 2, and closing it gives 1 again.
        nav()->push(QStringLiteral("/home"));
    }
    void cleanup() {
        // The window goes first, then the deferred deletions that are still queued, so nothing
        // from this test runs during the next one.
        window.reset();
        flushDeletes();
    }

    // --- GradientButton ---

    void gradientButtonRunsItsCallbackFromAnywhereOnIt() {
        // Captured by reference, so every run of the callback shows up here; the counts are
        // compared after each click to catch a double run as well as a missing one.
        int presses = 0;
        auto *button = new GradientButton(
            QStringLiteral("Sign In"), [&presses] { ++presses; }, QMargins(20, 8, 20, 8), nav()->topWidget());
        button->resize(200, 50);
        button->show();
        QVERIFY(button->button()->isEnabled());
        // The point (4, 4) lies within the margins of 20 and 8 given above, so this click hits the
        // padding and not the text.
        QTest::mouseClick(button->button(), Qt::LeftButton, {}, QPoint(4, 4));
        QCOMPARE(presses, 1);
        // A press on the content belongs to the button too.
        auto *label = qobject_cast<QLabel *>(button->child);
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Sign In"));
        QTest::mouseClick(button->button(), Qt::LeftButton, {}, label->geometry().center());
        QCOMPARE(presses, 2);
    }

    void gradientButtonWithoutCallbackIsShownButInert() {
        // With no callback the button is still drawn, but its inner button is disabled, so the
        // click below does nothing.
        auto *button = new GradientButton(QStringLiteral("Save"), nullptr, QMargins(), nav()->topWidget());
        button->show();
        QVERIFY(button->isVisible());
        QVERIFY(!button->button()->isEnabled());
        QTest::mouseClick(button->button(), Qt::LeftButton); // nothing to run, nothing may crash
    }

    void gradientButtonMayCloseTheDialogItSitsIn() {
        QWidget *dialog = new QWidget;
        // The callback pops the dialog that holds the very button whose click is being handled.
        // The button must therefore survive until its click handler has returned.
        auto *button = new GradientButton(
            QStringLiteral("OK"), [dialog] { ContextExtension::navigatorPop(dialog, 7); }, QMargins(),
            dialog);
        const int route = nav()->pushOverlay(dialog, Navigator::OverlayOptions());
        // Taken before the click, while the route is still open; waitFor() below then runs the
        // event loop until the pop delivers the value 7.
        auto value = nav()->popped(route);
        QTest::mouseClick(button->button(), Qt::LeftButton);
        QCOMPARE(QCoro::waitFor(value), QVariant(7));
        // Carries out the dialog's deferred deletion inside this test, so trouble in tearing it
        // down shows here and not in a later test.
        flushDeletes();
    }

    // --- DecoratedTextField ---

    void fieldShowsValidationOnlyAfterUserInteraction() {
        // Options left out of the braces keep their defaults, so this field has a label and a
        // validator and nothing else.
        DecoratedTextField field({.label = QStringLiteral("Email"), .validator = required});
        field.show();
        auto *error = field.findChild<QLabel *>(QStringLiteral("error"));
        QVERIFY(error);
        QCOMPARE(field.findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("Email"));

        // A program setting the text is not the user: still no message.
        field.setText(QStringLiteral("x"));
        // The text passes from "x" to empty, which the validator rejects. The message must stay
        // away all the same, because no key was pressed.
        field.setText(QString());
        QVERIFY(!field.errorText());
        QVERIFY(error->isHidden());

        // A valid first key shows no error; the Backspace that follows empties the field by the
        // user's hand, and that is what brings up "Required".
        QTest::keyClicks(field.lineEdit(), QStringLiteral("a"));
        QVERIFY(!field.errorText());
        QTest::keyClick(field.lineEdit(), Qt::Key_Backspace);
        QCOMPARE(field.errorText(), std::optional<QString>(QStringLiteral("Required")));
        QVERIFY(!error->isHidden());
        QCOMPARE(error->text(), QStringLiteral("Required"));
        // The line edit carries the error state as a dynamic property too. It has to change
        // together with the message label, in both directions.
        QVERIFY(field.lineEdit()->property("error").toBool());

        // The next valid key clears the stored message, hides the label and resets the property in
        // one go, without a call to validate().
        QTest::keyClicks(field.lineEdit(), QStringLiteral("b"));
        QVERIFY(!field.errorText());
        QVERIFY(error->isHidden());
        QVERIFY(!field.lineEdit()->property("error").toBool());
    }

    void fieldValidateShowsTheMessageOfAnUntouchedField() {
        DecoratedTextField field({.label = QStringLiteral("Password"), .validator = required});
        // validate() needs no earlier typing: it runs the validator at once, leaves the message on
        // the field and returns false.
        QVERIFY(!field.validate());
        QCOMPARE(field.errorText(), std::optional<QString>(QStringLiteral("Required")));
        field.setText(QStringLiteral("secret"));
        // A second call judges the current text afresh, so the old message is gone once the text
        // is valid.
        QVERIFY(field.validate());
        QVERIFY(!field.errorText());

        // With no validator there is nothing to fail, so even an empty field counts as valid.
        DecoratedTextField unchecked({.label = QStringLiteral("Note")});
        QVERIFY(unchecked.validate());
    }

    void fieldCallbacks() {
        QStringList changes;
        QStringList submits;
        // C++ wants designated initializers in the order the struct declares its members, so these
        // entries cannot be rearranged freely.
        DecoratedTextField field({.onFieldSubmitted = [&submits](const QString &t) { submits << t; },
                                  .label = QStringLiteral("Name"),
                                  .controller = QStringLiteral("Jo"),
                                  .autofillHints = QStringList{QStringLiteral("name")},
                                  .onChanged = [&changes](const QString &t) { changes << t; }});
        QCOMPARE(field.text(), QStringLiteral("Jo"));
        field.setText(QStringLiteral("Ann"));
        QVERIFY(changes.isEmpty()); // programmatic
        // The key is typed after the text set by the program: "Ann" plus "e" gives one change,
        // "Anne". The callback receives the whole text and not the key.
        QTest::keyClicks(field.lineEdit(), QStringLiteral("e"));
        QCOMPARE(changes, QStringList{QStringLiteral("Anne")});
        // Return hands over the whole text through the submit callback. The list holds one entry,
        // so a single press must not submit twice.
        QTest::keyClick(field.lineEdit(), Qt::Key_Return);
        QCOMPARE(submits, QStringList{QStringLiteral("Anne")});
    }

    void passwordEyeFlipsBetweenHiddenAndShown() {
        DecoratedTextField field({.label = QStringLiteral("Password"), .isPassword = true});
        // The action is null for a field that is not a password (see the hasEye column of
        // fieldShapes), hence the check before it is used.
        QAction *eye = field.eyeAction();
        QVERIFY(eye);
        QCOMPARE(field.lineEdit()->echoMode(), QLineEdit::Password);
        QVERIFY(!field.passwordShown());
        // The "crossed" property tells which picture the eye shows: false while the text is
        // hidden, true while it can be read.
        QCOMPARE(eye->property("crossed").toBool(), false);

        eye->trigger();
        QCOMPARE(field.lineEdit()->echoMode(), QLineEdit::Normal);
        QVERIFY(field.passwordShown());
        QCOMPARE(eye->property("crossed").toBool(), true);

        // The second trigger has to return to the starting state, so the action is a toggle and
        // not a one-way reveal.
        eye->trigger();
        QCOMPARE(field.lineEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(eye->property("crossed").toBool(), false);
    }

    void fieldShapes_data() {
        QTest::addColumn<std::optional<bool>>("isPassword");
        QTest::addColumn<std::optional<int>>("maxLines");
        QTest::addColumn<bool>("oneLine");
        QTest::addColumn<bool>("hasEye");
        // An unset isPassword must behave the same as an explicit false, which the next row
        // covers.
        QTest::newRow("defaults") << std::optional<bool>() << std::optional<int>() << true << false;
        QTest::newRow("not a password")
            << std::optional<bool>(false) << std::optional<int>() << true << false;
        QTest::newRow("three lines") << std::optional<bool>() << std::optional<int>(3) << false << false;
        // Password wins over maxLines: three lines are asked for, yet the field keeps a QLineEdit,
        // since hiding typed text relies on its echo mode and QPlainTextEdit has none.
        QTest::newRow("password stays one line")
            << std::optional<bool>(true) << std::optional<int>(3) << true << true;
    }
    void fieldShapes() {
        QFETCH(std::optional<bool>, isPassword);
        QFETCH(std::optional<int>, maxLines);
        QFETCH(bool, oneLine);
        QFETCH(bool, hasEye);
        DecoratedTextField field(
            {.label = QStringLiteral("F"), .isPassword = isPassword, .maxLines = maxLines});
        // Just one of the two editor kinds is expected: lineEdit() is null for a field of several
        // lines, and editor() is then a QPlainTextEdit.
        QCOMPARE(field.lineEdit() != nullptr, oneLine);
        QCOMPARE(qobject_cast<QPlainTextEdit *>(field.editor()) != nullptr, !oneLine);
        QCOMPARE(field.eyeAction() != nullptr, hasEye);
        // The echo mode can be read only when there is a line edit; without this condition the
        // rows with several lines would dereference null.
        if (oneLine)
            QCOMPARE(field.lineEdit()->echoMode(), hasEye ? QLineEdit::Password : QLineEdit::Normal);
    }

    void readOnlyField() {
        // The second field below shows that read-only has to be asked for and is not the default.
        DecoratedTextField field({.label = QStringLiteral("F"), .readOnly = true});
        QVERIFY(field.lineEdit()->isReadOnly());
        DecoratedTextField editable({.label = QStringLiteral("F")});
        QVERIFY(!editable.lineEdit()->isReadOnly());
    }

    // --- date picker ---

    // Month and day names in English whatever the machine speaks, weeks from Sunday, no week
    // numbers.
    void datePickerSpeaksEnglishWithoutWeekNumbers() {
        // A default-constructed QLocale is the current default, kept here because setDefault()
        // changes it for the whole process.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        std::unique_ptr<QCalendarWidget> picker(widgets::datePicker());
        // Put back before the first check. A failing QCOMPARE returns from the function at once,
        // and German would then stay the default for the tests that follow.
        QLocale::setDefault(previous);
        QCOMPARE(picker->objectName(), QStringLiteral("datePicker"));
        QCOMPARE(picker->verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);
        QCOMPARE(picker->firstDayOfWeek(), Qt::Sunday);
        // A picker that followed the German default would answer "Dezember" here and "Mo" below.
        // Qt numbers the days from Monday as 1.
        QCOMPARE(picker->locale().monthName(12), QStringLiteral("December"));
        QCOMPARE(picker->locale().dayName(1, QLocale::ShortFormat), QStringLiteral("Mon"));
    }

    // --- CheckBoxSelector ---

    void selectorKeepsTickOrder_data() {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("nothing ticked") << QStringList() << QStringList();
        QTest::newRow("B then A") << QStringList{"B", "A"} << QStringList{"B", "A"};
        QTest::newRow("tick and untick") << QStringList{"A", "A"} << QStringList();
        QTest::newRow("untick the first") << QStringList{"A", "B", "A"} << QStringList{"B"};
        // The list goes A, then A B, then B, then B A: unticking removes the name, and ticking it
        // again appends it at the end rather than restoring its old place.
        QTest::newRow("re-ticked goes last") << QStringList{"A", "B", "A", "A"} << QStringList{"B", "A"};
        QTest::newRow("all three") << QStringList{"C", "A", "B"} << QStringList{"C", "A", "B"};
    }
    void selectorKeepsTickOrder() {
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, expected);
        CheckBoxSelector selector({"A", "B", "C"});
        QCOMPARE(selector.checkBoxes().size(), 3);
        QCOMPARE(selector.checkBoxes()[0]->text(), QStringLiteral("A"));
        QCOMPARE(selector.continueButton()->text(), QStringLiteral("Continue"));
        for (const QString &name : clicks) {
            // The boxes are searched by label for each name, so a name that appears twice in the
            // row clicks the same box twice and unticks it.
            for (QCheckBox *box : selector.checkBoxes()) {
                // The click lands 8 pixels from the left edge, near the box itself. The widget's
                // centre could miss the clickable part when the widget is wider than its label.
                if (box->text() == name)
                    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            }
        }
        // The order of the clicks is compared, not only the set of names: B then A must not come
        // back as A, B.
        QCOMPARE(selector.selectedItems(), expected);
        // Continue is enabled only while something is ticked, so it is disabled in the "nothing
        // ticked" row and again after "tick and untick".
        QCOMPARE(selector.continueButton()->isEnabled(), !expected.isEmpty());
        // The list and the boxes hold the same choice in two places; this checks that they agree
        // once all the clicks are done.
        for (QCheckBox *box : selector.checkBoxes())
            QCOMPARE(box->isChecked(), expected.contains(box->text()));
    }

    void selectorContinueClosesTheDialogWithTheTickedNames() {
        auto *selector = new CheckBoxSelector({"Subjective", "Objective", "Plan"});
        const int route = nav()->pushOverlay(selector, Navigator::OverlayOptions());
        // The awaitable is taken while the route is open, so the result can be read after the
        // overlay has closed itself.
        auto value = nav()->popped(route);
        // The third box is ticked before the first, so the expected result is Plan, Subjective.
        // The order on screen would give Subjective, Plan.
        selector->checkBoxes()[2]->click();
        selector->checkBoxes()[0]->click();
        QTest::mouseClick(selector->continueButton(), Qt::LeftButton);
        const QVariant result = QCoro::waitFor(value);
        QCOMPARE(result.toStringList(), (QStringList{"Plan", "Subjective"}));
        // Back to the home page alone: the selector closed its own route and no other.
        QCOMPARE(nav()->depth(), 1);
    }

    // Section titles may hold "&": the box shows it (no shortcut mark) and ticks by the title.
    void selectorShowsAnAmpersandAndTicksByTheName() {
        CheckBoxSelector selector({"Q&A", "Plan"});
        QCheckBox *box = selector.checkBoxes()[0];
        // In Qt a single "&" marks the next letter as a shortcut, so the raw title "Q&A" would
        // give Alt+A. An empty mnemonic proves that the label is escaped.
        QVERIFY(QKeySequence::mnemonic(box->text()).isEmpty());
        // Undoing the doubled "&&" must give back the title exactly, so nothing else in the label
        // was altered.
        QCOMPARE(QString(box->text()).replace(QStringLiteral("&&"), QStringLiteral("&")),
                 QStringLiteral("Q&A"));
        box->click();
        // The result carries the plain title and not the escaped label, since callers match it
        // against their own section names.
        QCOMPARE(selector.selectedItems(), QStringList{QStringLiteral("Q&A")});
        QVERIFY(box->isChecked());
        QVERIFY(!selector.checkBoxes()[1]->isChecked());
    }

    void selectorClosedOtherwiseGivesNoValue() {
        auto *selector = new CheckBoxSelector({"A"});
        const int route = nav()->pushOverlay(selector, Navigator::OverlayOptions());
        auto value = nav()->popped(route);
        selector->checkBoxes()[0]->click();
        // A plain pop gives an invalid QVariant even though a box is ticked. A caller can thus
        // tell a dismissed dialog from a confirmed one.
        nav()->pop();
        QVERIFY(!QCoro::waitFor(value).isValid());
    }

    // The chooser's boxes must be seen to be ticked: the text role once gave them a transparent
    // window colour, from which the style draws the box's outline, so only the labels showed.
    void selectorBoxesShowTheirIndicator_data() {
        QTest::addColumn<bool>("light");
        QTest::newRow("light") << true;
        QTest::newRow("dark") << false;
    }
    void selectorBoxesShowTheirIndicator() {
        QFETCH(bool, light);
        // The theme belongs to the application and not to the window, so it outlives this test;
        // the last line sets the light theme for those that follow.
        ThemeDatas::apply(*qApp, light);
        auto *selector = new CheckBoxSelector({"Subjective", "Plan"});
        nav()->pushOverlay(selector, Navigator::OverlayOptions());
        QCheckBox *box = selector->checkBoxes().at(0);
        // Until the overlay is laid out the box has no real size, and the rectangles worked out
        // below would be meaningless.
        QTRY_VERIFY(box->isVisible() && box->width() > 0);
        // The indicator as the window shows it, and the colour just beside it.
        const auto indicator = [this, box] {
            // The style is asked where it draws the indicator, so the test depends on no fixed
            // position or size. initFrom() supplies the widget's rectangle, palette and state for
            // that question.
            QStyleOptionButton option;
            option.initFrom(box);
            const QRect area = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
            // The whole window is grabbed and not the box alone, so the backgrounds behind the box
            // are painted in. RGB32 drops the alpha channel, which leaves plain colours to
            // compare.
            const QImage whole = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QRect inWindow(box->mapTo(window.get(), area.topLeft()), area.size());
            // Returns the cut-out indicator and one background pixel, 3 pixels to its left at mid
            // height. The contrast is measured against that pixel.
            return std::pair(whole.copy(inWindow),
                             whole.pixelColor(inWindow.left() - 3, inWindow.center().y()));
        };
        // The picture of the unticked box is kept, because the last check compares it with the
        // ticked one.
        const auto [shown, beside] = indicator();
        int strongest = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                // Contrast is the sum of the differences in red, green and blue, from 0 to 765,
                // and the strongest pixel counts. On a white background a grey of 200 gives 3 x 55
                // = 165 and reaches the limit of 120; a grey of 220 gives 3 x 35 = 105 and does
                // not.
                strongest = std::max(strongest, std::abs(c.red() - beside.red()) +
                                                    std::abs(c.green() - beside.green()) +
                                                    std::abs(c.blue() - beside.blue()));
            }
        QVERIFY2(strongest >= 120, qPrintable(QStringLiteral("outline contrast %1").arg(strongest)));
        // A tick changes what the box shows.
        box->click();
        // The lambda grabs the window again, so this compares fresh pixels with those taken before
        // the click.
        QVERIFY(indicator().first != shown);
        ThemeDatas::apply(*qApp, true);
    }

    // A drop-down shows its arrow in the text colour inside its rounded outline, not the style's
    // square of the primary colour drawn over the outline's corner.
    void dropDownArrowSitsInsideTheOutline_data() {
        QTest::addColumn<bool>("light");
        QTest::newRow("light") << true;
        QTest::newRow("dark") << false;
    }
    void dropDownArrowSitsInsideTheOutline() {
        QFETCH(bool, light);
        ThemeDatas::apply(*qApp, light);
        const AppTheme &theme = ThemeDatas::current();
        auto *box = new QComboBox(nav()->topWidget());
        box->addItem(QStringLiteral("All (12)"));
        box->resize(240, 40);
        box->show();
        QTRY_VERIFY(box->isVisible());
        QStyleOptionComboBox option;
        option.initFrom(box);
        // The style reports where the arrow belongs, in the box's own coordinates, so the same
        // rectangle can be passed straight to grab().
        const QRect arrow =
            box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box);
        QVERIFY(!arrow.isEmpty());
        const QImage shown = box->grab(arrow).toImage().convertToFormat(QImage::Format_RGB32);
        // Two colours are near when their channel differences add up to less than 60: 19 on each
        // channel gives 57 and counts, 20 on each gives 60 and does not.
        const auto near = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                       std::abs(a.blue() - b.blue()) <
                   60;
        };
        int primary = 0;
        int text = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                // A bool adds 0 or 1, so both totals are pixel counts. One pixel could count for
                // both if the two theme colours were near each other.
                primary += near(c, theme.primaryColor);
                text += near(c, theme.secondaryHeaderColor);
            }
        const int area = shown.width() * shown.height();
        // Fewer than a quarter of the pixels may be in the primary colour. In an area of 400
        // pixels, 99 pass and 100 fail, so a filled square is caught while a few stray pixels are
        // allowed.
        QVERIFY2(primary * 4 < area,
                 qPrintable(QStringLiteral("%1 of %2 pixels in the primary colour").arg(primary).arg(area)));
        QVERIFY2(text > 0, "no arrow in the text colour");
        // The box goes before the theme changes again, so it is not restyled for nothing.
        delete box;
        ThemeDatas::apply(*qApp, true);
    }

    // --- LoaderWidget ---

    void loaderPlaysTheAnimationAtItsScale_data() {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("expected");
        QTest::newRow("8") << 8.0 << 8.0;
        QTest::newRow("5") << 5.0 << 5.0;
        // A scale of 0 cannot be divided by; the natural size is kept, as if the scale were 1.
        QTest::newRow("no scale draws at natural size") << 0.0 << 1.0;
    }
    void loaderPlaysTheAnimationAtItsScale() {
        QFETCH(double, scale);
        QFETCH(double, expected);
        LoaderWidget loader(scale);
        QVERIFY(loader.movie()->isValid());
        QCOMPARE(loader.movie()->state(), QMovie::Running);
        // The size is read straight from the image file and not from the movie under test, so the
        // expected value is independent of the widget.
        const QSize natural = QImageReader(QStringLiteral(":/assets/loader/loader.gif")).size();
        QVERIFY(natural.isValid());
        // The scale divides, so a larger number draws a smaller picture. An image of 400 by 300 at
        // scale 8 gives 50 by 37.5, rounded to 50 by 38, and neither side drops below 1.
        QCOMPARE(loader.movie()->scaledSize(), (QSizeF(natural) / expected).toSize().expandedTo(QSize(1, 1)));
        // The height hint is that of the main window, although this loader has no parent and is
        // not placed inside it.
        QCOMPARE(loader.sizeHint().height(), window->height());
    }

    // Out of sight the loader's animation rests: hidden (another page of its stack shown) or in
    // a minimised window; back in sight it plays again.
    void loaderRestsOutOfSight() {
        QWidget host;
        auto *loader = new LoaderWidget(8.0, &host);
        host.show();
        QCOMPARE(loader->movie()->state(), QMovie::Running);
        // Hiding the widget itself is the first case. The movie is paused and not stopped, so it
        // can go on from the same frame.
        loader->hide();
        QCOMPARE(loader->movie()->state(), QMovie::Paused);
        loader->show();
        QCOMPARE(loader->movie()->state(), QMovie::Running);
        // Minimising is a case of its own: Qt still counts the child of a minimised window as
        // visible, so isVisible() alone would not tell the loader to rest.
        host.showMinimized();
        QCOMPARE(loader->movie()->state(), QMovie::Paused);
        host.showNormal();
        QCOMPARE(loader->movie()->state(), QMovie::Running);
    }

    // --- PopUpMenuWidget ---

    void popupEntryValues_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value");
        // The value is the label in lower case with its blanks kept, and callers receive it as the
        // choice; changing a label therefore changes the value they have to match.
        QTest::newRow("posted") << QStringLiteral("Posted in EHR") << QStringLiteral("posted in ehr");
        QTest::newRow("unpost") << QStringLiteral("Unpost in EHR") << QStringLiteral("unpost in ehr");
        QTest::newRow("delete") << QStringLiteral("Delete") << QStringLiteral("delete");
    }
    void popupEntryValues() {
        QFETCH(QString, text);
        QFETCH(QString, value);
        const PopupMenuEntry entry = PopUpMenuWidget::popupMenu(text, QIcon());
        QCOMPARE(entry.text, text);
        QCOMPARE(entry.value, value);
        // Without a colour argument the entry takes the primary colour; the next line checks that
        // a given colour replaces it.
        QCOMPARE(entry.color, AppColors::primaryColor);
        QCOMPARE(PopUpMenuWidget::popupMenu(text, QIcon(), QColor(Qt::red)).color, QColor(Qt::red));
    }

    void popupMenuOpensItsEntriesAndReportsTheChoice() {
        QStringList chosen;
        const QIcon icon = widgets::glyphIcon(widgets::Glyph::Settings, 20, Qt::black);
        auto *button =
            new PopUpMenuWidget([&chosen](const QString &v) { chosen << v; },
                                {PopUpMenuWidget::popupMenu(QStringLiteral("Posted in EHR"), icon),
                                 PopUpMenuWidget::popupMenu(QStringLiteral("Delete"), icon, Qt::red)},
                                nav()->topWidget());
        // Away from the window's corner, so that the menu, which opens to the left of and below
        // the button's origin, has room for the offset checked below.
        button->move(300, 200);
        button->show();
        QCOMPARE(button->toolTip(), QStringLiteral("Options"));
        const QList<QAction *> actions = button->entriesMenu()->actions();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions[0]->text(), QStringLiteral("Posted in EHR"));
        // The action shows the label but stores the value in its data, and the value is what the
        // callback reports.
        QCOMPARE(actions[1]->data().toString(), QStringLiteral("delete"));
        // The visible row is a widget inside a QWidgetAction, so its height and its clicks are
        // tested on that widget and not on the menu.
        auto *row = qobject_cast<QWidgetAction *>(actions[1])->defaultWidget();
        QCOMPARE(row->height(), 48);

        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(button->entriesMenu()->isVisible());
        // The menu's corner is 20 pixels left of the button's left edge and 30 below its top. Both
        // sides are global coordinates, as a popup is a window of its own.
        QCOMPARE(button->entriesMenu()->pos(), button->mapToGlobal(QPoint(-20, 30)));
        // The press goes to the row widget, which has to pass the choice on and close the menu; a
        // custom widget in a QMenu does not do this by itself.
        QTest::mouseClick(row, Qt::LeftButton);
        QTRY_COMPARE(chosen, QStringList{QStringLiteral("delete")});
        QVERIFY(!button->entriesMenu()->isVisible());
    }

    // Each entry shows its whole text, icon and all, in the font it is painted with.
    void popupMenuShowsEachLabelWhole_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("Delete") << QStringLiteral("Delete");
        QTest::newRow("Posted in EHR") << QStringLiteral("Posted in EHR");
        QTest::newRow("Unpost in EHR") << QStringLiteral("Unpost in EHR");
        QTest::newRow("Restore") << QStringLiteral("Restore");
    }
    void popupMenuShowsEachLabelWhole() {
        QFETCH(QString, text);
        const QIcon icon = widgets::glyphIcon(widgets::Glyph::Settings, 20, Qt::black);
        // The tested text is the second entry, so the row is looked up as action 1 further down.
        auto *button = new PopUpMenuWidget([](const QString &) {},
                                           {PopUpMenuWidget::popupMenu(QStringLiteral("Read"), icon),
                                            PopUpMenuWidget::popupMenu(text, icon, Qt::red)},
                                           nav()->topWidget());
        // As a list opens it: from a button that is never shown, under the card painted in its place.
        button->setGeometry(300, 200, 24, 24);
        button->hide();
        // Called directly, since a hidden button gets no click; the menu still has to find its
        // place and become visible.
        button->openMenu();
        QTRY_VERIFY(button->entriesMenu()->isVisible());
        auto *row = qobject_cast<QWidgetAction *>(button->entriesMenu()->actions()[1])->defaultWidget();
        QTRY_VERIFY(row->isVisible());
        QLabel *label = nullptr;
        // The row holds more than one QLabel, the icon's among them, so the text label is picked
        // by its content.
        for (QLabel *each : row->findChildren<QLabel *>())
            if (each->text() == text)
                label = each;
        QVERIFY(label);
        // The icon beside it, once it is painted, takes its room from the row and not from the text.
        QLabel *shownIcon = row->findChildren<QLabel *>().constFirst();
        QVERIFY(shownIcon != label);
        // The pixmap may arrive after the menu is visible, so the widths are measured only once
        // the icon has taken its room. Measured sooner, a label that is squeezed later would pass.
        QTRY_VERIFY(!shownIcon->pixmap().isNull());
        QTRY_COMPARE(shownIcon->width(), 20);
        // Measured in the label's own font, which may differ from the menu's; the contents
        // rectangle it is compared with leaves out the label's margins.
        const int needed = QFontMetrics(label->font()).horizontalAdvance(text);
        QVERIFY2(label->contentsRect().width() >= needed,
                 qPrintable(QStringLiteral("%1 < %2").arg(label->contentsRect().width()).arg(needed)));
        // Width alone is not enough: a row reaching past the menu, or a label past its row, would
        // be cut off at the right edge even though the label itself is wide enough.
        QVERIFY(row->geometry().right() <= button->entriesMenu()->rect().right());
        QVERIFY(label->geometry().right() <= row->rect().right());
        button->entriesMenu()->hide();
        delete button;
    }

    // Choosing "Delete" often removes the item the menu belongs to. The callback here destroys the
    // card, and with it the button that is still reporting the choice, so the button must not
    // touch its own members after the callback.
    void popupChoiceMayRemoveTheCardHoldingTheButton() {
        QWidget *card = new QWidget(nav()->topWidget());
        QPointer<QWidget> guard(card);
        QStringList chosen;
        auto *button = new PopUpMenuWidget(
            [&chosen, card](const QString &v) {
                // Recorded first, because deleting the card destroys the button that was given
                // this callback.
                chosen << v;
                delete card;
            },
            {PopUpMenuWidget::popupMenu(QStringLiteral("Delete"), QIcon())}, card);
        card->show();
        // Triggering the action follows the same path as a choice without opening the menu.
        button->entriesMenu()->actions()[0]->trigger();
        // The QPointer turns null when the card is destroyed. The wait allows for a callback that
        // is not run at once.
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(chosen, QStringList{QStringLiteral("delete")});
    }

    // --- PcWidgets ---

    void newDesignCardRunsOnTapAnywhere() {
        int taps = 0;
        PcWidgets pc;
        QWidget *card = pc.newDesign(
            QStringLiteral("Record your patient conversation with ease"), QIcon(), [&taps] { ++taps; },
            QStringLiteral("Capture Conversation"), 300, nav()->topWidget());
        card->show();
        QCOMPARE(card->width(), 300);
        // A fifth of the main window's height, rounded: a window 800 high gives a card 160 high.
        // The width is the 300 passed in.
        QCOMPARE(card->height(), qRound(window->height() * 0.2));
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("title"))->text(),
                 QStringLiteral("Capture Conversation"));
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(5, 5));
        // This click goes to the label itself. A QLabel leaves a plain press unhandled, so it
        // travels up to the card, and the second tap shows that nothing on the way swallows it.
        QTest::mouseClick(card->findChild<QLabel *>(QStringLiteral("description")), Qt::LeftButton);
        QCOMPARE(taps, 2);
    }

    // --- SpinningIcon ---

    void spinningIconTurnsOnlyWhileShown() {
        SpinningIcon icon;
        // Creating the icon does not start it; the first show does, so an icon on a page that is
        // never opened costs no animation.
        QVERIFY(!icon.isTurning());
        icon.show();
        QVERIFY(icon.isTurning());
        // The angle moves with time, so the event loop has to run for a while before it leaves
        // zero.
        QTRY_VERIFY(icon.angle() > 0);
        icon.hide();
        QVERIFY(!icon.isTurning());
        icon.show();
        QVERIFY(icon.isTurning());
    }

    // --- CustomToolTipContainer ---

    void tooltipOutlineHasTheStraightEdges() {
        // With corners of radius 15, a size of 100 by 40 leaves straight edges of 100 - 30 = 70
        // and 40 - 30 = 10, and the path begins at (15, 0), where the top left corner ends.
        const QPainterPath path = CustomToolTipContainer::outline(QSizeF(100, 40));
        QCOMPARE(path.boundingRect(), QRectF(0, 0, 100, 40));
        QCOMPARE(path.elementAt(0).x, 15.0);
        QCOMPARE(path.elementAt(0).y, 0.0);
        QList<double> straight;
        // Starts at 1 because a line's length is measured from the element before it. After a
        // curve that element is the curve's end point, so the measure holds there too.
        for (int i = 1; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (e.type != QPainterPath::LineToElement)
                continue;
            const QPointF from = path.elementAt(i - 1);
            const double length = QLineF(from, QPointF(e)).length();
            // Drops the lines of no length that a path may hold where an arc meets an edge; they
            // would add zeros to the list.
            if (length > 1e-9)
                straight << length;
        }
        // Clockwise from the start point: top, right, bottom, left.
        QCOMPARE(straight, (QList<double>{70, 10, 70, 10}));
    }

    void tooltipPaintsFillInsideAndNothingOutsideTheCorners() {
        QImage image(100, 40, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared first; otherwise the transparent
        // corners could not be told from leftovers.
        image.fill(Qt::transparent);
        {
            // The inner braces end the painter before the pixels are read, so the drawing is
            // complete by then.
            QPainter painter(&image);
            CustomToolTipContainer(Qt::white, AppColors::primaryColor).paint(painter, QSizeF(100, 40));
        }
        QCOMPARE(image.pixelColor(50, 20), QColor(Qt::white));
        // The middle of pixel (1, 1) is about 19 from the corner's centre at (15, 15), beyond the
        // radius of 15, so it must stay clear. Pixel (98, 38) is the same case at the opposite
        // corner.
        QCOMPARE(image.pixelColor(1, 1).alpha(), 0);
        QCOMPARE(image.pixelColor(98, 38).alpha(), 0);
    }

    // --- web links and the web-view screens ---

    void urlCheck_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("openable");
        QTest::newRow("https") << QStringLiteral("https://example.org/terms") << true;
        QTest::newRow("http") << QStringLiteral("http://example.org") << true;
        // A scheme is case-insensitive and QUrl turns it to lower case, so capitals must not lead
        // to a refusal.
        QTest::newRow("upper-case scheme") << QStringLiteral("HTTPS://Example.org/a?b=c") << true;
        QTest::newRow("port") << QStringLiteral("https://127.0.0.1:8443/page") << true;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("ftp") << QStringLiteral("ftp://example.org/x") << false;
        QTest::newRow("mailto") << QStringLiteral("mailto:a@example.org") << false;
        QTest::newRow("relative path") << QStringLiteral("terms/of/use") << false;
        QTest::newRow("absolute path") << QStringLiteral("/privacy") << false;
        // This and the next two rows each lack one part: here the scheme, then the host, then the
        // slashes without which "example.org" is read as a path and no host is found.
        QTest::newRow("scheme-relative") << QStringLiteral("//example.org/x") << false;
        QTest::newRow("hostless https") << QStringLiteral("https:///path") << false;
        QTest::newRow("https without slashes") << QStringLiteral("https:example.org") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blank in host") << QStringLiteral("https://exa mple.org") << false;
    }
    void urlCheck() {
        QFETCH(QString, text);
        QFETCH(bool, openable);
        QCOMPARE(web_links::isOpenable(text), openable);
        // Has to be announced before the call that logs it. The announcement is also a check,
        // because Qt Test fails a test whose expected message never comes.
        if (!openable)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused to open")));
        // Strict parsing keeps QUrl from repairing the text, so the blank in the host makes the
        // URL invalid instead of being encoded.
        QCOMPARE(web_links::openInBrowser(QUrl(text, QUrl::StrictMode)), openable);
        // The return value alone could be wrong, so the recorder confirms that one address went
        // out, or none.
        QCOMPARE(browser.opened.size(), openable ? 1 : 0);
    }

    // A link that leads nowhere says so on the screen: a refused address, or a desktop that
    // cannot start a browser (no handler for the scheme).
    void deadLinkSaysSo_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("browser");
        QTest::addColumn<QString>("said");
        QTest::newRow("opened") << "https://example.org/renew" << true << QString();
        // The address is the same as in the row above; only the missing handler differs, so the
        // two messages for "no browser" and "refused" are told apart.
        QTest::newRow("no browser") << "https://example.org/renew" << false
                                    << QString::fromLatin1(web_links::noBrowserText);
        QTest::newRow("refused address")
            << "file:///etc/passwd" << true << QString::fromLatin1(web_links::refusedText);
    }
    void deadLinkSaysSo() {
        QFETCH(QString, text);
        // This local hides the member of the same name, which is why the guard below writes
        // this->browser.
        QFETCH(bool, browser);
        QFETCH(QString, said);
        test_support::MessageRecorder messages(window.get());
        if (!browser)
            QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        // Registers the https handler again however the function ends, also when a failing check
        // returns early. Without it the later tests would lose their recorder.
        const auto restore = qScopeGuard(
            [this] { QDesktopServices::setUrlHandler(QStringLiteral("https"), &this->browser, "open"); });
        if (!web_links::isOpenable(QUrl(text)))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused to open")));
        // This overload also takes a widget, the place where the message is shown, and returns
        // whether the address was opened.
        QCOMPARE(web_links::openInBrowser(nav()->topWidget(), QUrl(text, QUrl::StrictMode)), said.isEmpty());
        // One message at most: silence on success, and otherwise just the text that fits the
        // cause.
        QCOMPARE(messages.snacks, said.isEmpty() ? QStringList() : QStringList{said});
    }

    void webViewShowsItsErrorPageAndOpensThePageInTheBrowser_data() {
        QTest::addColumn<bool>("privacy");
        QTest::addColumn<QString>("title");
        QTest::newRow("privacy policy") << true << QStringLiteral("Privacy Policy");
        QTest::newRow("terms of use") << false << QStringLiteral("Terms of use");
    }
    void webViewShowsItsErrorPageAndOpensThePageInTheBrowser() {
        QFETCH(bool, privacy);
        QFETCH(QString, title);
        CustomWebView view(privacy);
        // States what the rest of the test rests on: pages cannot be embedded here, so the view
        // must show its error page with the browser button.
        QVERIFY(!WebViewController::canShowInApp());
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("title"))->text(), title);
        QVERIFY(view.findChild<QWidget *>(QStringLiteral("webViewError")));
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("message"))->text(),
                 QStringLiteral("This page cannot be shown inside the app."));
        // The controller's own page must pass the link check, or the button below would be
        // refused.
        QVERIFY(web_links::isOpenable(view.controller()->page));
        QVERIFY(browser.opened.isEmpty()); // nothing leaves before the provider asks
        view.findChild<QPushButton *>(QStringLiteral("openInBrowser"))->click();
        // Compared as a list, so a second opening or a different address fails as well.
        QCOMPARE(browser.opened, QList<QUrl>{CustomWebView::pageFor(privacy)});
        QVERIFY(CustomWebView::pageFor(true) != CustomWebView::pageFor(false));
    }

    void sampleWebViewOffersTheBrowserOnlyForAnOpenableAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("openable");
        QTest::newRow("https") << QStringLiteral("https://example.org/sample") << true;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("file") << QStringLiteral("file:///home/user/notes.txt") << false;
        QTest::newRow("relative") << QStringLiteral("sample.html") << false;
    }
    void sampleWebViewOffersTheBrowserOnlyForAnOpenableAddress() {
        QFETCH(QString, address);
        QFETCH(bool, openable);
        CustomSampleWebView view(address);
        QCOMPARE(view.url, address);
        auto *open = view.findChild<QPushButton *>(QStringLiteral("openInBrowser"));
        // findChild() gives null when there is no such button. For an address that cannot be
        // opened the button is absent, not merely disabled.
        QCOMPARE(open != nullptr, openable);
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("message"))->text(),
                 openable ? QStringLiteral("This page cannot be shown inside the app.")
                          : QStringLiteral("This address cannot be opened."));
        if (open)
            open->click();
        // Where there is no button nothing may be opened either, so the empty list also rules out
        // an opening by the constructor.
        QCOMPARE(browser.opened, openable ? QList<QUrl>{QUrl(address)} : QList<QUrl>());
    }

    // --- PageBar ---

    // The arrow pops the page it sits on, or runs the action it was given instead: by a click, by
    // the key that presses a focused button, and by Esc anywhere in a page that asks for it.
    void pageBarArrowGoesBack_data() {
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("ownAction");
        QTest::addColumn<bool>("escapeGoesBack");
        QTest::addColumn<bool>("goesBack");
        QTest::newRow("click pops the page") << "click" << false << false << true;
        QTest::newRow("click runs the action") << "click" << true << false << true;
        QTest::newRow("space pops the page") << "space" << false << false << true;
        QTest::newRow("space runs the action") << "space" << true << false << true;
        QTest::newRow("escape pops the page") << "escape" << false << true << true;
        QTest::newRow("escape runs the action") << "escape" << true << true << true;
        // (Esc may still close an overlay by the navigator's own rule: only the action is watched.)
        QTest::newRow("escape where not asked") << "escape" << true << false << false;
    }
    void pageBarArrowGoesBack() {
        QFETCH(QString, press);
        QFETCH(bool, ownAction);
        QFETCH(bool, escapeGoesBack);
        QFETCH(bool, goesBack);
        // Keys and focus work only in an active window, so the test waits for that before it
        // builds the page.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto *page = new QWidget;
        int actions = 0;
        PageBarOptions options;
        options.escapeGoesBack = escapeGoesBack;
        // Left unset, onBack makes the arrow pop the page; once set, it replaces the pop and does
        // not run in addition to it.
        if (ownAction)
            options.onBack = [&actions] { ++actions; };
        auto *bar = new PageBar(page, QStringLiteral("Tickets"), options);
        auto *field = new QLineEdit(page);
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(bar);
        layout->addWidget(field);
        nav()->pushOverlay(page, Navigator::OverlayOptions());
        QCOMPARE(nav()->depth(), 2);
        QCOMPARE(bar->backButton()->toolTip(), QStringLiteral("Back"));

        if (press == QLatin1String("click")) {
            QTest::mouseClick(bar->backButton(), Qt::LeftButton);
        } else if (press == QLatin1String("space")) {
            bar->backButton()->setFocus();
            QTest::keyClick(bar->backButton(), Qt::Key_Space);
        } else {
            field->setFocus();
            // Esc is sent to the text field and not to the bar, which shows that the key works
            // from anywhere on the page.
            QTest::keyClick(field, Qt::Key_Escape);
        }
        if (!goesBack) {
            // Nothing should happen, so there is nothing to wait for; pending events are run once
            // to give a wrongly queued action the chance to show.
            QCoreApplication::processEvents();
            QCOMPARE(actions, 0);
            return;
        }
        // The own action replaces the pop, so the depth stays 2 with one action counted; otherwise
        // the page goes, leaving depth 1 and no action.
        QTRY_COMPARE(nav()->depth(), ownAction ? 2 : 1);
        QCOMPARE(actions, ownAction ? 1 : 0);
    }

    // The title stands next to the arrow, or in the middle of the bar (the arrow balanced on the other
    // side); an action added after the title keeps the title where it is placed.
    void pageBarTitlePlacement_data() {
        QTest::addColumn<bool>("centred");
        QTest::newRow("left") << false;
        QTest::newRow("centred") << true;
    }
    void pageBarTitlePlacement() {
        QFETCH(bool, centred);
        QWidget page;
        PageBarOptions options;
        options.placement = centred ? PageBarOptions::Title::Centred : PageBarOptions::Title::Left;
        options.titleName = QStringLiteral("barTitle");
        PageBar bar(&page, QStringLiteral("Soap Notes"), options);
        bar.setGeometry(0, 0, 800, 56);
        page.resize(800, 56);
        page.show();
        // The layout is final only once the page is exposed, and the positions below are read from
        // it.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QLabel *title = bar.findChild<QLabel *>(QStringLiteral("barTitle"));
        QCOMPARE(title, bar.titleLabel());
        QCOMPARE(title->text(), QStringLiteral("Soap Notes"));
        QCOMPARE(bar.objectName(), QStringLiteral("appBar"));
        const int textWidth = title->fontMetrics().horizontalAdvance(title->text());
        // The label may be wider than its text, so its own geometry does not tell where the
        // letters are. The text's rectangle is placed inside it by the label's alignment.
        const QRect text = QStyle::alignedRect(Qt::LeftToRight, title->alignment(),
                                               QSize(textWidth, title->height()), title->geometry());
        // In a bar 800 wide the centred text may have its middle from 398 to 402. On the left, the
        // text may begin up to 12 pixels after the arrow's right edge.
        if (centred)
            QVERIFY2(qAbs(text.center().x() - bar.width() / 2) <= 2, qPrintable(QString::number(text.x())));
        else
            QVERIFY2(text.left() - bar.backButton()->geometry().right() <= 12,
                     qPrintable(QString::number(text.x())));
    }

    // Tab and Shift+Tab leave a field of several lines as they leave a one-line field: the keyboard
    // reaches the control after it, and no tab character is typed into the text.
    void tabMovesOnFromAFieldOfSeveralLines_data() {
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<int>("maxLines"); // 0: growing with the text
        QTest::newRow("Tab, four lines") << false << 4;
        QTest::newRow("Shift+Tab, four lines") << true << 4;
        QTest::newRow("Tab, growing") << false << 0;
    }
    void tabMovesOnFromAFieldOfSeveralLines() {
        QFETCH(bool, backwards);
        QFETCH(int, maxLines);
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        // Qt's default tab order follows creation, so making the controls in the order before,
        // field, after is what sets the neighbours Tab should reach.
        auto *before = new QLineEdit(page);
        DecoratedTextField::Options options;
        options.label = QStringLiteral("Long Text");
        options.controller = QStringLiteral("On exertion.");
        // Two ways to get a field of several lines: a fixed maximum, or a minimum of 3 with no
        // maximum, so that it grows. Each has to hand Tab on.
        if (maxLines > 0)
            options.maxLines = maxLines;
        else
            options.minLines = 3;
        auto *field = new DecoratedTextField(options, page);
        auto *after = new QPushButton(QStringLiteral("Save"), page);
        column->addWidget(before);
        column->addWidget(field);
        column->addWidget(after);
        nav()->pushOverlay(page, Navigator::OverlayOptions());
        // Asks for activation explicitly, since focusWidget() is of use only while the application
        // has an active window.
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QWidget *editor = field->editor();
        QVERIFY(qobject_cast<QPlainTextEdit *>(editor));
        editor->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), editor);
        // Puts the cursor after the text, so that a Tab wrongly typed in would stand at the end
        // and the text check below would find it.
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        // The cast gives both branches one type; a QLineEdit and a QPushButton pointer have no
        // common one of their own.
        QCOMPARE(QApplication::focusWidget(), backwards ? static_cast<QWidget *>(before) : after);
        QCOMPARE(field->text(), QStringLiteral("On exertion."));
        QVERIFY(!field->text().contains(QLatin1Char('\t')));
    }

    // The window rings the control the keyboard is on, from a key press until the mouse is pressed;
    // item views mark their current item, and filled buttons and controls that draw their own
    // mark are left to it.
    void focusRingFollowsTheKeyboard_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("ringed");
        QTest::newRow("tool button") << "tool" << true;
        QTest::newRow("drop-down") << "combo" << true;
        QTest::newRow("round") << "round" << true;
        QTest::newRow("list") << "list" << false;
        QTest::newRow("filled button") << "filled" << false;
        QTest::newRow("own mark") << "own" << false;
    }
    void focusRingFollowsTheKeyboard() {
        QFETCH(QString, kind);
        QFETCH(bool, ringed);
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        auto *first = new QLineEdit(page);
        column->addWidget(first);
        QWidget *control = nullptr;
        if (kind == QLatin1String("combo")) {
            control = new QComboBox(page);
        } else if (kind == QLatin1String("list")) {
            control = new QListWidget(page);
        } else {
            // One tool button serves several rows; only the property or role set below differs, so
            // a different result for the ring comes from that mark alone.
            auto *button = new QToolButton(page);
            button->setText(QStringLiteral("Bell"));
            button->setFocusPolicy(Qt::StrongFocus);
            if (kind == QLatin1String("round"))
                button->setProperty("focusRingRound", true);
            if (kind == QLatin1String("filled"))
                theme_roles::setRole(button, "dialogButton");
            if (kind == QLatin1String("own"))
                button->setProperty("ownFocusMark", true);
            control = button;
        }
        column->addWidget(control);
        nav()->pushOverlay(page, Navigator::OverlayOptions());
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        FocusRing *ring = FocusRing::of(window.get());
        QVERIFY(ring);
        // Focus starts on the line edit by code, with no key involved, so keyboard mode is still
        // off for the next check.
        first->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(first));
        // Focus without a key: no ring yet.
        control->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        QVERIFY(!ring->target());
        // Back to the start, so that a real Tab press moves the focus to the same control and
        // switches keyboard mode on.
        first->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(first, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), control);
        QVERIFY(ring->keyboardMode());
        // Keyboard mode is on for these kinds too; the ring merely has no target and an empty
        // rectangle.
        if (!ringed) {
            QApplication::processEvents();
            QVERIFY(!ring->target());
            QVERIFY(ring->ringRect().isEmpty());
            return;
        }
        QTRY_COMPARE(ring->target(), control);
        // Mapped to the window's coordinates, because the ring's rectangle is given in those and
        // the control sits inside an overlay page.
        const QRect placed(control->mapTo(window.get(), QPoint(0, 0)), control->size());
        // Just outside the control, all round.
        QVERIFY(ring->ringRect().contains(placed));
        QVERIFY(ring->ringRect().adjusted(4, 4, -4, -4).intersects(placed));
        QVERIFY(ring->isVisible());
        // Any press of the mouse ends keyboard mode, even one on a control other than the ringed
        // one: the target clears and the ring hides.
        QTest::mouseClick(first, Qt::LeftButton);
        QTRY_VERIFY(!ring->target());
        QVERIFY(!ring->keyboardMode());
        QVERIFY(!ring->isVisible());
    }

    void webViewBackButtonPopsTheScreen() {
        auto *view = new CustomWebView(true);
        // A QPointer turns null when the controller is destroyed, so it can be read at the end
        // without owning the controller.
        QPointer<WebViewController> controller = view->controller();
        const int route = nav()->pushOverlay(view, Navigator::OverlayOptions());
        auto popped = nav()->popped(route);
        view->findChild<QToolButton *>(QStringLiteral("back"))->click();
        // Only the closing matters here, so the value is dropped; waiting lets the pop finish
        // before the depth is read.
        QCoro::waitFor(popped);
        QCOMPARE(nav()->depth(), 1);
        // The screen is deleted later and not within the pop, so the queue is run before asking
        // whether the controller went with it.
        flushDeletes();
        QVERIFY(controller.isNull()); // released with its screen
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc file comes after the classes
// because it holds the generated code for the Q_OBJECT classes declared in this .cpp; without it
// the program would not link.
QTEST_MAIN(TestCommonWidgets)
#include "tst_common_widgets.moc"
