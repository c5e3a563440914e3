/*
 * Flattens the form into one JSON object with a key for each value, present even when that value
 * is absent, so a receiver can count on the full set of keys.
 */
#include "base/visits/add_patient.h"

using namespace json_reader;

Json AddPatient::toJson() const {
    Json j = Json::object();
    j["patientName"] = write(patientName);
    j["txtMRN"] = write(txtMRN);
    j["txtGender"] = write(txtGender);
    j["txtAppDate"] = write(txtAppDate);
    j["txtAppTime"] = write(txtAppTime);
    j["txtAppReason"] = write(txtAppReason);
    j["txtPatientType"] = write(txtPatientType);
    j["patient_id"] = write(patient_id);
    j["txtdobdate"] = write(txtdobdate);
    j["txtage"] = write(txtage);
    j["apptTemplateId"] = write(apptTemplateId);
    j["apptTemplateTxt"] = write(apptTemplateTxt);
    return j;
}
