/*
 * Gives callers one object for the whole API and hands each call on to the area client that
 * carries it out. The forwarders hold no logic and are no coroutines themselves: they move their
 * arguments on and return the client's task as it is. Arguments of tasks are taken by value, so
 * that no task depends on a caller's variable that may be gone when it resumes. The clients are
 * members built on this object's own ApiFrame, so the object has to outlive the tasks it has given
 * out. The static helpers only compute and need no instance.
 */
#pragma once

#include "services/server/account_client.h"
#include "services/server/api_frame.h"
#include "services/server/notes_client.h"
#include "services/server/profile_client.h"
#include "services/server/support_client.h"
#include "services/server/uploads_client.h"
#include "services/server/visits_client.h"

#include <qcoro/qcorotask.h>

// The one client of the service's API, as its callers know it: the frame (ApiFrame) and the front
// of the six area clients, whose headers say what each operation does. Every operation gives an
// ApiResult: the value when it has one, how the exchange was judged (a transport failure is
// logged and reported as Failed, never raised) and the messages the provider is to be told, which
// the state holder or screen that asked shows (outcome_messages::show). The client shows nothing
// itself, with one exception named where it stands: the end of a session the service refused
// (through the port start-up hands it).
class ApiServices : public ApiFrame {
public:
    // The session and the HTTP client every exchange goes through, the machine's identifier the
    // sign-in sends, and the way to the local store (see HiveAccess).
    ApiServices(LocalDatas &local, DioServices &dio, DeviceInfoServices &device, HiveAccess hive);

    // ---- sign-in, password and sign-up (AccountClient, services/server/account_client.h)
    [[nodiscard]] QCoro::Task<ApiResult<>> login(QString password, QString userName) {
        // The password comes first and the user name second. Both are QString, so the compiler
        // won't notice a swap.
        return mAccount.login(std::move(password), std::move(userName));
    }
    // No row of api::ops bears this name, so there is no single operation whose judgement or
    // message mode describes its result.
    [[nodiscard]] QCoro::Task<ApiResult<>> doBasicThings(QString token) {
        return mAccount.doBasicThings(std::move(token));
    }
    // First of three calls that each take the email anew; nothing in their signatures carries over
    // from one to the next, so the caller keeps it.
    [[nodiscard]] QCoro::Task<ApiResult<>> forgotPassword(QString email) {
        return mAccount.forgotPassword(std::move(email));
    }
    // Takes the email again next to the code, in that order; both are plain texts that the
    // compiler can't tell apart.
    [[nodiscard]] QCoro::Task<ApiResult<>> forgotPasswordOTPverify(QString email, QString code) {
        return mAccount.forgotPasswordOTPverify(std::move(email), std::move(code));
    }
    // Comes after the code has been accepted. The result has no value, so accepted() is all there
    // is to go by.
    [[nodiscard]] QCoro::Task<ApiResult<>> resetPasswordRequest(QString email, QString newPassword) {
        return mAccount.resetPasswordRequest(std::move(email), std::move(newPassword));
    }
    // The model is taken by value and used up here. A caller that will resend or verify a code
    // later must keep its own copy.
    [[nodiscard]] QCoro::Task<ApiResult<>> createAccount(CreateAccountModel model) {
        return mAccount.createAccount(std::move(model));
    }
    // The resend and verify calls take the model once more because their rows send no
    // Authorization header, so nothing in the headers tells which sign-up is meant.
    [[nodiscard]] QCoro::Task<ApiResult<>> resendNewUserMobileOTP(CreateAccountModel model) {
        return mAccount.resendNewUserMobileOTP(std::move(model));
    }
    [[nodiscard]] QCoro::Task<ApiResult<>> resendNewUserEmailOTP(CreateAccountModel model) {
        return mAccount.resendNewUserEmailOTP(std::move(model));
    }
    // The code is passed beside the model and not inside it, so the same model can serve for
    // another try with another code.
    [[nodiscard]] QCoro::Task<ApiResult<>> verifyNewUserMobileOTP(CreateAccountModel model, QString code) {
        return mAccount.verifyNewUserMobileOTP(std::move(model), std::move(code));
    }
    [[nodiscard]] QCoro::Task<ApiResult<>> verifyNewUserEmailOTP(CreateAccountModel model, QString code) {
        return mAccount.verifyNewUserEmailOTP(std::move(model), std::move(code));
    }
    // An accepted reply with no scribes gives an empty list, a failed one no value; valueOr()
    // would make the two look alike.
    [[nodiscard]] QCoro::Task<ApiResult<QList<ScribeModel>>> getScribeList() {
        return mAccount.getScribeList();
    }

