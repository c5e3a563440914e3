/*
 * Checks the look of the application by applying a theme and reading colours back from palettes
 * and grabbed pixels, next to plain checks of colour constants, window-based sizes and shape
 * values. Where roles are tested, ThemeDatas::apply() sets the style sheet on the application, a
 * widget gets a role property, and the sheet's rule for that role decides what is painted. The
 * application's style sheet and the current theme are shared by all tests in the process, so a
 * test that applies a theme clears the sheet when it is done.
 */
#include "support/contrast_check.h"
#include "views/common/app_colors.h"
#include "views/common/app_designs.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/shell/navigator.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {
// Returns the first line of the sheet that names the scaffold role. It works on whole lines, so
// the selector and its declarations have to stand on one line for a check of a declaration to
// succeed. Without such a line the result is empty and the caller's contains() fails.
QString scaffoldRule(const QString &sheet) {
    for (const QString &line : sheet.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("klvrRole=\"scaffold\"")))
            return line;
    }
    return QString();
}

// Draws the widget into an image without needing it on screen. Polishing first makes the style
// sheet take effect before the drawing. The position counts image pixels, which match widget
// coordinates at a device pixel ratio of 1.
QColor pixelAt(QWidget &widget, QPoint at) {
    widget.ensurePolished();
    return widget.grab().toImage().pixelColor(at);
}

// Allows four steps in each channel, which covers rounding when translucent colours and smooth
// edges are blended: red 142 matches 146 but not 147. Alpha is ignored.
bool near(const QColor &a, const QColor &b) {
    return qAbs(a.red() - b.red()) <= 4 && qAbs(a.green() - b.green()) <= 4 && qAbs(a.blue() - b.blue()) <= 4;
}

// A widget of the given kind taking a role, in a shown window; `target` is the one whose look is read
// (for a snack bar: the label or button inside the role's frame).
struct RoleFixture {
    QWidget window;
    QWidget *target = nullptr;

    // Builds the widget for the kind, gives the role to the holder and shows the window under the
    // theme applied beforehand. Holder and target are the same widget except for the snack kinds,
    // where the role sits on a frame and the look is read from the child.
    RoleFixture(const QString &kind, const QString &role) {
        auto *layout = new QVBoxLayout(&window);
        QWidget *holder = nullptr;
        if (kind == QLatin1String("label"))
            holder = target = new QLabel(QStringLiteral("Patient Details"));
        else if (kind == QLatin1String("button"))
            holder = target = new QPushButton(QStringLiteral("Search"));
        else if (kind == QLatin1String("frame"))
            holder = target = new QFrame;
        else if (kind == QLatin1String("list"))
            holder = target = new QListWidget;
        else if (kind == QLatin1String("field")) {
            // A field keeps its own outline sheet; the role still colours its text.
            holder = target = new QLineEdit(QStringLiteral("jane@example.org"));
            AppDesigns::inputDec(target).applyTo(target);
        } else {
            // Every kind not named above lands here: snackLabel gets a label, anything else a
            // button. The frame carries the role, so the child only looks right if the effect of
            // the role's rules reaches down to it.
            holder = new QFrame;
            auto *inner = new QHBoxLayout(holder);
            target = kind == QLatin1String("snackLabel")
                         ? static_cast<QWidget *>(new QLabel(QStringLiteral("Saved")))
                         : new QPushButton(QStringLiteral("Delete"));
            inner->addWidget(target);
        }
        // A colour no role has, so that a widget the sheet does not reach shows it.
        QPalette palette = holder->palette();
        palette.setColor(QPalette::Window, QColor(0, 200, 0));
        holder->setPalette(palette);
        holder->setMinimumSize(160, 60);
        // Set before the window is shown: Qt matches property selectors when it polishes a widget
        // and does not look again by itself when the property changes.
        holder->setProperty(ThemeDatas::roleProperty, role);
        layout->addWidget(holder);
        window.resize(240, 120);
        window.show();
    }

