#include "views/shell/startup_notices.h"

#include "base/common/detached.h"
#include "services/common/hive_services.h"
#include "services/visits/independent_threads.h"
#include "views/common/extensions.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/shell/navigator.h"
#include "views/visits/pending_upload_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace startup_notices {

namespace {

bool gShown = false;
// The store start-up opened; none until it hands it in.
HiveServices *gStore = nullptr;

Choice okChoice() {
    Choice choice;
    choice.label = QStringLiteral("OK");
    choice.value = true;
    choice.objectName = QStringLiteral("okButton");
    return choice;
}

} // namespace

[[nodiscard]] QCoro::Task<QVariant> ask(QPointer<QWidget> context, QString text, QList<Choice> choices) {
    const QPointer<Navigator> navigator = Navigator::of(context);
    if (!navigator)
        co_return QVariant();
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("startupNotice"));
    theme_roles::setRole(frame, "outlinedDialog");
    frame->setMinimumWidth(420);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(16);
    QLabel *label = widgets::plainLabel(text, frame);
    label->setObjectName(QStringLiteral("title"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(17);
    label->setFont(font);
    theme_roles::setRole(label, "text");
    column->addWidget(label);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    QPushButton *first = nullptr;
    for (const Choice &choice : choices) {
        auto *button =
            new QPushButton(QString(choice.label).replace(QLatin1Char('&'), QStringLiteral("&&")), frame);
        button->setObjectName(choice.objectName);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setCursor(Qt::PointingHandCursor);
        theme_roles::setRole(button, choice.role);
        QObject::connect(button, &QPushButton::clicked, frame, [navigator, value = choice.value] {
            if (navigator)
                navigator->pop(value);
        });
        row->addWidget(button, 1);
        if (!first)
            first = button;
    }
    column->addLayout(row);
    Navigator::OverlayOptions options;
    // Nothing is decided by a press beside the dialog or by Esc.
    options.barrierDismissible = false;
    options.onEscape = [navigator] {
        if (navigator)
            navigator->pop();
    };
    const int route = navigator->pushOverlay(frame, options, QStringLiteral("startup_notice"));
    if (first)
        first->setFocus(Qt::OtherFocusReason);
    co_return co_await navigator->popped(route);
}

namespace {

const QString kKeep = QStringLiteral("keep");
const QString kDelete = QStringLiteral("delete");

QList<Choice> takeChoices() {
    Choice keep;
    keep.label = QStringLiteral("Keep for upload");
    keep.value = kKeep;
    keep.objectName = QStringLiteral("keepTakeButton");
    Choice drop;
    drop.label = QStringLiteral("Delete");
    drop.value = kDelete;
    drop.role = "dialogCancelButton";
    drop.objectName = QStringLiteral("deleteTakeButton");
    return {keep, drop};
}

QList<Choice> deleteChoices() {
    Choice drop;
    drop.label = QStringLiteral("Delete");
    drop.value = kDelete;
    drop.role = "dialogCancelButton";
    drop.objectName = QStringLiteral("confirmDeleteTakeButton");
    Choice back;
    back.label = QStringLiteral("Keep it");
    back.value = kKeep;
    back.objectName = QStringLiteral("keepItButton");
    // The keyboard starts on the choice that loses nothing.
    return {back, drop};
}

// One take of an earlier run: kept for upload, deleted after a second word, or (no answer) left
// for the next start.
[[nodiscard]] QCoro::Task<> askAboutTake(QPointer<QWidget> home, QString take) {
    const QString question = independent_threads::earlierTakeQuestion(independent_threads::takeFacts(take));
    for (;;) {
        const QVariant answer = co_await ask(home, question, takeChoices());
        if (answer == QVariant(kKeep)) {
            if (!independent_threads::keepEarlierTake(take) && home)
                ContextExtension::toSnack(home, independent_threads::earlierTakeNotKeptMessage);
            co_return;
        }
        if (answer != QVariant(kDelete) || !home)
            co_return;
        if (co_await ask(home, PendingUploadScreen::deleteQuestion, deleteChoices()) != QVariant(kDelete)) {
            if (!home)
                co_return;
            continue;
        }
        if (!independent_threads::deleteEarlierTake(take) && home)
            ContextExtension::toSnack(home, independent_threads::earlierTakeNotDeletedMessage);
        co_return;
    }
}

} // namespace

[[nodiscard]] QCoro::Task<> showNotices(QPointer<QWidget> home, HiveServices *hive) {
    // Queued recordings the store could not read back: how many, and where their audio is offered.
    if (const QString notice = hive->takeQueueNotice(); !notice.isEmpty()) {
        QList<Choice> ok;
        ok.append(okChoice());
        co_await ask(home, notice, std::move(ok));
    }
    // Takes no visit saved: none is deleted without the provider's word.
    for (const QString &take : independent_threads::earlierTakes()) {
        if (!home)
            co_return;
        co_await askAboutTake(home, take);
    }
}

void arm(HiveServices &hive) {
    gStore = &hive;
}

void showOnFirstHome(QWidget *home) {
    if (gShown || !home)
        return;
    gShown = true;
    HiveServices *hive = gStore;
    if (!hive)
        return;
    // Once the page stands in the navigator, so that the dialog goes over it.
    QTimer::singleShot(0, home, [page = QPointer<QWidget>(home), store = hive] {
        detached(showNotices(page, store), "start-up notices");
    });
}

namespace testing {
void reset() {
    gShown = false;
    gStore = nullptr;
}
} // namespace testing

} // namespace startup_notices