    // ---- profile and settings (ProfileClient, services/server/profile_client.h)
    [[nodiscard]] QCoro::Task<ApiResult<>> getBasicInfo() { return mProfile.getBasicInfo(); }
    // Returns no list: the result tells only how the exchange went.
    [[nodiscard]] QCoro::Task<ApiResult<>> getAllSpec() { return mProfile.getAllSpec(); }
    // A null imagePath means that no picture is given with the other details; taking a picture
    // away is a call of its own, removeProfileImage.
    [[nodiscard]] QCoro::Task<ApiResult<>> updateBasicInfo(std::optional<QString> imagePath,
                                                           SaveUserInfo info) {
        return mProfile.updateBasicInfo(std::move(imagePath), std::move(info));
    }
    [[nodiscard]] QCoro::Task<ApiResult<>> removeProfileImage() { return mProfile.removeProfileImage(); }
    // Three texts in the order old, new, confirmation. A mix-up compiles and shows only as a
    // refusal, or as a password the provider didn't mean.
    [[nodiscard]] QCoro::Task<ApiResult<>> updatePassword(QString oldPassword, QString newPassword,
                                                          QString confirmPassword) {
        return mProfile.updatePassword(std::move(oldPassword), std::move(newPassword),
                                       std::move(confirmPassword));
    }
    // Number first, country code second, the same order as in verifyOTP, so that the code is
    // checked against the number it was sent to.
    [[nodiscard]] QCoro::Task<ApiResult<>> sendOTP(QString mobile, QString countryCode) {
        return mProfile.sendOTP(std::move(mobile), std::move(countryCode));
    }
    [[nodiscard]] QCoro::Task<ApiResult<>> verifyOTP(QString mobile, QString countryCode, QString code) {
        return mProfile.verifyOTP(std::move(mobile), std::move(countryCode), std::move(code));
    }
    // The consent switch is a plain bool and so is always stated, while the prompt and the consent
    // text may be absent. Pass the present state of the switch even when only the prompt changes.
    [[nodiscard]] QCoro::Task<ApiResult<>> updatePreference(std::optional<QString> defPromptId,
                                                            std::optional<QString> defPromptName,
                                                            bool isEnableConsent,
                                                            std::optional<QString> consentText) {
        return mProfile.updatePreference(std::move(defPromptId), std::move(defPromptName), isEnableConsent,
                                         std::move(consentText));
    }
    // A missing value is not the same as false. After a failed exchange valueOr() yields false, as
    // if the setting were off, so ask hasValue() where the difference matters.
    [[nodiscard]] QCoro::Task<ApiResult<bool>> hipaaValueCheck() { return mProfile.hipaaValueCheck(); }
    // Takes the state wanted and doesn't flip the present one, so repeating the call with the same
    // argument asks for the same thing.
    [[nodiscard]] QCoro::Task<ApiResult<>> hipaaComplainceActivate(bool enable) {
        return mProfile.hipaaComplainceActivate(enable);
    }
    [[nodiscard]] QCoro::Task<ApiResult<ScribeDetail>> getScribeDetail() {
        return mProfile.getScribeDetail();
    }
    // Gives the bare list of entries; readDocSchedule gives the schedule in the richer form of
    // ProfileClient::ScheduleRead.
    [[nodiscard]] QCoro::Task<ApiResult<QList<ScheduleModel>>> getDocSchedule() {
        return mProfile.getDocSchedule();
    }
    // The row behind it is judged by status, so after an accepted call the schedule still has to
    // be read back to know that it was kept.
    [[nodiscard]] QCoro::Task<ApiResult<>> setDocSchedule(QList<ScheduleModel> schedule) {
        return mProfile.setDocSchedule(std::move(schedule));
    }
    using ScheduleRead = ProfileClient::ScheduleRead;
    [[nodiscard]] QCoro::Task<ApiResult<ScheduleRead>> readDocSchedule() {
        return mProfile.readDocSchedule();
    }
    // Static and without a task, so a screen can word a schedule it already holds without any
    // exchange.
    static QString scheduleText(const QList<ScheduleModel> &schedule) {
        return ProfileClient::scheduleText(schedule);
    }

