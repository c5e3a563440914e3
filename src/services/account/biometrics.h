#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

// The operating system's user check (Windows Hello on Windows). This build has no such facility:
// every check reports "NotEnrolled". A platform build replaces biometrics.cpp with its own.
namespace biometrics {

// Error codes of a check the platform could not run.
inline const QString notEnrolled = QStringLiteral("NotEnrolled");
inline const QString lockedOut = QStringLiteral("LockedOut");
inline const QString permanentlyLockedOut = QStringLiteral("PermanentlyLockedOut");
inline const QString notAvailable = QStringLiteral("NotAvailable");

struct Options {
    // False: the device credential (PIN, password) is accepted as well as biometrics.
    bool biometricOnly = false;
    // False: no dialogs of the platform's own when the check cannot run.
    bool useErrorDialogs = false;
    // False: a switch to another application ends the check.
    bool stickyAuth = false;
    bool sensitiveTransaction = true;
};

struct Result {
    // The user passed the check.
    bool ok = false;
    // Empty when the check ran (passed or refused); else why it could not run.
    QString errorCode;
    // The platform's description of the error, for the developer log.
    QString message;

    bool isError() const { return !errorCode.isEmpty(); }
};

// Asks the platform to check the user, showing reason. Failures of the platform come back as a
// Result with an error code; only faults of another kind raise.
[[nodiscard]] QCoro::Task<Result> authenticate(QString reason, Options options = Options());

// Replaces the platform's check (for tests, or an embedding with a check of its own); an empty
// function restores the platform's. The function takes its data as parameters, never captures.
using Backend = std::function<QCoro::Task<Result>(QString reason, Options options)>;
void setBackend(Backend backend);

} // namespace biometrics
