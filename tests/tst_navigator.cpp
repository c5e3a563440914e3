/*
 * Checks the window's stack of pages and dialogs, the keyboard focus that moves with it, the
 * question about unsaved work, and the look-up of holders through parent widgets. Each test starts
 * from a fresh window with one page, "/root", pushes onto it, and then reads the depth, the top
 * widget or the task that popped() returns for a route's id. The route builder is shared by the
 * whole process, so init() sets it again before each test. Removed pages are hidden at once and
 * deleted later, which is why tests call flushDeletes() before they look for a deleted page.
 */
#include "views/shell/navigator.h"
#include "views/shell/unsaved_work.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <qcoro/qcorotask.h>

#include <csignal>
#include <memory>
#include <stdexcept>

namespace {
// Two holder types without meta-objects of their own: lookup must still tell them apart.
class Holder : public QObject {
public:
    using QObject::QObject;
};
class Other : public QObject {
public:
    using QObject::QObject;
};

// deleteLater() only posts an event, and a test function that runs no event loop would not see it
// handled. Asking for this event type with no receiver delivers the waiting deletions of all
// objects in this thread.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Stands in for the program's route table. Two names show the ways a route can fail, a null page
// and an exception; any other name gives a plain page that keeps its name and argument, so that a
// test can read back what reached the builder.
QWidget *testRoute(const QString &name, const QVariant &arg) {
    if (name == QLatin1String("/missing"))
        return nullptr;
    if (name == QLatin1String("/throws"))
        throw std::invalid_argument("wrong argument type");
    auto *page = new QWidget;
    page->setObjectName(name);
    page->setProperty("arg", arg);
    return page;
}

// A page holding a text the provider typed; its save reports what the test asks it to.
class Draft : public QLineEdit, public UnsavedWork {
public:
    explicit Draft(QWidget *parent = nullptr) : QLineEdit(parent) {}
    // The text as last saved. It starts empty, so a new Draft counts as unsaved as soon as any
    // text is set.
    QString saved;
    bool saveSucceeds = true;
    int saves = 0;
    // Compares texts instead of keeping a flag, so typing something and taking it back leaves
    // nothing unsaved.
    bool hasUnsavedChanges() const override { return text() != saved; }
    QString unsavedTitle() const override { return QStringLiteral("Draft"); }
    QCoro::Task<bool> saveUnsaved() override {
        // Counted before the outcome is known, so a failed save counts too;
        // closingTheWindowAsksFirst() relies on this.
        ++saves;
        // After a failed save the old saved text stays, and the draft is still reported as
        // unsaved.
        if (saveSucceeds)
            saved = text();
        // This is no coroutine itself: the save is done by now, and the helper wraps the result in
        // the task the interface asks for.
        return unsaved_work::saved(saveSucceeds);
    }
    // Going back to the saved text makes hasUnsavedChanges() false, so a later check does not ask
    // again.
    void discardUnsaved() override { setText(saved); }
};

// Shows the same text as the navigator's own error page, so tests tell the two apart by the object
// name.
QWidget *tableErrorPage() {
    auto *page = new QLabel(QStringLiteral("404 Not Found"));
    page->setObjectName(QStringLiteral("tableErrorPage"));
    return page;
}
} // namespace

// Holds one window per test. The tests reach the navigator through nav(), and the helpers further
// down, draftPage(), question() and answer(), carry the tests of unsaved work.
class TestNavigator : public QObject {
    Q_OBJECT
    std::unique_ptr<MainWindow> window;
    // Asks the window on each call, so it must not be used once a test has reset the window.
    Navigator *nav() const { return window->navigator(); }

private Q_SLOTS:
    void init() {
        // A test that sets its own builder and fails midway returns before putting this one back;
        // setting it here keeps that from reaching the next test.
        Navigator::setRouteBuilder(&testRoute);
        window = std::make_unique<MainWindow>();
        window->show();
        // The page below all others. Depths in the tests count it, so one further page or dialog
        // makes 2.
        nav()->push(QStringLiteral("/root"));
    }
    void cleanup() {
        // The window goes first, since its end may queue deletions that flushDeletes() then
        // carries out. A test that has already reset the window does no harm here.
        window.reset();
        flushDeletes();
    }

    void pushShowsTheNewPageAndPopRestores() {
        QWidget *root = nav()->topWidget();
        nav()->push(QStringLiteral("/a"), 5);
        // A QPointer turns null when its object is deleted, so the test can look at the page after
        // the pop without holding a dangling pointer.
        QPointer<QWidget> a = nav()->topWidget();
        QCOMPARE(nav()->depth(), 2);
        QCOMPARE(a->objectName(), QStringLiteral("/a"));
        QCOMPARE(a->property("arg").toInt(), 5);
        QCOMPARE(a->geometry(), nav()->rect());
        QVERIFY(root->isHidden());

        QVERIFY(nav()->pop());
        QCOMPARE(nav()->depth(), 1);
        QCOMPARE(nav()->topWidget(), root);
        QVERIFY(!root->isHidden());
        // The popped page is still there but hidden; it is deleted only when the posted event is
        // delivered. Code that pops a page from one of that page's own signals depends on this
        // delay.
        QVERIFY(a->isHidden());
        flushDeletes();
        QVERIFY(a.isNull());
    }