    // Reads the widget's look as it is now, so it can be called again after a theme switch. A
    // background is read from the painted pixel at the centre. A text colour comes from the
    // palette, where the style sheet puts it, because drawn letters are thin and blended at their
    // edges and no fixed point is sure to hit one.
    QColor resolved(bool background) const {
        target->ensurePolished();
        if (background)
            return target->grab().toImage().pixelColor(target->rect().center());
        return target->palette().color(target->foregroundRole());
    }
};
} // namespace

class TestDesign : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test and data row. The rule has to be set each time, since QTest drops it
    // when a test function ends.
    void init() {
        // A style sheet Qt cannot read is only a warning at run time: make it a failure here.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("[Ss]tyle ?[Ss]heet")));
    }

    void colours_data() {
        QTest::addColumn<QColor>("colour");
        // Alpha comes first: 0x4D is 77 of 255, about 30 %, and 0x33 is 51 of 255, which is 20 %.
        QTest::addColumn<uint>("argb");
        QTest::newRow("AppColors::primaryColor") << AppColors::primaryColor << 0xFF8E53FDu;
        QTest::newRow("AppColors::primaryHoverColor") << AppColors::primaryHoverColor << 0xFFFC7349u;
        QTest::newRow("AppColors::greenIconColor") << AppColors::greenIconColor << 0xFF4CAF50u;
        QTest::newRow("AppColors::errorTextColor") << AppColors::errorTextColor << 0xFFF44336u;
        QTest::newRow("AppColors::greyColor") << AppColors::greyColor << 0xFF9E9E9Eu;
        QTest::newRow("gradient 0") << AppColors::gradientAppColors.value(0) << 0xFFF8565Eu;
        QTest::newRow("gradient 2") << AppColors::gradientAppColors.value(2) << 0xFF8E52FAu;
        QTest::newRow("AppLightColors::primaryHoverColor")
            << AppLightColors::primaryHoverColor << 0x4D8E53FDu;
        QTest::newRow("AppLightColors::textColor") << AppLightColors::textColor << 0xDD000000u;
        QTest::newRow("AppLightColors::primaryTextColor") << AppLightColors::primaryTextColor << 0xFF060609u;
        QTest::newRow("AppLightColors::shadow") << AppLightColors::shadow << 0x33607D8Bu;
        QTest::newRow("AppDarkColors::webTextColor") << AppDarkColors::webTextColor << 0xFFCCCEEFu;
        QTest::newRow("AppDarkColors::backgroundColor") << AppDarkColors::backgroundColor << 0xFF070710u;
        QTest::newRow("AppDarkColors::shadow") << AppDarkColors::shadow << 0x338E52FAu;
    }
    void colours() {
        QFETCH(QColor, colour);
        QFETCH(uint, argb);
        QCOMPARE(colour.rgba(), QRgb(argb));
    }

    void gradient() {
        QCOMPARE(AppColors::gradientAppColors.size(), 3);
        QCOMPARE(AppColors::gradientAppColors.value(1).rgba(), QRgb(0xFFAC53CE));
        QCOMPARE(AppColors::gradientStops, (QList<double>{0.2, 0.7, 0.9}));
    }

    void sizesFollowTheWindow_data() {
        QTest::addColumn<QSize>("window");
        // The smaller of the two ratios to the 1366 by 768 design size. For 2732 by 384 the width
        // gives 2.0 and the height 0.5, so the scale is 0.5.
        QTest::addColumn<double>("scale");
        QTest::newRow("design size") << QSize(1366, 768) << 1.0;
        QTest::newRow("half") << QSize(683, 384) << 0.5;
        QTest::newRow("wide and low") << QSize(2732, 384) << 0.5;
    }
    void sizesFollowTheWindow() {
        QFETCH(QSize, window);
        QFETCH(double, scale);
        QWidget top;
        top.resize(window);
        // The child is never sized itself, so the figures can only be right if they come from its
        // top-level window.
        auto *child = new QWidget(&top);
        QCOMPARE(sizes::windowSize(child), window);
        QCOMPARE(sizes::widthPercent(75, child), window.width() * 0.75);
        QCOMPARE(sizes::heightPercent(80, child), window.height() * 0.8);
        QCOMPARE(sizes::scale(child), scale);
        QCOMPARE(sizes::scaled(12, child), 12 * scale);
        // 0.4 gives 0.4 at full scale and 0.2 at half, and both must end at one pixel rather than
        // vanish.
        QCOMPARE(sizes::scaledPx(0.4, child, 1), 1);
    }

    // With no widget to ask, the design size holds until a MainWindow exists, and then that
    // window's size is used, even before it is shown. The first check must therefore run before
    // the window is built, and no earlier test may leave a MainWindow alive.
    void sizesWithoutAContext() {
        QCOMPARE(sizes::windowSize(nullptr), sizes::designSize);
        MainWindow window;
        window.resize(1500, 900);
        QCOMPARE(sizes::windowSize(nullptr), QSize(1500, 900));
    }

    // Both themes are read side by side from one object, with no apply() call. The scaffold colour
    // is checked in the sheet's text, in the theme's own field and, for the light theme, in the
    // palette's Window entry. The text match is case-sensitive, so the sheet has to write its hex
    // digits in lower case.
    void styleSheetsDifferInTheScaffold() {
        const ThemeDatas datas;
        QVERIFY(
            scaffoldRule(datas.lightTheme.styleSheet).contains(QLatin1String("background-color: #f5f5f5;")));
        QVERIFY(
            scaffoldRule(datas.darkTheme.styleSheet).contains(QLatin1String("background-color: #070710;")));
        QCOMPARE(datas.lightTheme.scaffoldBackground.rgba(), QRgb(0xFFF5F5F5));
        QCOMPARE(datas.darkTheme.scaffoldBackground.rgba(), QRgb(0xFF070710));
        QCOMPARE(datas.lightTheme.secondaryHeaderColor.rgba(), QRgb(0xFF060609));
        QCOMPARE(datas.darkTheme.secondaryHeaderColor.rgba(), QRgb(0xFFFFFFFF));
        QCOMPARE(datas.lightTheme.palette.color(QPalette::Window).rgba(), QRgb(0xFFF5F5F5));
        QCOMPARE(datas.darkTheme.palette.color(QPalette::WindowText).rgba(), QRgb(0xFFFFFFFF));
    }

    void applyPaintsTheChosenTheme_data() {
        QTest::addColumn<bool>("light");
        QTest::addColumn<QColor>("scaffold");
        // In the light theme the card is ten steps per channel brighter than the scaffold, beyond
        // the tolerance of near(). In the dark theme both are the same colour, so only the light
        // row can tell them apart.
        QTest::addColumn<QColor>("card");
        QTest::newRow("light") << true << QColor(0xF5, 0xF5, 0xF5) << QColor(Qt::white);
        QTest::newRow("dark") << false << QColor(0x07, 0x07, 0x10) << QColor(0x07, 0x07, 0x10);
    }
    void applyPaintsTheChosenTheme() {
        QFETCH(bool, light);
        QFETCH(QColor, scaffold);
        QFETCH(QColor, card);
        ThemeDatas::apply(*qApp, light);
        QCOMPARE(ThemeDatas::current().light, light);
        QCOMPARE(qApp->styleSheet(),
                 light ? ThemeDatas().lightTheme.styleSheet : ThemeDatas().darkTheme.styleSheet);

        MainWindow window;
        QVERIFY(near(pixelAt(window, QPoint(20, 20)), scaffold));
        QFrame frame;
        frame.setProperty(ThemeDatas::roleProperty, QStringLiteral("card"));
        frame.resize(120, 120);
        QVERIFY(near(pixelAt(frame, QPoint(60, 60)), card));
        qApp->setStyleSheet(QString());
        QCOMPARE(qApp->style()->name().toLower(), QStringLiteral("fusion"));
    }

    // The outline comes from the theme by the decoration's role, in either theme.
    void inputDecorationShowsTheErrorBorder_data() {
        QTest::addColumn<bool>("light");
        QTest::newRow("light") << true;
        QTest::newRow("dark") << false;
    }
    void inputDecorationShowsTheErrorBorder() {
        QFETCH(bool, light);
        ThemeDatas::apply(*qApp, light);
        const auto cleanup = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        QLineEdit field;
        field.resize(200, 40);
        const InputDecoration dec = AppDesigns::inputDec(&field, QStringLiteral("Email"));
        dec.applyTo(&field);
        QCOMPARE(field.placeholderText(), QStringLiteral("Email"));
        const QColor primary = ThemeDatas::current().primaryColor;
        // The middle of the top edge, in the outline and clear of the rounded corners and the
        // text.
        QVERIFY(near(pixelAt(field, QPoint(100, 0)), primary));
        // The field has already been polished, so setError() has to restyle it for the next grab
        // to show a change.
        InputDecoration::setError(&field, true);
        QVERIFY(near(pixelAt(field, QPoint(100, 0)), AppColors::errorTextColor));
        InputDecoration::setError(&field, false);
        QVERIFY(near(pixelAt(field, QPoint(100, 0)), primary));
    }

    // Widgets carry roles, not colours: after a theme switch every one shows the new theme's colour
    // of its role, both in what it paints and in the palette it hands its children.
    void themeSwitchRestylesWidgetsByRole_data() {
        using theme_roles::Color;
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("colour");
        // True reads the fill painted at the centre, false the text colour in the palette.
        QTest::addColumn<bool>("background");
        QTest::newRow("heading text") << "label"
                                      << "text" << int(Color::Text) << false;
        QTest::newRow("accent text") << "label"
                                     << "accentText" << int(Color::Primary) << false;
        QTest::newRow("text button") << "button"
                                     << "linkButton" << int(Color::Text) << false;
        QTest::newRow("picked row") << "button"
                                    << "searchCard" << int(Color::Text) << false;
        QTest::newRow("outlined dialog") << "frame"
                                         << "outlinedDialog" << int(Color::Surface) << true;
        QTest::newRow("round dialog") << "frame"
                                      << "roundDialog" << int(Color::Surface) << true;
        QTest::newRow("decorated field") << "field"
                                         << "fieldText" << int(Color::Text) << false;
        QTest::newRow("suggestion list") << "list"
                                         << "suggestions" << int(Color::Surface) << true;
        QTest::newRow("snack bar text") << "snackLabel"
                                        << "snack" << int(Color::Text) << false;
        QTest::newRow("snack bar action") << "snackButton"
                                          << "actionSnack" << int(Color::Scaffold) << true;
        // The chat panel, the support pages and the passcode sheet.
        QTest::newRow("chat box") << "frame"
                                  << "chatBox" << int(Color::Scaffold) << true;
        QTest::newRow("scribe's bubble") << "frame"
                                         << "scribeBubble" << int(Color::Scaffold) << true;
        QTest::newRow("own bubble text") << "snackLabel"
                                         << "ownBubble" << int(Color::OnPrimary) << false;
        QTest::newRow("ticket card") << "frame"
                                     << "ticketCard" << int(Color::Scaffold) << true;
        QTest::newRow("reply sheet") << "frame"
                                     << "sheetDialog" << int(Color::Surface) << true;
        QTest::newRow("passcode sheet") << "frame"
                                        << "passcodeSheet" << int(Color::Scaffold) << true;
        QTest::newRow("passcode key") << "snackButton"
                                      << "passcodeSheet" << int(Color::Primary) << false;
        // The note view's cards and tiles, and the line between its columns.
        QTest::newRow("note card") << "frame"
                                   << "noteCard" << int(Color::Card) << true;
        QTest::newRow("note column line") << "label"
                                          << "accentDivider" << int(Color::Primary) << false;
    }
    // Keeps one fixture through light, dark and light again. A new widget for each theme would
    // only prove that fresh widgets are styled; this one was already polished and has to be
    // restyled by the switch. The return to light shows that nothing of the dark look stays
    // behind.
    void themeSwitchRestylesWidgetsByRole() {
        QFETCH(QString, kind);
        QFETCH(QString, role);
        QFETCH(int, colour);
        QFETCH(bool, background);
        const auto themeColour = [colour](const AppTheme &theme) {
            return theme_roles::color(theme_roles::Color(colour), theme);
        };
        const ThemeDatas datas;
        ThemeDatas::apply(*qApp, true);
        RoleFixture fx(kind, role);
        const QColor light = fx.resolved(background);
        QVERIFY2(near(light, themeColour(datas.lightTheme)), qPrintable(light.name()));

        ThemeDatas::apply(*qApp, false);
        const QColor dark = fx.resolved(background);
        QVERIFY2(near(dark, themeColour(datas.darkTheme)), qPrintable(dark.name()));

        ThemeDatas::apply(*qApp, true);
        QVERIFY(near(fx.resolved(background), light));
        qApp->setStyleSheet(QString());
    }

    // Looks that read the same in both themes: the note editor's light box and its formatting strip.
    void fixedLooksHoldInBothThemes_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("role");
        // The colour as seen, with any translucency already blended. For the box being edited,
        // 8E53FD at 10 % over white gives red 0.9 × 255 + 0.1 × 142 = 243.7, green 237.8 and blue
        // 254.8, which round to F4EEFF.
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("background");
        QTest::newRow("editor box") << "frame"
                                    << "noteEditorBox" << QColor(0xFFFFFF) << true;
        // The primary colour at 10 % over white.
        QTest::newRow("editor box while editing") << "frame"
                                                  << "editingNoteEditorBox" << QColor(0xF4EEFF) << true;
        QTest::newRow("formatting strip") << "frame"
                                          << "noteToolbar" << QColor(0xEEEEEE) << true;
        QTest::newRow("formatting strip separator") << "label"
                                                    << "noteToolbarSeparator" << QColor(0xBDBDBD) << false;
    }
    void fixedLooksHoldInBothThemes() {
        QFETCH(QString, kind);
        QFETCH(QString, role);
        QFETCH(QColor, colour);
        QFETCH(bool, background);
        const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        for (const bool light : {true, false}) {
            ThemeDatas::apply(*qApp, light);
            RoleFixture fx(kind, role);
            const QColor shown = fx.resolved(background);
            QVERIFY2(near(shown, colour), qPrintable(shown.name()));
        }
    }

    // A widget whose role changes once it is on screen (a tile being selected) takes the new look.
    void roleChangedOnScreenRestyles() {
        ThemeDatas::apply(*qApp, false);
        RoleFixture fx(QStringLiteral("label"), QStringLiteral("accentText"));
        // Reading the colour first makes sure the label is polished with its old role, so that the
        // second reading proves a restyle. In the dark theme the step is from 8E53FD to FFFFFF,
        // far beyond the tolerance.
        QVERIFY(near(fx.resolved(false), AppColors::primaryColor));
        // Goes through setRole() and not setProperty(), which alone would leave the old look in
        // place.
        theme_roles::setRole(fx.target, "text");
        QCOMPARE(theme_roles::roleOf(fx.target), QStringLiteral("text"));
        QVERIFY(near(fx.resolved(false), ThemeDatas().darkTheme.secondaryHeaderColor));
        qApp->setStyleSheet(QString());
    }

    // A one-line field keeps its rounded outline at every window size: past half the field's
    // height the style sheet's radius gives a square box, as the list's fields had at full HD.
    void oneLineFieldsStayRounded_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void oneLineFieldsStayRounded() {
        QFETCH(QSize, size);
        MainWindow window;
        // Sized before apply(), so that any size worked out without a widget while the sheet is
        // built comes from this window.
        window.resize(size);
        ThemeDatas::apply(*qApp, true);
        const auto cleanup = qScopeGuard([] {
            ThemeDatas::apply(*qApp, true);
            qApp->setStyleSheet(QString());
        });
        QLineEdit field;
        field.setFixedSize(240, 30);
        field.setText(QStringLiteral("12/16/2026"));
        const QImage shot = (field.ensurePolished(), field.grab().toImage());
        // The outline runs along the middle of the top edge and curves away from the corner.
        QVERIFY(near(shot.pixelColor(120, 0), ThemeDatas::current().primaryColor));
        QVERIFY2(!near(shot.pixelColor(1, 1), ThemeDatas::current().primaryColor),
                 qPrintable(shot.pixelColor(1, 1).name()));
    }

    // The window's ring marks the control the keyboard is on: the style draws no second frame
    // round the label inside it.
    void keyboardFocusDrawsNoSecondMark_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("role");
        QTest::newRow("push button") << "push"
                                     << "";
        QTest::newRow("filled button") << "push"
                                       << "dialogCancelButton";
        QTest::newRow("template chip") << "chip"
                                       << "chip";
        QTest::newRow("bare tool button") << "tool"
                                          << "bareTool";
        QTest::newRow("check box") << "check"
                                   << "";
        QTest::newRow("radio button") << "radio"
                                      << "";
    }
    void keyboardFocusDrawsNoSecondMark() {
        QFETCH(QString, kind);
        QFETCH(QString, role);
        const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        for (const bool light : {true, false}) {
            ThemeDatas::apply(*qApp, light);
            QWidget window;
            auto *column = new QVBoxLayout(&window);
            // Holds the focus while the first picture is taken. It is created before the control,
            // so Tab leads from it to the control.
            auto *first = new QLineEdit(&window);
            QAbstractButton *control = nullptr;
            if (kind == QLatin1String("tool")) {
                auto *tool = new QToolButton(&window);
                tool->setFocusPolicy(Qt::StrongFocus);
                control = tool;
            } else if (kind == QLatin1String("check")) {
                control = new QCheckBox(&window);
            } else if (kind == QLatin1String("radio")) {
                control = new QRadioButton(&window);
            } else {
                control = new QPushButton(&window);
                control->setCheckable(kind == QLatin1String("chip"));
            }
            control->setText(QStringLiteral("SOAP Note"));
            if (!role.isEmpty())
                theme_roles::setRole(control, role.toLatin1().constData());
            column->addWidget(first);
            column->addWidget(control);
            window.show();
            QApplication::setActiveWindow(&window);
            QVERIFY(QTest::qWaitForWindowActive(&window));
            first->setFocus(Qt::OtherFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(first));
            const QImage away = control->grab().toImage();
            // A real key press marks the focus as coming from the keyboard, which a style may
            // require before it draws a focus mark; setFocus() with another reason might show
            // nothing.
            QTest::keyClick(first, Qt::Key_Tab);
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(control));
            const QImage on = control->grab().toImage();
            QCOMPARE(on.size(), away.size());
            // Inside the edge a filled button's own ring takes, nothing changes.
            const QRect inner = QRect(QPoint(0, 0), on.size()).adjusted(4, 4, -4, -4);
            // Exact equality, without the tolerance of near(), since the same widget is drawn
            // twice and even a faint mark counts.
            for (int y = inner.top(); y <= inner.bottom(); ++y)
                for (int x = inner.left(); x <= inner.right(); ++x)
                    QVERIFY2(on.pixel(x, y) == away.pixel(x, y),
                             qPrintable(
                                 QStringLiteral("%1 at %2,%3").arg(light ? "light" : "dark").arg(x).arg(y)));
        }
    }

    void shapes() {
        const ShapeDesign border = AppDesigns::border();
        QCOMPARE(border.radius, 6.0);
        QCOMPARE(border.edgeColor.rgba(), QRgb(0x668E53FD));
        QVERIFY(!border.circle);
        QVERIFY(AppDesigns::circleBorder().circle);
        QCOMPARE(AppDesigns::webDec(QStringLiteral("Name")).radius, 5.0);
        // The hint is the heading colour softened, to no less than 4.5:1 on the field.
        const AppTheme &theme = ThemeDatas::current();
        // Built without a widget. The expected value comes from the theme that is current, which
        // is whichever one was applied last, so the test does not fix light or dark.
        const QColor hint = AppDesigns::templateDec(nullptr, QStringLiteral("h")).hintColor;
        QCOMPARE(hint, theme_roles::color(theme_roles::Color::SecondaryText, theme));
        QVERIFY(hint.alpha() < 255);
        // A contrast ratio needs the colour that is seen, so the translucent hint is laid over the
        // field by hand: each channel is hint × a + field × (1 − a). White at 0.6 over black, for
        // example, would show as 0.6 grey.
        const double a = hint.alphaF();
        const QColor field = theme.cardColor;
        const QColor shown = QColor::fromRgbF(float(hint.redF() * a + field.redF() * (1 - a)),
                                              float(hint.greenF() * a + field.greenF() * (1 - a)),
                                              float(hint.blueF() * a + field.blueF() * (1 - a)));
        QVERIFY(test_support::contrastRatio(shown, field) >= 4.5);
    }
};

QTEST_MAIN(TestDesign)
#include "tst_design.moc"
