#include "services/common/network_connection_checker.h"

#include "base/common/delays.h"
#include "base/common/detached.h"
#include "base/common/logging.h"
#include "services/common/local_datas.h"
#include "services/server/origins.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>

NetworkConnectionChecker::NetworkConnectionChecker(SessionPort session, QObject *parent)
    : NetworkConnectionChecker(QUrl(origins::site() + QLatin1Char('/')), std::move(session), parent) {}

NetworkConnectionChecker::NetworkConnectionChecker(const QUrl &probeUrl, LocalDatas *session, QObject *parent)
    : NetworkConnectionChecker(probeUrl, SessionPort([session] { return session; }), parent) {}

NetworkConnectionChecker::NetworkConnectionChecker(const QUrl &probeUrl, SessionPort session, QObject *parent)
    : QObject(parent), mUrl(probeUrl), mSession(std::move(session)) {
    // A period of zero would probe without pause.
    mTimer.setInterval(std::max(1, delays::ms(kPeriod)));
    connect(&mTimer, &QTimer::timeout, this, [this] {
        // One probe at a time: a slow site must not pile up requests.
        if (!mInFlight.isEmpty())
            return;
        detached(checkGoogleSite(), "network probe");
    });
    mTimer.start();
    // The checker lives as long as the process, beyond the application object. Its kept-alive
    // connection to the site is closed while the application stands: torn down later, a TLS
    // connection finds the TLS layer gone ("No TLS backend is available").
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            mTimer.stop();
            mNam.clearConnectionCache();
        });
}

NetworkConnectionChecker::~NetworkConnectionChecker() {
    mTimer.stop();
    // Let every open probe end now, while its coroutine can still see that the checker is gone.
    mAlive.reset();
    const QSet<QNetworkReply *> open = mInFlight;
    mInFlight.clear();
    for (QNetworkReply *reply : open)
        reply->abort();
}

LocalDatas *NetworkConnectionChecker::session() const {
    return mSession ? mSession() : nullptr;
}

QCoro::Task<> NetworkConnectionChecker::checkGoogleSite() {
    const std::weak_ptr<int> alive = mAlive;
    const quint64 ticket = ++mIssued;

    QNetworkRequest request(mUrl);
    request.setTransferTimeout(std::max(1, delays::ms(kProbeTimeout)));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = mNam.get(request);
    // Only the status tells: the page is let go as it comes, never held whole.
    reply->setReadBufferSize(64 * 1024);
    QObject::connect(reply, &QNetworkReply::readyRead, reply,
                     [reply] { reply->skip(reply->bytesAvailable()); });
    mInFlight.insert(reply);
    co_await reply;
    reply->deleteLater();
    if (alive.expired())
        co_return;
    mInFlight.remove(reply);

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    // 500 still proves that the network carried the request there and back.
    const bool up =
        (status == 200 && error == QNetworkReply::NoError) ||
        (status == 500 && (error == QNetworkReply::NoError || error == QNetworkReply::InternalServerError));

    // Probes overlap: a result older than one already applied says nothing new.
    if (ticket < mDecided)
        co_return;
    mDecided = ticket;

    if (!up) {
        qCDebug(klvrDev).noquote() << "Network checker => "
                                   << "data is turned off";
        publish(false);
        co_return;
    }

    LocalDatas *current = session();
    if (current && !current->isOnline && current->homeOpened && !mReconnecting) {
        // One reconnect at a time: probes that finish meanwhile publish their result but do
        // not start a second one. When the network drops and returns while it runs, it runs
        // once more for that regain.
        mReconnecting = true;
        do {
            mLostDuringReconnect = false;
            const ReconnectReload reload = mReload; // kept alive in this frame while it runs
            if (reload) {
                try {
                    co_await reload();
                } catch (...) {
                    if (!alive.expired())
                        qCWarning(klvrDev) << "Reloading the session after a reconnect failed";
                }
            }
            if (alive.expired())
                co_return;
            current = session();
            if (current && current->pendingUploadCount > 0 && mDrain) {
                const StartQueueDrain drain = mDrain;
                drain();
                if (alive.expired())
                    co_return;
            }
            current = session();
        } while (mLostDuringReconnect && current && current->isOnline);
        mReconnecting = false;
        // A newer probe may have decided while the reload ran.
        if (ticket < mDecided)
            co_return;
    }
    publish(true);
}

void NetworkConnectionChecker::publish(bool online) {
    if (!online && mReconnecting)
        mLostDuringReconnect = true;
    if (LocalDatas *current = session())
        current->isOnline = online;
    const bool changed = !mLast || *mLast != online;
    mLast = online;
    Q_EMIT stream(online);
    if (changed)
        Q_EMIT onlineChanged(online);
}