    // The second row pops with an empty value: the waiting caller must be woken by it as well.
    void poppedGivesThePopValue_data() {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("value") << QVariant(42);
        QTest::newRow("none") << QVariant();
    }
    void poppedGivesThePopValue() {
        QFETCH(QVariant, value);
        const int id = nav()->push(QStringLiteral("/b"));
        // The task is taken before the pop and must not be ready yet, or the value would not come
        // from the pop below.
        auto task = nav()->popped(id);
        QVERIFY(!task.isReady());
        nav()->pop(value);
        QCOMPARE(QCoro::waitFor(task), value);
    }

    // A picker closed without a choice, or with a value of another type or an invalid one, gives
    // none: only a real date reaches the form.
    void poppedAsGivesOnlyAValidValueOfTheType_data() {
        // An invalid date in the second column means that no value is expected. The last two rows
        // hold values QVariant could convert to a QDate, a text and a date with a time, so the
        // type itself has to be compared, not whether a conversion works.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QDate>("date");
        QTest::newRow("a date") << QVariant(QDate(2026, 2, 1)) << QDate(2026, 2, 1);
        QTest::newRow("closed without one") << QVariant() << QDate();
        QTest::newRow("an invalid date") << QVariant(QDate()) << QDate();
        QTest::newRow("a date's text") << QVariant(QStringLiteral("2026-02-01")) << QDate();
        QTest::newRow("a date and time") << QVariant(QDateTime(QDate(2026, 2, 1), QTime(9, 0))) << QDate();
    }
    void poppedAsGivesOnlyAValidValueOfTheType() {
        QFETCH(QVariant, value);
        QFETCH(QDate, date);
        const int id = nav()->push(QStringLiteral("/b"));
        auto task = nav()->poppedAs<QDate>(id);
        QVERIFY(!task.isReady());
        nav()->pop(value);
        const std::optional<QDate> got = QCoro::waitFor(task);
        // The first check is whether there is a value at all, the second which one. For the row
        // with an invalid date the optional must be empty, not filled with that invalid date.
        QCOMPARE(got.has_value(), date.isValid());
        QCOMPARE(got.value_or(QDate()), date);
    }

    // No route was given the id 9999. The task must complete all the same, as a caller waiting for
    // a route that is not there would otherwise wait for ever.
    void poppedOfAnUnknownRouteCompletesEmpty() { QCOMPARE(QCoro::waitFor(nav()->popped(9999)), QVariant()); }

    // The return value tells the caller that nothing was closed; the value passed along is dropped
    // and the page stays shown.
    void lastRouteIsNeverPopped() {
        QVERIFY(!nav()->pop(1));
        QCOMPARE(nav()->depth(), 1);
        QVERIFY(!nav()->topWidget()->isHidden());
    }

    void pushRemoveUntilLeavesOneRoute() {
        const int a = nav()->push(QStringLiteral("/a"));
        QPointer<QWidget> pageA = nav()->topWidget();
        // Someone is still waiting for /a when the whole stack is replaced. That task has to
        // complete too, with an empty value, though nobody popped the route.
        auto waitingForA = nav()->popped(a);
        nav()->pushOverlay(new QLabel(QStringLiteral("dialog")), Navigator::OverlayOptions());
        // Before this call the stack is /root, /a and the dialog; after it only the new page is
        // left, so the depth goes from 3 to 1.
        const int landing = nav()->pushRemoveUntil(QStringLiteral("/landing_screen"));
        QCOMPARE(nav()->depth(), 1);
        QCOMPARE(nav()->routeNames(), QStringList{QStringLiteral("/landing_screen")});
        QCOMPARE(nav()->topRouteId(), landing);
        QCOMPARE(QCoro::waitFor(waitingForA), QVariant());
        flushDeletes();
        QVERIFY(pageA.isNull());
        // Pages from testRoute() hold no labels, so a label found here could only be the dialog's
        // content left behind.
        QCOMPARE(nav()->findChildren<QLabel *>().size(), 0);
    }

