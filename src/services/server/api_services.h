#pragma once

#include "base/account/user_info.h"
#include "base/common/json_reader.h"
#include "base/common/raising.h"
#include "base/onboarding/create_account_model.h"
#include "base/onboarding/scribe_model.h"
#include "base/settings/schedule_model.h"
#include "base/support/scribe_detail.h"
#include "base/visits/count_list.h"
#include "services/common/store_retrive_keys.h"
#include "services/server/api_operations.h"
#include "services/server/api_outcome.h"
#include "services/server/api_result.h"
#include "services/server/dio_services.h"

#include "base/account/plan_model.h"
#include "base/account/receipt.h"
#include "base/notes/addendum.h"
#include "base/notes/custom_template.h"
#include "base/notes/edit_template_model.h"
#include "base/notes/macros_model.h"
#include "base/notes/soap.h"
#include "base/notes/template_model.h"
#include "base/onboarding/contact_us_model.h"
#include "base/settings/pdf_preference.h"
#include "base/support/feedback_model.h"
#include "base/support/issue_category_model.h"
#include "base/support/notifications_model.h"
#include "base/support/support_model.h"
#include "base/support/ticket.h"
#include "base/support/ticket_message.h"
#include "base/visits/appointment_details.h"
#include "base/visits/direct_appointment.h"
#include "base/visits/new_patient.h"
#include "base/visits/search_patient_model.h"
#include <QDateTime>
#include <QStringList>
#include <utility>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class LocalDatas;

// The one client of the service's API. Keeps no state between requests: the token is read from
// LocalDatas on every call. Every operation gives an ApiResult: the value when it has one, how the
// exchange was judged (a transport failure is logged and reported as Failed, never raised) and
// the messages the provider is to be told, which the state holder or screen that asked shows
// (outcome_messages::show). The client shows nothing itself, with two exceptions named where
// they stand: the end of a session the service refused (through the port start-up hands it), and
// addUnknownPerson.
class ApiServices : public StoreRetriveKeys {
public:
    ApiServices();

    static constexpr int accId = 2;

    // URL of an operation.
    static QString url(const api::Operation &op);
    // Headers of a header form with the given token.
    static RequestOptions options(const api::Operation &op, const std::optional<QString> &token);

    // Sends one operation and judges the reply, with the message the provider is to see in the
    // outcome. A transport failure is logged and reported as Failed; a reply too large to take
    // carries transport::tooLargeMessage, since nothing else would tell the provider why the
    // screen stays empty.
    [[nodiscard]] QCoro::Task<ApiOutcome> report(const api::Operation &op,
                                                 std::optional<Json> body = std::nullopt,
                                                 const char *payloadKey = "data");
    // report() for the many operations whose result is whether the server accepted.
    [[nodiscard]] QCoro::Task<ApiResult<>> flag(const api::Operation &op,
                                                std::optional<Json> body = std::nullopt);

    // Rows of a list payload as records; one unreadable row makes the whole list unreadable.
    template <typename T> static QList<T> rows(const Json &payload) {
        if (!payload.is_array())
            throw ReadError("payload is not a list");
        QList<T> out;
        out.reserve(qsizetype(payload.size()));
        for (const Json &row : payload)
            out.append(T::fromJson(row));
        return out;
    }
    // The first row of a list payload.
    static const Json &firstRow(const Json &payload);

    // Visit rows and the note come with "&#039;" for apostrophes.
    static Json repairApostrophes(const Json &row);
    // Whether any text of the value holds "&#039;"; most replies hold none and need no copy.
    static bool needsApostropheRepair(const Json &value);

    // The message a refused reply gives the provider by the operation's mode (none when it says
    // nothing); false when the reply's message is there but not text.
    static bool refusalMessage(const api::Operation &op, const Json &body,
                               std::optional<ApiOutcome::Message> &message);
    void logError(const api::Operation &op, const QString &error) const;

    // ---- sign-in, password and sign-up
    // Signs in and prepares the session (doBasicThings). Accepted only when both the sign-in and
    // the preparation succeeded; a failed preparation leaves no token in the session or the store.
    // A token that cannot be kept says why in the messages.
    [[nodiscard]] QCoro::Task<ApiResult<>> login(QString password, QString userName);
    // Token into the session and the store, then the specialities and the session data load.
    // Failed when any step fails (logged under the sign-in).
    [[nodiscard]] QCoro::Task<ApiResult<>> doBasicThings(QString token);
    // No request: clears the token and wipes the session.
    [[nodiscard]] QCoro::Task<> logout();

