/*
 * Reads a specialty entry from JSON and writes it back under the same keys. Each direction lists
 * the keys by hand, so a new member has to be added to both methods.
 */
#include "base/account/practice_field.h"

using namespace json_reader;

Speciality Speciality::fromJson(const Json &json) {
    const Json &o = object(json);
    Speciality s;
    s.speciality_name = optText(o, "speciality_name");
    s.speciality_id = decimal(o, "speciality_id");
    s.language_model_16khz = optText(o, "language_model_16khz");
    s.acoustic_model_16khz = optText(o, "acoustic_model_16khz");
    s.weightage_16khz = optText(o, "weightage_16khz");
    s.language_model_8khz = optText(o, "language_model_8khz");
    s.acoustic_model_8khz = optText(o, "acoustic_model_8khz");
    s.weightage_8khz = optText(o, "weightage_8khz");
    s.date = optText(o, "date");
    return s;
}

Json Speciality::toJson() const {
    Json j = Json::object();
    j["speciality_name"] = write(speciality_name);
    // The id is the one member not passed through write. It leaves as a number even if it arrived
    // as text: "12" is read as 12 and written as 12. An unset id leaves as a default-constructed
    // Json.
    j["speciality_id"] = speciality_id ? Json(*speciality_id) : Json();
    j["language_model_16khz"] = write(language_model_16khz);
    j["acoustic_model_16khz"] = write(acoustic_model_16khz);
    j["weightage_16khz"] = write(weightage_16khz);
    j["language_model_8khz"] = write(language_model_8khz);
    j["acoustic_model_8khz"] = write(acoustic_model_8khz);
    j["weightage_8khz"] = write(weightage_8khz);
    j["date"] = write(date);
    return j;
}
