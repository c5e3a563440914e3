/*
 * Walks a password reset through three requests, one handler per event. Each handler emits
 * LoadingState, awaits the service, shows the reply's messages and then emits either the next step
 * or the one to offer again. No progress is kept between them: the e-mail address comes anew with
 * each event, and nothing here enforces their order.
 */
#include "state/account/forgot_password_bloc.h"

#include "base/common/delays.h"
#include "base/common/dev_debug_extension.h"
#include "services/common/ui_hooks.h"
#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"

#include <optional>

ForgotPasswordBloc::ForgotPasswordBloc(ApiServices &api, LocalDatas &local, QObject *parent)
    : Bloc(ForgotPasswordInitial{}, parent), mApi(&api), mLocal(&local) {}

// Taken by value because the handler goes on after its caller has returned; the inner handler owns
// the moved event for its whole run.
QCoro::Task<> ForgotPasswordBloc::onEvent(ForgotPasswordBlocTypes::ForgotPasswordEvent event) {
    if (auto *send = std::get_if<SendVerificationOTP>(&event))
        co_await sendVerificationOTP(std::move(*send));
    else if (auto *verify = std::get_if<VerifyVerificationOTP>(&event))
        co_await verifyVerificationOTP(std::move(*verify));
    else if (auto *update = std::get_if<UpdatePassword>(&event))
        co_await updatePassword(std::move(*update));
}

// Touches mLocal and the state, so callers check `alive` first.
void ForgotPasswordBloc::requestFailed(const char *operation,
                                       ForgotPasswordBlocTypes::ForgotPasswordState again) {
    // Only the operation's name: the e-mail address, the code and the password stay out of the log.
    DevDebugExtension::toLog(QStringLiteral("the request could not be made"),
                             QString::fromLatin1(operation) + QStringLiteral(" got this error =>"));
    outcome_messages::show(*mLocal, QStringLiteral("Something Went Wrong !"));
    emitState(std::move(again));
}

QCoro::Task<> ForgotPasswordBloc::sendVerificationOTP(SendVerificationOTP event) {
    const std::weak_ptr<void> alive = aliveToken();
    // Copied out of the holder so that the reply's messages can still be shown when the holder is
    // gone by then.
    ApiServices *api = mApi;
    LocalDatas *local = mLocal;
    emitState(LoadingState{});
    const ApiResult<> sent = co_await api->forgotPassword(event.email);
    outcome_messages::show(*local, sent);
    if (alive.expired())
        co_return;
    // A request that failed is logged and gets its own message; one the service refused only goes
    // back to the start.
    if (sent.failed())
        requestFailed("forgotPassword", ForgotPasswordInitial{});
    else if (sent.accepted())
        emitState(OTPSent{});
    else
        emitState(ForgotPasswordInitial{});
}

QCoro::Task<> ForgotPasswordBloc::verifyVerificationOTP(VerifyVerificationOTP event) {
    const std::weak_ptr<void> alive = aliveToken();
    ApiServices *api = mApi;
    LocalDatas *local = mLocal;
    emitState(LoadingState{});
    const ApiResult<> verified = co_await api->forgotPasswordOTPverify(event.email, event.otp);
    outcome_messages::show(*local, verified);
    if (alive.expired())
        co_return;
    if (verified.failed()) {
        requestFailed("forgotPasswordOTPverify", OTPSent{});
        co_return;
    }
    if (verified.accepted()) {
        emitState(OTPVerifed{});
        co_return;
    }
    // A refused code shows OTPWrong for 1000 ms, then OTPSent, so another code can be typed
    // without a new send.
    emitState(OTPWrong{});
    co_await delays::wait(wrongCodePause);
    if (alive.expired())
        co_return;
    emitState(OTPSent{});
}

QCoro::Task<> ForgotPasswordBloc::updatePassword(UpdatePassword event) {
    const std::weak_ptr<void> alive = aliveToken();
    ApiServices *api = mApi;
    LocalDatas *local = mLocal;
    emitState(LoadingState{});
    const ApiResult<> changed = co_await api->resetPasswordRequest(event.email, event.password);
    outcome_messages::show(*local, changed);
    if (alive.expired())
        co_return;
    if (changed.failed()) {
        requestFailed("resetPasswordRequest", OTPVerifed{});
        co_return;
    }
    if (!changed.accepted()) {
        emitState(OTPWrong{});
        co_return;
    }
    emitState(PasswordResetSuccess{});
    co_await delays::wait(successPause);
    // The pause suspended the handler again, hence the second check; `context` is a QPointer and
    // turns null if the screen was destroyed meanwhile.
    if (alive.expired() || !event.context)
        co_return;
    ui_hooks::replaceAll(event.context, QStringLiteral("/landing_screen"));
}
