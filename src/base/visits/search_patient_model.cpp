/*
 * Converts one patient search row between JSON and the struct, in one direction with a field
 * fewer.
 */
#include "base/visits/search_patient_model.h"

using namespace json_reader;

SearchPatientModel SearchPatientModel::fromJson(const Json &json) {
    const Json &o = object(json);
    SearchPatientModel s;
    // patient_id and patient_age go through asText into plain texts; the five between are optional
    // and can stay unset.
    s.patient_id = asText(o, "patient_id");
    s.mrn = optText(o, "mrn");
    s.patient_fname = optText(o, "patient_fname");
    s.patient_lname = optText(o, "patient_lname");
    s.patientname = optText(o, "patientname");
    s.gender = optText(o, "gender");
    s.patient_age = asText(o, "patient_age");
    return s;
}

// A row read back from this output has lost its patient_age.
Json SearchPatientModel::toJson() const {
    Json j = Json::object();
    j["patient_id"] = write(patient_id);
    j["mrn"] = write(mrn);
    j["patient_fname"] = write(patient_fname);
    j["patient_lname"] = write(patient_lname);
    j["patientname"] = write(patientname);
    j["gender"] = write(gender);
    return j;
}
