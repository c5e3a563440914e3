// The screens a clinician spends the day on, opened in one theme and switched to the other while
// shown: every text, field, icon and control mark reads against what it is drawn on, at rest and
// under the mouse, measured on the rendered picture. With KLVR_SCREENSHOT_DIR set, each look is
// saved for a visual check.

#include "base/common/delays.h"
#include "services/common/local_datas.h"
#include "services/visits/playback.h"
#include "support/app_bar_parts.h"
#include "support/contrast_check.h"
#include "support/home_day.h"
#include "support/home_replies.h"
#include "support/service_fixture.h"
#include "support/settings_fixture.h"
#include "support/ticket_rows.h"
#include "views/account/local_auth_services.h"
#include "views/common/extensions.h"
#include "views/common/pc_widgets.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/notes/new_expandable_widget.h"
#include "views/notes/pc_soup_note.h"
#include "views/notes/rich_text_editor.h"
#include "views/notes/section_icon_button.h"
#include "views/shell/app_bar_popup.h"
#include "views/shell/app_routes.h"
#include "views/shell/custom_app_bar.h"
#include "views/shell/navigator.h"
#include "views/shell/notifications_widget.h"
#include "views/support/ticket_chat_screen.h"
#include "views/visits/home_screen_pc.h"
#include "views/visits/home_wiring.h"
#include "views/visits/pc_existing_list_part.h"
#include "views/visits/visit_card_delegate.h"
#include "views/visits/visit_card_layout.h"
#include "views/visits/visit_list_view.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

#include <memory>
#include <optional>

using namespace test_support;

namespace {

Json threadRow(const char *sender, const char *message, const char *date) {
    return Json{{"ticketid", "12"}, {"sendername", sender}, {"message", message},
                {"file", ""},       {"status", 1},          {"posteddate", date}};
}

Json noteRow() {
    Json row = Json::object();
    row["id"] = 12;
    row["provider_id"] = "101";
    row["appointment_id"] = 5004;
    row["patient_id"] = "7004";
    row["patient_name"] = "Noah Patel";
    row["audioFilePath"] = "";
    row["visitsummary_note"] = "<p>Diabetes review, <strong>stable</strong>.</p>";
    row["subjective_note"] = "<p>No complaints.</p><ul><li>Diet kept</li><li>Walks daily</li></ul>";
    row["ros_note"] = "<p>Negative except as noted.</p>";
    row["objective_note"] = "<p>BP 128/82.</p>";
    row["assessment_note"] = "<p>Type 2 diabetes, controlled.</p>";
    row["plan_note"] = "<ol><li>Metformin as before</li><li>HbA1c in 3 months</li></ol>";
    row["medcode_note"] = "E11.9";
    row["patient_instruction"] = "<p>Keep the diary.</p>";
    row["assembly_ai_content"] = "Doctor: How are the sugars? Patient: Fine.";
    return row;
}

// The white of a label over a fill that changes along it (the application gradient): the ink found
// in the label's text against the fill on a row of pixels just clear of the text, column by column
// under it; the worst of them, and where along the label it lies (0 to 1).
std::pair<double, double> worstOnFill(const QImage &shot, const QRect &text, int fillRow) {
    QColor ink = Qt::white;
    double inkLight = -1;
    for (int y = text.top(); y <= text.bottom(); ++y)
        for (int x = text.left(); x <= text.right(); ++x)
            if (const QColor c = shot.pixelColor(x, y); c.lightnessF() > inkLight) {
                inkLight = c.lightnessF();
                ink = c;
            }
    double worst = 21;
    double at = 0;
    for (int x = text.left(); x <= text.right(); ++x) {
        const double r = contrastRatio(ink, shot.pixelColor(x, fillRow));
        if (r < worst) {
            worst = r;
            at = double(x - text.left()) / std::max(1, text.width() - 1);
        }
    }
    return {worst, at};
}

} // namespace

