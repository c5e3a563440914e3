#include "services/common/get_it_bindings.h"

#include "base/common/dev_debug_extension.h"
#include "base/visits/upload_audio_model.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/server/api_services.h"
#include "services/visits/independent_threads.h"

namespace get_it_bindings {

namespace {
void logStep(const char *step, const std::exception &e) {
    DevDebugExtension::toLog(
        QString::fromUtf8(e.what()),
        QStringLiteral("basicDataSettings %1 got this error =>").arg(QLatin1String(step)));
}

// Uploads that a client ended during wait in the queue again; the count is what a drain of this
// provider would send. Which entries are this provider's is known only with the profile.
[[nodiscard]] QCoro::Task<> countPendingUploads(LocalDatas &local) {
    try {
        co_await independent_threads::reclaimInterruptedUploads();
        local.pendingUploadCount = independent_threads::drainableCount();
        independent_threads::announceQueueNotice();
    } catch (const std::exception &e) {
        // An unreadable queue is left alone: no drain, and nothing overwrites it.
        logStep("pending uploads", e);
        local.pendingUploadCount = 0;
    }
}
} // namespace

SessionLoadSteps &sessionLoadSteps() {
    static SessionLoadSteps steps;
    return steps;
}

[[nodiscard]] QCoro::Task<ApiResult<>> basicDataSettings(LocalDatas &local, ApiServices &api) {
    // Copies: a hook re-wired while a step runs must not vanish under it.
    const SessionLoadSteps steps = sessionLoadSteps();

    ApiResult<> out = co_await api.getBasicInfo();
    if (out.failed())
        co_return out;

    try {
        if (steps.dropDownCounts)
            out.follow(co_await steps.dropDownCounts(QDateTime::currentDateTime()));
    } catch (const std::exception &e) {
        logStep("dropDownCounts", e);
    }

    co_await countPendingUploads(local);

    try {
        if (steps.getTemplates) {
            ApiResult<QList<TemplateModel>> templates = co_await steps.getTemplates();
            out.follow(templates);
            local.templates = std::move(templates).valueOr();
        }
    } catch (const std::exception &e) {
        logStep("getTemplates", e);
    }
    try {
        if (steps.genralTemplates) {
            ApiResult<QList<TemplateModel>> templates = co_await steps.genralTemplates();
            out.follow(templates);
            local.generalTemplates = std::move(templates).valueOr();
        }
    } catch (const std::exception &e) {
        logStep("genralTemplates", e);
    }
    try {
        if (steps.getPatientTypes) {
            ApiResult<QStringList> types = co_await steps.getPatientTypes();
            out.follow(types);
            local.patientTypes = std::move(types).valueOr(ApiServices::defaultPatientTypes());
        }
    } catch (const std::exception &e) {
        logStep("getPatientTypes", e);
    }

    if (local.pendingUploadCount > 0 && steps.startUploadOfflineAudios)
        steps.startUploadOfflineAudios();
    // Uploads an earlier run saw taken wait for the visit list to show them.
    independent_threads::startConfirmationWatch();
    co_return out;
}

[[nodiscard]] QCoro::Task<ApiResult<>> userDetailsDataSettings(ApiServices &api) {
    co_return co_await api.getBasicInfo();
}

[[nodiscard]] QCoro::Task<ApiResult<>> reconnectDataSettings(LocalDatas &local, ApiServices &api) {
    // A session that began while the service was away may hold no profile, and then no queued
    // recording counts as this provider's: the profile comes first, then the count.
    ApiResult<> out = co_await api.getBasicInfo();
    if (out.failed())
        DevDebugExtension::toLog(QStringLiteral("the profile could not be had"),
                                 QStringLiteral("basicDataSettings getBasicInfo got this error =>"));
    const ApiResult<> specialities = co_await api.getAllSpec();
    out.follow(specialities);
    if (specialities.failed())
        DevDebugExtension::toLog(QStringLiteral("the specialities could not be had"),
                                 QStringLiteral("basicDataSettings getAllSpec got this error =>"));
    co_await countPendingUploads(local);
    co_return out;
}

} // namespace get_it_bindings
