/*
 * Stores a queued recording as a flat JSON object and restores it. The visit fields are written
 * whether set or not, while the queue's bookkeeping fields are added only when they hold
 * something. Reading mirrors this: the bookkeeping reads fall back to the struct's defaults, so
 * leaving a key out and reading it again gives the same value. A new field needs a line in both
 * methods, or it is lost when the entry is stored.
 */
#include "base/visits/upload_audio_model.h"

using namespace json_reader;

UploadAudioModel UploadAudioModel::fromJson(const Json &json) {
    const Json &o = object(json);
    UploadAudioModel m;
    m.patientName = text(o, "patientName");
    m.appointment_id = optText(o, "appointment_id");
    m.fileSize = optText(o, "fileSize");
    m.patient_id = optText(o, "patient_id");
    m.selDate = optText(o, "selDate");
    m.txtAudioPriority = optText(o, "txtAudioPriority");
    m.txtAudioType = optText(o, "txtAudioType");
    m.txtAudioTypeDuration = optText(o, "txtAudioTypeDuration");
    m.txtDocComments = optText(o, "txtDocComments");
    m.txtFileLength = optText(o, "txtFileLength");
    m.txtFirstName = optText(o, "txtFirstName");
    m.txtLastName = optText(o, "txtLastName");
    m.txtGender = optText(o, "txtGender");
    m.txtIsAddendum = optText(o, "txtIsAddendum");
    m.txtFileName = optText(o, "txtFileName");
    m.txtAppTime = optText(o, "txtAppTime");
    m.reason = optText(o, "reason");
    m.recordedPath = optText(o, "recordedPath");
    m.patientType = text(o, "patientType");
    m.apptTemplateTxt = optText(o, "apptTemplateTxt");
    m.apptTemplateId = optText(o, "apptTemplateId");
    m.age = text(o, "age");
    m.audioId = text(o, "audioId");
    // The third argument is the fallback; audioCompleted below is read without one.
    m.is_upload = flag(o, "is_upload", false);
    m.audioCompleted = flag(o, "audioCompleted");
    m.exsistingAppointment = flag(o, "exsistingAppointment", false);
    // The member is a plain text, so an absent key becomes an empty one, which is the value toJson
    // leaves out.
    m.entryId = optText(o, "entryId").value_or(QString());
    m.providerId = optText(o, "providerId");
    m.uploadForm = optText(o, "uploadForm");
    m.inFlight = flag(o, "inFlight", false);
    m.takenAt = optText(o, "takenAt");
    m.unconfirmed = flag(o, "unconfirmed", false);
    m.refusal = optText(o, "refusal");
    m.audioBefore = optText(o, "audioBefore");
    m.visitDay = optText(o, "visitDay");
    return m;
}

Json UploadAudioModel::toJson() const {
    Json j = Json::object();
    j["is_upload"] = is_upload;
    j["patientName"] = write(patientName);
    j["appointment_id"] = write(appointment_id);
    j["fileSize"] = write(fileSize);
    j["patient_id"] = write(patient_id);
    j["selDate"] = write(selDate);
    j["txtAudioPriority"] = write(txtAudioPriority);
    j["txtAudioType"] = write(txtAudioType);
    j["txtAudioTypeDuration"] = write(txtAudioTypeDuration);
    j["txtDocComments"] = write(txtDocComments);
    j["txtFileLength"] = write(txtFileLength);
    j["txtFirstName"] = write(txtFirstName);
    j["txtLastName"] = write(txtLastName);
    j["txtGender"] = write(txtGender);
    j["txtIsAddendum"] = write(txtIsAddendum);
    j["txtFileName"] = write(txtFileName);
    j["txtAppTime"] = write(txtAppTime);
    j["reason"] = write(reason);
    j["recordedPath"] = write(recordedPath);
    j["patientType"] = write(patientType);
    j["apptTemplateTxt"] = write(apptTemplateTxt);
    j["apptTemplateId"] = write(apptTemplateId);
    j["age"] = write(age);
    j["audioId"] = write(audioId);
    j["audioCompleted"] = audioCompleted;
    j["exsistingAppointment"] = exsistingAppointment;
    // From here on a key appears only when there is something to keep. An entry with an entryId
    // and takenAt set, and the rest at their defaults, gains just those two keys.
    if (!entryId.isEmpty())
        j["entryId"] = write(entryId);
    // Tests whether the optional is set, not whether its text is empty: a set but empty text is
    // still written.
    if (providerId)
        j["providerId"] = write(providerId);
    if (uploadForm)
        j["uploadForm"] = write(uploadForm);
    // Only true is stored; false is what reading a missing key gives.
    if (inFlight)
        j["inFlight"] = true;
    if (takenAt)
        j["takenAt"] = write(takenAt);
    if (unconfirmed)
        j["unconfirmed"] = true;
    if (refusal)
        j["refusal"] = write(refusal);
    if (audioBefore)
        j["audioBefore"] = write(audioBefore);
    if (visitDay)
        j["visitDay"] = write(visitDay);
    return j;
}
