#pragma once

// The facts of each server operation, in one table, so that their differences stay visible and
// one frame serves them all.
namespace api {

enum class UrlForm {
    Query,      // base URL + "?actionVal=..."
    SlashQuery, // base URL + "/?actionVal=..." (the path ends in two slashes)
};

enum class HeaderForm {
    Joined,    // "Authorization": "Bearer<token>"
    VisitList, // "authorization": "Bearer<token>", "user-agent": "Dazederaro_Zediz"
    Spaced,    // "Authorization": "Bearer <token>"
    None,
};

enum class Method { Get, Post };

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

struct Operation {
    const char *name; // the ApiServices member, for log labels
    const char *action;
    const char *module;
    UrlForm url = UrlForm::Query;
    HeaderForm headers = HeaderForm::Joined;
    Method method = Method::Post;
    Judgement judgement = Judgement::Standard;
    Message message = Message::SnackWithFallback;
    OnFailure onFailure = OnFailure::Neutral;
    // A request without body that still declares "application/json".
    bool declaresJson = false;
};

namespace modules {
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
// ---- profile and settings
// ---- visits
// ---- notes, macros, templates, print settings
// ---- support, notifications, chat history, billing
} // namespace ops

} // namespace api
