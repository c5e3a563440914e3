#pragma once

#include "base/support/scribe_detail.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class ApiServices;
class LocalDatas;
class NetworkImage;
class QNetworkAccessManager;
class QLabel;
class QStackedLayout;

// One scribe's card: picture (fetched through `client`), name and specialty, and the facts beside them.
class ProfileCard : public QFrame {
    Q_OBJECT
public:
    ProfileCard(const ScribeDetail &scribe, QNetworkAccessManager &client, QWidget *parent = nullptr);
    NetworkImage *picture() const { return mPicture; }

private:
    NetworkImage *mPicture;
};

// The "Scribe" tab: the scribe the service assigned to the provider, fetched each time the page
// is built, or a notice when there is none.
class AboutScribeScreen : public QWidget {
    Q_OBJECT
public:
    AboutScribeScreen(ApiServices &api, const LocalDatas &local, QNetworkAccessManager &client,
                      QWidget *parent = nullptr);

    inline static const QString noScribeText = QStringLiteral("No scribe assigned yet!");

    bool loading() const { return mLoading; }
    // The card once a scribe came, else null.
    ProfileCard *card() const { return mCard; }
    QLabel *notice() const { return mNotice; }

private:
    [[nodiscard]] static QCoro::Task<> load(QPointer<AboutScribeScreen> self, ApiServices &api,
                                            const LocalDatas &local);
    void show(const std::optional<ScribeDetail> &scribe);

    QNetworkAccessManager &mClient;
    QStackedLayout *mStack;
    QLabel *mNotice;
    ProfileCard *mCard = nullptr;
    bool mLoading = true;
};
