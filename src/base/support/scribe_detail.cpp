/*
 * Converts the assigned scribe's details between a JSON object and the struct, key by key in the
 * same order both ways. Most members are texts; the numeric id and the creation date are the two
 * that get a type of their own.
 */
#include "base/support/scribe_detail.h"

using namespace json_reader;

ScribeDetail ScribeDetail::fromJson(const Json &json) {
    const Json &o = object(json);
    ScribeDetail s;
    s.id = integer(o, "id");
    s.email = text(o, "email");
    s.practice_name = text(o, "practice_name");
    s.detected_timezone = text(o, "detected_timezone");
    s.scribe_id = text(o, "scribe_id");
    // The only date parsed here; assignedDtTime remains the text received.
    s.created_at = date(o, "created_at");
    s.assignedDtTime = text(o, "assignedDtTime");
    s.name = text(o, "name");
    s.year_of_exp = text(o, "year_of_exp");
    s.ehr_name = text(o, "ehr_name");
    s.speciality_name = text(o, "speciality_name");
    s.profile_picture = text(o, "profile_picture");
    s.dispPicPath = text(o, "dispPicPath");
    // Despite the names, this and ehr_array are each read as one text and are not split into
    // items.
    s.specialty_array = text(o, "specialty_array");
    s.ehr_array = text(o, "ehr_array");
    s.gender = text(o, "gender");
    return s;
}

Json ScribeDetail::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["email"] = write(email);
    j["practice_name"] = write(practice_name);
    j["detected_timezone"] = write(detected_timezone);
    j["scribe_id"] = write(scribe_id);
    // Rebuilt from the parsed date, so the text can differ in form from the one that was read.
    j["created_at"] = utf8(writeIso8601(created_at));
    j["assignedDtTime"] = write(assignedDtTime);
    j["name"] = write(name);
    j["year_of_exp"] = write(year_of_exp);
    j["ehr_name"] = write(ehr_name);
    j["speciality_name"] = write(speciality_name);
    j["profile_picture"] = write(profile_picture);
    j["dispPicPath"] = write(dispPicPath);
    j["specialty_array"] = write(specialty_array);
    j["ehr_array"] = write(ehr_array);
    j["gender"] = write(gender);
    return j;
}
