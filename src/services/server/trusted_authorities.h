#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>

// The certificate authorities the client's TLS connections trust. The system's store comes
// first: on Debian the folder /etc/ssl/certs, which the ca-certificates package fills and
// update-ca-certificates extends with a clinic's own authority. Beside it, the certificates named
// by the variables OpenSSL's own tools read, which Qt alone does not: SSL_CERT_FILE (one file of
// PEM certificates) and SSL_CERT_DIR (folders of them, separated by ':'). What they name is added
// to the system's store, never put in its place, and no check is ever turned off.
namespace trusted_authorities {

// The certificates in that file and those folders (either may be empty); what cannot be read as a
// PEM certificate is left out, and so are the system's own folders and bundle, which the
// system's store holds already (they are not read at all).
QList<QSslCertificate> named(const QByteArray &certFile, const QByteArray &certDirs);

// Those of `certificates` the system's store does not hold already (the variables often name
// the system's own bundle or folder).
QList<QSslCertificate> beyondSystemStore(const QList<QSslCertificate> &certificates);

// `base` trusting the system's store and `extra` beside it; `base` as it is when `extra` is empty.
QSslConfiguration withExtra(QSslConfiguration base, const QList<QSslCertificate> &extra);

// Once at start-up, before the first request: every connection of the process (the upload
// workers' too) trusts what SSL_CERT_FILE and SSL_CERT_DIR name beyond the system's store. Gives
// how many certificates were added; with none, the connections trust the system's store as Qt
// reads it.
int adoptEnvironment();

} // namespace trusted_authorities
