/*
 * Works out the origins the client talks to, once per process, and hands out copies of them. The
 * getters read one table that is filled on the first call; every entry goes through resolve(),
 * which returns the built-in default unless the environment holds a usable override. resolve()
 * lets problem() judge the override, and problem() asks isLoopbackHost() whether an unencrypted
 * scheme may stand. A change to the environment after the first getter call has no effect.
 */
#include "services/server/origins.h"

#include "base/common/logging.h"

#include <QHostAddress>
#include <QUrl>
#include <QtGlobal>

namespace origins {

namespace {

// No host for these is fixed yet; ".invalid" never resolves, so nothing leaves the machine
// until a real address is configured.
constexpr auto kFlagDefault = "https://flags.invalid";
constexpr auto kFontDefault = "https://fonts.invalid";

struct Table {
    QString api;
    QString socket;
    QString site;
    QString flag;
    QString font;
    QString scribeImage;
};

// qEnvironmentVariable() gives an empty string for an unset variable, so unset, empty and blank
// variables all end at the fallback in resolve().
QString fromEnvironment(const char *name, const QString &fallback, Kind kind) {
    return resolve(qEnvironmentVariable(name), fallback, kind);
}

const Table &table() {
    // A function-local static is filled once, even when threads race for the first call, and is
    // const afterwards, so the getters need no lock.
    static const Table values = [] {
        const QString service = QStringLiteral(KLVR_SERVICE_HOST);
        const QString site = QStringLiteral(KLVR_SITE_HOST);
        Table t;
        // The build constant must be a bare host: the scheme is put in front here, and resolve()
        // returns a fallback unchecked.
        t.api = fromEnvironment("KLVR_API_ORIGIN", QStringLiteral("https://") + service, Kind::Web);
        t.socket = fromEnvironment("KLVR_SOCKET_ORIGIN", QStringLiteral("wss://") + service, Kind::Socket);
        t.site = fromEnvironment("KLVR_SITE_ORIGIN", QStringLiteral("https://") + site, Kind::Web);
        t.flag = fromEnvironment("KLVR_FLAG_ORIGIN", QString::fromLatin1(kFlagDefault), Kind::Web);
        t.font = fromEnvironment("KLVR_FONT_ORIGIN", QString::fromLatin1(kFontDefault), Kind::Web);
        // The scribes' pictures are kept on the service's development host, apart from the API.
        t.scribeImage = fromEnvironment("KLVR_SCRIBE_IMAGE_ORIGIN",
                                        QStringLiteral("https://dev." KLVR_SERVICE_HOST), Kind::Web);
        return t;
    }();
    return values;
}

// Why an override is refused, or empty when it is a usable origin.
QString problem(const QUrl &url, Kind kind) {
    if (!url.isValid())
        return QStringLiteral("not a valid address");
    if (url.host().isEmpty())
        return QStringLiteral("no host");
    if (!url.userInfo().isEmpty())
        return QStringLiteral("user information is not allowed");
    if (url.hasQuery() || url.hasFragment() || (!url.path().isEmpty() && url.path() != QLatin1String("/")))
        return QStringLiteral("an origin has no path, query or fragment");
    const QString scheme = url.scheme().toLower();
    const QString secure = kind == Kind::Web ? QStringLiteral("https") : QStringLiteral("wss");
    const QString plain = kind == Kind::Web ? QStringLiteral("http") : QStringLiteral("ws");
    if (scheme == secure)
        return {};
    if (scheme == plain)
        return isLoopbackHost(url.host()) ? QString()
                                          : QStringLiteral("%1 only for loopback hosts").arg(plain);
    return QStringLiteral("scheme must be %1").arg(secure);
}

} // namespace

QString api() {
    return table().api;
}
QString socket() {
    return table().socket;
}
QString site() {
    return table().site;
}
QString flag() {
    return table().flag;
}
QString font() {
    return table().font;
}
QString scribeImage() {
    return table().scribeImage;
}

bool isLoopbackHost(const QString &host) {
    QString name = host.trimmed().toLower();
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name == QLatin1String("localhost"))
        return true;
    // QHostAddress does not parse the brackets of a URL's IPv6 host, so "[::1]" becomes "::1"
    // first.
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    QHostAddress address;
    if (!address.setAddress(name))
        return false;
    if (address.isLoopback())
        return true;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped && (v4 >> 24) == 127;
}

QString resolve(const QString &override, const QString &fallback, Kind kind) {
    const QString value = override.trimmed();
    if (value.isEmpty())
        return fallback;
    // Strict mode makes a malformed address invalid instead of quietly repairing it.
    const QUrl url(value, QUrl::StrictMode);
    const QString why = problem(url, kind);
    if (!why.isEmpty()) {
        // The value itself is not logged: it may carry credentials.
        qCWarning(klvrDev).noquote() << "Origin override ignored (" + why + "), using" << fallback;
        return fallback;
    }
    QUrl origin = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    origin.setScheme(url.scheme().toLower());
    return origin.toString(QUrl::FullyEncoded);
}

} // namespace origins