namespace {
// Shows the page, moves the focus from `other` to `button` by the tab key's reason and checks
// that a ring stands 3:1 off what was there at rest, the button's size unchanged.
void ringShowsOnFocus(QWidget &page, QWidget *other, QWidget *button) {
    page.show();
    page.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QSize atRestSize = button->size();
    const QImage atRest = button->grab().toImage();
    button->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QVERIFY(button->hasFocus());
    QCOMPARE(button->size(), atRestSize);
    const QImage focused = button->grab().toImage();
    // Halfway down the left edge, just inside it: the fill at rest, the ring when focused.
    const QPoint edge(1, button->height() / 2);
    const double ratio = contrastRatio(focused.pixelColor(edge), atRest.pixelColor(edge));
    QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("ring %1:1 against what is under it").arg(ratio)));
}

} // namespace

class TestScreenContrast : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> fx;
    std::unique_ptr<MainWindow> window;
    std::optional<QCoro::Task<bool>> lock;

    Navigator *nav() const { return window->navigator(); }

    // Waits for the home's list, its counts and the bell; the page, or null.
    HomeScreenPc *openHome() {
        nav()->pushRemoveUntil(QStringLiteral("/home"));
        auto *home = qobject_cast<HomeScreenPc *>(nav()->topWidget());
        if (!home)
            return nullptr;
        home->ensureBuilt();
        fx->local().currentContext = home;
        PcExistingListPart *list = nullptr;
        auto *bar = home->findChild<CustomAppBar *>();
        if (!QTest::qWaitFor([&] { return (list = home->findChild<PcExistingListPart *>()) != nullptr; }) ||
            !QTest::qWaitFor([&] { return int(list->cards().size()) == homeDayVisitCount(); }, 10000) ||
            !bar || !QTest::qWaitFor([&] { return bar->notificationsWidget()->count() == 2; }, 10000))
            return nullptr;
        return home;
    }

    // The screen of that name on show; the widget whose contents are checked, or null.
    QWidget *open(const QString &screen) {
        if (screen == QLatin1String("home"))
            return openHome();
        if (screen == QLatin1String("note, editing")) {
            // The first section opened for editing: its box takes the tint and its text the caret.
            auto *note = qobject_cast<PCSoupNote *>(open(QStringLiteral("note")));
            if (!note)
                return nullptr;
            NewExpandableWidget *card = note->cards().first();
            card->iconButton(QStringLiteral("edit"))->click();
            if (!QTest::qWaitFor([&] { return card->editing() && !card->editor()->isReadOnly(); }))
                return nullptr;
            return note;
        }
        if (screen == QLatin1String("note")) {
            HomeScreenPc *home = openHome();
            if (!home)
                return nullptr;
            auto *list = home->findChild<PcExistingListPart *>();
            for (const ShownCard &card : list->cards())
                if (card.card.status == VisitCardStatus::Completed) {
                    list->tapCard(card.row);
                    break;
                }
            PCSoupNote *note = nullptr;
            if (!QTest::qWaitFor([&] { return (note = home->findChild<PCSoupNote *>()) != nullptr; }) ||
                !QTest::qWaitFor([&] { return note->bodyKind() == QLatin1String("loaded"); }, 10000) ||
                !QTest::qWaitFor(
                    [&] { return !note->cards().isEmpty() && note->cards().first()->isVisible(); }))
                return nullptr;
            return note;
        }
        if (screen == QLatin1String("lock")) {
            nav()->pushRemoveUntil(QStringLiteral("/landing_screen"));
            lock.emplace(LocalAuthServices::lockScreen({fx->hive(), fx->apiServices()}, nav()->topWidget(),
                                                       QStringLiteral("1234")));
            QWidget *dialog = nullptr;
            if (!QTest::qWaitFor(
                    [&] { return (dialog = qobject_cast<PasscodeDialog *>(nav()->topWidget())); }))
                return nullptr;
            return dialog;
        }
        if (screen == QLatin1String("sign in")) {
            nav()->pushRemoveUntil(QStringLiteral("/landing_screen"));
            return nav()->topWidget();
        }
        // The support pages, each with the part that shows once its list has come.
        QString route, ready;
        QVariant arg;
        if (screen == QLatin1String("tickets")) {
            route = QStringLiteral("/tickets_screen");
            ready = QStringLiteral("tickets");
        } else if (screen == QLatin1String("thread")) {
            route = QStringLiteral("/ticket_chat_screen");
            ready = QStringLiteral("messages");
            arg = QVariant::fromValue(
                Ticket::fromJson(listedTicket(12, "High", 1, 0, "The footer logo is missing.")));
        } else {
            route = QStringLiteral("/create_ticket_screen");
            ready = QStringLiteral("ticketForm");
        }
        nav()->pushRemoveUntil(route, arg);
        QWidget *page = nav()->topWidget();
        if (!page || !QTest::qWaitFor(
                         [&] {
                             auto *part = page->findChild<QWidget *>(ready);
                             return part && part->isVisible();
                         },
                         10000))
            return nullptr;
        return page;
    }

    // The screen opened in one theme (light or not) and shown in the other; the widget whose
    // contents are checked, or null.
    QWidget *switchedTo(const QString &screen, bool light) {
        ThemeDatas::apply(*qApp, light);
        window = std::make_unique<MainWindow>();
        window->resize(1366, 768);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        QWidget *root = open(screen);
        if (!root)
            return nullptr;
        ThemeDatas::apply(*qApp, !light);
        QApplication::processEvents();
        // The mouse comes into the window first, away from any control: the first move into a
        // window hovers nothing it lands on until the next.
        QTest::mouseMove(window.get(), QPoint(window->width() - 2, window->height() - 2));
        QApplication::processEvents();
        return root;
    }

    // The mouse over `target` at `at` (its coordinates), and the picture of the window it is in
    // once the look under the mouse has been painted.
    static QImage underTheMouse(QWidget *target, QPoint at) {
        QCursor::setPos(target->mapToGlobal(at));
        QTest::mouseMove(target, at);
        // Hover animations run on the test's shortened delays.
        QTest::qWait(10);
        return target->window()->grab().toImage();
    }

    // Whether a widget is one whose look the mouse changes and which is all there to be hovered.
    static bool hoverable(QWidget *w) {
        const bool kind = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) ||
                          qobject_cast<QComboBox *>(w) || qobject_cast<QTextEdit *>(w);
        return kind && w->isVisible() && w->isEnabled() && !w->visibleRegion().isEmpty() &&
               w->visibleRegion().boundingRect() == w->rect();
    }

    // Each entry of a pop-up shown on its own (the profile menu, the bell's list, a card's options),
    // measured on the pop-up's picture with the mouse over it.
    static QStringList entriesUnderTheMouse(QWidget *popup, const QList<QWidget *> &entries,
                                            const QString &name) {
        QStringList problems;
        for (QWidget *entry : entries) {
            if (!entry->isVisible())
                continue;
            const QImage shot = underTheMouse(entry, entry->rect().center());
            if (!entry->underMouse())
                problems << name + QStringLiteral(": the mouse did not reach an entry");
            for (const QString &problem : lowContrast(entry, shot))
                problems << name + QStringLiteral(": ") + problem;
        }
        popup->close();
        QApplication::processEvents();
        return problems;
    }

    // The menus the screen opens, entry by entry under the mouse.
    QStringList menusUnderTheMouse(QWidget *root) {
        QStringList problems;
        if (auto *bar = root->findChild<CustomAppBar *>()) {
            const auto popupUnderTheMouse = [](AppBarPopup *menu, const QString &name) {
                if (!menu || !QTest::qWaitForWindowExposed(menu))
                    return QStringList{name + QStringLiteral(" did not open")};
                QList<QWidget *> entries;
                for (AppBarMenuEntry *entry : menu->entries())
                    entries << entry;
                return entriesUnderTheMouse(menu, entries, name);
            };
            bar->openProfileMenu();
            problems << popupUnderTheMouse(bar->profileMenu(), QStringLiteral("the profile menu"));
            bar->notificationsWidget()->openMenu();
            problems << popupUnderTheMouse(bar->notificationsWidget()->menu(),
                                           QStringLiteral("the notifications"));
        }
        if (auto *list = root->findChild<PcExistingListPart *>()) {
            // A visit card's options: a pending visit offers the most of them, delete among them.
            for (const ShownCard &card : list->cards()) {
                if (card.card.menu.size() < 2)
                    continue;
                PopUpMenuWidget *options = list->cardMenu(card.row.bookingappointment_id);
                if (!options) {
                    problems << QStringLiteral("no options for ") + card.card.name;
                    break;
                }
                options->openMenu();
                QMenu *menu = options->entriesMenu();
                if (!QTest::qWaitForWindowExposed(menu)) {
                    problems << QStringLiteral("a card's options did not open");
                    break;
                }
                problems << entriesUnderTheMouse(menu,
                                                 menu->findChildren<QWidget *>(QStringLiteral("menuRow")),
                                                 QStringLiteral("card options"));
                break;
            }
        }
        if (auto *type = root->findChild<QLineEdit *>(QStringLiteral("supportType"))) {
            // The support types: a plain menu, its entries lit as the mouse goes over them.
            QTest::mouseClick(type, Qt::LeftButton);
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || !QTest::qWaitForWindowExposed(menu)) {
                problems << QStringLiteral("the support types did not open");
            } else {
                for (QAction *action : menu->actions()) {
                    if (action->isSeparator())
                        continue;
                    const QRect entry = menu->actionGeometry(action);
                    const QImage shot = underTheMouse(menu, entry.center());
                    // A category's heading cannot be chosen: it reads, but is never lit.
                    if (action->isEnabled() && menu->activeAction() != action)
                        problems << QStringLiteral("support types: the mouse did not light ") +
                                        action->text();
                    // The entry's label, clear of the style's margins around it.
                    const QString label = QString(action->text()).remove(QLatin1Char('&'));
                    const QRect text(
                        entry.left() + 8, entry.top() + 2,
                        std::min(entry.width() - 8, menu->fontMetrics().horizontalAdvance(label) + 40),
                        entry.height() - 4);
                    for (const QString &problem :
                         lowContrast(menu, shot, {{menu, text, 4.5, QStringLiteral("entry ") + label}}))
                        problems << QStringLiteral("support types: ") + problem;
                }
                menu->close();
                QApplication::processEvents();
            }
        }
        return problems;
    }

    // The texts and icons the visit list paints on its cards; those of the card under the mouse
    // where its lift has put them.
    static QList<PaintedPart> cardParts(QWidget *root) {
        QList<PaintedPart> parts;
        auto *list = root->findChild<PcExistingListPart *>();
        if (!list)
            return parts;
        VisitListView *view = list->dayList();
        QWidget *viewport = view->viewport();
        const CardFonts &fonts = view->cardDelegate()->fonts();
        for (const ShownCard &shown : list->cards()) {
            const QModelIndex index = view->indexAt(shown.rect.center());
            const int lift = index.isValid() ? qRound(view->liftOf(index)) : 0;
            const CardTextLayout layout =
                visit_card_layout::layoutCard(shown.card, shown.rect.translated(0, -lift), fonts);
            const QString who =
                shown.card.name + QStringLiteral(" (") + shown.card.statusWords + QStringLiteral("): ");
            parts.append({viewport, layout.name, 4.5, who + QStringLiteral("name")});
            parts.append({viewport, layout.dateLine, 4.5, who + QStringLiteral("date line")});
            parts.append({viewport, layout.reason, 4.5, who + QStringLiteral("reason")});
            if (!shown.card.statusWords.isEmpty())
                parts.append({viewport, layout.status, 3.0, who + QStringLiteral("status icon")});
        }
        return parts;
    }

