#pragma once

#include "base/notes/template_model.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>

namespace get_it_bindings {

// The steps of the session data load that live in other parts of the client. Each is wired at
// start-up; a step left empty is skipped and leaves its session field as it is. Hooks that are
// coroutines take their data as parameters, never as lambda captures.
struct SessionLoadSteps {
    // Fills LocalDatas::countList for the given local date and time.
    std::function<QCoro::Task<>(QDateTime now)> dropDownCounts;
    // Each gives its neutral result (an empty list, the default patient type) on failure.
    std::function<QCoro::Task<QList<TemplateModel>>()> getTemplates;
    std::function<QCoro::Task<QList<TemplateModel>>()> genralTemplates;
    std::function<QCoro::Task<QStringList>()> getPatientTypes;
    // Starts draining the pending-upload queue; not awaited.
    std::function<void()> startUploadOfflineAudios;
};

// The process's steps, to be wired once at start-up.
SessionLoadSteps &sessionLoadSteps();

// The session data load after sign-in and at a start with a stored token: the profile (with the
// specialities), the counts, the pending-upload count, both template lists, the patient types,
// then the queue drain when entries wait. A failure of the profile request stops it and raises;
// the later steps never fail.
[[nodiscard]] QCoro::Task<> basicDataSettings();

// Reloads the profile only.
[[nodiscard]] QCoro::Task<> userDetailsDataSettings();

// When the network comes back: the profile, the specialities, then the pending-upload count, so
// that a session that began without its profile still sends its queued recordings. Never raises:
// what fails is logged.
[[nodiscard]] QCoro::Task<> reconnectDataSettings();

} // namespace get_it_bindings
