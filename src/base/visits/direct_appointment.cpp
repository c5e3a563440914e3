/*
 * Turns the request fields into one flat object, setting four id keys to empty texts and passing
 * the nine struct fields through write.
 */
#include "base/visits/direct_appointment.h"

using namespace json_reader;

Json DirectAppointment::toJson() const {
    Json j = Json::object();
    j["PatientId"] = "";
    j["PatientName"] = write(PatientName);
    j["PatientTempId"] = "";
    j["AppointmentId"] = "";
    j["ApptReason"] = write(ApptReason);
    j["ApptTemplateTxt"] = write(ApptTemplateTxt);
    // The only id key filled from the struct.
    j["ApptTemplateId"] = write(ApptTemplateId);
    j["ApptDate"] = write(ApptDate);
    j["ApptTime"] = write(ApptTime);
    j["AppointmentType"] = write(AppointmentType);
    j["AppointmentTypeId"] = "";
    j["age"] = write(age);
    j["genderTxt"] = write(genderTxt);
    return j;
}
