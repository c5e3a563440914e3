/*
 * Reads the visit-creation reply and writes it back under the same keys. NewPatient handles the
 * outer fields and hands the nested "data" value to PatientData, which reads its own object. The
 * two levels spell their id keys differently, such as "AppointmentId" outside and "appointment_id"
 * inside.
 */
#include "base/visits/new_patient.h"

using namespace json_reader;

PatientData PatientData::fromJson(const Json &json) {
    const Json &o = object(json);
    PatientData d;
    d.resStatus = text(o, "resStatus");
    // The key's spelling has to match the one in toJson.
    d.resMessgae = text(o, "resMessgae");
    d.appointment_id = text(o, "appointment_id");
    d.patient_id = text(o, "patient_id");
    d.audioId = text(o, "audioId");
    // Read with asText, unlike its neighbours; the member's default is the text "null".
    d.generalProviderId = asText(o, "generalProviderId");
    return d;
}

Json PatientData::toJson() const {
    Json j = Json::object();
    j["resStatus"] = write(resStatus);
    j["resMessgae"] = write(resMessgae);
    j["appointment_id"] = write(appointment_id);
    j["patient_id"] = write(patient_id);
    j["audioId"] = write(audioId);
    j["generalProviderId"] = write(generalProviderId);
    return j;
}

NewPatient NewPatient::fromJson(const Json &json) {
    const Json &o = object(json);
    NewPatient p;
    p.AppointmentId = text(o, "AppointmentId");
    p.PatientId = text(o, "PatientId");
    p.AudioId = text(o, "AudioId");
    p.message = text(o, "message");
    p.status = text(o, "status");
    p.data = PatientData::fromJson(any(o, "data"));
    return p;
}

Json NewPatient::toJson() const {
    Json j = Json::object();
    j["AppointmentId"] = write(AppointmentId);
    j["PatientId"] = write(PatientId);
    j["AudioId"] = write(AudioId);
    j["message"] = write(message);
    j["status"] = write(status);
    j["data"] = data.toJson();
    return j;
}