    inline static const QString sessionExpiredMessage =
        QStringLiteral("Your session has expired. Please sign in again.");
    // Whether a refused reply to a request that carried the session's token says the service no
    // longer takes that token (the visit list's poll asks this of every refusal).
    static bool refusesSession(int status, const Json &body);
    // The service stopped taking the token: recordings under way are stopped and kept on disk,
    // the session ends as at sign-out (the pending uploads wait for this provider's next sign-in,
    // which drains them) and the window goes to the sign-in screen with sessionExpiredMessage.
    // Once per session.
    [[nodiscard]] QCoro::Task<> endRefusedSession();
    // Starts endRefusedSession once for the session holding the token now.
    void sessionRefused();
    // The one way the client reaches the screens with a message of its own. The end of a session
    // the service refused is no answer to any caller (whatever request heard the refusal, the
    // whole window goes), so start-up hands the client this port, which takes the window to the
    // sign-in screen and says why there. Without one (a program without a window) the session
    // still ends and nothing is shown.
    using SignInPort = std::function<void(QObject *window, const QString &message)>;
    void setSignInPort(SignInPort port) { mSignIn = std::move(port); }
    [[nodiscard]] QCoro::Task<ApiResult<>> forgotPassword(QString email);
    [[nodiscard]] QCoro::Task<ApiResult<>> forgotPasswordOTPverify(QString email, QString code);
    [[nodiscard]] QCoro::Task<ApiResult<>> resetPasswordRequest(QString email, QString newPassword);
    [[nodiscard]] QCoro::Task<ApiResult<>> createAccount(CreateAccountModel model);
    [[nodiscard]] QCoro::Task<ApiResult<>> resendNewUserMobileOTP(CreateAccountModel model);
    [[nodiscard]] QCoro::Task<ApiResult<>> resendNewUserEmailOTP(CreateAccountModel model);
    [[nodiscard]] QCoro::Task<ApiResult<>> verifyNewUserMobileOTP(CreateAccountModel model, QString code);
    [[nodiscard]] QCoro::Task<ApiResult<>> verifyNewUserEmailOTP(CreateAccountModel model, QString code);
    // No value on any failure.
    [[nodiscard]] QCoro::Task<ApiResult<QList<ScribeModel>>> getScribeList();

    // ---- profile and settings
    // Sets LocalDatas::userInfo: from the server when online (or the site answers), else, and on
    // a refused or unreadable reply, the stored copy. Failed only when the profile request could
    // not be made; offline the stored copy is taken without a request and the result is Accepted.
    [[nodiscard]] QCoro::Task<ApiResult<>> getBasicInfo();
    // Replaces LocalDatas::specialities with the master list.
    [[nodiscard]] QCoro::Task<ApiResult<>> getAllSpec();
    // Uploads the profile form (and picture), then reloads the profile. Accepted when the server
    // took the form, with the refusal's message (or the reload's) for the caller to show. A
    // failed upload is Failed.
    [[nodiscard]] QCoro::Task<ApiResult<>> updateBasicInfo(std::optional<QString> imagePath,
                                                           SaveUserInfo info);
    [[nodiscard]] QCoro::Task<ApiResult<>> removeProfileImage();
    // The server's message goes to the top banner when accepted, to the snack bar when refused.
    [[nodiscard]] QCoro::Task<ApiResult<>> updatePassword(QString oldPassword, QString newPassword,
                                                          QString confirmPassword);
    [[nodiscard]] QCoro::Task<ApiResult<>> sendOTP(QString mobile, QString countryCode);
    [[nodiscard]] QCoro::Task<ApiResult<>> verifyOTP(QString mobile, QString countryCode, QString code);
    // Saves the default template and the consent prompt, then reloads the profile; accepted only
    // when the reload could be made too.
    [[nodiscard]] QCoro::Task<ApiResult<>> updatePreference(std::optional<QString> defPromptId,
                                                            std::optional<QString> defPromptName,
                                                            bool isEnableConsent,
                                                            std::optional<QString> consentText);
    // Whether the HIPAA setting is on; no value for a failed, refused or unreadable read.
    [[nodiscard]] QCoro::Task<ApiResult<bool>> hipaaValueRead();
    [[nodiscard]] QCoro::Task<ApiResult<>> hipaaComplainceActivate(bool enable);
    [[nodiscard]] QCoro::Task<ApiResult<ScribeDetail>> getScribeDetail();
    // The days whose entry is not null, in the reply's order; no value on any failure.
    [[nodiscard]] QCoro::Task<ApiResult<QList<ScheduleModel>>> getDocSchedule();
    [[nodiscard]] QCoro::Task<ApiResult<>> setDocSchedule(QList<ScheduleModel> schedule);
    // The stored week with the days whose times could not be read named apart (left out of days).
    struct ScheduleRead {
        QList<ScheduleModel> days;
        QStringList unreadableDays;
    };
    [[nodiscard]] QCoro::Task<ApiResult<ScheduleRead>> readDocSchedule();
    // The schedule request's JSON text; a day given twice keeps its last times.
    static QString scheduleText(const QList<ScheduleModel> &schedule);

