#include "services/server/trusted_authorities.h"

#include "base/common/dev_debug_extension.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QtGlobal>

namespace trusted_authorities {

namespace {

QList<QSslCertificate> readFile(const QString &path) {
    if (!QFileInfo(path).isFile())
        return {};
    return QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
}

// The folders Qt looks up a server's authority in by itself, and the bundle update-ca-certificates
// makes of the first: what the variables most often name. Reading them again would cost start-up
// a few hundred milliseconds for nothing.
bool systemsOwn(const QString &path) {
    static const QStringList places = [] {
        QStringList out;
        for (const char *place : {"/etc/ssl/certs", "/usr/lib/ssl/certs", "/usr/share/ssl", "/usr/local/ssl",
                                  "/var/ssl/certs", "/usr/local/ssl/certs", "/etc/openssl/certs",
                                  "/opt/openssl/certs", "/etc/ssl", "/etc/ssl/certs/ca-certificates.crt"}) {
            const QString canonical = QFileInfo(QString::fromLatin1(place)).canonicalFilePath();
            if (!canonical.isEmpty())
                out << canonical;
        }
        return out;
    }();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return !canonical.isEmpty() && places.contains(canonical);
}

} // namespace

QList<QSslCertificate> named(const QByteArray &certFile, const QByteArray &certDirs) {
    QList<QSslCertificate> out;
    if (!certFile.isEmpty() && !systemsOwn(QString::fromLocal8Bit(certFile)))
        out += readFile(QString::fromLocal8Bit(certFile));
    for (const QByteArray &folder : certDirs.split(':')) {
        if (folder.isEmpty() || systemsOwn(QString::fromLocal8Bit(folder)))
            continue;
        const QDir dir(QString::fromLocal8Bit(folder));
        // A hashed folder holds each certificate under its own name and as a link to it.
        for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name))
            out += readFile(entry.absoluteFilePath());
    }
    out.removeIf([](const QSslCertificate &certificate) { return certificate.isNull(); });
    QList<QSslCertificate> unique;
    QSet<QByteArray> seen;
    for (const QSslCertificate &certificate : out) {
        const QByteArray digest = certificate.digest(QCryptographicHash::Sha256);
        if (!seen.contains(digest)) {
            seen.insert(digest);
            unique << certificate;
        }
    }
    return unique;
}

QList<QSslCertificate> beyondSystemStore(const QList<QSslCertificate> &certificates) {
    if (certificates.isEmpty())
        return {};
    QSet<QByteArray> held;
    for (const QSslCertificate &certificate : QSslConfiguration::systemCaCertificates())
        held.insert(certificate.digest(QCryptographicHash::Sha256));
    QList<QSslCertificate> out = certificates;
    out.removeIf([&held](const QSslCertificate &certificate) {
        return held.contains(certificate.digest(QCryptographicHash::Sha256));
    });
    return out;
}

QSslConfiguration withExtra(QSslConfiguration base, const QList<QSslCertificate> &extra) {
    if (extra.isEmpty())
        return base;
    // Setting any authority stops Qt from looking in the system's folder on demand: the system's
    // store is given whole, first.
    QList<QSslCertificate> all = QSslConfiguration::systemCaCertificates();
    all += extra;
    base.setCaCertificates(all);
    return base;
}

int adoptEnvironment() {
    const QList<QSslCertificate> extra =
        beyondSystemStore(named(qgetenv("SSL_CERT_FILE"), qgetenv("SSL_CERT_DIR")));
    if (extra.isEmpty())
        return 0;
    QSslConfiguration::setDefaultConfiguration(withExtra(QSslConfiguration::defaultConfiguration(), extra));
    DevDebugExtension::toLog(
        QStringLiteral("%1 certificate authorities trusted beside the system's store").arg(extra.size()),
        QStringLiteral("TLS"));
    return int(extra.size());
}

} // namespace trusted_authorities