private Q_SLOTS:
    void initTestCase() {
        fx = std::make_unique<ServiceFixture>();
        test_support::registerAppBarParts();
        // The settings and ticket form routes are handed what start-up registers beside the services.
        test_support::registerSettingsHolders();
        fx->local().jwt = QStringLiteral("tok");
        fx->local().isOnline = true;
        fx->local().userInfo.emplace();
        fx->local().userInfo->provider_id = QStringLiteral("101");
        fx->local().userInfo->provider_name = QStringLiteral("Dr. Avery Demo");
        // A note of the day, the support pages' lists, and the home's day for everything else.
        const FakeServer::Handler day = homeReplies(homeDayVisits, homeDayCounts, homeDayNotifications);
        fx->api.setHandler([day](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            const QByteArray action = actionOf(request);
            if (action == "getAudioSoapNote") {
                // The note of the visit asked for: the home day's audio "9nnn" is visit "5nnn" of
                // patient "7nnn".
                Json row = noteRow();
                const std::string audio = Json::parse(request.body.toStdString()).value("AudioId", "");
                if (audio.size() > 1) {
                    row["appointment_id"] = "5" + audio.substr(1);
                    row["patient_id"] = "7" + audio.substr(1);
                }
                return ScriptedReply::json(QByteArray::fromStdString(
                    Json{{"status", "success"}, {"SOAP", Json::array({row})}}.dump()));
            }
            if (action == "getTicket")
                return ScriptedReply::json(acceptedWith(
                    Json::array({listedTicket(12, "High", 1, 0, "The printed note misses the footer logo."),
                                 listedTicket(11, "Medium", 2, 1, "Cannot change my plan."),
                                 listedTicket(10, "Low", 3, 0, "Dictation stops after ten minutes.")})));
            if (action == "replyTicket")
                return ScriptedReply::json(acceptedWith(
                    Json::array({threadRow("Dr Alex Morgan", "Any news on this?", "12/14/26 10:00 AM"),
                                 threadRow("BrightDesk", "We are looking into it.", "12/14/26 11:30 AM")})));
            if (action == "ticket_category")
                return ScriptedReply::json(acceptedWith(Json::array({Json{
                    {"category", "Billing"}, {"issues", Json::array({Json{{"support_type", "Refund"}}})}}})));
            return day(request);
        });
        Navigator::setRouteBuilder(AppRoutes::withHome(home_wiring::factories()));
        playback::setEngine(new playback::FakePlaybackEngine);
    }
    void cleanupTestCase() {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ThemeDatas::apply(*qApp, true);
        Navigator::setRouteBuilder({});
        playback::setEngine(nullptr);
        fx.reset();
    }
    void cleanup() {
        window.reset();
        lock.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void readsAfterALiveSwitch_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("light");
        for (const char *screen :
             {"home", "note", "note, editing", "lock", "sign in", "tickets", "thread", "new ticket"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, light to dark").arg(QLatin1String(screen))))
                << QString::fromLatin1(screen) << true;
            QTest::newRow(qPrintable(QStringLiteral("%1, dark to light").arg(QLatin1String(screen))))
                << QString::fromLatin1(screen) << false;
        }
    }
    void readsAfterALiveSwitch() {
        QFETCH(QString, screen);
        QFETCH(bool, light);
        const auto plain = qScopeGuard([] { ThemeDatas::apply(*qApp, true); });
        QWidget *root = switchedTo(screen, light);
        QVERIFY2(root, qPrintable(screen));
        const QImage shot = window->grab().toImage();
        const QString dir = qEnvironmentVariable("KLVR_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(shot.save(
                QDir(dir).filePath(QStringLiteral("contrast_%1_switched_to_%2.png")
                                       .arg(QString(screen).replace(QLatin1Char(' '), QLatin1Char('_')),
                                            light ? "dark" : "light"))));
        }
        const QStringList problems = lowContrast(root, shot, cardParts(root));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // White labels on the brand's fills, in either theme after a switch: the violet of the filled
    // buttons, at rest and under the mouse, and the application gradient from its coral end to its
    // violet one under the top banner's message.
    void whiteLabelsReadOnTheBrandFills_data() {
        QTest::addColumn<bool>("light");
        QTest::newRow("light to dark") << true;
        QTest::newRow("dark to light") << false;
    }
    void whiteLabelsReadOnTheBrandFills() {
        QFETCH(bool, light);
        const auto plain = qScopeGuard([] {
            ThemeDatas::apply(*qApp, true);
            delays::setScale(0.001);
        });
        QWidget *page = switchedTo(QStringLiteral("new ticket"), light);
        QVERIFY(page);
        QPushButton *create = nullptr;
        for (QPushButton *button : page->findChildren<QPushButton *>())
            if (button->text() == QLatin1String("Create Ticket"))
                create = button;
        QVERIFY(create);
        const QFontMetrics metrics = create->fontMetrics();
        QRect label(QPoint(), QSize(metrics.horizontalAdvance(create->text()) + 4, metrics.height()));
        label.moveCenter(create->rect().center());
        const QRect onWindow(create->mapTo(window.get(), label.topLeft()), label.size());
        const double atRest = inkContrast(window->grab().toImage(), onWindow);
        const double hovered = inkContrast(underTheMouse(create, create->rect().center()), onWindow);
        QVERIFY2(atRest >= 4.5, qPrintable(QStringLiteral("at rest %1:1").arg(atRest)));
        QVERIFY2(hovered >= 4.5, qPrintable(QStringLiteral("under the mouse %1:1").arg(hovered)));

        // The banner keeps its real time, to be pictured while it stands.
        delays::setScale(1.0);
        extensions::showTopSnack(page, QStringLiteral("Patient Instruction Copied to clipboard"));
        TopSnackBar *banner = nullptr;
        QVERIFY(QTest::qWaitFor([&] {
            banner = window->findChild<TopSnackBar *>();
            return banner && banner->isVisible() && banner->progress() >= 1.0;
        }));
        QApplication::processEvents();
        const QImage shot = window->grab().toImage();
        auto *message = banner->findChild<QLabel *>(QStringLiteral("message"));
        QVERIFY(message);
        QRect text = message->fontMetrics().boundingRect(message->contentsRect(), int(message->alignment()),
                                                         message->text());
        text = QRect(message->mapTo(window.get(), text.topLeft()), text.size());
        // Halfway through the banner's margin above the message: only the fill.
        const int fillRow = banner->mapTo(window.get(), QPoint(0, message->geometry().top() / 2)).y();
        const auto [worst, at] = worstOnFill(shot, text, fillRow);
        QVERIFY2(worst >= 4.5, qPrintable(QStringLiteral("%1:1 at %2 of the message").arg(worst).arg(at)));
    }

    // The filled buttons (the question's Save / Discard / Keep editing, the dialogs' and pages'
    // own) show where the keyboard is: focused, a ring that stands 3:1 off the button's fill,
    // while the button keeps its size, in either theme.
    void focusShowsOnFilledButtons_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("light");
        for (const char *role : {"dialogButton", "dialogCancelButton", "actionButton", "cancelButton"})
            for (const bool light : {true, false})
                QTest::newRow(
                    qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(role), light ? "light" : "dark")))
                    << QString::fromLatin1(role) << light;
    }
    void focusShowsOnFilledButtons() {
        QFETCH(QString, role);
        QFETCH(bool, light);
        const auto plain = qScopeGuard([] { ThemeDatas::apply(*qApp, true); });
        ThemeDatas::apply(*qApp, light);
        QWidget page;
        auto *layout = new QHBoxLayout(&page);
        auto *other = new QPushButton(QStringLiteral("Save"), &page);
        auto *button = new QPushButton(QStringLiteral("Keep editing"), &page);
        for (QPushButton *each : {other, button}) {
            theme_roles::setRole(each, role.toLatin1().constData());
            layout->addWidget(each);
        }
        ringShowsOnFocus(page, other, button);
    }

    // A section card's bare icons show where the tab key is, as the filled buttons do.
    void focusShowsOnCardIcons_data() {
        QTest::addColumn<bool>("light");
        QTest::newRow("light") << true;
        QTest::newRow("dark") << false;
    }
    void focusShowsOnCardIcons() {
        QFETCH(bool, light);
        const auto plain = qScopeGuard([] { ThemeDatas::apply(*qApp, true); });
        ThemeDatas::apply(*qApp, light);
        QWidget page;
        theme_roles::setRole(&page, "card");
        auto *layout = new QHBoxLayout(&page);
        auto *other = new SectionIconButton(&page);
        auto *button = new SectionIconButton(&page);
        for (SectionIconButton *each : {other, button}) {
            each->setIcon(widgets::glyphIcon(widgets::Glyph::Settings, 20, Qt::black));
            layout->addWidget(each);
        }
        ringShowsOnFocus(page, other, button);
    }

    // Every menu stands off the page it opens over, in either theme after a switch: a frame that
    // reads against the page on each side, and, where its entries come in groups, headings that
    // read as text on it.
    void menusStandOffThePage_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<bool>("light");
        const std::pair<const char *, const char *> menus[] = {
            {"home", "profile"},      {"home", "notifications"},       {"home", "card options"},
            {"home", "visit filter"}, {"new ticket", "support types"}, {"new ticket", "severity"}};
        for (const auto &[screen, menu] : menus) {
            QTest::newRow(qPrintable(QStringLiteral("%1, light to dark").arg(QLatin1String(menu))))
                << QString::fromLatin1(screen) << QString::fromLatin1(menu) << true;
            QTest::newRow(qPrintable(QStringLiteral("%1, dark to light").arg(QLatin1String(menu))))
                << QString::fromLatin1(screen) << QString::fromLatin1(menu) << false;
        }
    }
    void menusStandOffThePage() {
        QFETCH(QString, screen);
        QFETCH(QString, menu);
        QFETCH(bool, light);
        const auto plain = qScopeGuard([] { ThemeDatas::apply(*qApp, true); });
        QWidget *root = switchedTo(screen, light);
        QVERIFY2(root, qPrintable(screen));
        QWidget *popup = nullptr;
        if (menu == QLatin1String("profile") || menu == QLatin1String("notifications")) {
            auto *bar = root->findChild<CustomAppBar *>();
            QVERIFY(bar);
            if (menu == QLatin1String("profile")) {
                bar->openProfileMenu();
                popup = bar->profileMenu();
            } else {
                bar->notificationsWidget()->openMenu();
                popup = bar->notificationsWidget()->menu();
            }
        } else if (menu == QLatin1String("card options")) {
            auto *list = root->findChild<PcExistingListPart *>();
            QVERIFY(list);
            for (const ShownCard &card : list->cards())
                if (card.card.menu.size() >= 2) {
                    PopUpMenuWidget *options = list->cardMenu(card.row.bookingappointment_id);
                    QVERIFY(options);
                    options->openMenu();
                    popup = options->entriesMenu();
                    break;
                }
        } else if (menu == QLatin1String("support types")) {
            auto *type = root->findChild<QLineEdit *>(QStringLiteral("supportType"));
            QVERIFY(type);
            QTest::mouseClick(type, Qt::LeftButton);
            popup = QApplication::activePopupWidget();
        } else {
            auto *choice = root->findChild<QComboBox *>(menu == QLatin1String("severity")
                                                            ? QStringLiteral("severity")
                                                            : QStringLiteral("statusFilter"));
            QVERIFY(choice);
            choice->showPopup();
            popup = choice->view()->window();
        }
        QVERIFY2(popup && QTest::qWaitForWindowExposed(popup), qPrintable(menu));
        const auto closed = qScopeGuard([popup] { popup->close(); });
        QApplication::processEvents();
        const QImage shot = popup->grab().toImage();
        const QColor page = theme_roles::color(theme_roles::Color::Scaffold);
        const int w = shot.width() - 1, h = shot.height() - 1;
        // Each side, from its edge inwards by the few pixels a style may leave around a list.
        const std::tuple<const char *, QPoint, QPoint> sides[] = {
            {"left", QPoint(0, h / 2), QPoint(1, 0)},
            {"right", QPoint(w, h / 2), QPoint(-1, 0)},
            {"top", QPoint(w / 2, 0), QPoint(0, 1)},
            {"bottom", QPoint(w / 2, h), QPoint(0, -1)}};
        for (const auto &[side, edge, inwards] : sides) {
            double ratio = 1;
            for (int step = 0; step <= 4; ++step)
                ratio = std::max(ratio, contrastRatio(shot.pixelColor(edge + step * inwards), page));
            QVERIFY2(ratio >= 3.0,
                     qPrintable(QStringLiteral("%1 side %2:1").arg(QLatin1String(side)).arg(ratio)));
        }
        if (auto *entries = qobject_cast<QMenu *>(popup); entries && menu == QLatin1String("support types")) {
            int headings = 0;
            for (QAction *action : entries->actions()) {
                if (action->text() != QLatin1String("Billing"))
                    continue;
                ++headings;
                // Text, as tall as a line of it, and not a rule across the menu.
                const QRect area = entries->actionGeometry(action);
                const QColor ground = shot.pixelColor(area.left() + 2, area.top() + 1);
                int inkRows = 0;
                for (int y = area.top(); y <= area.bottom(); ++y)
                    for (int x = area.left(); x <= area.right(); ++x)
                        if (contrastRatio(shot.pixelColor(x, y), ground) >= 3.0) {
                            ++inkRows;
                            break;
                        }
                const double ratio = inkContrast(shot, area);
                QVERIFY2(ratio >= 4.5 && inkRows >= 6,
                         qPrintable(QStringLiteral("heading %1:1 over %2 rows").arg(ratio).arg(inkRows)));
            }
            QCOMPARE(headings, 1);
        }
    }

    // Every control whose look the mouse changes (buttons, the bars' tools and icons, fields,
    // the section cards' icons), the visit cards and the entries of the screen's menus, each read
    // with the mouse over it.
    void readsUnderTheMouse_data() { readsAfterALiveSwitch_data(); }
    void readsUnderTheMouse() {
        QFETCH(QString, screen);
        QFETCH(bool, light);
        const auto plain = qScopeGuard([] { ThemeDatas::apply(*qApp, true); });
        QWidget *root = switchedTo(screen, light);
        QVERIFY2(root, qPrintable(screen));
        QStringList problems;
        QList<QWidget *> targets = root->findChildren<QWidget *>();
        targets.removeIf([](QWidget *w) { return !hoverable(w); });
        QVERIFY(!targets.isEmpty());
        for (const QPointer<QWidget> target : targets) {
            if (!target || !hoverable(target))
                continue;
            const QImage shot = underTheMouse(target, target->rect().center());
            if (!target->underMouse())
                problems << QStringLiteral("the mouse did not reach ") + target->objectName();
            for (const QString &problem : lowContrast(target, shot))
                problems << QStringLiteral("under the mouse: ") + problem;
        }
        if (auto *list = root->findChild<PcExistingListPart *>()) {
            VisitListView *view = list->dayList();
            int hovered = 0;
            for (const ShownCard &card : list->cards()) {
                if (!view->viewport()->rect().contains(card.rect) || ++hovered > 4)
                    continue;
                QTest::mouseMove(view->viewport(), card.rect.center());
                QCursor::setPos(view->viewport()->mapToGlobal(card.rect.center()));
                QVERIFY(QTest::qWaitFor([&] { return view->hoveredIndex().isValid(); }));
                QVERIFY(QTest::qWaitFor(
                    [&] { return view->liftOf(view->hoveredIndex()) == VisitListView::hoverLiftPx; }));
                const QModelIndex index = view->hoveredIndex();
                QList<PaintedPart> parts = cardParts(root);
                // Only the card under the mouse: the others are measured at rest.
                parts.removeIf([&](const PaintedPart &part) {
                    return view->indexAt(part.area.center() + QPoint(0, qRound(view->liftOf(index)))) !=
                           index;
                });
                QVERIFY(!parts.isEmpty());
                const QImage shot = window->grab().toImage();
                for (const QString &problem : lowContrast(parts, shot))
                    problems << QStringLiteral("card under the mouse: ") + problem;
            }
        }
        problems << menusUnderTheMouse(root);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestScreenContrast)
#include "tst_screen_contrast.moc"
