#pragma once

#include "Models/ticket/ticket_message_model.h"
#include "Models/ticket/ticket_model.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

namespace support_lists {
class TicketThreadModel;
}
class ApiServices;
class CardListView;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// One ticket: its details, the thread with the support side and the reply form. A ticket whose
// number cannot be read has no thread to fetch and takes no reply.
class TicketChatScreen : public QWidget {
    Q_OBJECT
public:
    explicit TicketChatScreen(Ticket ticket, QWidget *parent = nullptr);

    const Ticket ticket;
    // ticket_id as a number, none when it is not one.
    std::optional<qint64> ticketId() const { return mTicketId; }
    bool isFetching() const { return mFetching; }

    // The details card and the messages, in the server's order.
    const support_lists::TicketThreadModel *thread() const { return mModel; }
    CardListView *threadList() const { return mMessages; }

    // Opens the reply form.
    void sbSheet();

private:
    void fetch();
    QCoro::Task<> fetchThread(quint64 serial);
    void showThread(const QList<TicketMessage> &messages);
    QWidget *bottomsheetContent();
    QCoro::Task<> save(QString text, qint64 id);

    ApiServices *mApi;
    std::optional<qint64> mTicketId;
    quint64 mSerial = 0;
    bool mFetching = false;
    QVBoxLayout *mList;
    QWidget *mLoader;
    QWidget *mThread = nullptr;
    support_lists::TicketThreadModel *mModel;
    CardListView *mMessages = nullptr;
    QToolButton *mReply = nullptr;
    QWidget *mSheet = nullptr;
    QLineEdit *replyController = nullptr;
    QLabel *mReplyError = nullptr;
};
