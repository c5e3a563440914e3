/*
 * Describes each server call as a compile-time constant, so that sending, judging and reporting
 * can be driven by data rather than by code written per call. A row names the call by action and
 * module, and its enums pick the address form, the header form, the verb, the test for success and
 * the place of a refusal's text. A field a row leaves out takes the default in Operation, so what
 * a row spells out is mostly how it departs from a signed-in POST judged by status and body. Code
 * takes a row as a const api::Operation &, as the row readers of api_internal do to label what
 * they log.
 */
#pragma once

// The facts of each server operation, in one table, so that their differences stay visible and
// one frame serves them all.

#include "services/server/transport.h"

namespace api {

// The base URL ends in a slash itself: a base of "x/" gives "x/?actionVal=..." under Query and
// "x//?actionVal=..." under SlashQuery. A new row for an existing module can't copy its neighbour
// blindly, as modules::notes and modules::addendum have rows of both forms.
enum class UrlForm {
    Query,      // base URL + "?actionVal=..."
    SlashQuery, // base URL + "/?actionVal=..." (the path ends in two slashes)
};

// The forms differ in the value as well as in the name: Joined and VisitList put no space between
// "Bearer" and the token, Spaced puts one. HTTP compares header names without regard to case, so
// the space is the difference that counts between Joined and Spaced.
enum class HeaderForm {
    // The default, so it also applies to the multipart rows updateBasicInfo and createTicket,
    // which name no header form.
    Joined,    // "Authorization": "Bearer<token>"
    // Used by getAppointments alone; it adds a user agent to the token.
    VisitList, // "authorization": "Bearer<token>", "user-agent": "Dazederaro_Zediz"
    // Used by the two uploads sendAddendum and savePrintSettings; the rows that read the same data
    // back, getAddendum and getPrintSettings, stay with Joined.
    Spaced,    // "Authorization": "Bearer <token>"
    // For the calls made before a token exists, and for getScribeList.
    None,
};

// Post is the default in Operation, even for many calls that only read, so a row that needs GET
// must say so.
enum class Method { Get, Post };

// Decides when an outcome counts as Accepted, and with it whether acceptedRows and readableRows
// look at the payload at all. In this table each StatusOnly row is also Silent.
enum class Judgement {
    // Both conditions must hold: a 200 whose body says another status is not accepted, and neither
    // is a 201 with "success". Under StatusOnly a 204 without a body would pass.
    Standard, // HTTP 200 and "status" == "success"
    // Any 2xx answer whatever its body, unless a JSON object in it plainly refuses
    // (transport::refusesPlainly): what was kept is proven by what the service shows back.
    StatusOnly,
};

// What a refusal tells the provider of the server's "message" (in the result, for the caller to
// show).
enum class Message {
    // The default, so a row that names no message mode gives the provider a text on a refusal even
    // when the server sent none.
    SnackWithFallback,     // snack bar; "Something Went Wrong !" when there is no message
    // For calls such as login and getBasicInfo, where a refusal without words of its own leaves
    // the result with no message to show.
    SnackWithoutFallback,  // snack bar; nothing when there is no message
    BannerWithFallback,    // top banner
    // The mode of changeAsReadNotes and deleteSOUPNotes.
    BannerWithoutFallback, // top banner; nothing when there is no message
    Silent,
};

// An aggregate filled with designated initializers, which C++ requires in the order of
// declaration: moving a field here breaks the rows that name it out of turn. A new field should
// come with a default, so that the existing rows keep their meaning. The text fields are plain
// pointers, which is enough because the rows give them string literals that live as long as the
// program.
struct Operation {
    // Kept apart from the action because the two often differ: the row named deleteSOUPNotes sends
    // "deleteSoapNote". Changing a name alters the log label, changing an action alters the
    // request.
    const char *name; // the ApiServices member, for log labels
    // Not unique: changeAsReadNotes and postAndUnpostInEHR share "is_read_verification", so an
    // action can't serve as a key to find a row.
    const char *action;
    // One of the constants in modules, or an empty text for getSupportChat, which goes out without
    // a module.
    const char *module;
    // The five SlashQuery rows are getScribeList, getAddendum and the three for macros.
    UrlForm url = UrlForm::Query;
    // The default sends the session token, so a row for use before sign-in must set
    // HeaderForm::None itself.
    HeaderForm headers = HeaderForm::Joined;
    // Independent of the judgement: getExpiryRemainingTime is a GET judged by status alone,
    // getPlans a GET judged by the body too.
    Method method = Method::Post;
    // The stricter test is the default, so a service call that answers without "status" must be
    // marked StatusOnly or its replies count as not accepted.
    Judgement judgement = Judgement::Standard;
    // Governs only the message put in the result. The server's own refusal text is carried
    // separately in ApiReport::refusal, so a caller of a Silent row can still quote it.
    Message message = Message::SnackWithFallback;
    // A request without body that still declares "application/json".
    bool declaresJson = false;
    // A larger reply is refused as it arrives, before it is held whole.
    long long maxReplyBytes = transport::defaultReplyCap;
    // Sent by a timer, not at the provider's asking: once the provider has chosen to stay in a
    // session the service ended, such a request still goes and asks nothing.
    bool polled = false;
};

namespace modules {
// The module of the greater part of the rows, across visits, notes, macros, templates, tickets and
// billing; it says little about which area client a call belongs to.
inline constexpr const char *notes = "DictavoNotes";
// Shared by sign-in and the three password-reset calls, which go out without a token.
inline constexpr const char *user = "DictavoUser";
// Serves signed-out and signed-in calls alike: the five sign-up rows send no Authorization header,
// while sendOTP, verifyOTP and the two privacy rows do. The header form therefore can't be derived
// from the module.
inline constexpr const char *devTest = "devTest";
// For the scribe detail and for reading and storing the schedule.
inline constexpr const char *doctorProfile = "DoctorProfile";
// For reading and saving the print settings.
inline constexpr const char *providerProfile = "ProviderProfile";
// Besides the chat details and the conversation id it also carries getReceipts, which sits with
// billing in this table.
inline constexpr const char *scribe = "Scribe";
// For both addendum calls, which still differ in address form and header form.
inline constexpr const char *addendum = "Addendum";
} // namespace modules

namespace ops {
// ---- sign-in, password and sign-up
// No session token yet: no Authorization header.
inline constexpr Operation login{.name = "login",
                                 .action = "chkUserWebLogin",
                                 .module = modules::user,
                                 .headers = HeaderForm::None,
                                 .message = Message::SnackWithoutFallback};
// Starts the reset with the email alone. Verification then takes the email and the code, and
// resetPasswordRequest the email and the new password, so the email has to be kept through the
// three calls.
inline constexpr Operation forgotPassword{.name = "forgotPassword",
                                          .action = "forgotPasswordOTPSend",
                                          .module = modules::user,
                                          .headers = HeaderForm::None,
                                          .message = Message::SnackWithFallback};
// The name and the action differ in a single letter, "verify" against "Verify". The action is the
// spelling that goes to the server, so the two must not be unified.
inline constexpr Operation forgotPasswordOTPverify{.name = "forgotPasswordOTPverify",
                                                   .action = "forgotPasswordOTPVerify",
                                                   .module = modules::user,
                                                   .headers = HeaderForm::None,
                                                   .message = Message::SnackWithFallback};
// No token is sent here either, since the provider who resets a password is not signed in.
inline constexpr Operation resetPasswordRequest{.name = "resetPasswordRequest",
                                                .action = "resetPasswordRequest",
                                                .module = modules::user,
                                                .headers = HeaderForm::None,
                                                .message = Message::SnackWithFallback};
// Like login it stays quiet when a refusal has no message, whereas the four code calls of the
// sign-up below fall back to the general text.
inline constexpr Operation createAccount{.name = "createAccount",
                                         .action = "directSignupProvider",
                                         .module = modules::devTest,
                                         .headers = HeaderForm::None,
                                         .message = Message::SnackWithoutFallback};
// The action begins with "signUp", while the verifying rows begin with "signup"; the strings
// differ in case and must be kept as they are.
inline constexpr Operation resendNewUserMobileOTP{.name = "resendNewUserMobileOTP",
                                                  .action = "signUpProviderResendMobileOTPSend",
                                                  .module = modules::devTest,
                                                  .headers = HeaderForm::None};
// The email counterpart of the row above. Only name and action differ, so a change to the headers
// or message of one most likely belongs in both.
inline constexpr Operation resendNewUserEmailOTP{.name = "resendNewUserEmailOTP",
                                                 .action = "signUpProviderResendEmailOTPSend",
                                                 .module = modules::devTest,
                                                 .headers = HeaderForm::None};
// Judged by the body as well as by the status, so a wrong code answered with HTTP 200 and a status
// other than "success" is not taken for a verified number.
inline constexpr Operation verifyNewUserMobileOTP{.name = "verifyNewUserMobileOTP",
                                                  .action = "signupProvMobileOTPVerify",
                                                  .module = modules::devTest,
                                                  .headers = HeaderForm::None};
// Separate from the mobile check: each of the two codes has its own action, and accepting one says
// nothing of the other.
inline constexpr Operation verifyNewUserEmailOTP{.name = "verifyNewUserEmailOTP",
                                                 .action = "signupProvEmailOTPVerify",
                                                 .module = modules::devTest,
                                                 .headers = HeaderForm::None};
// The one row of modules::notes that sends no token. As it is StatusOnly, a 2xx reply is accepted
// before anyone knows that it holds a list, so the reader of the rows has to cope with another
// payload.
inline constexpr Operation getScribeList{.name = "getScribeList",
                                         .action = "getScribeDetails",
                                         .module = modules::notes,
                                         .url = UrlForm::SlashQuery,
                                         .headers = HeaderForm::None,
                                         .judgement = Judgement::StatusOnly,
                                         .message = Message::Silent};
// ---- profile and settings
inline constexpr Operation getBasicInfo{.name = "getBasicInfo",
                                        .action = "getUserBasicInfo",
                                        .module = modules::notes,
                                        .message = Message::SnackWithoutFallback};
// Has no body to send but declares JSON all the same, as getIssueCate does; the other rows leave
// declaresJson false.
inline constexpr Operation getAllSpec{.name = "getAllSpec",
                                      .action = "getMasterSpecialty",
                                      .module = modules::notes,
                                      .message = Message::SnackWithoutFallback,
                                      .declaresJson = true};
// Sent as a multipart upload; the row gives its address and header form.
inline constexpr Operation updateBasicInfo{.name = "updateBasicInfo",
                                           .action = "saveUserBasicInfoNew",
                                           .module = modules::notes,
                                           .message = Message::SnackWithoutFallback};
// Relies on the defaults throughout, so a refusal always yields a snack bar text, the server's or
// the fallback.
inline constexpr Operation removeProfileImage{
    .name = "removeProfileImage", .action = "clearProfilePic", .module = modules::notes};
// Accepted, the server's message goes to the top banner; refused, to a snack bar.
inline constexpr Operation updatePassword{.name = "updatePassword",
                                          .action = "userChangePassword",
                                          .module = modules::notes,
                                          .message = Message::SnackWithoutFallback};
// For the number of a provider who is signed in, hence the token in the headers. The sign-up has
// its own rows with other actions, and the two sets are not interchangeable.
inline constexpr Operation sendOTP{
    .name = "sendOTP", .action = "profileProviderMobileOTPSend", .module = modules::devTest};
// Goes with sendOTP and uses the same module and header form, so that sending and checking a code
// take place under the same session token.
inline constexpr Operation verifyOTP{
    .name = "verifyOTP", .action = "profileProviderMobileOTPVerify", .module = modules::devTest};
// One action stores both the default prompt and the consent, which is why
// ApiServices::updatePreference takes the two together.
inline constexpr Operation updatePreference{
    .name = "updatePreference", .action = "saveDefaultPromptConsent", .module = modules::notes};
// Reads the setting that hipaaComplainceActivate saves. Both rows are judged by the body, so a
// refused read isn't mistaken for a setting that is off.
inline constexpr Operation hipaaValueCheck{
    .name = "hipaaValueCheck", .action = "getProviderPrivacy", .module = modules::devTest};
// The writing half of the pair; a refusal is told in the snack bar, as for the read.
inline constexpr Operation hipaaComplainceActivate{
    .name = "hipaaComplainceActivate", .action = "saveProviderPrivacy", .module = modules::devTest};
// Silent, so the result holds no message from a refusal, and the caller has to look at its kind to
// learn that the detail is missing.
inline constexpr Operation getScribeDetail{.name = "getScribeDetail",
                                           .action = "getDoctorScribe",
                                           .module = modules::doctorProfile,
                                           .judgement = Judgement::StatusOnly,
                                           .message = Message::Silent};
// Reads what setDocSchedule stores, under the same module and the same judgement.
inline constexpr Operation getDocSchedule{.name = "getDocSchedule",
                                          .action = "getDoctorSchedule",
                                          .module = modules::doctorProfile,
                                          .judgement = Judgement::StatusOnly,
                                          .message = Message::Silent};
// Accepted means no more than a 2xx answer that doesn't plainly refuse. Whether the schedule was
// kept shows only when it is read back through getDocSchedule.
inline constexpr Operation setDocSchedule{.name = "setDocSchedule",
                                          .action = "storeScheduleData",
                                          .module = modules::doctorProfile,
                                          .judgement = Judgement::StatusOnly,
                                          .message = Message::Silent};
// ---- visits
inline constexpr Operation getAppointments{.name = "getAppointments",
                                           .action = "getAppointmentList",
                                           .module = modules::notes,
                                           .headers = HeaderForm::VisitList,
                                           .message = Message::Silent,
                                           .polled = true};
// Not marked as polled, unlike getAppointments, so it counts as a request made at the provider's
// asking.
inline constexpr Operation dropDownCounts{.name = "dropDownCounts",
                                          .action = "get_dropdown_counts_2",
                                          .module = modules::notes,
                                          .message = Message::SnackWithoutFallback};
// Shares its action with postAndUnpostInEHR, so the two requests can differ only in what they send
// along. The judgement differs too: here the body must say "success".
inline constexpr Operation changeAsReadNotes{.name = "changeAsReadNotes",
                                             .action = "is_read_verification",
                                             .module = modules::notes,
                                             .message = Message::BannerWithoutFallback};
// The same request posts a visit to the EHR and withdraws it; the server switches.
inline constexpr Operation postAndUnpostInEHR{.name = "postAndUnpostInEHR",
                                              .action = "is_read_verification",
                                              .module = modules::notes,
                                              .judgement = Judgement::StatusOnly,
                                              .message = Message::Silent};
// A deletion is believed only when the body confirms it, in contrast to deleteMacros and
// deleteTemplate, which go by the status.
inline constexpr Operation deleteSOUPNotes{.name = "deleteSOUPNotes",
                                           .action = "deleteSoapNote",
                                           .module = modules::notes,
                                           .message = Message::BannerWithoutFallback};
// The caller gets a PatientData back, so the stricter default judgement also guards the payload:
// no refused body is read as a patient.
inline constexpr Operation addUnknownPerson{
    .name = "addUnknownPerson", .action = "addUnknownAppAudioContent", .module = modules::notes};
// Silent and judged by status, so a caller that wants to be sure of the visit has to find it in a
// list read afterwards.
inline constexpr Operation createDirectAppointment{.name = "createDirectAppointment",
                                                   .action = "addDirectVisitMobile",
                                                   .module = modules::notes,
                                                   .judgement = Judgement::StatusOnly,
                                                   .message = Message::Silent};
// A refusal's message goes to the developer log only.
inline constexpr Operation getPatientList{.name = "getPatientList",
                                          .action = "getPatientList",
                                          .module = modules::notes,
                                          .message = Message::Silent};
// A refusal leaves no message in the result, and a caller can go on with
// ApiServices::defaultPatientTypes instead.
inline constexpr Operation getPatientTypes{.name = "getPatientTypes",
                                           .action = "getAppType",
                                           .module = modules::notes,
                                           .method = Method::Get,
                                           .message = Message::Silent};
// ---- notes, macros, templates, print settings
// The payload comes under "SOAP".
inline constexpr Operation getSoapNote{
    .name = "getSoapNote", .action = "getAudioSoapNote", .module = modules::notes};
// The write that belongs to getSoapNote. The read insists on "success", while this one accepts a
// 2xx answer, so an edit is confirmed by reading the note again.
inline constexpr Operation updateSoapNotes{.name = "updateSoapNotes",
                                           .action = "saveSoapNote",
                                           .module = modules::notes,
                                           .judgement = Judgement::StatusOnly,
                                           .message = Message::Silent};
// Uses the address with two slashes, while sendAddendum in the same module uses the plain one.
inline constexpr Operation getAddendum{.name = "getAddendum",
                                       .action = "getAddendumDetails",
                                       .module = modules::addendum,
                                       .url = UrlForm::SlashQuery,
                                       .judgement = Judgement::StatusOnly,
                                       .message = Message::Silent};
// A multipart upload that HttpServices::uploadAddendumAudioFile builds.
inline constexpr Operation sendAddendum{.name = "sendAddendum",
                                        .action = "saveAddendumAudioFile",
                                        .module = modules::addendum,
                                        .headers = HeaderForm::Spaced,
                                        .judgement = Judgement::StatusOnly,
                                        .message = Message::Silent};
// The three macro rows agree in everything but name and action, so a change to their address form
// or judgement should be made to all three.
inline constexpr Operation getMacrosList{.name = "getMacrosList",
                                         .action = "getAllMacroDetails",
                                         .module = modules::notes,
                                         .url = UrlForm::SlashQuery,
                                         .judgement = Judgement::StatusOnly,
                                         .message = Message::Silent};
// After an accepted reply the macro may still have to be looked for in getMacrosList, since the
// status alone decides here.
inline constexpr Operation deleteMacros{.name = "deleteMacros",
                                        .action = "deleteMacro",
                                        .module = modules::notes,
                                        .url = UrlForm::SlashQuery,
                                        .judgement = Judgement::StatusOnly,
                                        .message = Message::Silent};
// There is no other row that writes a macro, so whatever a caller wants to store goes through this
// action.
inline constexpr Operation updateMacros{.name = "updateMacros",
                                        .action = "upsertMacroLongText",
                                        .module = modules::notes,
                                        .url = UrlForm::SlashQuery,
                                        .judgement = Judgement::StatusOnly,
                                        .message = Message::Silent};
// Differs from getTemplates in the message mode as well as the action: a refusal here gives a
// snack bar text, there nothing.
inline constexpr Operation genralTemplates{
    .name = "genralTemplates", .action = "templatename", .module = modules::notes, .method = Method::Get};
// When both template lists are loaded and refused, only genralTemplates adds a message, so the
// provider isn't told twice.
inline constexpr Operation getTemplates{.name = "getTemplates",
                                        .action = "getProvtemplatename",
                                        .module = modules::notes,
                                        .method = Method::Get,
                                        .message = Message::Silent};
// A POST judged by status, where the two lists above are GETs that need "success"; its rows are
// also of another type, CustomTemplate.
inline constexpr Operation getCustomTemplates{.name = "getCustomTemplates",
                                              .action = "ViewPromptTemplate",
                                              .module = modules::notes,
                                              .judgement = Judgement::StatusOnly,
                                              .message = Message::Silent};
// One row for new and edited templates alike, so the request itself has to tell which is meant.
inline constexpr Operation createOrUpdateTemplate{.name = "createOrUpdateTemplate",
                                                  .action = "save_prompt_template",
                                                  .module = modules::notes,
                                                  .judgement = Judgement::StatusOnly,
                                                  .message = Message::Silent};
// Silent, so the screen that asked has to word a failure, with ApiReport::refusal if the server
// gave a reason.
inline constexpr Operation deleteTemplate{.name = "deleteTemplate",
                                          .action = "deletePromptTemplate",
                                          .module = modules::notes,
                                          .judgement = Judgement::StatusOnly,
                                          .message = Message::Silent};
// Name and action are the same text here, but they still serve different ends, the log label and
// the request.
inline constexpr Operation getPrintSettings{.name = "getPrintSettings",
                                            .action = "getPrintSettings",
                                            .module = modules::providerProfile,
                                            .judgement = Judgement::StatusOnly,
                                            .message = Message::Silent};
// A multipart upload that HttpServices::savePrintSettings builds.
inline constexpr Operation savePrintSettings{.name = "savePrintSettings",
                                             .action = "savePrintSettings",
                                             .module = modules::providerProfile,
                                             .headers = HeaderForm::Spaced,
                                             .judgement = Judgement::StatusOnly,
                                             .message = Message::Silent};
// ---- support, notifications, chat history, billing
inline constexpr Operation getIssueCate{.name = "getIssueCate",
                                        .action = "ticket_category",
                                        .module = modules::notes,
                                        .method = Method::Get,
                                        .declaresJson = true};
// A multipart upload through HttpServices::createTicketUpload.
inline constexpr Operation createTicket{
    .name = "createTicket", .action = "createTicket", .module = modules::notes, .message = Message::Silent};
// All defaults: a POST with the joined token, judged by status and body, whose refusal reaches the
// snack bar.
inline constexpr Operation getTickets{.name = "getTickets", .action = "getTicket", .module = modules::notes};
// Reads the messages of a ticket although its action is "replyTicket"; the reply itself goes out
// as "send_ticket_reply" in the next row. Swapping the two by their wording would break both.
inline constexpr Operation getTicketChat{
    .name = "getTicketChat", .action = "replyTicket", .module = modules::notes};
// Accepted by status alone, so a reply is known to be kept once getTicketChat shows it.
inline constexpr Operation sendTicketReply{.name = "sendTicketReply",
                                           .action = "send_ticket_reply",
                                           .module = modules::notes,
                                           .judgement = Judgement::StatusOnly,
                                           .message = Message::Silent};
// Reads the feedback without a message on refusal; sendFeedBack, which the provider sets off by
// hand, reports one.
inline constexpr Operation getFeedbacks{.name = "getFeedbacks",
                                        .action = "getFeedbackContent",
                                        .module = modules::notes,
                                        .method = Method::Get,
                                        .message = Message::Silent};
// Leaves method, judgement and message at their defaults, so the provider hears of a refusal even
// if the server gives no reason.
inline constexpr Operation sendFeedBack{
    .name = "sendFeedBack", .action = "saveFeedbackSupport", .module = modules::notes};
// With getAppointments one of the two polled rows. Were the flag dropped, a timer could put the
// question about an ended session to a provider who has already answered it.
inline constexpr Operation getNotification{.name = "getNotification",
                                           .action = "getTicketNotify",
                                           .module = modules::notes,
                                           .judgement = Judgement::StatusOnly,
                                           .message = Message::Silent,
                                           .polled = true};
// Outside the API path: a form sent once to StoreRetriveKeys::chatHistoryUrl(), without module.
inline constexpr Operation getSupportChat{.name = "getSupportChat",
                                          .action = "getConversation",
                                          .module = "",
                                          .judgement = Judgement::StatusOnly,
                                          .message = Message::Silent};
// Accepted by status alone, so the name and picture may still be absent from an accepted reply and
// have to be read with care.
inline constexpr Operation getScribeNameAndProfile{.name = "getScribeNameAndProfile",
                                                   .action = "getScribeChatDetails",
                                                   .module = modules::scribe,
                                                   .judgement = Judgement::StatusOnly,
                                                   .message = Message::Silent};
// Its result is an id. A 2xx status doesn't prove that the payload holds one, so callers go by
// ApiResult::hasValue and not by accepted alone.
inline constexpr Operation getConvID{.name = "getConvID",
                                     .action = "getScribeAssign",
                                     .module = modules::scribe,
                                     .judgement = Judgement::StatusOnly,
                                     .message = Message::Silent};
// A refusal here is told to the provider, unlike one of getExpiryRemainingTime or getReceipts,
// which stay silent.
inline constexpr Operation getPlans{
    .name = "getPlans", .action = "getProviderBillingPlan", .module = modules::notes, .method = Method::Get};
// The only GET in the table that is judged by status alone.
inline constexpr Operation getExpiryRemainingTime{.name = "getExpiryRemainingTime",
                                                  .action = "payment_end_date_count",
                                                  .module = modules::notes,
                                                  .method = Method::Get,
                                                  .judgement = Judgement::StatusOnly,
                                                  .message = Message::Silent};
// Silent but held to the strict judgement: a cancellation counts only when the body says
// "success", and the caller words a refusal itself.
inline constexpr Operation cancelCurrentSubscription{.name = "cancelCurrentSubscription",
                                                     .action = "cancel_stripe_subscription",
                                                     .module = modules::notes,
                                                     .message = Message::Silent};
// Read from modules::scribe, unlike the other billing rows, which use modules::notes.
inline constexpr Operation getReceipts{.name = "getReceipts",
                                       .action = "getProviderReceipts",
                                       .module = modules::scribe,
                                       .judgement = Judgement::StatusOnly,
                                       .message = Message::Silent};
// Accepted on a 2xx answer without a plain refusal, and silent, so the caller says whether the
// request went through.
inline constexpr Operation contactUs{.name = "contactUs",
                                     .action = "add_bussiness_subscription",
                                     .module = modules::notes,
                                     .judgement = Judgement::StatusOnly,
                                     .message = Message::Silent};
} // namespace ops

} // namespace api
