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

// The one client of the service's API. Keeps no state between requests: the token and the
// current context are read from LocalDatas on every call.
// Most operations report a transport failure in their result (logged, the neutral value). Those
// that raise it to the caller return Raising<T>, so a call site sees that it needs a try.
// An operation that gives its ApiOutcome shows nothing: the message in it is for the caller to
// show (outcome_messages::show on the screens); the others show their refusals themselves.
class ApiServices : public StoreRetriveKeys {
public:
    ApiServices();

    static constexpr int accId = 2;

    // URL of an operation.
    static QString url(const api::Operation &op);
    // Headers of a header form with the given token.
    static RequestOptions options(const api::Operation &op, const std::optional<QString> &token);

    // Sends one operation and judges the reply, with the message the provider is to see in the
    // outcome. A transport failure raises for operations marked so, and is otherwise logged and
    // reported as Failed; a reply too large to take is the one failure shown here, before raising,
    // since a raised failure carries no outcome.
    [[nodiscard]] QCoro::Task<ApiOutcome> report(const api::Operation &op,
                                                 std::optional<Json> body = std::nullopt,
                                                 const char *payloadKey = "data");
    // report() for the operations that show their own message: shows the outcome's message.
    [[nodiscard]] QCoro::Task<ApiOutcome>
    run(const api::Operation &op, std::optional<Json> body = std::nullopt, const char *payloadKey = "data");
    // Accepted or not, for the many operations whose result is a success flag.
    [[nodiscard]] QCoro::Task<bool> runFlag(const api::Operation &op,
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

    // Shows a text as the operation's refusals are shown (snack bar or top banner). False when
    // there was no screen to show it on.
    bool showMessage(const QString &text, bool topBanner) const;
    // The message a refused reply gives the provider by the operation's mode (none when it says
    // nothing); false when the reply's message is there but not text.
    static bool refusalMessage(const api::Operation &op, const Json &body,
                               std::optional<ApiOutcome::Message> &message);
    void logError(const api::Operation &op, const QString &error) const;

    // ---- sign-in, password and sign-up
    // Signs in and prepares the session (doBasicThings). A refused or unreadable reply gives
    // false, and so does a failed preparation, which leaves no token in the session or the store.
    // A transport failure of the sign-in request, or a failed device-id lookup, raises.
    Raising<bool> login(QString password, QString userName);
    // Token into the session and the store, then the specialities and the session data load.
    // Catches nothing.
    Raising<> doBasicThings(QString token);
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
    Raising<bool> forgotPassword(QString email);
    Raising<bool> forgotPasswordOTPverify(QString email, QString code);
    Raising<bool> resetPasswordRequest(QString email, QString newPassword);
    Raising<bool> createAccount(CreateAccountModel model);
    [[nodiscard]] QCoro::Task<bool> resendNewUserMobileOTP(CreateAccountModel model);
    [[nodiscard]] QCoro::Task<bool> resendNewUserEmailOTP(CreateAccountModel model);
    [[nodiscard]] QCoro::Task<bool> verifyNewUserMobileOTP(CreateAccountModel model, QString code);
    [[nodiscard]] QCoro::Task<bool> verifyNewUserEmailOTP(CreateAccountModel model, QString code);
    // Empty on any failure.
    [[nodiscard]] QCoro::Task<QList<ScribeModel>> getScribeList();

    // ---- profile and settings
    // Sets LocalDatas::userInfo: from the server when online (or the site answers), else, and on
    // a refused or unreadable reply, the stored copy. Raises on a transport failure of the
    // profile request.
    Raising<> getBasicInfo();
    // Replaces LocalDatas::specialities with the master list. Raises on a transport failure.
    Raising<> getAllSpec();
    // Uploads the profile form (and picture), then reloads the profile. Gives whether the server
    // took the form, with the refusal's message for the caller to show. A failed upload raises.
    Raising<ApiOutcome> updateBasicInfo(std::optional<QString> imagePath, SaveUserInfo info);
    [[nodiscard]] QCoro::Task<bool> removeProfileImage();
    // Shows the server's message: top banner when accepted, snack bar when refused. True only when
    // the server accepted the change. Raises on a transport failure.
    Raising<bool> updatePassword(QString oldPassword, QString newPassword, QString confirmPassword);
    [[nodiscard]] QCoro::Task<bool> sendOTP(QString mobile, QString countryCode);
    [[nodiscard]] QCoro::Task<bool> verifyOTP(QString mobile, QString countryCode, QString code);
    // Saves the default template and the consent prompt, then reloads the profile.
    [[nodiscard]] QCoro::Task<bool> updatePreference(std::optional<QString> defPromptId,
                                                     std::optional<QString> defPromptName,
                                                     bool isEnableConsent,
                                                     std::optional<QString> consentText);
    [[nodiscard]] QCoro::Task<bool> hipaaValueCheck();
    // The same read telling a failed or refused one (none) from a setting that is off.
    [[nodiscard]] QCoro::Task<std::optional<bool>> hipaaValueRead();
    [[nodiscard]] QCoro::Task<bool> hipaaComplainceActivate(bool enable);
    [[nodiscard]] QCoro::Task<std::optional<ScribeDetail>> getScribeDetail();
    // The days whose entry is not null, in the reply's order; empty on any failure.
    [[nodiscard]] QCoro::Task<QList<ScheduleModel>> getDocSchedule();
    [[nodiscard]] QCoro::Task<ApiOutcome> setDocSchedule(QList<ScheduleModel> schedule);
    // The stored week with the days whose times could not be read named apart (left out of days).
    struct ScheduleRead {
        QList<ScheduleModel> days;
        QStringList unreadableDays;
    };
    [[nodiscard]] QCoro::Task<ScheduleRead> readDocSchedule();
    // The schedule request's JSON text; a day given twice keeps its last times.
    static QString scheduleText(const QList<ScheduleModel> &schedule);

    // ---- visits
    // The dated visit list under one filter; empty on any failure. `day` none lists every date.
    [[nodiscard]] QCoro::Task<QList<AppointmentDetails>> getAppointments(VisitFilter filter,
                                                                         std::optional<QDateTime> day);
    // The same request with the reply's bytes left unread, for the visit list to read off the
    // interface thread; `received` is false when the exchange failed (logged). A reply outside
    // 2xx leaves its status: the service answered, so the network is not to blame. A 401 ends
    // the session as a refused one. With `onBytes` the bytes go there as they arrive instead, and
    // a list of any length may come: its reader bounds it by rows.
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
    [[nodiscard]] QCoro::Task<> dropDownCounts(std::optional<QDateTime> day);
    // Marks a visit read, or restores a deleted one with action "restore". Raises on a transport
    // failure.
    Raising<ApiOutcome> changeAsReadNotes(QString bookingAppointmentId,
                                          QString action = QStringLiteral("read"));
    // Posts the visit to the EHR or withdraws it; the server switches.
    [[nodiscard]] QCoro::Task<ApiOutcome> postAndUnpostInEHR(QString bookingAppointmentId);
    // Once the server deleted it, the local visit cache drops the visit's rows. Raises on a
    // transport failure.
    Raising<ApiOutcome> deleteSOUPNotes(QString bookingAppointmentId);
    // A visit for a recording without a known patient ("Record", "Dictate" or "upload"). Raises on
    // a transport failure.
    Raising<std::optional<PatientData>> addUnknownPerson(QString visitKind);
    // Whether the visit was created, and why not: the server's "message" of a refusal when it gave
    // one as text; none for a failure or a refusal without one.
    struct DirectAppointmentOutcome {
        bool created = false;
        std::optional<QString> message;
    };
    [[nodiscard]] QCoro::Task<DirectAppointmentOutcome>
    createDirectAppointment(DirectAppointment appointment);
    // Raises on a transport failure.
    Raising<QList<SearchPatientModel>> getPatientList(QString searchText);
    // The patient type names; {"New Patient"} on any failure.
    [[nodiscard]] QCoro::Task<QStringList> getPatientTypes();

    // ---- notes, macros, templates, print settings
    // The note of a visit's audio, none when the server has none. Raises on a transport failure.
    Raising<std::optional<Soap>> getSoapNote(QString audioId);
    // Saves one section; true when the save was accepted (HTTP 200 and no refusal).
    [[nodiscard]] QCoro::Task<bool> updateSoapNotes(QString audioId, QString sectionTitle, QString text);
    // The "fieldType" a section title is saved under.
    static QString soapFieldType(const QString &sectionTitle);
    [[nodiscard]] QCoro::Task<QList<Addendum>> getAddendum(QString audioId);
    // Uploads a spoken or written addendum; false without a session token (nothing is sent) and
    // on any failure.
    [[nodiscard]] QCoro::Task<bool> sendAddendum(QString audioId, std::optional<QString> recordingPath,
                                                 std::optional<QString> fileSize, QString description,
                                                 std::optional<QString> audioLength);
    [[nodiscard]] QCoro::Task<QList<MacrosModel>> getMacrosList();
    [[nodiscard]] QCoro::Task<ApiOutcome> deleteMacros(qint64 id);
    // Inserts a macro without id, updates one with an id.
    [[nodiscard]] QCoro::Task<ApiOutcome> updateMacros(MacrosModel macro);
    [[nodiscard]] QCoro::Task<QList<TemplateModel>> genralTemplates();
    [[nodiscard]] QCoro::Task<QList<TemplateModel>> getTemplates();
    [[nodiscard]] QCoro::Task<QList<CustomTemplate>> getCustomTemplates();
    [[nodiscard]] QCoro::Task<ApiOutcome> createOrUpdateTemplate(EditTemplateModel model);
    [[nodiscard]] QCoro::Task<ApiOutcome> deleteTemplate(QString id);
    [[nodiscard]] QCoro::Task<std::optional<PdfPreference>> getPrintSettings();
    // False without a session token (nothing is sent) and on any failure.
    [[nodiscard]] QCoro::Task<bool> savePrintSettings(PdfPreference preference, QString headerLogoPath,
                                                      std::optional<QString> footerLogoPath);

    // ---- support, notifications, chat history, billing
    // Raises on a transport failure.
    Raising<QList<IssueCategoryModel>> getIssueCate();
    // True when the server took the ticket. A failed upload raises.
    Raising<bool> createTicket(QString supportType, QString priority, QString description,
                               std::optional<QString> attachmentPath);
    [[nodiscard]] QCoro::Task<QList<Ticket>> getTickets();
    // Raises on a transport failure.
    Raising<QList<TicketMessage>> getTicketChat(qint64 ticketId);
    // Whether the server took the reply.
    [[nodiscard]] QCoro::Task<bool> sendTicketReply(QString message, qint64 ticketId);
    [[nodiscard]] QCoro::Task<QList<FeedbackModel>> getFeedbacks();
    // Whether the server took the feedback; any failure says so on screen (the server's refusal,
    // else feedbackNotSentMessage).
    [[nodiscard]] QCoro::Task<bool> sendFeedBack(QString text);
    static inline const QString feedbackNotSentMessage =
        QStringLiteral("Your feedback was not sent. Please try again.");
    // Waits 3 s before asking, on every call (the app bar polls it).
    [[nodiscard]] QCoro::Task<QList<NotificationsModel>> getNotification();
    // The scribe chat's history with the given scribe; the form is sent at most once.
    [[nodiscard]] QCoro::Task<QList<SupportModel>> getSupportChat(QString scribeUserId);
    // The assigned scribe's chat name and picture address.
    [[nodiscard]] QCoro::Task<std::optional<std::pair<QString, std::optional<QString>>>>
    getScribeNameAndProfile();
    // The assigned scribe's user id.
    [[nodiscard]] QCoro::Task<std::optional<qint64>> getConvID();
    [[nodiscard]] QCoro::Task<QList<PlanModel>> getPlans();
    struct RemainingTime {
        QString message;
        bool ok = false;
        std::optional<QString> planName;
    };
    [[nodiscard]] QCoro::Task<RemainingTime> getExpiryRemainingTime();
    [[nodiscard]] QCoro::Task<bool> cancelCurrentSubscription();
    [[nodiscard]] QCoro::Task<QList<Receipt>> getReceipts();
    // The business pricing request.
    // True only when the server took the request.
    [[nodiscard]] QCoro::Task<bool> contactUs(ContactUsModel model);

private:
    // report()'s request: the reply, or on a transport failure the outcome that reports it (a
    // failure raises instead for the operations marked so). `keepBytes` leaves the body unread.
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
};
