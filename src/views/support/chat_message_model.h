#pragma once

#include "base/support/support_model.h"
#include "views/common/card_list_view.h"

#include <QAbstractListModel>
#include <QDate>
#include <QFont>

#include <vector>

// The chat's messages sorted by date, oldest first, with a heading entry before each day's first
// message. Messages are kept once, as they came; a message arriving is inserted where its date
// puts it, and a batch of messages newer than all others is appended in one insertion.
class ChatMessageModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        // Whether the row is a day heading.
        HeadingRole = Qt::UserRole + 1,
        // Whether a message is the provider's own (its receiver is the scribe).
        OwnRole,
        // A message's time as "hh:mm aa".
        TimeRole,
    };

    explicit ChatMessageModel(QObject *parent = nullptr);

    // The scribe's user id as text: a message to it is the provider's own.
    void setScribeId(const QString &scribeId) { mScribeId = scribeId; }
    // Replaces everything with these messages.
    void setMessages(QList<SupportModel> messages);
    void appendMessages(const QList<SupportModel> &messages);
    void clear();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Display: the message's text, or a heading's day as "MMM dd, yyyy".
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    int messageCount() const { return mMessageCount; }
    bool isHeading(int row) const { return mRows[size_t(row)].heading; }
    const SupportModel &messageAt(int row) const { return mRows[size_t(row)].message; }
    // The messages in the order shown.
    QList<SupportModel> messages() const;

private:
    struct Row {
        bool heading = false;
        QDate day;
        SupportModel message;
    };
    // Where a message of this date goes: after every message of its date or earlier.
    int insertionRow(const QDateTime &date) const;
    void insertOne(const SupportModel &message);
    // Appends date-sorted messages newer than all shown, with their day headings (no signals).
    void appendRows(const QList<SupportModel> &sorted);
    // How many rows appendRows would add.
    int rowsFor(const QList<SupportModel> &sorted) const;
    static QDate dayOf(const SupportModel &message) { return message.date.toLocalTime().date(); }

    std::vector<Row> mRows;
    QString mScribeId;
    int mMessageCount = 0;
};

// Paints the day chips and the bubbles: the provider's own on the right on the primary colour,
// the scribe's on the left on the background colour, each with its time, a light shadow and 50 px
// kept free on the other side. Words too long for a bubble are broken inside it. Colours are
// taken from the theme at paint time.
class ChatBubbleDelegate : public CardDelegate {
    Q_OBJECT
public:
    static constexpr int sideMargin = 10;
    static constexpr int freeSide = 50;
    static constexpr int gap = 10;

    explicit ChatBubbleDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    int estimateHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The bubble of a message row within the row's rectangle.
    QRect bubbleRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;

private:
    struct Measure {
        QSizeF text;
        int bubbleWidth = 0;
        int height = 0;
    };
    Measure measure(const QString &text, const QString &time, int rowWidth, Qt::Alignment side) const;
    int maxTextWidth(int rowWidth) const;
    // Own messages on the right, the scribe's on the left.
    static Qt::Alignment sideOf(const QModelIndex &index);

    QFont mBody;
    QFont mTime;
    QFont mChip;
};
