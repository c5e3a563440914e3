/*
 * Lists the tickets as cards and leads to the pages for one ticket and for a new one. The
 * constructor builds the widgets up front; the bloc arrives afterwards through
 * attachWhenProvided(), and from then on each of its states goes to render(), which picks the
 * loader, the empty line or the cards. Taps, keys and the card menu lead to a row of mModel, which
 * is turned into a Ticket before openTicket() runs. openTicket() and createTicket() wait for the
 * other page to close and then ask the bloc for the list again, which brings the next render().
 */
#include "views/support/tickets_screen.h"

#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "state/support/ticket_bloc.h"
#include "views/common/app_colors.h"
#include "views/common/extensions.h"
#include "views/common/icons.h"
#include "views/common/network_image.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/shell/navigator.h"
#include "views/support/support_lists.h"
#include "views/support/support_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// Despite the name, passing false for isBold gives the widget's font at normal weight; only size
// and weight differ from it.
QFont bold(const QWidget *w, int px, bool isBold = true) {
    QFont f = w->font();
    f.setPixelSize(px);
    f.setBold(isBold);
    return f;
}

// A filled circle of the given diameter.
class Dot : public QWidget {
public:
    Dot(const QColor &colour, int size, QWidget *parent) : QWidget(parent), mColour(colour) {
        setFixedSize(size, size);
        setProperty("dotColor", colour);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(mColour);
        p.drawEllipse(rect());
    }

private:
    QColor mColour;
};

} // namespace

TicketsScreen::TicketsScreen(QString baseUrl, QNetworkAccessManager &client, QWidget *parent)
    : QWidget(parent), baseUrl(std::move(baseUrl)), mClient(client) {
    QHBoxLayout *actions = nullptr;
    QVBoxLayout *root = support_widgets::pageColumn(this, QStringLiteral("ticketsScreen"),
                                                    QStringLiteral("Tickets"), &actions);
    QToolButton *add = support_widgets::addButton(this);
    connect(add, &QToolButton::clicked, this, [this] { detached(createTicket(), "new ticket"); });
    actions->addWidget(add);

    auto *legend = new QHBoxLayout;
    legend->setContentsMargins(16, 4, 16, 8);
    legend->addStretch(1);
    legend->addWidget(detailsAboutDot(QStringLiteral("Low"), priorityColor(QStringLiteral("low")), this));
    legend->addStretch(1);
    legend->addWidget(
        detailsAboutDot(QStringLiteral("Medium"), priorityColor(QStringLiteral("medium")), this));
    legend->addStretch(1);
    legend->addWidget(detailsAboutDot(QStringLiteral("High"), priorityColor(QStringLiteral("high")), this));
    legend->addStretch(1);
    root->addLayout(legend);

    mBody = support_widgets::listBody(this, QStringLiteral("No Tickets !"), QStringLiteral("tickets"));
    mBody.empty->setFont(bold(this, 18, false));
    mModel = new support_lists::TicketListModel(this);
    mList = mBody.list;
    mList->setContentMargins(QMargins(12, 8, 12, 12));
    auto *cards = new support_lists::TicketCardDelegate(mList);
    mList->setCardDelegate(cards);
    mList->setModel(mModel);
    connect(cards, &support_lists::TicketCardDelegate::ticketTapped, this,
            [this](int row) { detached(openTicket(mModel->at(row)), "open a ticket"); });
    connect(cards, &support_lists::TicketCardDelegate::attachmentTapped, this,
            &TicketsScreen::openAttachment);
    // By keyboard: Enter opens the ticket, Space its description, the menu key every part of it.
    connect(mList, &CardListView::activated, this, [this](const QModelIndex &index) {
        detached(openTicket(mModel->at(index.row())), "open a ticket");
    });
    connect(mList, &CardListView::toggleRequested, this,
            [this](const QModelIndex &index) { mModel->toggle(index.row()); });
    connect(mList, &CardListView::menuRequested, this,
            [this](const QModelIndex &index, const QRect &card) { openCardMenu(index.row(), card); });
    root->addWidget(mBody.body, 1);

    // Takes effect only once the event loop turns: until then mBloc is null, and the body stays on
    // the loader.
    support_widgets::attachWhenProvided(this, mBloc, &TicketsScreen::render);
}