    // ---- visits (VisitsClient, services/server/visits_client.h)
    [[nodiscard]] QCoro::Task<ApiResult<QList<AppointmentDetails>>>
    getAppointments(VisitFilter filter, std::optional<QDateTime> day) {
        // The filter is passed as it is, while the optional day is moved; a null day stands for no
        // day given.
        return mVisits.getAppointments(filter, std::move(day));
    }
    using AppointmentsReply = VisitsClient::AppointmentsReply;
    // Returns VisitsClient's own reply type. The feed may be left out, which passes an empty
    // pointer, and it is shared so that the caller and the running task can both hold it.
    [[nodiscard]] QCoro::Task<AppointmentsReply> getAppointmentsReply(VisitFilter filter,
                                                                      std::optional<QDateTime> day,
                                                                      std::shared_ptr<ByteFeed> feed = {}) {
        return mVisits.getAppointmentsReply(filter, std::move(day), std::move(feed));
    }
    // Turns a payload into rows without an instance or an exchange, so it can be applied to a
    // reply that was fetched elsewhere.
    static QList<AppointmentDetails> appointmentRows(const Json &payload) {
        return VisitsClient::appointmentRows(payload);
    }
    // A plain call that is over when it returns. That is why rowsError can be borrowed by
    // reference, where the calls that give a task take their texts by value.
    bool acceptAppointments(int status, std::optional<Json> envelope, const QString &rowsError) {
        return mVisits.acceptAppointments(status, std::move(envelope), rowsError);
    }
    [[nodiscard]] QCoro::Task<ApiResult<>> dropDownCounts(std::optional<QDateTime> day) {
        return mVisits.dropDownCounts(std::move(day));
    }
    // Without a second argument the action is "read". The default stands in this signature, so
    // changing it alters the callers that leave it out.
    [[nodiscard]] QCoro::Task<ApiResult<>> changeAsReadNotes(QString bookingAppointmentId,
                                                             QString action = QStringLiteral("read")) {
        return mVisits.changeAsReadNotes(std::move(bookingAppointmentId), std::move(action));
    }
    // Calling it twice undoes it: on a visit not yet posted the first call posts and the second
    // withdraws. After a Failed result the visit's state is unknown, so read it again before
    // another try.
    [[nodiscard]] QCoro::Task<ApiResult<>> postAndUnpostInEHR(QString bookingAppointmentId) {
        return mVisits.postAndUnpostInEHR(std::move(bookingAppointmentId));
    }
    [[nodiscard]] QCoro::Task<ApiResult<>> deleteSOUPNotes(QString bookingAppointmentId) {
        return mVisits.deleteSOUPNotes(std::move(bookingAppointmentId));
    }
    // The value is the PatientData of the reply, and its absence means there is no record to go on
    // with.
    [[nodiscard]] QCoro::Task<ApiResult<PatientData>> addUnknownPerson(QString visitKind) {
        return mVisits.addUnknownPerson(std::move(visitKind));
    }
    [[nodiscard]] QCoro::Task<ApiResult<>> createDirectAppointment(DirectAppointment appointment) {
        return mVisits.createDirectAppointment(std::move(appointment));
    }
    // The text is moved into the task, so a search field may change while the request is still
    // running.
    [[nodiscard]] QCoro::Task<ApiResult<QList<SearchPatientModel>>> getPatientList(QString searchText) {
        return mVisits.getPatientList(std::move(searchText));
    }
    [[nodiscard]] QCoro::Task<ApiResult<QStringList>> getPatientTypes() { return mVisits.getPatientTypes(); }
    // A fixed list that needs no exchange, suited as the fallback handed to valueOr when
    // getPatientTypes gives nothing.
    static QStringList defaultPatientTypes() { return VisitsClient::defaultPatientTypes(); }

