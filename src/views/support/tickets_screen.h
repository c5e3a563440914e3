#pragma once

#include "base/support/ticket.h"
#include "views/support/support_widgets.h"

#include <QColor>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

namespace support_lists {
class TicketListModel;
}
class CardListView;
class QNetworkAccessManager;
class QStackedLayout;
class TicketBloc;

// The provider's support tickets, three cards a row, each opening its thread; the add button
// opens the new-ticket form. The list reloads after either comes back.
class TicketsScreen : public QWidget {
    Q_OBJECT
public:
    // Attachments are fetched through `client`, the application's HTTP manager.
    TicketsScreen(QString baseUrl, QNetworkAccessManager &client, QWidget *parent = nullptr);

    QString baseUrl;

    // The dot colour of a priority: "low" green, "medium" yellow, anything else red.
    static QColor priorityColor(const QString &priority);
    // The chip colour of a status (at 20 %): pending the text colour, in progress the hover
    // colour, otherwise the primary colour.
    static QColor statusColor(const QString &status, const QWidget *context);
    // The chip's role, whose look is that colour in the theme shown.
    static const char *statusChipRole(const QString &status);
    // One legend entry: a 10 px dot in the colour, then the label.
    static QWidget *detailsAboutDot(const QString &label, const QColor &colour, QWidget *parent);
    // The attachment's image address: the API base address followed by the path.
    static QString attachmentUrl(const QString &baseUrl, const QString &path);
    // The dialog showing a ticket's attachment, fetched through `client`.
    static void showAttachment(QWidget *context, QNetworkAccessManager &client, const QString &url);
    // Opens that ticket's thread as soon as the list holds it (a notification about the ticket
    // was chosen); a ticket the list does not hold leaves the list shown.
    void openWhenListed(const QString &ticketId) { mOpenWhenListed = ticketId; }

    // The ticket cards, in the server's order.
    CardListView *list() const { return mList; }
    const support_lists::TicketListModel *tickets() const { return mModel; }
    // The menu the keyboard opens on a card ("Open", "Description", and "Attachment" when the
    // ticket has one), while it is open.
    QMenu *cardMenu() const { return mCardMenu; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    [[nodiscard]] QCoro::Task<> openTicket(Ticket ticket);
    [[nodiscard]] QCoro::Task<> createTicket();
    void openCardMenu(int row, const QRect &card);
    void openAttachment(int row);

    QNetworkAccessManager &mClient;
    QPointer<TicketBloc> mBloc;
    support_widgets::ListBody mBody;
    support_lists::TicketListModel *mModel;
    CardListView *mList;
    QString mOpenWhenListed;
    QPointer<QMenu> mCardMenu;
};