// Case does not matter here. Whatever is neither low nor medium gets the red of high, so "HIGH",
// an unknown word and an empty string look the same.
QColor TicketsScreen::priorityColor(const QString &priority) {
    const QString p = priority.toLower();
    if (p == QLatin1String("low"))
        return QColor(0x4C, 0xAF, 0x50);
    if (p == QLatin1String("medium"))
        return QColor(0xFF, 0xEB, 0x3B);
    return QColor(0xF4, 0x43, 0x36);
}

// Unlike the priority, the status must match exactly: "Pending" gives pendingChip, "pending" falls
// through to statusChip. The names are string literals, so the returned pointers stay valid.
const char *TicketsScreen::statusChipRole(const QString &status) {
    if (status == QLatin1String("Pending"))
        return "pendingChip";
    if (status == QLatin1String("Inprogress"))
        return "progressChip";
    return "statusChip";
}

QColor TicketsScreen::statusColor(const QString &status, const QWidget *context) {
    const AppTheme &theme = ThemeDatas::of(context);
    QColor base = theme.primaryColor;
    if (status == QLatin1String("Pending"))
        base = theme.secondaryHeaderColor;
    else if (status == QLatin1String("Inprogress"))
        base = theme.hoverColor;
    return ColorExtenstion::getOpacity(base, 0.2);
}

QWidget *TicketsScreen::detailsAboutDot(const QString &label, const QColor &colour, QWidget *parent) {
    auto *entry = new QWidget(parent);
    entry->setObjectName(QStringLiteral("legend"));
    auto *row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(sizes::px(sizes::widthPercent(2, parent)));
    row->addWidget(new Dot(colour, 10, entry));
    row->addWidget(widgets::plainLabel(label, entry));
    return entry;
}

// A plain join: "a/" and "b.png" give "a/b.png", but "a" and "b.png" give "ab.png", so one of the
// two has to bring the slash. An empty path leaves the base alone.
QString TicketsScreen::attachmentUrl(const QString &baseUrl, const QString &path) {
    return baseUrl + path;
}

// Needs no TicketsScreen object, so the chat screen uses it too; the context gives the sizes and
// the place for the dialog.
void TicketsScreen::showAttachment(QWidget *context, QNetworkAccessManager &client, const QString &url) {
    auto *viewer = new QWidget;
    viewer->setObjectName(QStringLiteral("attachmentPreview"));
    viewer->setProperty("imageUrl", url);
    auto *column = new QVBoxLayout(viewer);
    auto *close = new QToolButton(viewer);
    close->setObjectName(QStringLiteral("closePreview"));
    close->setIcon(icons::icon(icons::IconName::Close, icons::ThemeRole::Text, QSize(20, 20), context));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close"));
    QObject::connect(close, &QToolButton::clicked, viewer,
                     [viewer] { ContextExtension::navigatorPop(viewer); });
    column->addWidget(close, 0, Qt::AlignRight);
    // The whole picture fits the box; one that cannot be loaded leaves the box with a line that
    // says so, so that the preview never stands empty.
    auto *image = new NetworkImage(client, viewer);
    image->setObjectName(QStringLiteral("attachmentImage"));
    image->setFit(NetworkImage::Fit::Contain);
    image->setPreferredSize(
        QSize(sizes::px(sizes::widthPercent(70, context)), sizes::px(sizes::heightPercent(70, context))));
    image->setMinimumSize(sizes::px(sizes::widthPercent(30, context)),
                          sizes::px(sizes::heightPercent(30, context)));
    auto *failed = widgets::plainLabel(QStringLiteral("The picture could not be loaded."), viewer);
    failed->setObjectName(QStringLiteral("attachmentFailed"));
    failed->setAlignment(Qt::AlignCenter);
    failed->hide();
    QObject::connect(image, &NetworkImage::statusChanged, failed, [failed](NetworkImage::Status status) {
        failed->setVisible(status == NetworkImage::Status::Failed);
    });
    column->addWidget(image, 1);
    column->addWidget(failed);
    // Set after the connection above, so that a failure reported at once still shows the line.
    image->setAddress(url);
    detached(ContextExtension::showContentDialog(context, viewer), "ticket attachment");
}

// The row must be one the model holds now; it is not checked here.
void TicketsScreen::openAttachment(int row) {
    showAttachment(this, mClient,
                   attachmentUrl(baseUrl, mModel->at(row).attachment_path.value_or(QString())));
}

