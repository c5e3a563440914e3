/*
 * Converts a scribe row to its text fields and back, using the same keys in both directions.
 * Reading goes through one checked object reference, and nothing is interpreted on the way: even
 * years of experience and dates stay texts.
 */
#include "base/onboarding/scribe_model.h"

using namespace json_reader;

ScribeModel ScribeModel::fromJson(const Json &json) {
    const Json &o = object(json);
    ScribeModel s;
    // Fields read with asText are the ones whose default in the struct is "null"; those read with
    // text default to empty. Keep the two in step when adding a field.
    s.id = asText(o, "id");
    s.user_id = asText(o, "user_id");
    s.name = text(o, "name");
    s.email = text(o, "email");
    s.year_of_exp = text(o, "year_of_exp");
    s.ehr_name = text(o, "ehr_name");
    s.speciality_name = text(o, "speciality_name");
    s.profile_picture = text(o, "profile_picture");
    s.gender = text(o, "gender");
    s.no_of_prov_assigned = text(o, "no_of_prov_assigned");
    s.scribe_type = text(o, "scribe_type");
    s.postedby = asText(o, "postedby");
    s.posteddate = text(o, "posteddate");
    s.updatedby = asText(o, "updatedby");
    s.updateddate = text(o, "updateddate");
    s.status = asText(o, "status");
    return s;
}

// Works from the held texts alone, since the JSON type an id arrived with is not remembered.
Json ScribeModel::toJson() const {
    Json j = Json::object();
    j["id"] = write(id);
    j["user_id"] = write(user_id);
    j["name"] = write(name);
    j["email"] = write(email);
    j["year_of_exp"] = write(year_of_exp);
    j["ehr_name"] = write(ehr_name);
    j["speciality_name"] = write(speciality_name);
    j["profile_picture"] = write(profile_picture);
    j["gender"] = write(gender);
    j["no_of_prov_assigned"] = write(no_of_prov_assigned);
    j["scribe_type"] = write(scribe_type);
    j["postedby"] = write(postedby);
    j["posteddate"] = write(posteddate);
    j["updatedby"] = write(updatedby);
    j["updateddate"] = write(updateddate);
    j["status"] = write(status);
    return j;
}