    // ---- visits
    // The dated visit list under one filter; no value on any failure. `day` none lists every date.
    [[nodiscard]] QCoro::Task<ApiResult<QList<AppointmentDetails>>>
    getAppointments(VisitFilter filter, std::optional<QDateTime> day);
    // The same request with the reply's bytes left unread, for the visit list to read off the
    // interface thread; `received` is false when the exchange failed (logged). A reply outside
    // 2xx leaves its status: the service answered, so the network is not to blame. A 401 ends
    // the session as a refused one. With `onBytes` the bytes go there as they arrive instead, and
    // a list of any length may come: its reader bounds it by rows. It shows nothing: the reply is
    // judged by acceptAppointments once read.
    struct AppointmentsReply {
        bool received = false;
        int status = 0;
        QByteArray bytes;
        // A reply came, whatever it held.
        bool answered() const { return received || status > 0; }
    };
    [[nodiscard]] QCoro::Task<AppointmentsReply>
    getAppointmentsReply(VisitFilter filter, std::optional<QDateTime> day,
                         std::function<void(QByteArray)> onBytes = {});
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
    [[nodiscard]] QCoro::Task<ApiResult<PatientData>> createUnknownVisit(QString visitKind);
    // createUnknownVisit in the shape the visit save awaits (it lives with the upload workers):
    // shows the result's messages itself, as the one operation that still does until its caller
    // takes them, and raises a failed exchange.
    Raising<std::optional<PatientData>> addUnknownPerson(QString visitKind);
    // Accepted when the visit was created; a refusal's own words, when the server gave any, are
    // in the result's refusal.
    [[nodiscard]] QCoro::Task<ApiResult<>> createDirectAppointment(DirectAppointment appointment);
    [[nodiscard]] QCoro::Task<ApiResult<QList<SearchPatientModel>>> getPatientList(QString searchText);
    // The patient type names; no value on any failure (the callers take defaultPatientTypes).
    [[nodiscard]] QCoro::Task<ApiResult<QStringList>> getPatientTypes();
    static QStringList defaultPatientTypes() { return {QStringLiteral("New Patient")}; }

    // ---- notes, macros, templates, print settings
    // The note of a visit's audio (none inside when the server has none); no value when the reply
    // or the note cannot be read or the exchange failed.
    [[nodiscard]] QCoro::Task<ApiResult<std::optional<Soap>>> getSoapNote(QString audioId);
    // Saves one section; accepted when the save was (HTTP 200 and no refusal).
    [[nodiscard]] QCoro::Task<ApiResult<>> updateSoapNotes(QString audioId, QString sectionTitle,
                                                           QString text);
    // The "fieldType" a section title is saved under.
    static QString soapFieldType(const QString &sectionTitle);
    [[nodiscard]] QCoro::Task<ApiResult<QList<Addendum>>> getAddendum(QString audioId);
    // Uploads a spoken or written addendum; Failed without a session token (nothing is sent).
    [[nodiscard]] QCoro::Task<ApiResult<>> sendAddendum(QString audioId, std::optional<QString> recordingPath,
                                                        std::optional<QString> fileSize, QString description,
                                                        std::optional<QString> audioLength);
    [[nodiscard]] QCoro::Task<ApiResult<QList<MacrosModel>>> getMacrosList();
    [[nodiscard]] QCoro::Task<ApiResult<>> deleteMacros(qint64 id);
    // Inserts a macro without id, updates one with an id.
    [[nodiscard]] QCoro::Task<ApiResult<>> updateMacros(MacrosModel macro);
    [[nodiscard]] QCoro::Task<ApiResult<QList<TemplateModel>>> genralTemplates();
    [[nodiscard]] QCoro::Task<ApiResult<QList<TemplateModel>>> getTemplates();
    [[nodiscard]] QCoro::Task<ApiResult<QList<CustomTemplate>>> getCustomTemplates();
    [[nodiscard]] QCoro::Task<ApiResult<>> createOrUpdateTemplate(EditTemplateModel model);
    [[nodiscard]] QCoro::Task<ApiResult<>> deleteTemplate(QString id);
    // No value when the provider has none stored or on any failure.
    [[nodiscard]] QCoro::Task<ApiResult<PdfPreference>> getPrintSettings();
    // Failed without a session token (nothing is sent).
    [[nodiscard]] QCoro::Task<ApiResult<>> savePrintSettings(PdfPreference preference, QString headerLogoPath,
                                                             std::optional<QString> footerLogoPath);

