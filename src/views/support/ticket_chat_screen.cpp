/*
 * Shows one ticket's thread and sends replies to it. fetchThread() reads the messages, and a
 * rising mSerial lets only the newest read reach showThread(). A reply goes through sendReply(),
 * which checks it, to save(), which sends it, waits, reads the thread again and judges whether the
 * reply is in it. If it is not, keepReply() reopens the sheet with the text, and mAwaited
 * remembers a reply that was accepted, so that the next press only reads the thread again. save()
 * ends in replyFinished, which saveUnsaved() waits for, unless the screen has gone.
 */
#include "views/support/ticket_chat_screen.h"

#include "base/common/delays.h"
#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/json_reader.h"
#include "base/common/shown_back_kinds.h"
#include "services/common/store_retrive_keys.h"
#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"
#include "views/common/extensions.h"
#include "views/common/icons.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/support/support_lists.h"
#include "views/support/support_widgets.h"
#include "views/support/tickets_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace std::chrono_literals;

// mTicketId is read from the member, as ticketIn has been moved from by then; this needs ticket to
// stay declared before mTicketId.
TicketChatScreen::TicketChatScreen(Ticket ticketIn, ApiServices &api, const LocalDatas &local,
                                   QNetworkAccessManager &client, QWidget *parent)
    : QWidget(parent), ticket(std::move(ticketIn)), mApi(&api), mLocal(local), mClient(client),
      mTicketId(json_reader::parseDecimal(ticket.ticket_id)) {
    setObjectName(QStringLiteral("ticketChatScreen"));
    support_widgets::useInterfaceFont(this);
    setProperty(ThemeDatas::roleProperty, QStringLiteral("scaffold"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(support_widgets::pageBar(this, QStringLiteral("Ticket ") + ticket.ticket_id));

    auto *content = new QWidget(this);
    mList = new QVBoxLayout(content);
    mList->setContentsMargins(16, 8, 16, 0);
    mLoader = new LoaderWidget(1.0, content);
    mLoader->setObjectName(QStringLiteral("loader"));
    mList->addWidget(mLoader, 1);
    root->addWidget(content, 1);
    mModel = new support_lists::TicketThreadModel(ticket, this);

    mSheet = bottomsheetContent();
    root->addWidget(mSheet);
    mSheet->hide();

    const bool closed = ticket.ticket_status.toLower() == QLatin1String("closed");
    if (!closed && mTicketId) {
        mReply = new QToolButton(this);
        mReply->setObjectName(QStringLiteral("reply"));
        mReply->setFixedSize(56, 56);
        mReply->setIcon(icons::icon(icons::IconName::Chat, icons::ThemeRole::OnPrimary, QSize(26, 26), this));
        mReply->setIconSize(QSize(26, 26));
        theme_roles::setRole(mReply, "chatFab");
        mReply->setProperty("focusRingRound", true);
        mReply->setToolTip(QStringLiteral("Reply"));
        mReply->setCursor(Qt::PointingHandCursor);
        connect(mReply, &QToolButton::clicked, this, &TicketChatScreen::sbSheet);
        // Floats at the lower right over the thread.
        auto *floatRow = new QHBoxLayout;
        floatRow->setContentsMargins(16, 0, 24, 16);
        floatRow->addStretch(1);
        floatRow->addWidget(mReply);
        root->addLayout(floatRow);
    }
    // Must come last: the coroutine runs at once up to its first suspension, and without a ticket
    // number it reaches showThread() before the constructor ends, using mLoader, mList and mModel.
    fetch();
}

namespace {
// Drops the result so that the fetch can run as a plain Task<>; fetchThread() has already shown
// it.
[[nodiscard]] QCoro::Task<> fetched(QCoro::Task<ApiResult<QList<TicketMessage>>> fetch) {
    co_await std::move(fetch);
}
} // namespace

void TicketChatScreen::fetch() {
    // Outdates a read still under way. If read 1 is out when read 2 starts, 1 finds mSerial at 2
    // when it returns and leaves the thread on screen alone.
    const quint64 serial = ++mSerial;
    detached(fetched(fetchThread(serial)), "ticket thread fetch");
}

// Gives back what it read even when a newer fetch has overtaken it, because save() judges its
// reply by its own read.
QCoro::Task<ApiResult<QList<TicketMessage>>> TicketChatScreen::fetchThread(quint64 serial) {
    QPointer<TicketChatScreen> self(this);
    if (!mTicketId) {
        // No number, no thread: never a request for another ticket.
        DevDebugExtension::toLog(QStringLiteral("the ticket number cannot be read; no thread fetched"));
        showThread({});
        co_return ApiResult<QList<TicketMessage>>{};
    }
    mFetching = true;
    mLoader->show();
    // Taken before the request: the screen may be gone when it comes back.
    ApiServices *api = mApi;
    const LocalDatas &local = mLocal;
    const qint64 id = *mTicketId;
    ApiResult<QList<TicketMessage>> read = co_await api->getTicketChat(id);
    // Told even if the screen has closed, hence through the local reference: the LocalDatas object
    // must outlive the screen.
    outcome_messages::show(local, read);
    // Only the latest fetch is shown.
    if (!self || serial != self->mSerial)
        co_return read;
    // An overtaken read never gets here, so the flag stays set until the newest one is back.
    mFetching = false;
    showThread(read.valueOr());
    co_return read;
}

// The widgets are built on the first call only; later calls just exchange the model's records and
// hide the loader.
void TicketChatScreen::showThread(const QList<TicketMessage> &messages) {
    mLoader->hide();
    mModel->setRecords(messages);
    if (mThread)
        return;
    mThread = new QWidget(mLoader->parentWidget());
    mThread->setObjectName(QStringLiteral("thread"));
    auto *column = new QVBoxLayout(mThread);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *headingRow = new QHBoxLayout;
    auto *heading = new QLabel(QStringLiteral("Ticket Details :"), mThread);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(16);
    headingFont.setBold(true);
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    heading->setFont(headingFont);
    headingRow->addWidget(heading, 1);
    if (!ticket.attachment_file.value_or(QString()).isEmpty()) {
        auto *attachment = new QToolButton(mThread);
        attachment->setObjectName(QStringLiteral("attachment"));
        attachment->setIcon(icons::icon(icons::IconName::Notes, icons::ThemeRole::Text, QSize(20, 20), this));
        attachment->setAutoRaise(true);
        theme_roles::setRole(attachment, "pageBarTool");
        attachment->setToolTip(QStringLiteral("Attachment"));
        const QString url = TicketsScreen::attachmentUrl(StoreRetriveKeys::baseUrl(),
                                                         ticket.attachment_path.value_or(QString()));
        connect(attachment, &QToolButton::clicked, this,
                [this, url] { TicketsScreen::showAttachment(this, mClient, url); });
        headingRow->addWidget(attachment);
    }
    column->addLayout(headingRow);

    // The details card, then the messages: cards painted on one list.
    mMessages = new CardListView(mThread);
    mMessages->setObjectName(QStringLiteral("messages"));
    mMessages->setSpacing(10);
    mMessages->setContentMargins(QMargins(0, 0, 0, 16));
    mMessages->setCardDelegate(new support_lists::TicketThreadDelegate(mMessages));
    mMessages->setModel(mModel);
    column->addWidget(mMessages, 1);
    // Position 1 is right below the loader, which the constructor put at 0; a later read shows the
    // loader above the old thread.
    mList->insertWidget(1, mThread, 1);
}

void TicketChatScreen::sbSheet() {
    if (!mTicketId)
        return;
    mSheet->show();
    widgets::focusWhenShown(replyController);
}

QWidget *TicketChatScreen::bottomsheetContent() {
    auto *sheet = new QFrame(this);
    sheet->setObjectName(QStringLiteral("replySheet"));
    theme_roles::setRole(sheet, "sheetDialog");
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 16, 24, 16);
    auto *top = new QHBoxLayout;
    auto *issue = new QLabel(QStringLiteral("Issue : "), sheet);
    QFont f = issue->font();
    f.setPixelSize(18);
    f.setBold(true);
    issue->setFont(f);
    top->addWidget(issue, 1);
    auto *close = new QToolButton(sheet);
    close->setObjectName(QStringLiteral("closeSheet"));
    close->setIcon(icons::icon(icons::IconName::Close, icons::ThemeRole::Text, QSize(18, 18), this));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close"));
    // Closing only hides the sheet: the text stays and still counts in hasUnsavedChanges().
    connect(close, &QToolButton::clicked, sheet, &QWidget::hide);
    top->addWidget(close);
    column->addLayout(top);
    replyController = new QLineEdit(sheet);
    replyController->setObjectName(QStringLiteral("replyField"));
    replyController->setPlaceholderText(QStringLiteral("Reply your issues here..."));
    replyController->setMinimumHeight(40);
    column->addWidget(replyController);
    mReplyError = support_widgets::errorLine(sheet);
    column->addWidget(mReplyError);
    // textEdited comes from the user's typing only, not from clear(), so the code that clears the
    // field also resets the error line itself.
    connect(replyController, &QLineEdit::textEdited, this, [this](const QString &text) {
        support_widgets::showError(mReplyError, support_widgets::atLeastThree(text));
        showSaveButton();
    });
    mSave = new QPushButton(QStringLiteral("Save"), sheet);
    mSave->setObjectName(QStringLiteral("save"));
    mSave->setMinimumWidth(120);
    connect(mSave, &QPushButton::clicked, this, &TicketChatScreen::sendReply);
    column->addWidget(mSave, 0, Qt::AlignHCenter);
    return sheet;
}

// The comparison is exact: after "Thanks" was accepted, "Thanks!" is a new reply, and changing it
// back makes it the sent one again.
bool TicketChatScreen::holdsSent() const {
    return mAwaited && replyController && replyController->text() == mAwaited->text;
}

void TicketChatScreen::showSaveButton() {
    // Sent and taken, not shown yet: the button only looks again while the text is that one.
    mSave->setText(holdsSent() ? lookAgainText : QStringLiteral("Save"));
}

bool TicketChatScreen::sendReply() {
    const QString text = replyController->text();
    // Checked again here, since a field never typed in has had no textEdited and shows no error
    // yet.
    const std::optional<QString> problem = support_widgets::atLeastThree(text);
    support_widgets::showError(mReplyError, problem);
    if (problem || !mTicketId) {
        mSheet->show();
        return false;
    }
    mSheet->hide();
    detached(save(text, *mTicketId), "ticket reply");
    return true;
}

bool TicketChatScreen::hasUnsavedChanges() const {
    // A reply the service took is not unsaved, shown back or not: it goes no second time.
    return replyController && !replyController->text().trimmed().isEmpty() && !holdsSent();
}

QCoro::Task<bool> TicketChatScreen::saveUnsaved() {
    const unsaved_work::PendingSave pending(this);
    // Connected before sendReply(), so that a result cannot come before anyone listens.
    connect(
        this, &TicketChatScreen::replyFinished, this, [pending](bool sent) { pending.finish(sent); },
        Qt::SingleShotConnection);
    // A refused reply never starts save(), so no replyFinished will follow and the outcome has to
    // be set here.
    if (!sendReply())
        pending.finish(false);
    return pending.outcome();
}

void TicketChatScreen::discardUnsaved() {
    replyController->clear();
    support_widgets::showError(mReplyError, std::nullopt);
    mSheet->hide();
}

// Expects mAwaited to be up to date, because showSaveButton() picks the label from it. Without a
// reason the error line is left as it is.
void TicketChatScreen::keepReply(const std::optional<QString> &why, bool taken) {
    // The text stays where it was typed, with the reason: for another try when refused, to look
    // again when taken.
    if (why)
        support_widgets::showError(mReplyError, *why);
    showSaveButton();
    mSheet->show();
    widgets::focusWhenShown(replyController);
    Q_EMIT replyFinished(taken);
}

// Text and id are taken by value, as the field may change or go while this is suspended. Each
// co_await may outlast the screen, so self is tested after it before a member is touched.
QCoro::Task<> TicketChatScreen::save(QString text, qint64 id) {
    QPointer<TicketChatScreen> self(this);
    ApiServices *api = mApi;
    const LocalDatas &local = mLocal;
    // What was taken goes no second time: the thread is read again for it.
    const bool lookingAgain = holdsSent();
    // The keys come from the rows as they stand before sending; read later, they could already
    // include the reply's own row.
    shown_back::Awaited awaited =
        lookingAgain
            ? mAwaited->record
            : shown_back::reply(text, shown_back::keys(mModel->records(), [](const TicketMessage &m) {
                                    return shown_back::rowOf(m);
                                }));
    ApiResult<> reply;
    // Looking again sends nothing, so the earlier acceptance stands: with Accepted set, a reply
    // still not listed ends in the kept branch below, not under notSentText.
    reply.kind = ApiOutcome::Accepted;
    if (!lookingAgain) {
        reply = co_await api->sendTicketReply(text, id);
        outcome_messages::show(local, reply);
        if (!self)
            co_return;
        // The service may list what it takes a moment later.
        co_await delays::wait(1s);
        if (!self)
            co_return;
    }
    // Read whatever the answer: a service that kept it before it failed shows it.
    const ApiResult<QList<TicketMessage>> thread = co_await fetchThread(++mSerial);
    if (!self)
        co_return;
    const shown_back::Outcome outcome = shown_back::judge(
        awaited, listingOf(thread, [](const TicketMessage &m) { return shown_back::rowOf(m); }));
    // Comes before the test of the answer: a reply found in the thread counts as sent even if the
    // request reported a failure.
    if (outcome == shown_back::Outcome::Shown) {
        mAwaited.reset();
        // Something else may have been typed meanwhile; that text is not this reply and stays.
        if (replyController->text() == text) {
            replyController->clear();
            support_widgets::showError(mReplyError, std::nullopt);
        }
        showSaveButton();
        Q_EMIT self->replyFinished(true);
        co_return;
    }
    if (!reply.accepted()) {
        if (mAwaited && mAwaited->text == text)
            mAwaited.reset();
        keepReply(notSentText, false);
        co_return;
    }
    // Set before keepReply(), which takes the button's label from it. It holds one reply, so an
    // earlier one still waited for is replaced.
    mAwaited = Awaited{text, std::move(awaited)};
    // Cannot tell: nothing new is said; the thread's own failure was told.
    keepReply(outcome == shown_back::Outcome::NotShown ? std::optional<QString>(notShownText) : std::nullopt,
              true);
}
