/*
 * Lists the support tickets as cards in a grid and opens, previews or creates tickets from there.
 * The list belongs to a TicketBloc that attach() looks up after construction; from then on each
 * state change goes to render(), which picks the loader, the empty message or the grid. Cards are
 * thrown away and built anew at each render, so they hold no state worth keeping. Opening a ticket
 * or the creation page waits for the return and then asks the bloc for a new fetch, which leads
 * back to render().
 */
#include "Views/tickets_screen.h"

#include "Bloc/tickets/ticket_bloc.h"
#include "Utils/app_colors.h"
#include "Utils/dev_debug_extension.h"
#include "Utils/extensions.h"
#include "Utils/icons.h"
#include "Utils/network_image.h"
#include "Utils/sizes.h"
#include "Utils/theme_data.h"
#include "Utils/theme_roles.h"
#include "Utils/widgets.h"
#include "Views/support_widgets.h"
#include "platform/navigator.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// Works on a copy of the widget's font, so only size and weight differ from it. With isBold false
// it gives the regular weight in the given size.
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
        // The colour is otherwise only painted, so the property makes it readable from outside.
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

// The ticket number on a shadow-coloured circle, the priority dot at its lower right.
class TicketAvatar : public QWidget {
public:
    TicketAvatar(const QString &id, const QColor &priority, QWidget *parent) : QWidget(parent), mId(id) {
        setFixedSize(44, 44);
        auto *dot = new Dot(priority, 15, this);
        dot->setObjectName(QStringLiteral("priorityDot"));
        // With a width and height of 44 the dot lands at (29, 29) and ends exactly at the corner.
        // setFixedSize() above has already resized the widget, so width() and height() are valid
        // here.
        dot->move(width() - 15, height() - 15);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The theme is read at every paint, so a repaint is enough to pick up changed colours.
        p.setBrush(ThemeDatas::of(this).shadowColor);
        p.drawEllipse(QRect(2, 2, 40, 40));
        p.setPen(ThemeDatas::of(this).secondaryHeaderColor);
        p.setFont(bold(this, 16));
        p.drawText(QRect(2, 2, 40, 40), Qt::AlignCenter, mId);
    }

private:
    QString mId;
};

// A card that reports a click outside its buttons.
class TicketCard : public QFrame {
public:
    // A plain callback instead of a signal, so the class needs no Q_OBJECT. It may be empty.
    std::function<void()> onTap;
    using QFrame::QFrame;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The position check drops a click that was pressed on the card but released after being
        // dragged off it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
};

} // namespace

