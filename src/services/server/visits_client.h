#pragma once

#include "base/visits/appointment_details.h"
#include "base/visits/count_list.h"
#include "base/visits/direct_appointment.h"
#include "base/visits/new_patient.h"
#include "base/visits/search_patient_model.h"
#include "services/server/api_frame.h"

#include <QDateTime>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>

class ByteFeed;

// The visit workflow: the dated list and its counts, the card actions, the visit of a recording without a
// known patient, the direct visit, the patient search and types.
class VisitsClient : public ApiArea {
public:
    VisitsClient(ApiFrame &frame, HiveAccess hive) : ApiArea(frame), mHive(std::move(hive)) {}

    // The dated visit list under one filter; no value on any failure. `day` none lists every date.
    [[nodiscard]] QCoro::Task<ApiResult<QList<AppointmentDetails>>>
    getAppointments(VisitFilter filter, std::optional<QDateTime> day);
    // The same request with the reply's bytes left unread, for the visit list to read off the
    // interface thread; `received` is false when the exchange failed (logged). A reply outside
    // 2xx leaves its status: the service answered, so the network is not to blame. A 401 ends
    // the session as a refused one. With `feed` the bytes go there as they arrive instead, and
    // a list of any length may come: its reader bounds it by rows. It shows nothing: the reply is
    // judged by acceptAppointments once read.
    struct AppointmentsReply {
        bool received = false;
        int status = 0;
        QByteArray bytes;
        // A reply came, whatever it held.
        bool answered() const { return received || status > 0; }
    };
    [[nodiscard]] QCoro::Task<AppointmentsReply> getAppointmentsReply(VisitFilter filter,
                                                                      std::optional<QDateTime> day,
                                                                      std::shared_ptr<ByteFeed> feed = {});
    // The rows of a visit-list payload; throws when it is not a list or a row cannot be read.
    // Safe on any thread.
    static QList<AppointmentDetails> appointmentRows(const Json &payload);
    // Judges a visit-list reply read elsewhere: its status and its object without the rows (none
    // when the bytes were no JSON object), and why the rows could not be read, if so. Logs and
    // reports as every operation does.
    bool acceptAppointments(int status, std::optional<Json> envelope, const QString &rowsError);
    // Replaces LocalDatas::countList; an unreadable or failed reply keeps the counts it had.
    [[nodiscard]] QCoro::Task<ApiResult<>> dropDownCounts(std::optional<QDateTime> day);
    // Marks a visit read, or restores a deleted one with action "restore".
    [[nodiscard]] QCoro::Task<ApiResult<>> changeAsReadNotes(QString bookingAppointmentId,
                                                             QString action = QStringLiteral("read"));
    // Posts the visit to the EHR or withdraws it; the server switches.
    [[nodiscard]] QCoro::Task<ApiResult<>> postAndUnpostInEHR(QString bookingAppointmentId);
    // Once the server deleted it, the local visit cache drops the visit's rows.
    [[nodiscard]] QCoro::Task<ApiResult<>> deleteSOUPNotes(QString bookingAppointmentId);
    // A visit for a recording without a known patient ("Record", "Dictate" or "upload"); no value
    // on any failure.
    [[nodiscard]] QCoro::Task<ApiResult<PatientData>> addUnknownPerson(QString visitKind);
    // Accepted when the visit was created; a refusal's own words, when the server gave any, are
    // in the result's refusal.
    [[nodiscard]] QCoro::Task<ApiResult<>> createDirectAppointment(DirectAppointment appointment);
    [[nodiscard]] QCoro::Task<ApiResult<QList<SearchPatientModel>>> getPatientList(QString searchText);
    // The patient type names; no value on any failure (the callers take defaultPatientTypes).
    [[nodiscard]] QCoro::Task<ApiResult<QStringList>> getPatientTypes();
    static QStringList defaultPatientTypes() { return {QStringLiteral("New Patient")}; }

private:
    // Where the visit list is kept for a start without the network.
    HiveAccess mHive;
};
