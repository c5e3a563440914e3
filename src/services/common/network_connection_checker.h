#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class LocalDatas;
class QNetworkReply;

// Tells whether the network is up by asking the service's public web site every 2 s (status 200
// or 500 = up), keeps `LocalDatas::isOnline` current and, when the network comes back after the
// home screen has opened, reloads what the session needs (the profile, the specialities, the
// pending-upload count) and restarts the pending-upload drain.
// Probes overlap when the site is slow; each has a time limit, so at most a handful are open.
class NetworkConnectionChecker : public QObject {
    Q_OBJECT
public:
    // The two steps of a reconnect. The reload is awaited before the drain is considered; the
    // drain is started without waiting. A reload hook must take its data as parameters, not as
    // lambda captures (it is a coroutine).
    using ReconnectReload = std::function<QCoro::Task<>()>;
    using StartQueueDrain = std::function<void()>;

    static constexpr std::chrono::milliseconds kPeriod{2000};
    static constexpr std::chrono::milliseconds kProbeTimeout{10000};

    // Where the probes find the session they update, asked at each use. Start-up builds the
    // checker before the session: until that is registered the port gives none, and a probe then
    // only publishes.
    using SessionPort = std::function<LocalDatas *()>;

    // Probes the root of origins::site() and updates the session the port gives.
    explicit NetworkConnectionChecker(SessionPort session, QObject *parent = nullptr);
    // Probes the given address and updates the given session (which must outlive the checker);
    // with a null session a probe only publishes.
    NetworkConnectionChecker(const QUrl &probeUrl, LocalDatas *session, QObject *parent = nullptr);
    NetworkConnectionChecker(const QUrl &probeUrl, SessionPort session, QObject *parent = nullptr);
    ~NetworkConnectionChecker() override;

    void setReconnectReload(ReconnectReload hook) { mReload = std::move(hook); }
    void setStartQueueDrain(StartQueueDrain hook) { mDrain = std::move(hook); }

    QUrl probeUrl() const { return mUrl; }
    // The value published last; none before the first probe has finished.
    std::optional<bool> lastPublished() const { return mLast; }
    int probesInFlight() const { return int(mInFlight.size()); }

Q_SIGNALS:
    // One value per finished probe, true = online. No initial value: a new listener hears the
    // next probe.
    void stream(bool online);
    // Only when the published value differs from the one before (the first value counts).
    void onlineChanged(bool online);

private:
    [[nodiscard]] QCoro::Task<> checkGoogleSite();
    LocalDatas *session() const;
    void publish(bool online);

    QUrl mUrl;
    SessionPort mSession;
    QNetworkAccessManager mNam;
    QTimer mTimer;
    QSet<QNetworkReply *> mInFlight;
    ReconnectReload mReload;
    StartQueueDrain mDrain;
    std::optional<bool> mLast;
    quint64 mIssued = 0;  // probes started
    quint64 mDecided = 0; // the newest probe whose result was applied
    bool mReconnecting = false;
    bool mLostDuringReconnect = false;
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
};
