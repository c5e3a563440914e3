#pragma once

#include "base/common/json_reader.h"

#include <QString>

// The direct-visit request of the appointment form.
struct DirectAppointment {
    QString PatientName;
    QString ApptReason;
    QString ApptTemplateTxt;
    QString ApptTemplateId;
    QString ApptDate;
    QString ApptTime;
    QString AppointmentType;
    QString age;
    QString genderTxt;

    // The 13-key request body; the server assigns the ids, so PatientId, PatientTempId,
    // AppointmentId and AppointmentTypeId always go as empty texts.
    Json toJson() const;

    bool operator==(const DirectAppointment &) const = default;
};
