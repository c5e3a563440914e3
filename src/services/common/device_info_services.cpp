/*
 * Gives the program a stable identifier for the machine it runs on. The raw id comes from the
 * reader passed in or from the platform, and from a random id kept on disk when that yields
 * nothing. Either way only a keyed hash of it is handed out, held in memory after the first
 * request.
 */
#include "services/common/device_info_services.h"

#include "base/common/logging.h"
#include "services/common/storage_services.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QSaveFile>
#include <QSysInfo>
#include <QUuid>

namespace {

// Fixed per application, so that two programs on one machine never share an identifier.
constexpr char kApplicationKey[] = "klvr-desktop/device-id/v1";
// Renaming this file would give machines that rely on it a new identifier.
constexpr char kFallbackFileName[] = "device_id";

// A file that cannot be opened and a blank first line both give an empty result, which callers
// take as no id.
QByteArray firstLine(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readLine(256).trimmed();
}

// A random identifier kept in the application-support folder, for machines without an id.
QByteArray storedFallback() {
    const QString path = StorageServices::pathIn(StorageServices::getAppSupportPath(), kFallbackFileName);
    QByteArray id = firstLine(path);
    if (!id.isEmpty())
        return id;
    id = QUuid::createUuid().toByteArray(QUuid::Id128);
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        // Set before the content is written, so the id is never in a file others can read.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(id + '\n');
        if (!file.commit())
            qCWarning(klvrDev) << "Could not keep the generated device identifier";
    }
    // Returned even when saving failed; the next run then generates a different one.
    return id;
}

} // namespace

DeviceInfoServices::DeviceInfoServices(MachineIdReader reader)
    : mReader(reader ? std::move(reader) : MachineIdReader(&DeviceInfoServices::platformMachineId)) {}

QCoro::Task<QString> DeviceInfoServices::getAndroidId() {
    if (!deviceId)
        deviceId = readId();
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
    co_return QString(*deviceId);
}

QByteArray DeviceInfoServices::platformMachineId() {
    for (const QString &path :
         {QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")}) {
        const QByteArray id = firstLine(path);
        if (!id.isEmpty())
            return id;
    }
    return QSysInfo::machineUniqueId().trimmed();
}

QString DeviceInfoServices::derive(const QByteArray &machineId) {
    // The machine id is the HMAC key and the application string the message. The 64 hex digits of
    // SHA-256 are cut to 32, which is 128 bits.
    const QByteArray mac =
        QMessageAuthenticationCode::hash(kApplicationKey, machineId, QCryptographicHash::Sha256);
    return QString::fromLatin1(mac.toHex().left(32));
}

QString DeviceInfoServices::readId() {
    QByteArray raw;
    try {
        raw = mReader().trimmed();
    } catch (...) {
        // A reader that throws counts as one that found no id.
        raw.clear();
    }
    if (raw.isEmpty()) {
        qCDebug(klvrDev) << "No machine id; using the client's stored identifier";
        raw = storedFallback();
    }
    return derive(raw);
}