    // ---- notes, macros, templates (NotesClient, services/server/notes_client.h)
    [[nodiscard]] QCoro::Task<ApiResult<std::optional<Soap>>> getSoapNote(QString audioId) {
        // There are two layers of absence: no outer value means the operation gave no answer, an
        // inner nullopt means it answered that there is no note. valueOr() returns nullopt for
        // both, so check hasValue() first.
        return mNotes.getSoapNote(std::move(audioId));
    }
    // Three texts in the order audio id, section title, new text; a swap would compile.
    [[nodiscard]] QCoro::Task<ApiResult<>> updateSoapNotes(QString audioId, QString sectionTitle,
                                                           QString text) {
        return mNotes.updateSoapNotes(std::move(audioId), std::move(sectionTitle), std::move(text));
    }
    // Static, so the field type for a section title can be had without sending anything.
    static QString soapFieldType(const QString &sectionTitle) {
        return NotesClient::soapFieldType(sectionTitle);
    }
    [[nodiscard]] QCoro::Task<ApiResult<QList<Addendum>>> getAddendum(QString audioId) {
        return mNotes.getAddendum(std::move(audioId));
    }
    [[nodiscard]] QCoro::Task<ApiResult<QList<MacrosModel>>> getMacrosList() {
        return mNotes.getMacrosList();
    }
    // Takes only the id, a number that is copied and needs no move.
    [[nodiscard]] QCoro::Task<ApiResult<>> deleteMacros(qint64 id) { return mNotes.deleteMacros(id); }
    [[nodiscard]] QCoro::Task<ApiResult<>> updateMacros(MacrosModel macro) {
        return mNotes.updateMacros(std::move(macro));
    }
    // One of three template lists. This one and getTemplates share a row type, while
    // getCustomTemplates has its own and can't be joined to them without conversion.
    [[nodiscard]] QCoro::Task<ApiResult<QList<TemplateModel>>> genralTemplates() {
        return mNotes.genralTemplates();
    }
    [[nodiscard]] QCoro::Task<ApiResult<QList<TemplateModel>>> getTemplates() {
        return mNotes.getTemplates();
    }
    [[nodiscard]] QCoro::Task<ApiResult<QList<CustomTemplate>>> getCustomTemplates() {
        return mNotes.getCustomTemplates();
    }
    [[nodiscard]] QCoro::Task<ApiResult<>> createOrUpdateTemplate(EditTemplateModel model) {
        return mNotes.createOrUpdateTemplate(std::move(model));
    }
    // The id is copied here and not moved; QString shares its data, so this costs a reference
    // count and not a copy of the text.
    [[nodiscard]] QCoro::Task<ApiResult<>> deleteTemplate(QString id) { return mNotes.deleteTemplate(id); }
    [[nodiscard]] QCoro::Task<ApiResult<PdfPreference>> getPrintSettings() {
        return mNotes.getPrintSettings();
    }

