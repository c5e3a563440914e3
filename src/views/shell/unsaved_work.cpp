#include "views/shell/unsaved_work.h"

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

[[nodiscard]] QCoro::Task<Choice> ask(QPointer<QWidget> context, QString title, Asking asking) {
    const bool expired = asking == Asking::SessionExpired;
    const QPointer<Navigator> navigator = Navigator::of(context);
    if (!navigator)
        co_return Choice::KeepEditing;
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
    const QVariant answer = co_await navigator->popped(route);
    if (answer == QVariant(QStringLiteral("save")))
        co_return Choice::Save;
    if (answer == QVariant(QStringLiteral("discard")))
        co_return Choice::Discard;
    co_return Choice::KeepEditing;
}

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

[[nodiscard]] QCoro::Task<bool> settle(QPointer<QWidget> root, Asking asking) {
    if (!anyUnsaved(root))
        co_return true;
    if (settlingFlag())
        co_return false;
    const SettlingScope scope;
    QList<QPointer<QWidget>> answered;
    for (;;) {
        if (!root)
            co_return true;
        QPointer<QWidget> holder;
        for (QWidget *candidate : unsavedIn(root))
            if (!answered.contains(candidate)) {
                holder = candidate;
                break;
            }
        if (!holder)
            co_return true;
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
        const bool saved = co_await work->saveUnsaved();
        if (!saved)
            co_return false;
    }
}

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
[[nodiscard]] QCoro::Task<bool> awaitSave(std::shared_ptr<navigator_detail::RouteCompletion> completion) {
    navigator_detail::RouteAwaiter awaiter{std::move(completion)};
    const QVariant value = co_await awaiter;
    co_return value.toBool();
}
} // namespace

QCoro::Task<bool> PendingSave::outcome() const {
    return awaitSave(mCompletion);
}

[[nodiscard]] QCoro::Task<bool> saved(bool result) {
    co_return result;
}

} // namespace unsaved_work
