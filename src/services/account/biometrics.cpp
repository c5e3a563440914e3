/*
 * Sends each user check to an installed replacement, or else to a built-in check that asks nobody
 * and returns an error result.
 */
#include "services/account/biometrics.h"

namespace biometrics {

namespace {

// Built on first use and empty until setBackend fills it; authenticate takes empty as no
// replacement.
Backend &backend() {
    static Backend installed;
    return installed;
}

// No biometric or credential facility the client can ask on this platform.
[[nodiscard]] QCoro::Task<Result> platformAuthenticate(QString reason, Options options) {
    Q_UNUSED(reason);
    Q_UNUSED(options);
    Result result;
    result.errorCode = notEnrolled;
    result.message = QStringLiteral("No biometrics or device credential available on this platform");
    co_return result;
}

} // namespace

[[nodiscard]] QCoro::Task<Result> authenticate(QString reason, Options options) {
    // Chosen at the call, so a later setBackend does not redirect this check.
    if (backend())
        return backend()(std::move(reason), options);
    return platformAuthenticate(std::move(reason), options);
}

void setBackend(Backend replacement) {
    backend() = std::move(replacement);
}

} // namespace biometrics