TicketsScreen::TicketsScreen(QString baseUrl, QWidget *parent)
    : QWidget(parent), baseUrl(std::move(baseUrl)) {
    setObjectName(QStringLiteral("ticketsScreen"));
    support_widgets::useInterfaceFont(this);
    setProperty(ThemeDatas::roleProperty, QStringLiteral("scaffold"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    QHBoxLayout *actions = nullptr;
    // pageBar() hands back the bar's layout for extra buttons through the third argument.
    root->addWidget(support_widgets::pageBar(this, QStringLiteral("Tickets"), &actions));
    QToolButton *add = support_widgets::addButton(this);
    connect(add, &QToolButton::clicked, this, [this] {
        auto task = createTicket();
        Q_UNUSED(task);
    });
    actions->addWidget(add);

    auto *legend = new QHBoxLayout;
    legend->setContentsMargins(16, 4, 16, 8);
    legend->addStretch(1);
    // Legend and cards both take their colours from priorityColor(), so they cannot drift apart.
    legend->addWidget(detailsAboutDot(QStringLiteral("Low"), priorityColor(QStringLiteral("low")), this));
    legend->addStretch(1);
    legend->addWidget(
        detailsAboutDot(QStringLiteral("Medium"), priorityColor(QStringLiteral("medium")), this));
    legend->addStretch(1);
    legend->addWidget(detailsAboutDot(QStringLiteral("High"), priorityColor(QStringLiteral("high")), this));
    legend->addStretch(1);
    root->addLayout(legend);

    auto *body = new QWidget(this);
    // render() selects the pages by index, so their order is fixed: 0 for the loader, 1 for the
    // empty message, 2 for the grid.
    mStack = new QStackedLayout(body);
    auto *loader = new LoaderWidget(1.0, body);
    loader->setObjectName(QStringLiteral("loader"));
    mStack->addWidget(loader);
    auto *empty = new QLabel(QStringLiteral("No Tickets !"), body);
    empty->setObjectName(QStringLiteral("empty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setFont(bold(this, 18, false));
    mStack->addWidget(empty);
    auto *scroll = new QScrollArea(body);
    scroll->setObjectName(QStringLiteral("tickets"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mCards = new QWidget(scroll);
    mGrid = new QGridLayout(mCards);
    mGrid->setContentsMargins(12, 8, 12, 12);
    mGrid->setSpacing(12);
    scroll->setWidget(mCards);
    mStack->addWidget(scroll);
    root->addWidget(body, 1);

    // The route provides the holder after building the page.
    QTimer::singleShot(0, this, &TicketsScreen::attach);
}

void TicketsScreen::attach() {
    mBloc = BlocProvider::of<TicketBloc>(this);
    // Without a bloc nothing is connected, and the page stays on the loader.
    if (!mBloc)
        return;
    connect(mBloc, &BlocBase::stateChanged, this, &TicketsScreen::render);
    // The bloc may already have its tickets, in which case no further change would announce them;
    // the current state is drawn at once.
    render();
}

QColor TicketsScreen::priorityColor(const QString &priority) {
    const QString p = priority.toLower();
    if (p == QLatin1String("low"))
        return QColor(0x4C, 0xAF, 0x50);
    if (p == QLatin1String("medium"))
        return QColor(0xFF, 0xEB, 0x3B);
    // High priority, an empty value and any unknown one all end up here and are shown in red.
    return QColor(0xF4, 0x43, 0x36);
}

// The comparison is exact, including case, unlike the one in priorityColor(): "pending" would get
// the general chip.
const char *TicketsScreen::statusChipRole(const QString &status) {
    if (status == QLatin1String("Pending"))
        return "pendingChip";
    if (status == QLatin1String("Inprogress"))
        return "progressChip";
    return "statusChip";
}

QColor TicketsScreen::statusColor(const QString &status, const QWidget *context) {
    const AppTheme &theme = ThemeDatas::of(context);
    // The cases mirror those of statusChipRole(); a new status has to be added in both so that
    // colour and role agree.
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

QString TicketsScreen::attachmentUrl(const QString &baseUrl, const QString &path) {
    // The parts are joined without a separator, so one of them has to bring the slash: "files" and
    // "/a.png" give "files/a.png", while "files" and "a.png" give "filesa.png".
    return baseUrl + path;
}

void TicketsScreen::showAttachment(QWidget *context, const QString &url) {
    // Created without a parent, as it is handed to the dialog below.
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
    auto *image = new NetworkImage(viewer);
    image->setObjectName(QStringLiteral("attachmentImage"));
    image->setFit(NetworkImage::Fit::Contain);
    // The picture asks for 70 percent in each direction but may shrink to 30 percent in a smaller
    // dialog.
    image->setPreferredSize(
        QSize(sizes::px(sizes::widthPercent(70, context)), sizes::px(sizes::heightPercent(70, context))));
    image->setMinimumSize(sizes::px(sizes::widthPercent(30, context)),
                          sizes::px(sizes::heightPercent(30, context)));
    auto *failed = widgets::plainLabel(QStringLiteral("The picture could not be loaded."), viewer);
    failed->setObjectName(QStringLiteral("attachmentFailed"));
    failed->setAlignment(Qt::AlignCenter);
    failed->hide();
    // Connected before setAddress(), so that a status reported at once is not missed. The line is
    // hidden again if the status moves away from Failed.
    QObject::connect(image, &NetworkImage::statusChanged, failed, [failed](NetworkImage::Status status) {
        failed->setVisible(status == NetworkImage::Status::Failed);
    });
    column->addWidget(image, 1);
    column->addWidget(failed);
    image->setAddress(url);
    auto task = ContextExtension::showContentDialog(context, viewer);
    Q_UNUSED(task);
}

void TicketsScreen::render() {
    if (!mBloc)
        return;
    if (mBloc->stateIs<TicketBloc::LoadingState>()) {
        mStack->setCurrentIndex(0);
        return;
    }
    // Whatever is not LoadingState is taken as LoadedState here; std::get would throw for any
    // other alternative, so a new state needs its own branch above.
    const QList<Ticket> &tickets = std::get<TicketBloc::LoadedState>(mBloc->state()).tickets;
    if (tickets.isEmpty()) {
        mStack->setCurrentIndex(1);
        return;
    }
    // takeAt() removes only the layout item and leaves it to the caller, while the card still
    // belongs to mCards. Both therefore have to be disposed of here.
    while (QLayoutItem *item = mGrid->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The card is deleted only later from the event loop, so it is hidden now to keep it
            // from showing among the new ones.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Exactly 700 pixels still gives one column. resizeEvent() repeats this rule, and the two must
    // match, or a resize would miss the switch or rebuild the grid each time.
    mColumns = width() > 700 ? 3 : 1;
    // In three columns, ticket 4, counted from 0, goes to row 1, column 1.
    for (int i = 0; i < tickets.size(); ++i)
        mGrid->addWidget(card(tickets.at(i), mCards), i / mColumns, i % mColumns, Qt::AlignTop);
    for (int c = 0; c < mColumns; ++c)
        mGrid->setColumnStretch(c, 1);
    // Rounding up gives the first row after the cards: 7 tickets in 3 columns fill rows 0 to 2,
    // and (7 + 2) / 3 = 3 is the row that takes the spare height.
    mGrid->setRowStretch(int((tickets.size() + mColumns - 1) / mColumns), 1);
    mStack->setCurrentIndex(2);
    if (!mOpenWhenListed.isEmpty()) {
        // The wanted number is taken out before the search, so a later render does not open the
        // ticket again. If it is not in this list, the wish is dropped; an empty list returns
        // earlier and keeps it.
        const QString wanted = std::exchange(mOpenWhenListed, QString());
        for (const Ticket &ticket : tickets)
            if (ticket.ticket_id == wanted) {
                auto task = openTicket(ticket);
                Q_UNUSED(task);
                // Stopping here opens one ticket at most, even if the number appears twice.
                break;
            }
    }
}

void TicketsScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Rebuilding is limited to a change in the number of columns, because it replaces every card
    // and so closes descriptions the user has opened. Before attach() has run, mBloc is null and
    // there is nothing to draw.
    if (mBloc && mBloc->stateIs<TicketBloc::LoadedState>() && (width() > 700 ? 3 : 1) != mColumns)
        render();
}

QWidget *TicketsScreen::card(const Ticket &ticket, QWidget *parent) {
    const AppTheme &theme = ThemeDatas::of(this);
    auto *card = new TicketCard(parent);
    card->setObjectName(QStringLiteral("ticketCard"));
    card->setCursor(Qt::PointingHandCursor);
    // Any nonzero isReply marks the ticket as replied, and the same test selects the role below.
    const QColor background = ticket.isReply != 0 ? theme.hoverColor : theme.scaffoldBackground;
    card->setProperty("cardColor", background);
    theme_roles::setRole(card, ticket.isReply != 0 ? "repliedTicketCard" : "ticketCard");
    // The ticket is copied into the callback, so the card does not depend on the bloc's list,
    // which can change before the click.
    card->onTap = [this, ticket] {
        auto task = openTicket(ticket);
        Q_UNUSED(task);
    };
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);

    auto *top = new QHBoxLayout;
    top->addWidget(new TicketAvatar(ticket.ticket_id, priorityColor(ticket.priority_type), card));
    // A missing file name and an empty one both mean no button. The address itself comes from
    // attachment_path.
    if (!ticket.attachment_file.value_or(QString()).isEmpty()) {
        auto *attachment = new QToolButton(card);
        attachment->setObjectName(QStringLiteral("attachment"));
        attachment->setIcon(icons::icon(icons::IconName::Notes, icons::ThemeRole::Text, QSize(20, 20), this));
        attachment->setAutoRaise(true);
        attachment->setToolTip(QStringLiteral("Attachment"));
        const QString url = attachmentUrl(baseUrl, ticket.attachment_path.value_or(QString()));
        connect(attachment, &QToolButton::clicked, this, [this, url] { showAttachment(this, url); });
        top->addWidget(attachment);
    }
    top->addStretch(1);
    auto *date = widgets::plainLabel(DateTypes::toTicketDate(ticket.posteddate), card);
    date->setFont(bold(this, 16));
    top->addWidget(date);
    column->addLayout(top);

    auto *middle = new QHBoxLayout;
    auto *type = widgets::plainLabel(QStringLiteral("Type : ") + ticket.support_type, card);
    type->setObjectName(QStringLiteral("supportType"));
    type->setFont(bold(this, 16));
    middle->addWidget(type, 1);
    auto *chip = widgets::plainLabel(ticket.ticket_statusname, card);
    chip->setObjectName(QStringLiteral("statusChip"));
    chip->setFont(bold(this, 14));
    // Colour and role follow ticket_status, while the chip's text is ticket_statusname; the two
    // are separate fields.
    const QColor chipColour = statusColor(ticket.ticket_status, this);
    chip->setProperty("chipColor", chipColour);
    theme_roles::setRole(chip, statusChipRole(ticket.ticket_status));
    middle->addWidget(chip);
    column->addLayout(middle);

    auto *section = new QFrame(card);
    section->setObjectName(QStringLiteral("descriptionBox"));
    theme_roles::setRole(section, "descriptionBox");
    auto *sectionColumn = new QVBoxLayout(section);
    sectionColumn->setContentsMargins(8, 4, 8, 4);
    auto *toggle = new QToolButton(section);
    toggle->setObjectName(QStringLiteral("descriptionToggle"));
    toggle->setText(QStringLiteral("Description"));
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    theme_roles::setRole(toggle, "textTool");
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    auto *description = widgets::plainLabel(ticket.issue_description, section);
    description->setObjectName(QStringLiteral("description"));
    description->setWordWrap(true);
    description->setFont(bold(this, 14));
    // Hidden to match the unchecked toggle and its right arrow; from here on the toggled handler
    // changes both together.
    description->hide();
    // The description is the context object, so the connection ends when either of the two widgets
    // is deleted.
    connect(toggle, &QToolButton::toggled, description, [toggle, description](bool open) {
        description->setVisible(open);
        toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    sectionColumn->addWidget(toggle, 0, Qt::AlignLeft);
    sectionColumn->addWidget(description);
    column->addWidget(section);
    return card;
}

// The ticket is taken by value because the coroutine waits while the other page is open, and the
// caller's reference may be gone by then.
QCoro::Task<> TicketsScreen::openTicket(Ticket ticket) {
    QPointer<TicketsScreen> self(this);
    co_await ContextExtension::forwardAndBack(this, QStringLiteral("/ticket_chat_screen"),
                                              QVariant::fromValue(ticket));
    // The list is fetched again after every visit, as the ticket may have changed meanwhile. The
    // screen itself can be gone after the wait, hence the check.
    if (self && self->mBloc)
        self->mBloc->add(TicketBloc::FecthTicket{});
}

QCoro::Task<> TicketsScreen::createTicket() {
    QPointer<TicketsScreen> self(this);
    const QVariant result =
        co_await ContextExtension::forwardAndBack(this, QStringLiteral("/create_ticket_screen"));
    // The result decides only about this log line. A page closed without a result gives an invalid
    // QVariant, which reads as false.
    if (result.toBool())
        DevDebugExtension::toLog(QStringLiteral("Ticket created succefully !"));
    if (!self || !self->mBloc)
        co_return;
    DevDebugExtension::toLog(QStringLiteral("Fecth Status Updated ! "));
    // Fetched again whether or not a ticket was created.
    self->mBloc->add(TicketBloc::FecthTicket{});
}
