#pragma once

#include "base/common/shown_back.h"
#include "base/support/ticket.h"
#include "base/support/ticket_message.h"
#include "services/server/api_result.h"
#include "views/shell/unsaved_work.h"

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
class LocalDatas;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// One ticket: its details, the thread with the support side and the reply form. A ticket whose
// number cannot be read has no thread to fetch and takes no reply.
class TicketChatScreen : public QWidget, public UnsavedWork {
    Q_OBJECT
public:
    // The attachment is fetched through `client`, the application's HTTP manager.
    TicketChatScreen(Ticket ticket, ApiServices &api, const LocalDatas &local, QNetworkAccessManager &client,
                     QWidget *parent = nullptr);

    inline static const QString notSentText = QStringLiteral("The reply was not sent. Please try again.");
    inline static const QString notShownText =
        QStringLiteral("Sent. The thread does not show the reply yet; it is kept here until it does.");
    // The reply button while the field holds a reply the service took and does not show yet.
    inline static const QString lookAgainText = QStringLiteral("Look again");

    const Ticket ticket;
    // ticket_id as a number, none when it is not one.
    std::optional<qint64> ticketId() const { return mTicketId; }
    bool isFetching() const { return mFetching; }

    // The details card and the messages, in the server's order.
    const support_lists::TicketThreadModel *thread() const { return mModel; }
    CardListView *threadList() const { return mMessages; }

    // Opens the reply form.
    void sbSheet();

    // A reply typed and not sent.
    bool hasUnsavedChanges() const override;
    QString unsavedTitle() const override { return QStringLiteral("Reply"); }
    // Sends the reply; false when it is refused by its check or by the server (it stays typed).
    [[nodiscard]] QCoro::Task<bool> saveUnsaved() override;
    void discardUnsaved() override;

Q_SIGNALS:
    // A reply has come back from the server: `sent` when it took it (shown back or not).
    void replyFinished(bool sent);

private:
    void fetch();
    // Fetches the thread and shows it unless a later fetch has started; gives what it read (empty
    // on a failure).
    [[nodiscard]] QCoro::Task<ApiResult<QList<TicketMessage>>> fetchThread(quint64 serial);
    void showThread(const QList<TicketMessage> &messages);
    QWidget *bottomsheetContent();
    // Checks the typed reply and sends it; false when it is refused before sending.
    bool sendReply();
    [[nodiscard]] QCoro::Task<> save(QString text, qint64 id);
    // A reply not sent, or not shown back: the sheet again, with the text and why (none when the
    // thread could not be read).
    void keepReply(const std::optional<QString> &why, bool taken);
    // The field holds the reply the service took and the thread does not show yet.
    bool holdsSent() const;
    void showSaveButton();

    struct Awaited {
        QString text;
        shown_back::Awaited record;
    };

    ApiServices *mApi;
    const LocalDatas &mLocal;
    QNetworkAccessManager &mClient;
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
    QPushButton *mSave = nullptr;
    std::optional<Awaited> mAwaited;
};
