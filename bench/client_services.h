#pragma once

// The client's session and server client, bound once per process to a local server: what the
// benchmarks that go through the real requests need before their first one.

#include "services/common/device_info_services.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"

#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <optional>

// The API client over the session and the HTTP client registered. No benchmark signs in, so the
// machine's id is one of the benchmarks' own; the store is the one registered when an operation
// asks for it, as start-up hands it.
inline ApiServices *registeredApiServices() {
    static DeviceInfoServices device([] { return QByteArray("bench-machine"); });
    auto &locator = get_it_bindings::getIt();
    return new ApiServices(locator.get<LocalDatas>(), locator.get<DioServices>(), device,
                           []() -> HiveServices & { return get_it_bindings::getIt().get<HiveServices>(); });
}

// Online, signed in with `token` when one is given; the session it registered.
inline LocalDatas *bindClientTo(const QString &origin, std::optional<QString> token = std::nullopt) {
    // The origins are read once, before the first request.
    qputenv("KLVR_API_ORIGIN", origin.toUtf8());
    auto &locator = get_it_bindings::getIt();
    auto *local = new LocalDatas;
    local->isOnline = true;
    local->jwt = std::move(token);
    locator.registerSingleton(local);
    locator.registerSingleton(new DioServices);
    locator.registerSingleton(registeredApiServices());
    return local;
}

// A server on 127.0.0.1 that takes every connection and never answers, for the benchmarks that
// hand a note pane its note themselves: the pane's own requests stay pending for the run, go
// nowhere beyond the machine, and no failed load replaces the note handed in.
class SilentServer : public QTcpServer {
public:
    SilentServer() { listen(QHostAddress::LocalHost); }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
    // Closes every connection taken: the requests waiting on them fail.
    void hangUp() {
        close();
        for (QTcpSocket *socket : findChildren<QTcpSocket *>())
            socket->abort();
    }
};
