#include "views/shell/startup_notices.h"

#include "base/common/detached.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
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

// The session whose first home page has had its notices; none before the first.
std::optional<quint64> gShownFor;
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

namespace {

// A notice with one "OK".
[[nodiscard]] QCoro::Task<> tell(QPointer<QWidget> where, QString text) {
    QList<Choice> ok;
    ok.append(okChoice());
    co_await ask(std::move(where), std::move(text), std::move(ok));
}

} // namespace

QString outsideQueueNotice(int recordings) {
    if (recordings == 1)
        return QStringLiteral("A recording of yours is not in the upload queue, so it will not be sent by "
                              "itself. It waits in Pending Uploads (Settings), where you can send it with "
                              "the patient's details or delete it.");
    return QStringLiteral("%1 recordings of yours are not in the upload queue, so they will not be sent by "
                          "themselves. They wait in Pending Uploads (Settings), where you can send them "
                          "with the patients' details or delete them.")
        .arg(recordings);
}

QString unconfirmedNotice(int recordings) {
    if (recordings == 1)
        return independent_threads::unconfirmedMessage;
    return QStringLiteral("%1 recordings you saved have not shown up in your visit list. They wait in "
                          "Pending Uploads (Settings), where you can send them again.")
        .arg(recordings);
}

[[nodiscard]] QCoro::Task<> showNotices(QPointer<QWidget> home, HiveServices *hive) {
    // Counted before any take below is kept: those the provider is about to decide on are not news.
    const QStringList outside = independent_threads::untold(independent_threads::unreferencedRecordings());
    QStringList unconfirmed;
    for (const UploadAudioModel &taken : independent_threads::unconfirmedUploads())
        unconfirmed << independent_threads::unconfirmedKey(taken);
    unconfirmed = independent_threads::untold(unconfirmed);
    // Queued recordings the store could not read back: how many, and where their audio is offered.
    const QString queueNotice = hive->takeQueueNotice();
    if (!queueNotice.isEmpty())
        co_await tell(home, queueNotice);
    // Recordings nothing will send by itself, each told of once. After the notice above, which
    // said where their audio waits already, they are not told of again.
    if (!outside.isEmpty() && home && queueNotice.isEmpty()) {
        co_await tell(home, outsideQueueNotice(int(outside.size())));
        if (home)
            independent_threads::noteTold(outside);
    } else if (!queueNotice.isEmpty() && home) {
        independent_threads::noteTold(outside);
    }
    if (!unconfirmed.isEmpty() && home) {
        co_await tell(home, unconfirmedNotice(int(unconfirmed.size())));
        if (home)
            independent_threads::noteTold(unconfirmed);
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

void showOnFirstHome(QWidget *home, const LocalDatas &session) {
    if (!home || gShownFor == session.sessionSerial)
        return;
    gShownFor = session.sessionSerial;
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
    gShownFor.reset();
    gStore = nullptr;
}
} // namespace testing

} // namespace startup_notices