    // ---- support, notifications, chat history, billing
    [[nodiscard]] QCoro::Task<ApiResult<QList<IssueCategoryModel>>> getIssueCate();
    // Accepted when the server took the ticket; a failed upload is Failed.
    [[nodiscard]] QCoro::Task<ApiResult<>> createTicket(QString supportType, QString priority,
                                                        QString description,
                                                        std::optional<QString> attachmentPath);
    [[nodiscard]] QCoro::Task<ApiResult<QList<Ticket>>> getTickets();
    [[nodiscard]] QCoro::Task<ApiResult<QList<TicketMessage>>> getTicketChat(qint64 ticketId);
    // Whether the server took the reply.
    [[nodiscard]] QCoro::Task<ApiResult<>> sendTicketReply(QString message, qint64 ticketId);
    [[nodiscard]] QCoro::Task<ApiResult<QList<FeedbackModel>>> getFeedbacks();
    // Whether the server took the feedback (FeedbackBloc::tellSent says any failure on screen).
    [[nodiscard]] QCoro::Task<ApiResult<>> sendFeedBack(QString text);
    // Waits 3 s before asking, on every call (the app bar polls it).
    [[nodiscard]] QCoro::Task<ApiResult<QList<NotificationsModel>>> getNotification();
    // The scribe chat's history with the given scribe; the form is sent at most once.
    [[nodiscard]] QCoro::Task<ApiResult<QList<SupportModel>>> getSupportChat(QString scribeUserId);
    // The assigned scribe's chat name and picture address.
    [[nodiscard]] QCoro::Task<ApiResult<std::pair<QString, std::optional<QString>>>>
    getScribeNameAndProfile();
    // The assigned scribe's user id.
    [[nodiscard]] QCoro::Task<ApiResult<qint64>> getConvID();
    [[nodiscard]] QCoro::Task<ApiResult<QList<PlanModel>>> getPlans();
    struct RemainingTime {
        QString message;
        bool ok = false;
        std::optional<QString> planName;
    };
    // Always with a value: the fallback text when the answer cannot be had.
    [[nodiscard]] QCoro::Task<ApiResult<RemainingTime>> getExpiryRemainingTime();
    [[nodiscard]] QCoro::Task<ApiResult<>> cancelCurrentSubscription();
    [[nodiscard]] QCoro::Task<ApiResult<QList<Receipt>>> getReceipts();
    // The business pricing request; accepted only when the server took the request.
    [[nodiscard]] QCoro::Task<ApiResult<>> contactUs(ContactUsModel model);

private:
    // report()'s request: the reply, or on a transport failure the outcome that reports it.
    // `keepBytes` leaves the body unread.
    [[nodiscard]] QCoro::Task<std::variant<ApiReply, ApiOutcome>>
    exchange(const api::Operation &op, std::optional<Json> body, bool keepBytes);
    ApiOutcome judge(const api::Operation &op, ApiReply reply, const char *payloadKey) const;
    // The operations answered with any body: refused only by a status outside 2xx or a JSON object
    // that plainly says so (transport::refusesPlainly).
    ApiOutcome judgeStatusOnly(const api::Operation &op, ApiReply reply, const char *payloadKey) const;

    LocalDatas &mLocal;
    DioServices &mDio;
    // The session whose refusal is being handled, so that the replies of one burst end it once.
    mutable std::optional<quint64> mRefusedSerial;
    SignInPort mSignIn;
};