    // Crosses the two ways a route can fail with the two error pages, the navigator's own and one
    // supplied with the route table.
    void unknownOrBrokenRouteShowsNotFound_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("tablePage");
        QTest::newRow("unknown") << "/missing" << false;
        QTest::newRow("builder throws") << "/throws" << false;
        QTest::newRow("unknown, table's page") << "/missing" << true;
        QTest::newRow("builder throws, table's page") << "/throws" << true;
    }
    void unknownOrBrokenRouteShowsNotFound() {
        QFETCH(QString, name);
        QFETCH(bool, tablePage);
        QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        // The crash log is looked for in the current folder, so the test moves into a temporary
        // one to begin without a log. Folder and builder are put back before the first check,
        // because a failing check returns from the function at once.
        QDir::setCurrent(dir.path());
        if (tablePage)
            Navigator::setRouteBuilder(&testRoute, &tableErrorPage);
        nav()->push(name, QStringLiteral("patient Ann Smith"));
        // Given without a second argument, the builder comes with no error page of its own, so the
        // table's page does not carry over.
        Navigator::setRouteBuilder(&testRoute);
        QDir::setCurrent(previous);
        QCOMPARE(nav()->depth(), 2);
        QWidget *top = nav()->topWidget();
        // The table's page is itself a label, while the navigator's own page may hold its label as
        // a child; both are accepted.
        auto *label = qobject_cast<QLabel *>(top) ? qobject_cast<QLabel *>(top) : top->findChild<QLabel *>();
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("404 Not Found"));
        QCOMPARE(top->objectName() == QLatin1String("tableErrorPage"), tablePage);

        // A builder that raised is a programming error and goes to the crash log, without the argument.
        QFile log(dir.filePath("klvr_crash_log.txt"));
        const bool throws = name == QLatin1String("/throws");
        // Opening the file also tests whether it exists: an unknown route must leave no log at
        // all, and only the throwing builder writes one.
        QCOMPARE(log.open(QIODevice::ReadOnly), throws);
        if (throws) {
            const QString text = QString::fromUtf8(log.readAll());
            QVERIFY2(text.contains(
                         QStringLiteral("] route \"/throws\" could not be built: wrong argument type\n")),
                     qPrintable(text));
            // The argument pushed above carries a patient's name, which must not end up in a file
            // on disk.
            QVERIFY(!text.contains(QStringLiteral("Ann Smith")));
        }
    }

    // The same two presses are made in both rows; only the one outside the content may end
    // differently.
    void overlayBarrier_data() {
        QTest::addColumn<bool>("dismissible");
        QTest::newRow("dismissible") << true;
        QTest::newRow("not dismissible") << false;
    }
    void overlayBarrier() {
        QFETCH(bool, dismissible);
        QWidget *page = nav()->topWidget();
        auto *content = new QLabel(QStringLiteral("dialog"));
        // A fixed size keeps the content smaller than the window, so that the point (5, 5) lies on
        // the barrier outside it.
        content->setFixedSize(200, 100);
        Navigator::OverlayOptions options;
        options.barrierDismissible = dismissible;
        const int id = nav()->pushOverlay(content, options);
        auto result = nav()->popped(id);
        QVERIFY(nav()->isOverlay(1));
        QCOMPARE(nav()->topWidget(), content);
        QVERIFY(!page->isHidden()); // drawn over the page below
        // The content's parent is the barrier that surrounds it, and the content is centred there.
        QWidget *barrier = content->parentWidget();
        QCOMPARE(content->geometry().center(), barrier->rect().center());

        // The event is sent to the barrier itself, not to the label under that point, so the
        // barrier has to compare the position with the content's rectangle to know that the press
        // was not outside.
        QTest::mouseClick(barrier, Qt::LeftButton, {}, content->geometry().center());
        QCOMPARE(nav()->depth(), 2); // a press on the content is no press outside
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(nav()->depth(), dismissible ? 1 : 2);
        // Only a closed dialog completes its task, so the other row must not wait for it.
        if (dismissible)
            QCOMPARE(QCoro::waitFor(result), QVariant());
    }

    // The keys stay with the dialog: Tab and Shift+Tab go round its buttons only, and Esc closes it
    // even where the page behind binds Esc as a shortcut of its own.
    void overlayKeepsTheKeys_data() {
        QTest::addColumn<bool>("forward");
        QTest::newRow("Tab") << true;
        QTest::newRow("Shift+Tab") << false;
    }
    void overlayKeepsTheKeys() {
        QFETCH(bool, forward);
        window->activateWindow();
        // The application has no focus widget while its window is inactive, so the focus checks
        // below need this wait first.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QWidget *page = nav()->topWidget();
        auto *behind = new QPushButton(QStringLiteral("back"), page);
        int pagePresses = 0;
        connect(behind, &QPushButton::clicked, page, [&pagePresses] { ++pagePresses; });
        // The button behind is given Esc as its shortcut. If the dialog let the key through, the
        // click would be counted in pagePresses.
        behind->setShortcut(QKeySequence(Qt::Key_Escape));
        behind->show();
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        auto *first = new QPushButton(QStringLiteral("OK"), content);
        auto *second = new QPushButton(QStringLiteral("Cancel"), content);
        row->addWidget(first);
        row->addWidget(second);
        const int id = nav()->pushOverlay(content, Navigator::OverlayOptions());
        auto result = nav()->popped(id);
        first->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), first);
        QSet<QWidget *> visited;
        // Five presses over two buttons go round more than twice. Starting on OK the focus moves
        // to Cancel, OK, Cancel, OK, Cancel, so a leak to the page behind would show at either end
        // of the row.
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                            forward ? Qt::NoModifier : Qt::ShiftModifier);
            QWidget *now = QApplication::focusWidget();
            QVERIFY2(now == first || now == second,
                     now ? qPrintable(now->objectName() + now->metaObject()->className()) : "none");
            visited << now;
        }
        // Both buttons were reached; focus stuck on one of them would pass the check in the loop
        // but give 1 here.
        QCOMPARE(visited.size(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(nav()->depth(), 1);
        QCOMPARE(pagePresses, 0);
        // Esc closes the dialog like a press on the barrier does, with an empty value.
        QCOMPARE(QCoro::waitFor(result), QVariant());
    }

    // The field the keyboard was in when a dialog opened has it again when the dialog closes, even
    // where the field was built just before and its layout has not shown it yet; a field hidden
    // meanwhile leaves the keys with its page.
    void closedDialogGivesTheKeysBack_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("fieldGetsThem");
        QTest::newRow("shown") << "shown" << true;
        QTest::newRow("just built, its show queued") << "queued" << true;
        QTest::newRow("hidden while the dialog is open") << "hidden" << false;
        QTest::newRow("the dialog chosen from a popup") << "popup" << true;
    }
    void closedDialogGivesTheKeysBack() {
        QFETCH(QString, field);
        QFETCH(bool, fieldGetsThem);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QWidget *page = nav()->topWidget();
        auto *box = new QWidget(page);
        auto *column = new QVBoxLayout(box);
        auto *input = new QLineEdit(box);
        column->addWidget(input);
        (new QVBoxLayout(page))->addWidget(box);
        // A widget added to the layout of a visible page is shown by a posted event. QTRY_VERIFY
        // lets the event loop run until then, while the "queued" row goes on at once with the box
        // still hidden.
        if (field != QLatin1String("queued"))
            QTRY_VERIFY(input->isVisible());
        else
            QVERIFY(box->isHidden()); // the layout shows it on the next pass of the event loop
        // The field takes the focus even while it is still hidden, and the navigator must remember
        // it in that state too.
        input->setFocus();
        QCOMPARE(QApplication::focusWidget(), input);
        std::unique_ptr<QWidget> popup;
        // When the dialog opens in this row the focus is on the popup's entry, which is soon gone.
        // The field in the window below has to be remembered instead.
        if (field == QLatin1String("popup")) {
            // A menu holds the focus while its entry is chosen.
            popup = std::make_unique<QWidget>(window.get(), Qt::Popup);
            auto *entry = new QPushButton(QStringLiteral("Entry"), popup.get());
            popup->show();
            entry->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), entry);
        }
        const int id = nav()->pushOverlay(new QPushButton(QStringLiteral("OK")), Navigator::OverlayOptions());
        auto result = nav()->popped(id);
        // The popup closes only after the dialog has opened, as a menu may do when one of its
        // entries opens a dialog.
        if (popup)
            popup->close();
        QVERIFY(QApplication::focusWidget() != input);
        // The box is hidden, not the field itself, so looking at the field's own hidden state
        // would not be enough.
        if (field == QLatin1String("hidden"))
            box->hide();
        QVERIFY(nav()->pop());
        // Checked directly after the pop, without waiting, so the focus has to be given back
        // within pop() itself.
        QCOMPARE(QApplication::focusWidget(), fieldGetsThem ? static_cast<QWidget *>(input) : page);
        QCOMPARE(QCoro::waitFor(result), QVariant());
        // In the "queued" row the field becomes visible only now that the event loop runs again;
        // in the "hidden" row it must stay out of sight.
        QTRY_COMPARE(input->isVisible(), fieldGetsThem);
    }

    // Enter presses the button the keyboard is on, in a dialog and on a page alike; on a check
    // box or in a field it presses nothing.
    void enterPressesTheFocusedButton_data() {
        // The last column names the button whose click is expected; an empty text means the key
        // presses nothing and the page or dialog stays open.
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("focused");
        QTest::addColumn<QString>("pressed");
        QTest::newRow("Return on the second button") << true << int(Qt::Key_Return) << "second"
                                                     << "second";
        QTest::newRow("Enter on the first button") << true << int(Qt::Key_Enter) << "first"
                                                   << "first";
        QTest::newRow("Return on a check box") << true << int(Qt::Key_Return) << "check"
                                               << "";
        QTest::newRow("Return in a field") << true << int(Qt::Key_Return) << "field"
                                           << "";
        QTest::newRow("page: Return on a push button") << false << int(Qt::Key_Return) << "second"
                                                       << "second";
        QTest::newRow("page: Enter on a tool button") << false << int(Qt::Key_Enter) << "tool"
                                                      << "tool";
        QTest::newRow("page: Return on a check box") << false << int(Qt::Key_Return) << "check"
                                                     << "";
        QTest::newRow("page: Return in a field") << false << int(Qt::Key_Return) << "field"
                                                 << "";
    }
    void enterPressesTheFocusedButton() {
        QFETCH(bool, dialog);
        QFETCH(int, key);
        QFETCH(QString, focused);
        QFETCH(QString, pressed);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        int id = 0;
        QWidget *content = nullptr;
        // The order differs between the two: a page comes from the route builder and is filled
        // after its push, while a dialog's content is filled first and pushed further down, when
        // its buttons exist.
        if (dialog) {
            content = new QWidget;
        } else {
            id = nav()->push(QStringLiteral("/page"));
            content = nav()->topWidget();
        }
        auto *row = new QHBoxLayout(content);
        auto *field = new QLineEdit(content);
        field->setObjectName(QStringLiteral("field"));
        auto *check = new QCheckBox(QStringLiteral("Remember"), content);
        check->setObjectName(QStringLiteral("check"));
        row->addWidget(field);
        row->addWidget(check);
        QString clicked;
        // Records the name and closes the route with it as the value, so the test sees both that
        // the button was clicked and that the waiting task got its answer.
        const auto press = [this, &clicked](const char *name) {
            clicked = QString::fromLatin1(name);
            nav()->pop(clicked);
        };
        for (const char *name : {"first", "second"}) {
            auto *button = new QPushButton(QString::fromLatin1(name), content);
            button->setObjectName(QString::fromLatin1(name));
            row->addWidget(button);
            // The lambda keeps a copy of the pointer, not a reference to the loop variable; it
            // points to a string literal and stays valid after the loop.
            connect(button, &QPushButton::clicked, content, [press, name] { press(name); });
        }
        auto *tool = new QToolButton(content);
        tool->setObjectName(QStringLiteral("tool"));
        tool->setFocusPolicy(Qt::StrongFocus);
        row->addWidget(tool);
        connect(tool, &QToolButton::clicked, content, [press] { press("tool"); });
        if (dialog)
            id = nav()->pushOverlay(content, Navigator::OverlayOptions());
        auto result = nav()->popped(id);
        auto *target = content->findChild<QWidget *>(focused);
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key(key));
        QCOMPARE(clicked, pressed);
        // Enter on the check box must not switch it either; that is left to the space bar.
        QVERIFY(!check->isChecked());
        // The stack holds the root and this page or dialog, so 2 means nothing was pressed and 1
        // that the click closed it.
        QCOMPARE(nav()->depth(), pressed.isEmpty() ? 2 : 1);
        // Without a click the route is still open and its task would not complete, so waiting for
        // it would hang the test.
        if (!pressed.isEmpty())
            QCOMPARE(QCoro::waitFor(result), QVariant(pressed));
    }

    // A dialog opens with the keyboard where a desktop dialog has it: in its first field to type
    // in, else on its default button, else on its first control; a content that names where
    // (its focus proxy) has it there.
    void dialogOpensWhereTheKeyboardStarts_data() {
        // The rows go down the order of preference: with a field and a default button the field
        // wins, without the field the default button, without both the first control. The last row
        // has all of them, and the focus proxy beats them.
        QTest::addColumn<bool>("withField");
        QTest::addColumn<bool>("withDefault");
        QTest::addColumn<bool>("withProxy");
        QTest::addColumn<QString>("focused");
        QTest::newRow("the field to type in") << true << true << false << "field";
        QTest::newRow("the default button") << false << true << false << "second";
        QTest::newRow("the first control") << false << false << false << "first";
        QTest::newRow("the content's choice") << true << true << true << "named";
    }
    void dialogOpensWhereTheKeyboardStarts() {
        QFETCH(bool, withField);
        QFETCH(bool, withDefault);
        QFETCH(bool, withProxy);
        QFETCH(QString, focused);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        // Read-only text is no field to type in.
        auto *shown = new QLineEdit(QStringLiteral("shown"), content);
        // This line edit comes first in the row, so a search that asked only for the widget type
        // would stop at it.
        shown->setReadOnly(true);
        row->addWidget(shown);
        auto *first = new QPushButton(QStringLiteral("first"), content);
        first->setObjectName(QStringLiteral("first"));
        row->addWidget(first);
        if (withField) {
            auto *field = new QLineEdit(content);
            field->setObjectName(QStringLiteral("field"));
            row->addWidget(field);
        }
        auto *second = new QPushButton(QStringLiteral("second"), content);
        second->setObjectName(QStringLiteral("second"));
        second->setDefault(withDefault);
        row->addWidget(second);
        auto *named = new QToolButton(content);
        named->setObjectName(QStringLiteral("named"));
        named->setFocusPolicy(Qt::StrongFocus);
        row->addWidget(named);
        // A focus proxy is Qt's own way to say which widget takes the focus for another, so a
        // dialog can choose its start without any further interface.
        if (withProxy)
            content->setFocusProxy(named);
        // Tab goes to the read-only text after the first button, before any field.
        QWidget::setTabOrder(first, shown);
        // Pushed only when all controls, the tab order and the proxy are in place, since opening
        // the dialog is what picks the widget to start in.
        nav()->pushOverlay(content, Navigator::OverlayOptions());
        QWidget *expected = content->findChild<QWidget *>(focused);
        QTRY_COMPARE(QApplication::focusWidget(), expected);
    }

    // Enter in a one-line field or a time answers the dialog with its default button; a text of
    // several lines keeps Enter for its line break.
    void enterInAFieldGivesTheDefaultAnswer_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("answered");
        QTest::newRow("one line") << "line" << true;
        QTest::newRow("time") << "time" << true;
        QTest::newRow("several lines") << "lines" << false;
    }
    // The content has two buttons with different answers, so the value that comes back shows it
    // was the default one that Enter pressed.
    void enterInAFieldGivesTheDefaultAnswer() {
        QFETCH(QString, field);
        QFETCH(bool, answered);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        auto *line = new QLineEdit(content);
        line->setObjectName(QStringLiteral("line"));
        auto *time = new QTimeEdit(content);
        time->setObjectName(QStringLiteral("time"));
        auto *lines = new QPlainTextEdit(content);
        lines->setObjectName(QStringLiteral("lines"));
        auto *other = new QPushButton(QStringLiteral("Cancel"), content);
        auto *ok = new QPushButton(QStringLiteral("OK"), content);
        // The content is a plain QWidget, not a QDialog, so Qt does not press the default button
        // on Enter by itself; the navigator has to do it.
        ok->setDefault(true);
        // The casts give every element the same type, which a braced list in a range-based for
        // needs.
        for (QWidget *w :
             {static_cast<QWidget *>(line), static_cast<QWidget *>(time), static_cast<QWidget *>(lines),
              static_cast<QWidget *>(other), static_cast<QWidget *>(ok)})
            row->addWidget(w);
        connect(ok, &QPushButton::clicked, content, [this] { nav()->pop(QStringLiteral("ok")); });
        connect(other, &QPushButton::clicked, content, [this] { nav()->pop(QStringLiteral("cancel")); });
        const int id = nav()->pushOverlay(content, Navigator::OverlayOptions());
        auto result = nav()->popped(id);
        auto *target = content->findChild<QWidget *>(field);
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(nav()->depth(), answered ? 1 : 2);
        // For the text of several lines the task stays open, so the check there is that the key
        // arrived in the text as one line break.
        if (answered)
            QCOMPARE(QCoro::waitFor(result), QVariant(QStringLiteral("ok")));
        else
            QCOMPARE(lines->toPlainText(), QStringLiteral("\n"));
    }

    // A pushed page gets the keys, so that a key bound within the page (its Esc) works at once,
    // without a click on it first.
    void pushedPageGetsTheKeys() {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // The button on the lower page holds the focus before the push. If it kept it, the new
        // page's shortcut would not fire.
        auto *below = new QPushButton(QStringLiteral("below"), nav()->topWidget());
        below->show();
        below->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), below);
        Navigator::setRouteBuilder([](const QString &name, const QVariant &) -> QWidget * {
            auto *page = new QWidget;
            page->setObjectName(name);
            auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), page);
            // With this context the shortcut works only while the focus is on the page or one of
            // its children, so it shows whether the page got the keys.
            escape->setContext(Qt::WidgetWithChildrenShortcut);
            QObject::connect(escape, &QShortcut::activated, page,
                             [page] { page->setProperty("escaped", true); });
            return page;
        });
        nav()->push(QStringLiteral("/plain"));
        QWidget *page = nav()->topWidget();
        // The page may take the focus itself or pass it to a child; isAncestorOf() does not count
        // the page itself, hence the second test.
        QTRY_VERIFY(page->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == page);
        // The key goes to whichever widget has the focus, as a real key press would, and not to
        // the page by name.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(page->property("escaped").toBool());
        Navigator::setRouteBuilder(&testRoute);
    }

    // Pages and dialogs share one stack. With /root, /a and a dialog on it, one pop removes the
    // dialog and leaves /a open.
    void popClosesTheTopOverlayFirst() {
        nav()->push(QStringLiteral("/a"));
        nav()->pushOverlay(new QLabel(QStringLiteral("dialog")), Navigator::OverlayOptions());
        nav()->pop();
        QCOMPARE(nav()->routeNames(), (QStringList{QStringLiteral("/root"), QStringLiteral("/a")}));
    }

    void ofFindsTheHoldingNavigator() {
        auto *inner = new QWidget(nav()->topWidget());
        QCOMPARE(Navigator::of(inner), nav());
        // This widget has no parent, so no navigator can be found above it; of() then falls back
        // to the main window's, and does the same for a null pointer.
        QWidget loose;
        QCOMPARE(Navigator::of(&loose), nav());
        QCOMPARE(Navigator::of(nullptr), nav());
        QCOMPARE(MainWindow::instance(), window.get());
    }

    void waitersCompleteWhenTheWindowGoes() {
        // The task outlives the window here. It must complete with an empty value when the
        // navigator is destroyed, or the code waiting for it would never go on.
        auto task = nav()->popped(nav()->push(QStringLiteral("/a")));
        window.reset();
        QCOMPARE(QCoro::waitFor(task), QVariant());
        QVERIFY(MainWindow::instance() == nullptr);
    }

    // ---- unsaved work

    Draft *draftPage() {
        // The draft is added to a page that is already visible, so it has to be shown explicitly.
        // Its text "typed" differs from the empty saved text, which makes it unsaved work.
        nav()->push(QStringLiteral("/draft"));
        auto *draft = new Draft(nav()->topWidget());
        draft->setText(QStringLiteral("typed"));
        draft->show();
        draft->setFocus();
        return draft;
    }
    QWidget *question() const {
        // Gives null unless the question is the topmost route, so tests can wait with it both for
        // the question to appear and for it to go.
        return nav()->routeNames().last() == QLatin1String("unsaved_question") ? nav()->topWidget() : nullptr;
    }
    void answer(const char *button) {
        // The question has to be open: wait for question() first, as its result is used here
        // without a test for null.
        QTest::mouseClick(question()->findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
    }

    // The window's close (its button, Alt+F4: a close event) and the session's SIGTERM ask about
    // unsaved work first and do what was chosen; a failed save keeps the window.
    void closingTheWindowAsksFirst_data() {
        // Each row names the button pressed in the question and whether the window is then gone.
        // Only "save fails" has a save that does not succeed, and there the window has to stay
        // although Save was chosen.
        QTest::addColumn<bool>("bySignal");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("saveSucceeds");
        QTest::addColumn<bool>("closes");
        QTest::newRow("close event, keep editing") << false << "keepEditingButton" << true << false;
        QTest::newRow("close event, discard") << false << "discardButton" << true << true;
        QTest::newRow("close event, save") << false << "saveButton" << true << true;
        QTest::newRow("close event, save fails") << false << "saveButton" << false << false;
        QTest::newRow("SIGTERM, keep editing") << true << "keepEditingButton" << true << false;
        QTest::newRow("SIGTERM, save") << true << "saveButton" << true << true;
    }
    void closingTheWindowAsksFirst() {
        QFETCH(bool, bySignal);
        QFETCH(QString, button);
        QFETCH(bool, saveSucceeds);
        QFETCH(bool, closes);
        // Hiding the last window would otherwise ask the application to quit while the tests are
        // still running.
        qApp->setQuitOnLastWindowClosed(false);
        // Has to come before the raise() below: without a handler SIGTERM ends the test process at
        // once.
        MainWindow::installTerminationHandler();
        Draft *draft = draftPage();
        draft->saveSucceeds = saveSucceeds;
        if (bySignal) {
            ::raise(SIGTERM);
        } else {
            QCloseEvent event;
            QApplication::sendEvent(window.get(), &event);
            // The event is refused straight away, because the answer comes later; when the user
            // has chosen, the window closes in a second step.
            QVERIFY(!event.isAccepted());
        }
        // The question may open only after the event loop has run, as with the signal, so the test
        // waits for it.
        QTRY_VERIFY(question());
        QCOMPARE(question()->findChild<QLabel *>(QStringLiteral("title"))->text(),
                 QStringLiteral("You have unsaved changes in Draft."));
        QVERIFY(window->isVisible());
        answer(button.toLatin1().constData());
        if (closes) {
            QTRY_VERIFY(!window->isVisible());
        } else {
            // Waits for the question to go, then lets the events still queued run, so that a close
            // arriving late would be noticed by the check on the window.
            QTRY_VERIFY(!question());
            QTest::qWait(0);
            QVERIFY(window->isVisible());
            QCOMPARE(draft->text(), QStringLiteral("typed"));
        }
        // Save must be tried exactly once when chosen, whether or not it succeeds, and not at all
        // for the other two buttons.
        QCOMPARE(draft->saves, button == QLatin1String("saveButton") ? 1 : 0);
    }

    // Nothing unsaved: the window closes at once.
    void closingWithNothingUnsavedIsImmediate() {
        Draft *draft = draftPage();
        // Makes the saved text equal to the typed one, so hasUnsavedChanges() is false although
        // the draft has text.
        draft->saved = draft->text();
        QCloseEvent event;
        QApplication::sendEvent(window.get(), &event);
        // Here the close event itself is accepted, with no detour through a question.
        QVERIFY(event.isAccepted());
        QVERIFY(!question());
    }

    // Esc on a dialog that holds unsaved work asks before the dialog goes; a second way out while
    // the question is open does not ask twice.
    void escapeOnADialogAsksFirst() {
        auto *content = new QWidget;
        auto *layout = new QHBoxLayout(content);
        auto *draft = new Draft(content);
        draft->setText(QStringLiteral("typed"));
        layout->addWidget(draft);
        nav()->pushOverlay(content, Navigator::OverlayOptions());
        draft->setFocus();
        QTest::keyClick(draft, Qt::Key_Escape);
        QTRY_VERIFY(question());
        // The root, the dialog and the question make three routes at this point.
        const int depth = nav()->depth();
        // Closing the window is the second way out. The depth has to stay the same: neither a
        // second question on top nor the first one closed.
        QCloseEvent event;
        QApplication::sendEvent(window.get(), &event);
        QCOMPARE(nav()->depth(), depth);
        answer("discardButton");
        // One answer removes two routes, the question and then the dialog it was asked for, and
        // only the root is left.
        QTRY_COMPARE(nav()->depth(), 1);
    }

    void blocProviderFindsTheNearestHolder() {
        QWidget *page = nav()->topWidget();
        auto *outer = BlocProvider::provide(page, new Holder);
        auto *panel = new QWidget(page);
        auto *leaf = new QWidget(panel);
        QCOMPARE(BlocProvider::of<Holder>(leaf), outer);
        // Both types share QObject's meta-object, so a look-up by meta-object would return the
        // Holder here; it must go by the C++ type and find nothing.
        QCOMPARE(BlocProvider::find<Other>(leaf), nullptr);
        // The panel lies between the leaf and the page, so from now on its holder hides the page's
        // for everything within the panel.
        auto *inner = BlocProvider::provide(panel, new Holder);
        QCOMPARE(BlocProvider::of<Holder>(leaf), inner);
        QCOMPARE(inner->parent(), panel);
    }

    void blocProviderCreatesLazilyOnce() {
        QWidget *page = nav()->topWidget();
        int built = 0;
        // Hands over a function instead of a holder; the counter shows when it is run and how
        // often.
        BlocProvider::provideLazily<Other>(page, [&built] {
            ++built;
            return new Other;
        });
        auto *leaf = new QWidget(new QWidget(page));
        QCOMPARE(built, 0);
        // The first request, made two levels below the page, builds the holder.
        QPointer<Other> first = BlocProvider::of<Other>(leaf);
        QVERIFY(first);
        // Asked again from the page itself, the same object comes back and the function is not run
        // a second time.
        QCOMPARE(BlocProvider::of<Other>(page), first.data());
        QCOMPARE(built, 1);
        // The holder belongs to the widget it was provided on, not to the one that happened to ask
        // first, so it does not go away with the leaf.
        QCOMPARE(first->parent(), page);
        QCOMPARE(BlocProvider::find<Holder>(leaf), nullptr);
        nav()->pushRemoveUntil(QStringLiteral("/next"));
        flushDeletes();
        QVERIFY(first.isNull()); // lives as long as its view
    }

    // A view that needs its holder gets it, provided at once or on first request; a holder nobody
    // provided is reported naming the type and the widget, while the look-up that may miss stays
    // quiet.
    void blocProviderReportsOnlyARequiredMiss_data() {
        // A report is expected in just one row, where the holder is required and not found. The
        // other missing row uses find(), which may come back empty without a word.
        QTest::addColumn<QString>("provided");
        QTest::addColumn<bool>("required");
        QTest::addColumn<bool>("found");
        QTest::newRow("provided, required") << "at once" << true << true;
        QTest::newRow("lazily provided, required") << "lazily" << true << true;
        QTest::newRow("missing, required") << "none" << true << false;
        QTest::newRow("missing, may be absent") << "none" << false << false;
    }
    void blocProviderReportsOnlyARequiredMiss() {
        QFETCH(QString, provided);
        QFETCH(bool, required);
        QFETCH(bool, found);
        QWidget *page = nav()->topWidget();
        if (provided == QLatin1String("at once"))
            BlocProvider::provide(page, new Other);
        else if (provided == QLatin1String("lazily"))
            BlocProvider::provideLazily<Other>(page, [] { return new Other; });
        auto *leaf = new QWidget(new QWidget(page));
        leaf->setObjectName(QStringLiteral("leaf"));

        // Static because Qt takes the message handler as a plain function pointer, so the lambda
        // can capture nothing. It keeps its content between rows and is cleared for each.
        static QStringList criticals;
        criticals.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
                if (type == QtCriticalMsg)
                    criticals << text;
            });
        // Lets the program go on after a missing holder, so that the test can read the report; it
        // is switched on again straight after the look-up.
        BlocProvider::setStopOnMissing(false);
        Other *holder = required ? BlocProvider::of<Other>(leaf) : BlocProvider::find<Other>(leaf);
        BlocProvider::setStopOnMissing(true);
        // The old handler is put back before the checks, as a failing check returns at once and
        // would leave the test's handler installed for the tests after it.
        qInstallMessageHandler(previous);

        QCOMPARE(holder != nullptr, found);
        if (holder)
            QCOMPARE(holder->parent(), page);
        const bool reported = required && !found;
        QCOMPARE(criticals.size(), reported ? 1 : 0);
        // The expected text has the full C++ name of the type, with its namespace. The meta-object
        // could give only "QObject", which would not tell the reader which holder is missing.
        if (reported)
            QCOMPARE(criticals.first(),
                     QStringLiteral("No (anonymous namespace)::Other is provided above QWidget \"leaf\""));
    }
};

// Widgets need a full QApplication, so this test, unlike one without a user interface, runs with a
// window system platform.
QTEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
