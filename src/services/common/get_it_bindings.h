#pragma once

#include "base/notes/template_model.h"
#include "services/server/api_result.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>

class ApiServices;
class LocalDatas;

namespace get_it_bindings {

// The steps of the session data load that live in other parts of the client. Each is wired at
// start-up; a step left empty is skipped and leaves its session field as it is. Hooks that are
// coroutines take their data as parameters, never as lambda captures.
struct SessionLoadSteps {
    // Fills LocalDatas::countList for the given local date and time.
    std::function<QCoro::Task<ApiResult<>>(QDateTime now)> dropDownCounts;
    // Without a value the session takes the neutral one (an empty list, the default patient type).
    std::function<QCoro::Task<ApiResult<QList<TemplateModel>>>()> getTemplates;
    std::function<QCoro::Task<ApiResult<QList<TemplateModel>>>()> genralTemplates;
    std::function<QCoro::Task<ApiResult<QStringList>>()> getPatientTypes;
    // Starts draining the pending-upload queue; not awaited.
    std::function<void()> startUploadOfflineAudios;
};

// The process's steps, to be wired once at start-up.
SessionLoadSteps &sessionLoadSteps();

// The session data load after sign-in and at a start with a stored token: the profile (with the
// specialities), the counts, the pending-upload count, both template lists, the patient types,
// then the queue drain when entries wait. A failure of the profile request stops it (Failed);
// the later steps never fail. The messages of every step, in order, are for the caller to show.
[[nodiscard]] QCoro::Task<ApiResult<>> basicDataSettings(LocalDatas &local, ApiServices &api);

// Reloads the profile only.
[[nodiscard]] QCoro::Task<ApiResult<>> userDetailsDataSettings(ApiServices &api);

// When the network comes back: the profile, the specialities, then the pending-upload count, so
// that a session that began without its profile still sends its queued recordings. What fails is
// logged; the messages are for the caller to show.
[[nodiscard]] QCoro::Task<ApiResult<>> reconnectDataSettings(LocalDatas &local, ApiServices &api);

} // namespace get_it_bindings
