/*
 * Settles what happens to unsaved input before it would be lost. settle() walks the UnsavedWork
 * widgets under a root, puts ask()'s overlay on the navigator for one at a time, and saves or
 * discards by the value its route is popped with. A flag held for the whole walk keeps a second
 * one from starting. settleOpenTakes() covers recordings no visit has saved, with one alert for
 * all of them, and PendingSave turns a save that reports later into a task to await.
 */
#include "views/shell/unsaved_work.h"

#include "services/common/storage_services.h"
#include "services/visits/recorder.h"
#include "services/visits/visit_save_services.h"
#include "views/common/extensions.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/shell/navigator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

UnsavedWork::~UnsavedWork() = default;

namespace unsaved_work {

namespace {

// One flag for the whole process, not one per window: a settle() at work in one window makes a
// call for unsaved work in another answer false.
bool &settlingFlag() {
    static bool flag = false;
    return flag;
}

QPushButton *choiceButton(const QString &text, const char *role, const QString &name, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setCursor(Qt::PointingHandCursor);
    theme_roles::setRole(button, role);
    return button;
}

// Resets the flag however the settling ends, a raised exception included.
struct SettlingScope {
    SettlingScope() { settlingFlag() = true; }
    // Clears the flag rather than restoring an earlier value, so a scope may only be made once the
    // flag has been seen false, as settle() does.
    ~SettlingScope() { settlingFlag() = false; }
    SettlingScope(const SettlingScope &) = delete;
    SettlingScope &operator=(const SettlingScope &) = delete;
};

} // namespace

QString question(const QString &title) {
    return QStringLiteral("You have unsaved changes in %1.").arg(title);
}

QString expiredQuestion(const QString &title) {
    return QStringLiteral("Your session has expired. ") + question(title);
}

// Suspends until the overlay's route is popped. Only the values "save" and "discard" are
// recognised; whatever else comes back, as from a plain pop(), ends as KeepEditing.
[[nodiscard]] QCoro::Task<Choice> ask(QPointer<QWidget> context, QString title, Asking asking) {
    const bool expired = asking == Asking::SessionExpired;
    const QPointer<Navigator> navigator = Navigator::of(context);
    if (!navigator)
        co_return Choice::KeepEditing;
    // Has no parent yet, so an early return added before pushOverlay() would leak it.
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("unsavedQuestion"));
    theme_roles::setRole(frame, "outlinedDialog");
    frame->setMinimumWidth(360);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(16);
    QLabel *text = widgets::plainLabel(expired ? expiredQuestion(title) : question(title), frame);
    text->setObjectName(QStringLiteral("title"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    QFont font = text->font();
    font.setPixelSize(17);
    text->setFont(font);
    theme_roles::setRole(text, "text");
    column->addWidget(text);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    // A save with a token the service no longer takes would only be refused.
    QPushButton *save =
        expired ? nullptr
                : choiceButton(QStringLiteral("Save"), "dialogButton", QStringLiteral("saveButton"), frame);
    QPushButton *discard =
        choiceButton(expired ? QStringLiteral("Discard and sign in") : QStringLiteral("Discard"),
                     "dialogCancelButton", QStringLiteral("discardButton"), frame);
    QPushButton *keep =
        choiceButton(QStringLiteral("Keep editing"), expired ? "dialogButton" : "dialogCancelButton",
                     QStringLiteral("keepEditingButton"), frame);
    // With an expired session save is null and skipped, which leaves two buttons; equal stretch
    // shares the row among those shown.
    for (QPushButton *button : {save, discard, keep})
        if (button)
            row->addWidget(button, 1);
    column->addLayout(row);

    if (save)
        QObject::connect(save, &QPushButton::clicked, frame, [navigator] {
            if (navigator)
                navigator->pop(QStringLiteral("save"));
        });
    QObject::connect(discard, &QPushButton::clicked, frame, [navigator] {
        if (navigator)
            navigator->pop(QStringLiteral("discard"));
    });
    QObject::connect(keep, &QPushButton::clicked, frame, [navigator] {
        if (navigator)
            navigator->pop();
    });
    Navigator::OverlayOptions options;
    // Esc and a press beside the question keep the work where it is.
    options.onEscape = [navigator] {
        if (navigator)
            navigator->pop();
    };
    const int route = navigator->pushOverlay(frame, options, QStringLiteral("unsaved_question"));
    // The keyboard goes to the choice that loses nothing.
    keep->setFocus(Qt::OtherFocusReason);
    // Waits for this overlay's own route. Nothing after this may touch the frame or its buttons,
    // which can be gone with the route.
    const QVariant answer = co_await navigator->popped(route);
    if (answer == QVariant(QStringLiteral("save")))
        co_return Choice::Save;
    if (answer == QVariant(QStringLiteral("discard")))
        co_return Choice::Discard;
    co_return Choice::KeepEditing;
}

// UnsavedWork is no QObject, so findChildren() cannot look for it and each widget is tested by
// dynamic_cast. The pointers hold only until control returns to the event loop; settle() keeps its
// holder in a QPointer for that reason.
QList<QWidget *> unsavedIn(const QWidget *root) {
    QList<QWidget *> out;
    if (!root)
        return out;
    const auto consider = [&out](QWidget *widget) {
        if (auto *work = dynamic_cast<UnsavedWork *>(widget); work && work->hasUnsavedChanges())
            out << widget;
    };
    consider(const_cast<QWidget *>(root));
    for (QWidget *child : root->findChildren<QWidget *>())
        consider(child);
    return out;
}

bool anyUnsaved(const QWidget *root) {
    return !unsavedIn(root).isEmpty();
}

bool settling() {
    return settlingFlag();
}

// Searches the tree afresh each round, since a save or a discard may change it. With holders A and
// B, round one asks about A, round two about B, and round three finds no one left to ask and gives
// true. A null root holds no work and gives true at once.
[[nodiscard]] QCoro::Task<bool> settle(QPointer<QWidget> root, Asking asking) {
    // Leaving a page of a session the service has ended is signing in again: the expired
    // session's question comes (about the whole window), and the page stays unless it leads on
    // to the sign-in.
    if (auto *window = root ? qobject_cast<MainWindow *>(root->window()) : nullptr;
        window && asking == Asking::Leaving && window->sessionEnded()) {
        window->signInAfterSessionEnded();
        co_return false;
    }
    if (!anyUnsaved(root))
        co_return true;
    // Tested after the search, so that a root with nothing unsaved may go even while a question is
    // open elsewhere.
    if (settlingFlag())
        co_return false;
    const SettlingScope scope;
    QList<QPointer<QWidget>> answered;
    for (;;) {
        // The root may have been deleted during a question or a save, and its holders with it.
        if (!root)
            co_return true;
        QPointer<QWidget> holder;
        // The entry of a deleted holder turns null in the list, so a new widget at the same
        // address is not taken for one already answered.
        for (QWidget *candidate : unsavedIn(root))
            if (!answered.contains(candidate)) {
                holder = candidate;
                break;
            }
        if (!holder)
            co_return true;
        // Noted before asking: a holder that still reports changes after its answer is not asked
        // again in this walk, which could otherwise go round for ever.
        answered << holder;
        const QString title = dynamic_cast<UnsavedWork *>(holder.data())->unsavedTitle();
        const Choice choice = co_await ask(holder, title, asking);
        if (!holder)
            continue;
        auto *work = dynamic_cast<UnsavedWork *>(holder.data());
        if (choice == Choice::KeepEditing)
            co_return false;
        if (choice == Choice::Discard) {
            work->discardUnsaved();
            continue;
        }
        // A failed save ends the walk here. Holders answered earlier stay saved or discarded.
        const bool saved = co_await work->saveUnsaved();
        if (!saved)
            co_return false;
    }
}

QStringList openVisitTakes(const QWidget *root) {
    QStringList out = recorder::openTakes(root);
    out.removeIf([](const QString &take) { return !StorageServices::isTake(take); });
    return out;
}

QString closeWithTakesQuestion(int takes) {
    if (takes == 1)
        return QStringLiteral(
            "A recording has not been saved yet. Close KLVR anyway? It will wait in Pending "
            "Uploads, where you can send it with the patient's details or delete it.");
    return QStringLiteral(
               "%1 recordings have not been saved yet. Close KLVR anyway? They will wait in "
               "Pending Uploads, where you can send them with the patients' details or delete them.")
        .arg(takes);
}

[[nodiscard]] QCoro::Task<bool> settleOpenTakes(QPointer<QWidget> root) {
    // The count only words the question; what is kept for upload is the list endOpenTakes()
    // returns after the answer.
    const qsizetype takes = openVisitTakes(root).size();
    if (takes == 0)
        co_return true;
    // The window's own navigator: the question stands in the window that is closing.
    const auto *window = qobject_cast<const MainWindow *>(root.data());
    const QPointer<Navigator> navigator = window ? window->navigator() : Navigator::of(root);
    // With recordings open and nowhere to ask, the window stays.
    if (!navigator)
        co_return false;
    std::function<void()> onClose = [navigator] {
        if (navigator)
            navigator->pop(QVariant(true));
    };
    ContextExtension::AlertOptions options;
    options.okText = QStringLiteral("Close");
    options.cancelText = QStringLiteral("Stay");
    options.cancelIsDefault = true;
    QCoro::Task<QVariant> asked = ContextExtension::showAlertPopUp(
        navigator, nullptr, std::move(onClose), closeWithTakesQuestion(int(takes)), options);
    if (co_await std::move(asked) != QVariant(true) || !root)
        co_return false;
    // Stopped complete, then kept beside the copies for upload, as at sign-out.
    for (const QString &take : recorder::endOpenTakes(root))
        if (StorageServices::isTake(take))
            VisitSaveServices::keepUnsavedTake(take);
    co_return true;
}

// The completion is shared with the handler below and with each outcome() task, so both still work
// once this object is gone. Without a reporter the answer is false from the start.
PendingSave::PendingSave(QObject *reporter)
    : mCompletion(std::make_shared<navigator_detail::RouteCompletion>()) {
    if (!reporter) {
        mCompletion->complete(false);
        return;
    }
    QObject::connect(reporter, &QObject::destroyed,
                     [completion = mCompletion] { completion->complete(false); });
}

namespace {
// Takes the completion by value so that the coroutine owns a share of it. A coroutine member would
// keep only its this pointer, which may dangle by the time it resumes.
[[nodiscard]] QCoro::Task<bool> awaitSave(std::shared_ptr<navigator_detail::RouteCompletion> completion) {
    navigator_detail::RouteAwaiter awaiter{std::move(completion)};
    const QVariant value = co_await awaiter;
    co_return value.toBool();
}
} // namespace

QCoro::Task<bool> PendingSave::outcome() const {
    return awaitSave(mCompletion);
}

// Lets a saveUnsaved() whose answer is ready return a task without being a coroutine itself.
[[nodiscard]] QCoro::Task<bool> saved(bool result) {
    co_return result;
}

} // namespace unsaved_work
