/*
 * Describes server calls as compile-time constants that send nothing themselves. An Operation
 * joins the names that identify a call with the choices on how to address it, judge its reply and
 * report a refusal or failure. The enums list the possible choices, and the struct's defaults
 * stand for whatever a row leaves out, so a row can only be understood together with those
 * defaults. Changing a default changes each row that does not set that field.
 */
#pragma once

// The facts of each server operation, in one table, so that their differences stay visible and
// one frame serves them all.
namespace api {

// The forms differ by one slash before the question mark, which is part of the address the server
// sees.
enum class UrlForm {
    Query,      // base URL + "?actionVal=..."
    SlashQuery, // base URL + "/?actionVal=..." (the path ends in two slashes)
};

// Joined and Spaced differ only in the space between "Bearer" and the token, so swapping them
// changes the header's value. None is for calls made without a session token.
enum class HeaderForm {
    Joined,    // "Authorization": "Bearer<token>"
    VisitList, // "authorization": "Bearer<token>", "user-agent": "Dazederaro_Zediz"
    Spaced,    // "Authorization": "Bearer <token>"
    None,
};

enum class Method { Get, Post };

// A reply of HTTP 200 whose "status" is not "success" is refused under Standard and accepted under
// StatusOnly.
enum class Judgement {
    Standard,   // HTTP 200 and "status" == "success"
    StatusOnly, // HTTP 200 alone
};

// How a refusal shows the server's "message".
enum class Message {
    SnackWithFallback,     // snack bar; "Something Went Wrong !" when there is no message
    SnackWithoutFallback,  // snack bar; nothing when there is no message
    BannerWithFallback,    // top banner
    BannerWithoutFallback, // top banner; nothing when there is no message
    Silent,
};

// What a transport failure (after the retry of a POST) does.
enum class OnFailure {
    Neutral, // logged; the neutral result
    Raises,  // reaches the caller
};

// Rows fill this with designated initialisers, which must follow the order of the fields, so
// moving a field can stop rows from compiling. The first three fields have no default: a row that
// omits one still compiles and holds a null pointer there.
struct Operation {
    const char *name; // the ApiServices member, for log labels
    const char *action;
    const char *module;
    UrlForm url = UrlForm::Query;
    // A row that says nothing about headers carries the session token, so a call made before
    // sign-in has to set None itself.
    HeaderForm headers = HeaderForm::Joined;
    // Post is the default for reads as well: getBasicInfo and getAllSpec leave it as it is.
    Method method = Method::Post;
    Judgement judgement = Judgement::Standard;
    Message message = Message::SnackWithFallback;
    // Under this default a caller gets the neutral result after a transport failure and no
    // exception. A caller that must tell the two apart needs Raises, and then has to catch.
    OnFailure onFailure = OnFailure::Neutral;
    // A request without body that still declares "application/json".
    bool declaresJson = false;
};

namespace modules {
// Rows share these constants, so editing one text changes each row that names it.
inline constexpr const char *notes = "DictavoNotes";
inline constexpr const char *user = "DictavoUser";
inline constexpr const char *devTest = "devTest";
inline constexpr const char *doctorProfile = "DoctorProfile";
inline constexpr const char *providerProfile = "ProviderProfile";
inline constexpr const char *scribe = "Scribe";
inline constexpr const char *addendum = "Addendum";
} // namespace modules

namespace ops {
// ---- sign-in, password and sign-up
// No session token yet: no Authorization header.
inline constexpr Operation login{.name = "login",
                                 .action = "chkUserWebLogin",
                                 .module = modules::user,
                                 .headers = HeaderForm::None,
                                 .message = Message::SnackWithoutFallback,
                                 .onFailure = OnFailure::Raises};
// A refusal without a message still shows the fallback text here, whereas login then shows
// nothing. The message form equals the default and is merely written out. A transport failure
// raises, so the caller has to handle it.
inline constexpr Operation forgotPassword{.name = "forgotPassword",
                                          .action = "forgotPasswordOTPSend",
                                          .module = modules::user,
                                          .headers = HeaderForm::None,
                                          .message = Message::SnackWithFallback,
                                          .onFailure = OnFailure::Raises};
// `name` and `action` differ in a single capital, "verify" against "Verify". The first is the
// member's spelling for log labels, so neither can be copied over the other.
inline constexpr Operation forgotPasswordOTPverify{.name = "forgotPasswordOTPverify",
                                                   .action = "forgotPasswordOTPVerify",
                                                   .module = modules::user,
                                                   .headers = HeaderForm::None,
                                                   .message = Message::SnackWithFallback,
                                                   .onFailure = OnFailure::Raises};
inline constexpr Operation resetPasswordRequest{.name = "resetPasswordRequest",
                                                .action = "resetPasswordRequest",
                                                .module = modules::user,
                                                .headers = HeaderForm::None,
                                                .message = Message::SnackWithFallback,
                                                .onFailure = OnFailure::Raises};
// The module is devTest although the rows before it use the user module; it belongs to the call
// and does not follow from the section a row stands in.
inline constexpr Operation createAccount{.name = "createAccount",
                                         .action = "directSignupProvider",
                                         .module = modules::devTest,
                                         .headers = HeaderForm::None,
                                         .message = Message::SnackWithoutFallback,
                                         .onFailure = OnFailure::Raises};
// This row and the next three, which resend and verify the sign-up codes, have the same settings
// and differ only in name and action. Unlike createAccount they keep the defaults for messages and
// failures: a refusal without a message shows the fallback text, and a transport failure gives the
// neutral result.
inline constexpr Operation resendNewUserMobileOTP{.name = "resendNewUserMobileOTP",
                                                  .action = "signUpProviderResendMobileOTPSend",
                                                  .module = modules::devTest,
                                                  .headers = HeaderForm::None};
inline constexpr Operation resendNewUserEmailOTP{.name = "resendNewUserEmailOTP",
                                                 .action = "signUpProviderResendEmailOTPSend",
                                                 .module = modules::devTest,
                                                 .headers = HeaderForm::None};
inline constexpr Operation verifyNewUserMobileOTP{.name = "verifyNewUserMobileOTP",
                                                  .action = "signupProvMobileOTPVerify",
                                                  .module = modules::devTest,
                                                  .headers = HeaderForm::None};
inline constexpr Operation verifyNewUserEmailOTP{.name = "verifyNewUserEmailOTP",
                                                 .action = "signupProvEmailOTPVerify",
                                                 .module = modules::devTest,
                                                 .headers = HeaderForm::None};
// The address form departs from the rows above, giving "/?actionVal=..." after the base URL. A
// refusal shows nothing to the user, and a transport failure gives the neutral result because
// onFailure is left at its default.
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
                                        .message = Message::SnackWithoutFallback,
                                        .onFailure = OnFailure::Raises};
// The request has no body, so the JSON content type has to be asked for explicitly. The token goes
// out in the Joined form, since no header form is set.
inline constexpr Operation getAllSpec{.name = "getAllSpec",
                                      .action = "getMasterSpecialty",
                                      .module = modules::notes,
                                      .message = Message::SnackWithoutFallback,
                                      .onFailure = OnFailure::Raises,
                                      .declaresJson = true};
// Sent as a multipart upload; the row gives its address and header form.
inline constexpr Operation updateBasicInfo{.name = "updateBasicInfo",
                                           .action = "saveUserBasicInfoNew",
                                           .module = modules::notes,
                                           .message = Message::SnackWithoutFallback,
                                           .onFailure = OnFailure::Raises};
// Everything but the names is left at the defaults: token in the Joined form, "status" must be
// "success", fallback text on a refusal, neutral result on a transport failure.
inline constexpr Operation removeProfileImage{
    .name = "removeProfileImage", .action = "clearProfilePic", .module = modules::notes};
// Accepted, the server's message goes to the top banner; refused, to a snack bar.
inline constexpr Operation updatePassword{.name = "updatePassword",
                                          .action = "userChangePassword",
                                          .module = modules::notes,
                                          .message = Message::SnackWithoutFallback,
                                          .onFailure = OnFailure::Raises};
// Shares the devTest module with the sign-up code rows but not their HeaderForm::None: with no
// header form set, this call carries the session token.
inline constexpr Operation sendOTP{
    .name = "sendOTP", .action = "profileProviderMobileOTPSend", .module = modules::devTest};
inline constexpr Operation verifyOTP{
    .name = "verifyOTP", .action = "profileProviderMobileOTPVerify", .module = modules::devTest};
inline constexpr Operation updatePreference{
    .name = "updatePreference", .action = "saveDefaultPromptConsent", .module = modules::notes};
// The caller sees a transport failure as the neutral result, so that value alone does not prove
// that the server answered.
inline constexpr Operation hipaaValueCheck{
    .name = "hipaaValueCheck", .action = "getProviderPrivacy", .module = modules::devTest};
inline constexpr Operation hipaaComplainceActivate{
    .name = "hipaaComplainceActivate", .action = "saveProviderPrivacy", .module = modules::devTest};
// Judged and silenced like getScribeList, but sent with the session token and without the extra
// slash. A refusal shows no message, so telling the user is left to the caller.
inline constexpr Operation getScribeDetail{.name = "getScribeDetail",
                                           .action = "getDoctorScribe",
                                           .module = modules::doctorProfile,
                                           .judgement = Judgement::StatusOnly,
                                           .message = Message::Silent};
inline constexpr Operation getDocSchedule{.name = "getDocSchedule",
                                          .action = "getDoctorSchedule",
                                          .module = modules::doctorProfile,
                                          .judgement = Judgement::StatusOnly,
                                          .message = Message::Silent};
// A save judged like the two reads above it: HTTP 200 alone counts as accepted, whatever "status"
// holds, and a refusal is not shown.
inline constexpr Operation setDocSchedule{.name = "setDocSchedule",
                                          .action = "storeScheduleData",
                                          .module = modules::doctorProfile,
                                          .judgement = Judgement::StatusOnly,
                                          .message = Message::Silent};
// ---- visits
// ---- notes, macros, templates, print settings
// ---- support, notifications, chat history, billing
} // namespace ops

} // namespace api
