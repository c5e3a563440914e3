/*
 * Shows one ticket with its message thread and sends replies to it. Each fetch gets a serial
 * number and rebuilds the whole thread when it returns; results of older fetches are dropped. A
 * reply runs from sendReply() through save(), which reports through replyFinished and then fetches
 * the thread again. The coroutines are started and left to run, so after each wait they check
 * through a QPointer that the screen still exists. The reply sheet is built once and only hidden,
 * so typed text survives closing it.
 */
#include "Views/ticket_chat_screen.h"

#include "Models/json_reader.h"
#include "Services/api_services.h"
#include "Services/store_retrive_keys.h"
#include "Utils/dev_debug_extension.h"
#include "Utils/extensions.h"
#include "Utils/icons.h"
#include "Utils/theme_data.h"
#include "Utils/theme_roles.h"
#include "Utils/widgets.h"
#include "Views/support_widgets.h"
#include "Views/tickets_screen.h"
#include "platform/delays.h"
#include "platform/service_locator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

QFrame *cardFrame(QWidget *parent, const QString &name) {
    auto *card = new QFrame(parent);
    card->setObjectName(name);
    theme_roles::setRole(card, "outlineCard");
    return card;
}

} // namespace

// The number is parsed from the ticket member, because ticketIn has already been moved from. This
// relies on ticket being declared before mTicketId, as members are initialised in declaration
// order.
TicketChatScreen::TicketChatScreen(Ticket ticketIn, QWidget *parent)
    : QWidget(parent), ticket(std::move(ticketIn)), mApi(&get_it_bindings::getIt().get<ApiServices>()),
      mTicketId(json_reader::parseDecimal(ticket.ticket_id)) {
    setObjectName(QStringLiteral("ticketChatScreen"));
    setProperty(ThemeDatas::roleProperty, QStringLiteral("scaffold"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(support_widgets::pageBar(this, QStringLiteral("Ticket ") + ticket.ticket_id));

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    mList = new QVBoxLayout(content);
    mList->setContentsMargins(16, 8, 16, 16);
    mLoader = new LoaderWidget(1.0, content);
    mLoader->setObjectName(QStringLiteral("loader"));
    // The loader holds position 0 of this layout and the stretch comes last; showThread() inserts
    // the thread between them at position 1.
    mList->addWidget(mLoader);
    mList->addStretch(1);
    scroll->setWidget(content);
    root->addWidget(scroll, 1);

    mSheet = bottomsheetContent();
    root->addWidget(mSheet);
    mSheet->hide();

    // The status is compared without regard to case. A closed ticket, or one without a readable
    // number, gets no reply button and mReply stays null.
    const bool closed = ticket.ticket_status.toLower() == QLatin1String("closed");
    if (!closed && mTicketId) {
        mReply = new QToolButton(this);
        mReply->setObjectName(QStringLiteral("reply"));
        mReply->setFixedSize(56, 56);
        mReply->setIcon(icons::icon(icons::IconName::Chat, icons::ThemeRole::OnPrimary, QSize(26, 26), this));
        mReply->setIconSize(QSize(26, 26));
        theme_roles::setRole(mReply, "chatFab");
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
    // This comes last because without a ticket number the thread is built before fetch() returns,
    // and that already needs mLoader and mList.
    fetch();
}

void TicketChatScreen::fetch() {
    // Raising the serial makes any fetch still under way outdated.
    const quint64 serial = ++mSerial;
    auto task = fetchThread(serial);
    // Dropping the task does not stop the coroutine; it runs on by itself.
    Q_UNUSED(task);
}

QCoro::Task<> TicketChatScreen::fetchThread(quint64 serial) {
    QPointer<TicketChatScreen> self(this);
    QList<TicketMessage> messages;
    if (!mTicketId) {
        // No number, no thread: never a request for another ticket.
        DevDebugExtension::toLog(QStringLiteral("the ticket number cannot be read; no thread fetched"));
        // The empty list still shows the details card, and mFetching stays false because no
        // request was made.
        showThread(messages);
        co_return;
    }
    mFetching = true;
    mLoader->show();
    ApiServices *api = mApi;
    const qint64 id = *mTicketId;
    try {
        messages = co_await api->getTicketChat(id);
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("getTicketChat =>"));
        // A failed fetch is shown like an empty thread: the details card stays, and messages from
        // an earlier fetch disappear.
        messages.clear();
    }
    // Only the latest fetch is shown.
    if (!self || serial != self->mSerial)
        co_return;
    // Only the latest fetch gets here. If fetch 2 starts while fetch 1 is waiting, the end of
    // fetch 1 leaves the flag set, as fetch 2 is still running.
    mFetching = false;
    showThread(messages);
}

void TicketChatScreen::showThread(const QList<TicketMessage> &messages) {
    const AppTheme &theme = ThemeDatas::of(this);
    mLoader->hide();
    if (mThread) {
        // deleteLater() acts only when control returns to the event loop, so the old thread is
        // hidden now to keep it from showing beside the new one.
        mThread->hide();
        mThread->deleteLater();
    }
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
    // The file name decides whether there is a button, while the address is made from
    // attachment_path. A missing and an empty name count the same.
    if (!ticket.attachment_file.value_or(QString()).isEmpty()) {
        auto *attachment = new QToolButton(mThread);
        attachment->setObjectName(QStringLiteral("attachment"));
        attachment->setIcon(icons::icon(icons::IconName::Notes, icons::ThemeRole::Text, QSize(20, 20), this));
        attachment->setAutoRaise(true);
        attachment->setToolTip(QStringLiteral("Attachment"));
        const QString url = TicketsScreen::attachmentUrl(StoreRetriveKeys::baseUrl(),
                                                         ticket.attachment_path.value_or(QString()));
        // The address is captured by value, since the click comes long after this method has
        // returned.
        connect(attachment, &QToolButton::clicked, this,
                [this, url] { TicketsScreen::showAttachment(this, url); });
        headingRow->addWidget(attachment);
    }
    column->addLayout(headingRow);

    QFrame *details = cardFrame(mThread, QStringLiteral("details"));
    auto *detailsColumn = new QVBoxLayout(details);
    auto *detailsRow = new QHBoxLayout;
    auto *user = widgets::plainLabel(DevDebugExtension::makeSmall(ticket.user_name, 25), details);
    user->setObjectName(QStringLiteral("userName"));
    detailsRow->addWidget(user, 1);
    detailsRow->addWidget(widgets::plainLabel(DateTypes::toTicketDate(ticket.posteddate), details));
    detailsColumn->addLayout(detailsRow);
    auto *description =
        widgets::plainLabel(QStringLiteral("Description : ") + ticket.issue_description, details);
    description->setWordWrap(true);
    detailsColumn->addWidget(description);
    column->addWidget(details);

    for (const TicketMessage &message : messages) {
        // The sender's name, in any case, is the only thing that marks a message as coming from
        // support. It selects the colours and replaces the shown name with "Support".
        const bool support = message.sendername.toLower() == QLatin1String("brightdesk");
        const QColor colour = support ? theme.secondaryHeaderColor : theme.primaryColor;
        QFrame *card = cardFrame(mThread, QStringLiteral("message"));
        auto *cardColumn = new QVBoxLayout(card);
        auto *top = new QHBoxLayout;
        auto *arrow = new QLabel(card);
        // The colour is drawn into the pixmap, so it stays as it is until the thread is built
        // again; the texts take theirs from roles.
        arrow->setPixmap(icons::pixmap(icons::IconName::Send, colour, QSize(16, 16)));
        top->addWidget(arrow);
        auto *sender = widgets::plainLabel(support ? QStringLiteral("Support") : message.sendername, card);
        sender->setObjectName(QStringLiteral("sender"));
        theme_roles::setRole(sender, support ? "text" : "accentText");
        top->addWidget(sender, 1);
        // The message date is shown as received, unlike the ticket's date above, which goes
        // through toTicketDate().
        auto *date = widgets::plainLabel(message.posteddate, card);
        theme_roles::setRole(date, support ? "text" : "accentText");
        top->addWidget(date);
        cardColumn->addLayout(top);
        auto *line = new QFrame(card);
        line->setFixedHeight(1);
        theme_roles::setRole(line, "faintRule");
        cardColumn->addWidget(line);
        auto *text = widgets::plainLabel(QStringLiteral("Message : ") + message.message, card);
        text->setObjectName(QStringLiteral("messageText"));
        text->setWordWrap(true);
        cardColumn->addWidget(text);
        column->addWidget(card);
    }
    // Position 1 is right after the loader and before the stretch that pushes the thread to the
    // top.
    mList->insertWidget(1, mThread);
}

void TicketChatScreen::sbSheet() {
    if (!mTicketId)
        return;
    mSheet->show();
    replyController->setFocus();
}

// Besides returning the sheet, this sets replyController and mReplyError, which the other reply
// methods use without creating them.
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
    // Closing only hides the sheet; the text stays and still counts as unsaved.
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
    // textEdited fires for typing but not for clear(), so emptying the field after a send does not
    // bring up an error.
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

// Returns whether a send was started, not whether it arrived; that outcome comes later through
// replyFinished.
bool TicketChatScreen::sendReply() {
    const QString text = replyController->text();
    // Checked again here because Save can be pressed before anything was typed.
    const std::optional<QString> problem = support_widgets::atLeastThree(text);
    support_widgets::showError(mReplyError, problem);
    if (problem || !mTicketId) {
        // The call can also come from saveUnsaved() while the sheet is hidden, and the error has
        // to be seen.
        mSheet->show();
        return false;
    }
    // Hidden before save() starts, because save() runs at once up to its first wait and shows the
    // sheet again on failure.
    mSheet->hide();
    auto task = save(text, *mTicketId);
    Q_UNUSED(task);
    return true;
}

bool TicketChatScreen::hasUnsavedChanges() const {
    // Text made only of spaces does not count as unsaved.
    return replyController && !replyController->text().trimmed().isEmpty();
}

QCoro::Task<bool> TicketChatScreen::saveUnsaved() {
    const unsaved_work::PendingSave pending(this);
    // Connected before sending, so that a result reported at once is not missed.
    connect(
        this, &TicketChatScreen::replyFinished, this, [pending](bool sent) { pending.finish(sent); },
        Qt::SingleShotConnection);
    // A refused reply never reaches save(), so no signal would report it; the result is set here.
    if (!sendReply())
        pending.finish(false);
    return pending.outcome();
}

void TicketChatScreen::discardUnsaved() {
    replyController->clear();
    // clear() does not trigger the textEdited check, so an old error has to be removed separately.
    support_widgets::showError(mReplyError, std::nullopt);
    mSheet->hide();
}

// The text is taken by value because the coroutine outlives the caller's local copy.
QCoro::Task<> TicketChatScreen::save(QString text, qint64 id) {
    QPointer<TicketChatScreen> self(this);
    ApiServices *api = mApi;
    const bool sent = co_await api->sendTicketReply(text, id);
    if (!self)
        co_return;
    if (!sent) {
        // The text stays where it was typed, with the reason, for another try.
        support_widgets::showError(mReplyError, QStringLiteral("The reply was not sent. Please try again."));
        mSheet->show();
        Q_EMIT self->replyFinished(false);
        co_return;
    }
    // The user may have reopened the sheet and typed something else during the send; only the text
    // that was sent is cleared.
    if (replyController->text() == text)
        replyController->clear();
    Q_EMIT self->replyFinished(true);
    // A receiver of the signal may have closed the screen, so it is checked again before going on.
    if (!self)
        co_return;
    co_await delays::wait(1s);
    if (!self)
        co_return;
    // The reply appears through this new fetch; it is not added to the thread locally.
    fetch();
}