// Only one card menu is open at a time: an earlier one is closed first and deletes itself through
// WA_DeleteOnClose. The entries keep the ticket's id, not its row.
void TicketsScreen::openCardMenu(int row, const QRect &card) {
    if (mCardMenu)
        mCardMenu->close();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ticketMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const Ticket &ticket = mModel->at(row);
    const QString id = ticket.ticket_id;
    // Each entry finds its ticket again: a reload may have come while the menu stood open.
    const auto rowOf = [this, id]() -> int {
        for (int i = 0; i < mModel->rowCount(); ++i)
            if (mModel->at(i).ticket_id == id)
                return i;
        // The ticket has left the list: each entry tests for this and does nothing.
        return -1;
    };
    menu->addAction(QStringLiteral("Open"), this, [this, rowOf] {
        if (const int at = rowOf(); at >= 0)
            detached(openTicket(mModel->at(at)), "open a ticket");
    });
    menu->addAction(QStringLiteral("Description"), this, [this, rowOf] {
        if (const int at = rowOf(); at >= 0)
            mModel->toggle(at);
    });
    if (!ticket.attachment_file.value_or(QString()).isEmpty())
        menu->addAction(QStringLiteral("Attachment"), this, [this, rowOf] {
            if (const int at = rowOf(); at >= 0)
                openAttachment(at);
        });
    mCardMenu = menu;
    // popup() returns at once, so the entries must hold what they need by value. The menu opens at
    // the middle of the card's width, 24 px below its top: a card at (12, 8) that is 300 wide
    // gives (162, 32) in the viewport.
    menu->popup(mList->viewport()->mapToGlobal(card.topLeft() + QPoint(card.width() / 2, 24)));
}

void TicketsScreen::render() {
    if (!mBloc)
        return;
    if (mBloc->stateIs<TicketBloc::LoadingState>()) {
        mBody.showLoader();
        return;
    }
    // std::get throws if the state is of another type, so a state added to TicketBloc needs its
    // own branch before this line.
    const QList<Ticket> &tickets = std::get<TicketBloc::LoadedState>(mBloc->state()).tickets;
    // Returns before mOpenWhenListed is looked at, so a ticket wanted there waits for the first
    // list that has entries.
    if (tickets.isEmpty()) {
        mBody.showEmpty();
        return;
    }
    // Three cards a row in a window wider than 700 px.
    mList->setColumns(width() > 700 ? 3 : 1);
    mModel->setTickets(tickets);
    mBody.showList();
    if (!mOpenWhenListed.isEmpty()) {
        // Emptied before opening: openTicket() reloads the list when the chat closes, and the
        // render() that follows would otherwise open the same ticket again. A ticket not in this
        // list is given up.
        const QString wanted = std::exchange(mOpenWhenListed, QString());
        for (const Ticket &ticket : tickets)
            if (ticket.ticket_id == wanted) {
                detached(openTicket(ticket), "open a listed ticket");
                break;
            }
    }
}

void TicketsScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Same limit as in render(), and the two must agree: 700 px gives one column, 701 gives three.
    mList->setColumns(width() > 700 ? 3 : 1);
}

// The parameter is a copy kept for the whole wait. The screen may be gone when the chat closes, so
// self is tested before mBloc; the refetch picks up what changed meanwhile.
QCoro::Task<> TicketsScreen::openTicket(Ticket ticket) {
    QPointer<TicketsScreen> self(this);
    co_await ContextExtension::forwardAndBack(this, QStringLiteral("/ticket_chat_screen"),
                                              QVariant::fromValue(ticket));
    if (self && self->mBloc)
        self->mBloc->add(TicketBloc::FecthTicket{});
}

QCoro::Task<> TicketsScreen::createTicket() {
    QPointer<TicketsScreen> self(this);
    const QVariant result =
        co_await ContextExtension::forwardAndBack(this, QStringLiteral("/create_ticket_screen"));
    // The result only decides this log line; the list is fetched again even when it is false or
    // empty.
    if (result.toBool())
        DevDebugExtension::toLog(QStringLiteral("Ticket created succefully !"));
    if (!self || !self->mBloc)
        co_return;
    DevDebugExtension::toLog(QStringLiteral("Fecth Status Updated ! "));
    self->mBloc->add(TicketBloc::FecthTicket{});
}
