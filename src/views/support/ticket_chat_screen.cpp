#include "views/support/ticket_chat_screen.h"

#include "base/common/delays.h"
#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/json_reader.h"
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
    fetch();
}

namespace {
[[nodiscard]] QCoro::Task<> fetched(QCoro::Task<QList<TicketMessage>> fetch) {
    co_await std::move(fetch);
}
} // namespace

void TicketChatScreen::fetch() {
    const quint64 serial = ++mSerial;
    detached(fetched(fetchThread(serial)), "ticket thread fetch");
}

QCoro::Task<QList<TicketMessage>> TicketChatScreen::fetchThread(quint64 serial) {
    QPointer<TicketChatScreen> self(this);
    QList<TicketMessage> messages;
    if (!mTicketId) {
        // No number, no thread: never a request for another ticket.
        DevDebugExtension::toLog(QStringLiteral("the ticket number cannot be read; no thread fetched"));
        showThread(messages);
        co_return messages;
    }
    mFetching = true;
    mLoader->show();
    // Taken before the request: the screen may be gone when it comes back.
    ApiServices *api = mApi;
    const LocalDatas &local = mLocal;
    const qint64 id = *mTicketId;
    messages = outcome_messages::shown(local, co_await api->getTicketChat(id));
    // Only the latest fetch is shown.
    if (!self || serial != self->mSerial)
        co_return messages;
    mFetching = false;
    showThread(messages);
    co_return messages;
}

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
    connect(replyController, &QLineEdit::textEdited, this, [this](const QString &text) {
        support_widgets::showError(mReplyError, support_widgets::atLeastThree(text));
    });
    auto *saveButton = new QPushButton(QStringLiteral("Save"), sheet);
    saveButton->setObjectName(QStringLiteral("save"));
    saveButton->setMinimumWidth(120);
    connect(saveButton, &QPushButton::clicked, this, &TicketChatScreen::sendReply);
    column->addWidget(saveButton, 0, Qt::AlignHCenter);
    return sheet;
}

bool TicketChatScreen::sendReply() {
    const QString text = replyController->text();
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
    return replyController && !replyController->text().trimmed().isEmpty();
}

QCoro::Task<bool> TicketChatScreen::saveUnsaved() {
    const unsaved_work::PendingSave pending(this);
    connect(
        this, &TicketChatScreen::replyFinished, this, [pending](bool sent) { pending.finish(sent); },
        Qt::SingleShotConnection);
    if (!sendReply())
        pending.finish(false);
    return pending.outcome();
}

void TicketChatScreen::discardUnsaved() {
    replyController->clear();
    support_widgets::showError(mReplyError, std::nullopt);
    mSheet->hide();
}

void TicketChatScreen::keepReply(const QString &why) {
    // The text stays where it was typed, with the reason, for another try.
    support_widgets::showError(mReplyError, why);
    mSheet->show();
    widgets::focusWhenShown(replyController);
    Q_EMIT replyFinished(false);
}

QCoro::Task<> TicketChatScreen::save(QString text, qint64 id) {
    QPointer<TicketChatScreen> self(this);
    ApiServices *api = mApi;
    const LocalDatas &local = mLocal;
    const ApiResult<> reply = co_await api->sendTicketReply(text, id);
    outcome_messages::show(local, reply);
    const bool sent = reply.accepted();
    if (!self)
        co_return;
    if (!sent) {
        keepReply(notSentText);
        co_return;
    }
    // Sent is not kept: the text stays in the field until the thread fetched again shows it.
    co_await delays::wait(1s);
    if (!self)
        co_return;
    const QList<TicketMessage> thread = co_await fetchThread(++mSerial);
    if (!self)
        co_return;
    const bool shown = std::any_of(thread.cbegin(), thread.cend(), [&text](const TicketMessage &message) {
        return message.message.trimmed() == text.trimmed();
    });
    if (!shown) {
        keepReply(notShownText);
        co_return;
    }
    if (replyController->text() == text) {
        replyController->clear();
        support_widgets::showError(mReplyError, std::nullopt);
    }
    Q_EMIT self->replyFinished(true);
}
