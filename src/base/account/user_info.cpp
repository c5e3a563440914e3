/*
 * Maps the provider's profile between JSON and UserInfo, and turns the save form into JSON.
 * Reading also normalises: an empty image path becomes unset, a missing plan gets the default
 * name, and the AI-only flag is worked out from that name. SaveUserInfo goes one way only and uses
 * its own set of keys.
 */
#include "base/account/user_info.h"

using namespace json_reader;

UserInfo UserInfo::fromJson(const Json &json) {
    const Json &o = object(json);
    UserInfo u;
    u.provider_id = asText(o, "provider_id");
    u.title = optText(o, "title");
    u.email = optText(o, "email");
    u.mobile = optText(o, "mobile");
    u.country_code = optText(o, "country_code");
    u.practice_name = optText(o, "practice_name");
    u.f_name = optText(o, "f_name");
    u.l_name = optText(o, "l_name");
    u.provider_name = optText(o, "provider_name");
    u.speciality = asText(o, "speciality");
    u.specialty_name = optText(o, "specialty_name");
    u.defprompt_id = asText(o, "defprompt_id");
    // Kept as raw Json, with no conversion to text; toJson assigns it back directly, without
    // write. The same holds for patconsent_content.
    u.defprompt_name = any(o, "defprompt_name");
    u.isenable_patconsent = optText(o, "isenable_patconsent");
    u.patconsent_content = any(o, "patconsent_content");
    u.provider_signature = optText(o, "provider_signature");
    u.profileImagePath = optText(o, "profileImagePath");
    // Keeps the member's rule that a set path is never empty, so callers need only test whether it
    // is set.
    if (u.profileImagePath && u.profileImagePath->isEmpty())
        u.profileImagePath.reset();
    u.is_google = flag(o, "is_google", false);
    u.store_id = flag(o, "store_id", false);
    u.plan_name = optText(o, "plan_name").value_or(defaultPlanName);
    // Must follow the plan_name line, as it judges the name after the default is filled in. A
    // profile with no plan gets defaultPlanName and therefore true.
    u.isAiOnlyPlan = planIsAiOnly(u.plan_name);
    u.adr1 = optText(o, "adr1");
    u.adr2 = optText(o, "adr2");
    u.city = optText(o, "city");
    u.state = optText(o, "state");
    u.zip = asText(o, "zip", QString());
    return u;
}

// isAiOnlyPlan is left out of the result; fromJson derives it again from plan_name.
Json UserInfo::toJson() const {
    Json j = Json::object();
    j["store_id"] = store_id;
    j["is_google"] = is_google;
    j["provider_id"] = write(provider_id);
    j["title"] = write(title);
    j["email"] = write(email);
    j["mobile"] = write(mobile);
    j["country_code"] = write(country_code);
    j["practice_name"] = write(practice_name);
    j["f_name"] = write(f_name);
    j["l_name"] = write(l_name);
    j["provider_name"] = write(provider_name);
    j["speciality"] = write(speciality);
    j["specialty_name"] = write(specialty_name);
    j["defprompt_id"] = write(defprompt_id);
    j["defprompt_name"] = defprompt_name;
    j["isenable_patconsent"] = write(isenable_patconsent);
    j["patconsent_content"] = patconsent_content;
    j["provider_signature"] = write(provider_signature);
    j["profileImagePath"] = write(profileImagePath);
    j["plan_name"] = write(plan_name);
    j["adr1"] = write(adr1);
    j["adr2"] = write(adr2);
    j["city"] = write(city);
    j["state"] = write(state);
    j["zip"] = write(zip);
    return j;
}

// An exact, case-sensitive match against two names. A plan under any other spelling counts as not
// AI-only.
bool UserInfo::planIsAiOnly(const QString &planName) {
    return planName == QLatin1String("Orvane") || planName == defaultPlanName;
}

// The optional is tested before it is dereferenced, so an unset value means off. "YES" gives true;
// "1" or "true" gives false.
bool UserInfo::consentEnabled() const {
    return isenable_patconsent &&
           isenable_patconsent->compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
}

Json SaveUserInfo::toJson() const {
    Json j = Json::object();
    j["txtProvTitle"] = write(txtProvTitle);
    j["txtProvName"] = write(txtProvName);
    j["txtProvSpecialtyId"] = write(txtProvSpecialtyId);
    j["txtProvSpecialtyName"] = write(txtProvSpecialtyName);
    j["txtPracticeName"] = write(txtPracticeName);
    j["txtProvSign"] = write(txtProvSign);
    j["txtProvEmail"] = write(txtProvEmail);
    j["txtProvPhone"] = write(txtProvPhone);
    j["txtProvCountryCode"] = write(txtProvCountryCode);
    j["txtAddress1"] = write(txtAddress1);
    j["txtAddress2"] = write(txtAddress2);
    j["txtCity"] = write(txtCity);
    j["txtState"] = write(txtState);
    j["txtZipcode"] = write(txtZipcode);
    return j;
}