    // ---- support, notifications, chat history, billing (SupportClient, services/server/support_client.h)
    [[nodiscard]] QCoro::Task<ApiResult<QList<IssueCategoryModel>>> getIssueCate() {
        return mSupport.getIssueCate();
    }
    [[nodiscard]] QCoro::Task<ApiResult<QList<Ticket>>> getTickets() { return mSupport.getTickets(); }
    [[nodiscard]] QCoro::Task<ApiResult<QList<TicketMessage>>> getTicketChat(qint64 ticketId) {
        return mSupport.getTicketChat(ticketId);
    }
    // The text comes first and the ticket id second; the types differ, so a swap doesn't compile.
    [[nodiscard]] QCoro::Task<ApiResult<>> sendTicketReply(QString message, qint64 ticketId) {
        return mSupport.sendTicketReply(std::move(message), ticketId);
    }
    [[nodiscard]] QCoro::Task<ApiResult<QList<FeedbackModel>>> getFeedbacks() {
        return mSupport.getFeedbacks();
    }
    [[nodiscard]] QCoro::Task<ApiResult<>> sendFeedBack(QString text) {
        return mSupport.sendFeedBack(std::move(text));
    }
    [[nodiscard]] QCoro::Task<ApiResult<QList<NotificationsModel>>> getNotification() {
        return mSupport.getNotification();
    }
    [[nodiscard]] QCoro::Task<ApiResult<QList<SupportModel>>> getSupportChat(QString scribeUserId) {
        return mSupport.getSupportChat(std::move(scribeUserId));
    }
    // The second half of the pair may be null even when the result has a value, so it needs its
    // own check after hasValue().
    [[nodiscard]] QCoro::Task<ApiResult<std::pair<QString, std::optional<QString>>>>
    getScribeNameAndProfile() {
        return mSupport.getScribeNameAndProfile();
    }
    // On failure valueOr() yields 0, which looks like an id. Ask hasValue() before using the
    // number.
    [[nodiscard]] QCoro::Task<ApiResult<qint64>> getConvID() { return mSupport.getConvID(); }
    [[nodiscard]] QCoro::Task<ApiResult<QList<PlanModel>>> getPlans() { return mSupport.getPlans(); }
    using RemainingTime = SupportClient::RemainingTime;
    [[nodiscard]] QCoro::Task<ApiResult<RemainingTime>> getExpiryRemainingTime() {
        return mSupport.getExpiryRemainingTime();
    }
    // Judged by the body as well, so an accepted result means the service itself reported success;
    // a refusal leaves no message to show, only ApiReport::refusal.
    [[nodiscard]] QCoro::Task<ApiResult<>> cancelCurrentSubscription() {
        return mSupport.cancelCurrentSubscription();
    }
    [[nodiscard]] QCoro::Task<ApiResult<QList<Receipt>>> getReceipts() { return mSupport.getReceipts(); }
    [[nodiscard]] QCoro::Task<ApiResult<>> contactUs(ContactUsModel model) {
        return mSupport.contactUs(std::move(model));
    }

    // ---- the multipart uploads: addendum, print settings, ticket (UploadsClient,
    // services/server/uploads_client.h)
    [[nodiscard]] QCoro::Task<ApiResult<>> sendAddendum(QString audioId, std::optional<QString> recordingPath,
                                                        std::optional<QString> fileSize, QString description,
                                                        std::optional<QString> audioLength) {
        // Five arguments, four of them moved as text or optional text; a QString converts to an
        // optional without a word, so keep their order when adding one.
        return mUploads.sendAddendum(std::move(audioId), std::move(recordingPath), std::move(fileSize),
                                     std::move(description), std::move(audioLength));
    }
    // The header logo's path is required by the signature, while the footer's may be null.
    [[nodiscard]] QCoro::Task<ApiResult<>> savePrintSettings(PdfPreference preference, QString headerLogoPath,
                                                             std::optional<QString> footerLogoPath) {
        return mUploads.savePrintSettings(std::move(preference), std::move(headerLogoPath),
                                          std::move(footerLogoPath));
    }
    // A null attachmentPath means a ticket without attachment. Type, priority and description are
    // all plain texts, so their order is the caller's to keep.
    [[nodiscard]] QCoro::Task<ApiResult<>> createTicket(QString supportType, QString priority,
                                                        QString description,
                                                        std::optional<QString> attachmentPath) {
        return mUploads.createTicket(std::move(supportType), std::move(priority), std::move(description),
                                     std::move(attachmentPath));
    }

private:
    // Must stay above mAccount: members are built in the order of declaration, whatever the
    // initializer list says, and mAccount's constructor is given a reference to this one.
    // Destruction runs in reverse, so mAccount also goes first.
    ProfileClient mProfile;
    // Its constructor is handed this object while the clients declared below it don't exist yet,
    // so it must not call into them from there.
    AccountClient mAccount;
    // Needs the frame and the way to the local store, but no other client, so its place among the
    // members is free.
    VisitsClient mVisits;
    // Built on the frame alone, like mSupport and mUploads.
    NotesClient mNotes;
    SupportClient mSupport;
    UploadsClient mUploads;
};
