/*
 * Compares the typed number with the verified pair and runs the send and verify requests for a new
 * one. Both requests go through OtpLoader, hold the outcome back for basicDelay and step back by
 * themselves after a refusal. Only an accepted code changes the pair, which later comparisons then
 * use.
 */
#include "state/account/otp_bloc.h"

#include "base/common/delays.h"
#include "base/common/dev_debug_extension.h"
#include "services/common/get_it_bindings.h"
#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"

OtpBloc::OtpBloc(ApiServices &api, LocalDatas &local, QString code, QString number, QObject *parent)
    : Bloc(OtpInitial{}, parent), countryCode(std::move(code)), mobile(std::move(number)), mApi(&api),
      mLocal(&local) {}

QCoro::Task<> OtpBloc::onEvent(OtpBlocTypes::OtpEvent event) {
    if (auto *check = std::get_if<CheckNumberChange>(&event))
        checkNumberChange(std::move(*check));
    else if (auto *send = std::get_if<SendOTP>(&event))
        co_await sendOTP(std::move(*send));
    else if (auto *verify = std::get_if<VerifyOTP>(&event))
        co_await verifyOTP(std::move(*verify));
}

// Both parts must match exactly: with "+1" and "555" verified, "+44" and "555" gives
// NumberChanged, and typing "+1" again gives OtpInitial.
void OtpBloc::checkNumberChange(CheckNumberChange event) {
    if (event.countryCode == countryCode && event.mobile == mobile)
        emitState(OtpInitial{});
    else
        emitState(NumberChanged{});
}

QCoro::Task<> OtpBloc::sendOTP(SendOTP event) {
    const std::weak_ptr<void> alive = aliveToken();
    ApiServices *api = mApi;
    LocalDatas *local = mLocal;
    emitState(OtpLoader{});
    // Number first, dial code second, the reverse of the event's fields; both are QString, so a
    // swap would still compile.
    const ApiResult<> result = co_await api->sendOTP(event.mobile, event.countryCode);
    outcome_messages::show(*local, result);
    const bool sent = result.accepted();
    // The message is already on screen while the loader stays for another 2000 ms.
    co_await delays::wait(basicDelay);
    if (alive.expired())
        co_return;
    if (sent) {
        emitState(OtpSent{});
        co_return;
    }
    emitState(OtpError{});
    co_await delays::wait(basicDelay);
    if (alive.expired())
        co_return;
    emitState(OtpInitial{});
}

QCoro::Task<> OtpBloc::verifyOTP(VerifyOTP event) {
    const std::weak_ptr<void> alive = aliveToken();
    ApiServices *api = mApi;
    LocalDatas *local = mLocal;
    emitState(OtpLoader{});
    const ApiResult<> result = co_await api->verifyOTP(event.mobile, event.countryCode, event.otp);
    outcome_messages::show(*local, result);
    const bool verified = result.accepted();
    co_await delays::wait(basicDelay);
    if (alive.expired())
        co_return;
    // A wrong code goes back to OtpSent, not OtpInitial, so the code can be typed again without a
    // new send.
    if (!verified) {
        emitState(OtpWrong{});
        co_await delays::wait(basicDelay);
        if (alive.expired())
            co_return;
        emitState(OtpSent{});
        co_return;
    }
    // Set before the reload suspends, so a CheckNumberChange that arrives meanwhile already
    // compares with the new number.
    countryCode = event.countryCode;
    mobile = event.mobile;
    // A failed reload: the number is verified on the server all the same; the form must not hang
    // on its loader. The profile shows the new number at its next load.
    const ApiResult<> reload = co_await get_it_bindings::userDetailsDataSettings(*api);
    outcome_messages::show(*local, reload);
    const bool reloaded = !reload.failed();
    if (!reloaded)
        DevDebugExtension::toLog(QStringLiteral("the profile could not be re-loaded after the number change"),
                                 QStringLiteral("verifyOTP got this error =>"));
    // Checked only after the message and the log line, which do not need the holder; a failed
    // reload still leads to OtpDone.
    if (alive.expired())
        co_return;
    emitState(OtpDone{});
    co_await delays::wait(basicDelay);
    if (alive.expired())
        co_return;
    emitState(OtpInitial{});
}
