#pragma once

#include "base/support/feedback_model.h"
#include "base/support/ticket.h"
#include "base/support/ticket_message.h"
#include "views/common/card_list_view.h"

#include <QAbstractListModel>
#include <QFont>
#include <QList>
#include <QSet>

// The support pages' lists: the feedback entries, a ticket's thread and the tickets, each a model
// of the records as the server gave them and a delegate that paints them as cards. Every text on
// them is the server's or the user's, shown plain, a word too long for its line broken inside it.
namespace support_lists {

// The records of one list, in the server's order.
template <typename T> class RecordModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void setRecords(QList<T> records) {
        beginResetModel();
        mRecords = std::move(records);
        endResetModel();
    }
    const QList<T> &records() const { return mRecords; }
    const T &at(int row) const { return mRecords.at(row); }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(mRecords.size());
    }
    QVariant data(const QModelIndex &, int = Qt::DisplayRole) const override { return {}; }

    static const T &recordOf(const QModelIndex &index) {
        return static_cast<const RecordModel<T> *>(index.model())->at(index.row());
    }

protected:
    QList<T> mRecords;
};

using FeedbackModelList = RecordModel<FeedbackModel>;

// A ticket's thread: its details card first, then one card per message.
class TicketThreadModel : public RecordModel<TicketMessage> {
public:
    explicit TicketThreadModel(Ticket ticket, QObject *parent = nullptr)
        : RecordModel(parent), mTicket(std::move(ticket)) {}
    const Ticket &ticket() const { return mTicket; }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(mRecords.size()) + 1;
    }
    // The message of a row after the details card.
    const TicketMessage &messageAt(int row) const { return mRecords.at(row - 1); }

private:
    Ticket mTicket;
};

// The ticket cards; a card's description opens and closes in place.
class TicketListModel : public RecordModel<Ticket> {
public:
    using RecordModel::RecordModel;
    bool isOpen(int row) const { return mOpen.contains(row); }
    void toggle(int row);
    void setTickets(QList<Ticket> tickets) {
        mOpen.clear();
        setRecords(std::move(tickets));
    }

private:
    QSet<int> mOpen;
};

// Fonts and paddings the cards share.
struct CardLook {
    static constexpr int pad = 10;
    static constexpr int ruleGap = 6;
    static QFont font(int pixelSize, bool bold = false);
};

// The feedback card: the date centred, a rule in the primary colour, the text; 90 % of the list
// wide.
class FeedbackCardDelegate : public CardDelegate {
    Q_OBJECT
public:
    using CardDelegate::CardDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    static QRect cardRect(const QRect &row);
};

// The thread's cards: the ticket's details, then each message with its sender ("Support" for the
// support side) and date in the text colour (support) or the primary colour.
class TicketThreadDelegate : public CardDelegate {
    Q_OBJECT
public:
    using CardDelegate::CardDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The sender as shown: "Support" for the support side, else the sender's own name.
    static QString senderLabel(const TicketMessage &message);
    static bool fromSupport(const TicketMessage &message);
};

// The ticket card: number and priority dot, attachment button, date; type and status chip; the
// description box, opened by its toggle. A tap elsewhere on the card opens the ticket.
class TicketCardDelegate : public CardDelegate {
    Q_OBJECT
public:
    using CardDelegate::CardDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    QRect cardRect(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where the parts of a card are, within its row.
    static QRect attachmentRect(const QRect &row);
    static QRect toggleRect(const QRect &row);
    static QRect chipRect(const QRect &row, const Ticket &ticket);

Q_SIGNALS:
    void ticketTapped(int row);
    void attachmentTapped(int row);
};

} // namespace support_lists
