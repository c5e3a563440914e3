#pragma once

#include "base/support/scribe_data.h"
#include "base/support/support_model.h"
#include "state/support/chat_data_bloc.h"
#include "views/shell/unsaved_work.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class CardListView;
class ChatBubbleDelegate;
class ChatMessageModel;
class QKeyEvent;
class QShowEvent;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QToolButton;
class QVBoxLayout;

// The floating scribe chat of the start-visit panel: the scribe, the conversation grouped by day
// and the input. It holds its own ChatDataBloc, so each placement loads everything again and
// opens a connection of its own, which closes when the panel goes away.
class ChatContainer : public QWidget, public UnsavedWork {
    Q_OBJECT
public:
    // The scribe's picture is fetched through `client`, the application's HTTP manager.
    ChatContainer(ApiServices &api, const LocalDatas &local, QNetworkAccessManager &client,
                  QWidget *parent = nullptr);
    ~ChatContainer() override;

    ChatDataBloc *bloc() const { return mBloc; }
    // The history and every message received since the panel opened, as shown: by date, under
    // their day headings.
    ChatMessageModel *messages() const { return mModel; }
    CardListView *list() const { return mList; }

    // The service's default account picture, for a scribe without one.
    static QString defaultPictureUrl();

    // A message typed and not sent.
    bool hasUnsavedChanges() const override;
    QString unsavedTitle() const override { return QStringLiteral("Scribe Chat"); }
    // Sends the message; false while there is no connection to take it (it stays typed).
    [[nodiscard]] QCoro::Task<bool> saveUnsaved() override;
    void discardUnsaved() override;
    // Esc: closes the panel, asking first about a message being typed.
    void requestClose();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // The caret goes to the message field as the panel shows, so that typing and Esc reach it.
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void buildLoaded();
    void scrollToBottom();
    bool send();
    [[nodiscard]] static QCoro::Task<> closeSettled(QPointer<ChatContainer> self);
    void updateConnection(bool connected);

    QNetworkAccessManager &mClient;
    QPointer<ChatDataBloc> mBloc;
    QWidget *mBox;
    QVBoxLayout *mBoxLayout;
    QWidget *mContent = nullptr;
    ScribeData mScribe;
    ChatMessageModel *mModel;
    ChatBubbleDelegate *mDelegate;
    bool mLoaded = false;
    CardListView *mList = nullptr;
    QLabel *mNotConnected = nullptr;
    QLineEdit *mInput = nullptr;
    QToolButton *mSend = nullptr;
};
