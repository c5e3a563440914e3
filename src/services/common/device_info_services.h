#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// The machine's identifier for the sign-in ("device_id"). The system's machine id is treated as
// confidential: what leaves the process is a keyed hash of it that is specific to this client,
// stable across runs and never written to a log.
class DeviceInfoServices {
public:
    // Returns the raw machine id, or empty when the machine has none.
    using MachineIdReader = std::function<QByteArray()>;

    // Without a reader the platform's machine id is used.
    explicit DeviceInfoServices(MachineIdReader reader = {});

    // Reads (once) and returns the identifier; later calls return the cached value.
    [[nodiscard]] QCoro::Task<QString> getAndroidId();

    // The cached identifier; unset until the first read.
    std::optional<QString> deviceId;

    // /etc/machine-id, then /var/lib/dbus/machine-id, then the toolkit's machine id.
    static QByteArray platformMachineId();
    // The client-specific identifier derived from a raw machine id: 32 lower-case hex digits.
    static QString derive(const QByteArray &machineId);

private:
    QString readId();

    MachineIdReader mReader;
};
