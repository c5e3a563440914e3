"""Demo data of the local stand-in service.

Everything the stand-in answers with starts here. `build()` returns a fresh, mutable state for
one run of the service; the request handlers in stand_in.py change it in place. Dates are
relative to the day the service starts, so the visit list always shows "today".

Reply rows use the wire kinds the client's readers insist on: texts as JSON strings, integers
as JSON integers, flags as JSON booleans, dates as "yyyy-MM-dd..." texts. Ids that the client
reads "as text" are sent as strings, the way the service's own PHP back end sends them.
"""

import datetime

DEMO_EMAIL = "demo@klvr.test"
# Passes the client's rule for a new password too (a capital, a small letter, a digit and one of
# @$!%*?&), so that the password change can be walked with it.
DEMO_PASSWORD = "Demo@2026"
# The one-time code every code check of the stand-in accepts (password reset, sign-up,
# mobile number change).
DEMO_CODE = "12345"

ACCOUNT_ID = 2
PROVIDER_ID = 101
PRACTICE_ID = "P-501"
SCRIBE_USER_ID = 301
SCRIBE_NAME = "Jordan Scribe"
PROVIDER_NAME = "Dr. Avery Demo"
# The client's profile form wants a signature of at least 15 characters: the demo profile is saved
# as it is loaded.
DEMO_SIGNATURE = "Dr. Avery Demo, MD"

# Where served files live below the origin.
FILES_PATH = "/KelvoraAiNotes/uploads/"
# Ticket attachments are given as a path relative to the API's address, which the client puts
# before it; the same files are served below that address.
ATTACHMENT_PREFIX = "uploads/"
DEMO_AUDIO = "demo_visit.wav"
DEMO_HEADER_LOGO = "header_logo.png"
DEMO_FOOTER_LOGO = "footer_logo.png"

# Note sections: the field type the section save sends, and the note key it changes.
NOTE_FIELD_TYPES = {
    "VisitSummary": "visitsummary_note",
    "Subjective": "subjective_note",
    "ROS": "ros_note",
    "Objective": "objective_note",
    "Assessment": "assessment_note",
    "Plan": "plan_note",
    "MedicalCode": "medcode_note",
    "PatientInstruction": "patient_instruction",
    "transcriptSummary": "assembly_ai_content",
}

# The template save body's section pairs (flag key, text key) and the listed template's key
# that holds the same prompt.
TEMPLATE_PAIRS = [
    ("hasAllergies", "allergies", "allergies_pmpt"),
    ("hasMedications", "medications", "curmed"),
    ("hasHistory", "medicalHistory", "past_medhis"),
    ("hasSurgicalHospital", "surgicalHospitalHistory", "surg_hoshis"),
    ("hasFamilyHospital", "familyHistory", "family_his"),
    ("hasSocialHistory", "socialHistory", "social_his"),
    ("hasSubjective", "subjective", "subjective"),
    ("hasReviewSystem", "reviewSystem", "ros_pmpt"),
    ("hasVitals", "vitals", "vitals_pmpt"),
    ("hasPhysicalExam", "physicalExam", "phy_exm"),
    ("hasProcedure", "procedure", "proc_pmpt"),
    ("hasTests", "tests", "test_pmpt"),
    ("hasObjective", "objective", "objective"),
    ("hasAssessment", "assessment", "assmt_pmpt"),
    ("hasRx", "rx", "med_rx"),
    ("hasRefill", "refill", "medd_refill"),
    ("hasOrders", "orders", "orders_pmpt"),
    ("hasFollowUp", "followUp", "followup_pmpt"),
    ("hasMedicationUsage", "medicationUsage", "mediusePmpt"),
    ("hasLifeStyleChanges", "lifeStyleChanges", "lifetympmpt"),
    ("hasPlan", "plan", "plan_pmpt"),
    ("hasPatientInstruction", "patientInstruction", "patientIns"),
    ("hasIcd10Codes", "icd10Codes", "icd10_code"),
    ("hasCptCodes", "cptCodes", "cpt_code"),
    ("hasEvaluationCode", "evaluationCode", "eval_mgmtcode"),
    ("hasMedicalCodes", "medicalCodes", "medical_codes"),
    ("hasVisitSummary", "visitSummary", "visit_summary"),
]

WEEKDAYS = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]


def file_url(origin, name):
    return origin + FILES_PATH + name


def wire_date(day):
    return day.strftime("%Y-%m-%d")


def wire_stamp(moment):
    return moment.strftime("%Y-%m-%d %H:%M:%S")


def us_date(day):
    return day.strftime("%m/%d/%Y")


def ticket_stamp(moment):
    # "MM/dd/yy hh:mm aa"
    return moment.strftime("%m/%d/%y %I:%M %p")


# ---------------------------------------------------------------- profile and account


def profile():
    return {
        "provider_id": str(PROVIDER_ID),
        "title": "Dr.",
        "email": DEMO_EMAIL,
        "mobile": "5550100",
        "country_code": "+1",
        "practice_name": "Riverside Family Practice",
        "f_name": "Avery",
        "l_name": "Demo",
        "provider_name": PROVIDER_NAME,
        "speciality": "3",
        "specialty_name": "Family Medicine",
        "defprompt_id": "1",
        "defprompt_name": "SOAP Note",
        "isenable_patconsent": "yes",
        "patconsent_content": "This visit is recorded to prepare the clinical note. Do you agree?",
        "provider_signature": DEMO_SIGNATURE,
        "profileImagePath": None,
        "is_google": False,
        "store_id": False,
        "plan_name": "Pellix - Pro",
        "adr1": "12 River Road",
        "adr2": "Suite 4",
        "city": "Springfield",
        "state": "IL",
        "zip": "62701",
    }


def specialities():
    names = [
        (1, "Cardiology"),
        (2, "Dermatology"),
        (3, "Family Medicine"),
        (4, "Internal Medicine"),
        (5, "Pediatrics"),
        (6, "Psychiatry"),
        (7, "Orthopedics"),
    ]
    rows = []
    for number, name in names:
        rows.append({
            "speciality_name": name,
            # The service sends some ids as numbers and some as numeric texts.
            "speciality_id": number if number % 2 else str(number),
            "language_model_16khz": None,
            "acoustic_model_16khz": None,
            "weightage_16khz": None,
            "language_model_8khz": None,
            "acoustic_model_8khz": None,
            "weightage_8khz": None,
            "date": "2024-01-15",
        })
    return rows


# Where the scribes' pictures are served, apart from the other files, as the service keeps them.
SCRIBE_PICTURES_PATH = "/devaudofiles/profile/"
# The walk-through's closing page shows this sample picture.
SAMPLE_SCRIBE_PICTURE = "sample_scribe.png"


def scribe_pictures():
    """The names of the scribes' pictures, the sample one included."""
    return [f"scribe_{row_id}.png" for row_id in ("11", "12")] + [SAMPLE_SCRIBE_PICTURE]


def scribes():
    """The scribes offered at sign-up."""
    people = [
        ("11", str(SCRIBE_USER_ID), SCRIBE_NAME, "jordan@scribes.klvr.test", "6", "Female"),
        ("12", "302", "Sam Rivera", "sam@scribes.klvr.test", "3", "Male"),
    ]
    rows = []
    for row_id, user_id, name, email, years, gender in people:
        rows.append({
            "id": row_id,
            "user_id": user_id,
            "name": name,
            "email": email,
            "year_of_exp": years,
            "ehr_name": "Epic, Cerner",
            "speciality_name": "Family Medicine",
            "profile_picture": f"scribe_{row_id}.png",
            "gender": gender,
            "no_of_prov_assigned": "4",
            "scribe_type": "Hybrid",
            "postedby": "1",
            "posteddate": "2024-02-01 10:00:00",
            "updatedby": "1",
            "updateddate": "2024-02-01 10:00:00",
            "status": "1",
        })
    return rows


def scribe_detail(today):
    return {
        "id": 11,
        "email": "jordan@scribes.klvr.test",
        "practice_name": "Riverside Family Practice",
        "detected_timezone": "America/Chicago",
        "scribe_id": str(SCRIBE_USER_ID),
        "created_at": wire_stamp(datetime.datetime.combine(today - datetime.timedelta(days=90),
                                                           datetime.time(9, 0))),
        "assignedDtTime": us_date(today - datetime.timedelta(days=90)) + " 09:00 AM",
        "name": SCRIBE_NAME,
        "year_of_exp": "6",
        "ehr_name": "Epic",
        "speciality_name": "Family Medicine",
        "profile_picture": "",
        "dispPicPath": "",
        "specialty_array": "Family Medicine, Internal Medicine",
        "ehr_array": "Epic, Cerner",
        "gender": "Female",
    }


def schedule():
    days = {}
    for day in WEEKDAYS:
        if day in ("Saturday", "Sunday"):
            days[day] = None
        else:
            days[day] = {"start": "09:00", "end": "17:30", "isActive": True}
    return days


# ---------------------------------------------------------------- visits


PATIENTS = [
    # id, first, last, gender, age, dob, mrn
    ("7001", "Maria", "Lopez", "Female", "46", "1979-04-12", "MRN-10421"),
    ("7002", "Liam", "O&#039;Connor", "Male", "38", "1987-09-03", "MRN-10422"),
    ("7003", "Grace", "Kim", "Female", "29", "1996-01-27", "MRN-10423"),
    ("7004", "Noah", "Patel", "Male", "61", "1964-11-08", "MRN-10424"),
    ("7005", "Emma", "Schultz", "Female", "52", "1973-06-19", "MRN-10425"),
    ("7006", "Oliver", "Nguyen", "Male", "17", "2008-02-14", "MRN-10426"),
    ("7007", "Ava", "Johnson", "Female", "70", "1955-08-30", "MRN-10427"),
    ("7008", "Lucas", "Brown", "Male", "44", "1981-12-01", "MRN-10428"),
    ("7009", "Mia", "Rossi", "Female", "35", "1990-03-22", "MRN-10429"),
    ("7010", "Ethan", "Walker", "Male", "58", "1967-07-07", "MRN-10430"),
    ("7011", "Sofia", "Haddad", "Female", "24", "2001-10-16", "MRN-10431"),
    ("7012", "James", "Okafor", "Male", "66", "1959-05-05", "MRN-10432"),
    ("7013", "Chloe", "Martin", "Female", "41", "1984-09-09", "MRN-10433"),
]


def patient(patient_id):
    for row in PATIENTS:
        if row[0] == patient_id:
            return row
    return None


# The read mark as the client reads it: "is_read" "0" is a visit the provider has read; any other
# value is one not read yet. The one "read" card action switches between the two.
READ = "0"
UNREAD = "1"


def visit_row(origin, day, time_text, appointment_id, audio_id, patient_id, kind, status, *,
              audio_status="1", is_read=UNREAD, ehr="0", deleted=False, reason="Follow-up",
              length="00:00:00", with_audio=False, patient_name=None, gender=None, age=None):
    """One visit row with the 36 keys of the visit list, in their order."""
    hours, minutes = (int(part) for part in time_text.split(":"))
    moment = datetime.datetime.combine(day, datetime.time(hours, minutes))
    known = patient(patient_id)
    first = known[1] if known else None
    last = known[2] if known else None
    if patient_name is None and known:
        patient_name = f"{first} {last}"
    file_name = None
    audio_file = None
    if with_audio:
        file_name = moment.strftime("%Y_%m_%d_%H_%M_%S") + f"_{appointment_id}{patient_id}.mp3"
        audio_file = file_url(origin, DEMO_AUDIO)
    return {
        "bookingappointment_id": appointment_id,
        "patient_id": patient_id,
        "booktime_date": wire_stamp(moment),
        "is_read": is_read,
        "ehr_posted_status": ehr,
        "booktime_status": "0" if deleted else "1",
        "appDate": us_date(day),
        "start_time": moment.strftime("%I:%M %p"),
        "patient_fname": first,
        "patient_lname": last,
        "patient_name": patient_name,
        "mrn": known[6] if known else None,
        "age": age if age is not None else (known[4] if known else None),
        "DOB": known[5] if known else None,
        "gender": gender if gender is not None else (known[3] if known else None),
        "phone_code": "+1",
        "mobile": "555010" + patient_id[-1] if known else None,
        "email": None,
        "appreason_name": reason,
        "reason_forvisit": reason,
        "audioType": kind,
        "assembly_ai_content": transcript(patient_name) if with_audio else None,
        "level4_edited_content": None,
        "audioFile": audio_file,
        "audio_length": length,
        "documentStatus": None,
        "audioId": audio_id,
        "status": status,
        "docFile": None,
        "docId": None,
        "file_name": file_name,
        "visit_cc": reason,
        "MeetingID": None,
        "isASRDocumented": None,
        "isPlainTextDocumented": None,
        "audio_status": audio_status,
    }


def transcript(patient_name):
    name = patient_name or "the patient"
    return (f"Doctor: Good morning, how have you been since the last visit?\n"
            f"Patient: Better, the cough is mostly gone.\n"
            f"Doctor: Any fever or shortness of breath?\n"
            f"Patient: No, none.\n"
            f"(Conversation with {name}.)")


def visits(origin, today):
    """A day of visits in every state the visit list knows, and two from the day before."""
    y = today - datetime.timedelta(days=1)
    return [
        # captured conversation, note ready, read
        visit_row(origin, today, "08:30", "5001", "9001", "7001", "record", "1", is_read=READ,
                  length="00:12:05", with_audio=True, reason="Annual physical"),
        # note ready, not read yet; the name carries an encoded apostrophe
        visit_row(origin, today, "09:00", "5002", "9002", "7002", "record", "1", is_read=UNREAD,
                  length="00:07:41", with_audio=True, reason="Persistent cough"),
        # uploaded, waiting for processing
        visit_row(origin, today, "09:30", "5003", "9003", "7003", "record", "0",
                  length="00:04:10", with_audio=True, reason="Headache"),
        # notes being generated
        visit_row(origin, today, "10:00", "5004", "9004", "7004", "record", "3",
                  length="00:15:22", with_audio=True, reason="Diabetes review"),
        # paused capture
        visit_row(origin, today, "10:30", "5005", "9005", "7005", "record", "2",
                  audio_status="1", length="00:02:13", with_audio=True, reason="Back pain"),
        # audio not clear
        visit_row(origin, today, "11:00", "5006", "9006", "7006", "record", "4",
                  length="00:00:38", with_audio=True, reason="Sports injury"),
        # note generation failed
        visit_row(origin, today, "11:30", "5007", "9007", "7007", "record", "5",
                  length="00:09:02", with_audio=True, reason="Blood pressure check"),
        # dictation, note ready
        visit_row(origin, today, "12:00", "5008", "9008", "7008", "dictate", "3", is_read=READ,
                  length="00:03:30", with_audio=True, reason="Lab results"),
        # paused dictation
        visit_row(origin, today, "13:00", "5009", "9009", "7009", "dictate", "2",
                  audio_status="1", length="00:01:05", with_audio=True, reason="Medication refill"),
        # picked file still waiting
        visit_row(origin, today, "13:30", "5010", "9010", "7010", "upload", "0",
                  length="00:06:45", with_audio=True, reason="Knee pain"),
        # booked, nothing recorded yet
        visit_row(origin, today, "14:00", "5011", "9011", "7011", "record", "2",
                  audio_status="3", reason="New patient intake"),
        # posted to the EHR
        visit_row(origin, today, "14:30", "5012", "9012", "7012", "record", "1", is_read=READ,
                  ehr="1", length="00:10:10", with_audio=True, reason="Chest pain follow-up"),
        # deleted
        visit_row(origin, today, "15:00", "5013", "9013", "7013", "record", "1", is_read=READ,
                  deleted=True, length="00:05:55", with_audio=True, reason="Rash"),
        # the day before
        visit_row(origin, y, "09:15", "4991", "8991", "7004", "record", "1", is_read=READ,
                  length="00:11:11", with_audio=True, reason="Diabetes review"),
        visit_row(origin, y, "16:40", "4992", "8992", "7001", "dictate", "3", is_read=UNREAD,
                  length="00:02:48", with_audio=True, reason="Lab results"),
        # note ready, but the note service fails for it
        visit_row(origin, today, "15:30", "5014", "9014", "7003", "record", "1", is_read=UNREAD,
                  length="00:06:00", with_audio=True, reason="Dizziness"),
        # eight days ago: its audio is no longer offered
        visit_row(origin, today - datetime.timedelta(days=8), "10:20", "4981", "8981", "7002", "record", "1",
                  is_read=READ, length="00:08:20", with_audio=True, reason="Persistent cough"),
    ]


# The notes whose request fails at the service.
FAILING_NOTES = {"9014"}


def soap_note(origin, visit, today, note_id):
    """The note of a visit whose notes are ready (21 keys, in their order)."""
    name = (visit.get("patient_name") or "the patient").replace("&#039;", "'")
    reason = visit.get("reason_forvisit") or "the visit"
    day = datetime.date.fromisoformat(visit["booktime_date"][:10])
    posted = datetime.datetime.combine(day, datetime.time(17, 0))
    return {
        "id": str(note_id),
        "provider_id": str(PROVIDER_ID),
        "date": wire_date(day),
        "displayVisitDt": us_date(day),
        "appointment_id": visit["bookingappointment_id"],
        "patient_id": visit["patient_id"],
        # Encoded the way the service stores names; the client repairs it.
        "patient_name": visit.get("patient_name"),
        "audioFilePath": visit.get("audioFile") or file_url(origin, DEMO_AUDIO),
        "file_name": visit.get("file_name"),
        "assembly_ai_content": visit.get("assembly_ai_content") or transcript(name),
        "visit_cc": reason,
        "patient_instruction": "<p>Drink plenty of fluids and rest. Return if symptoms worsen.</p>",
        "subjective_note": f"<p>{name} presents for <strong>{reason.lower()}</strong>. Reports improvement "
                           f"since the last visit; <em>no fever</em>, no shortness of breath.</p>"
                           "<ol><li>Sleeps well</li><li>Appetite <strong>normal</strong></li></ol>",
        "objective_note": "<p>BP 124/78, HR 72, Temp 98.4 F. Lungs clear to auscultation.</p>",
        "assessment_note": f"<p>{reason}, improving.</p>",
        "plan_note": "<ul><li>Continue current medication.</li><li>Follow up in 4 weeks.</li></ul>",
        "ros_note": "<p>Negative except as noted in the subjective section.</p>",
        "medcode_note": "<b>ICD-10:</b> R05.9 Cough, unspecified<br><b>CPT:</b> 99213 &amp; 99406",
        # A dictation has no summary of a conversation.
        "visitsummary_note": None if (visit.get("audioType") or "").lower() == "dictate" else
        f"<p>Follow-up visit for {reason.lower()}; the patient is doing well.</p>",
        "postdate": wire_stamp(posted),
        "updatedate": wire_stamp(posted),
    }


def patient_types():
    return [{"apptype_name": name} for name in
            ("New Patient", "Follow-up", "Annual Physical", "Telehealth", "Urgent Care")]


def search_row(row):
    patient_id, first, last, gender, age, _dob, mrn = row
    return {
        "patient_id": patient_id,
        "mrn": mrn,
        "patient_fname": first,
        "patient_lname": last,
        "patientname": f"{first} {last}",
        "gender": gender,
        "patient_age": age,
    }


def addendum_row(origin, number, audio_id, day, *, audio_name=None, size="", length="",
                 description="", transcribe=""):
    moment = datetime.datetime.combine(day, datetime.time(18, 0)) + datetime.timedelta(minutes=number)
    return {
        "id": number,
        "user_id": PROVIDER_ID,
        "posteddate": wire_stamp(moment),
        "displayVisitDt": us_date(day),
        "provider_id": PROVIDER_ID,
        "practice_id": PRACTICE_ID,
        "audioFilePath": file_url(origin, audio_name) if audio_name else "",
        "file_name": audio_name or "",
        "file_size": size,
        "audio_length": length,
        "audioType": "addendum",
        "transcribe_text": transcribe,
        "description": description,
        "_audio_id": str(audio_id),
    }


# ---------------------------------------------------------------- writing aids


def macros():
    return [
        {"id": 1, "short_text": "nad", "long_text": "No acute distress."},
        {"id": 2, "short_text": "rrr", "long_text": "Regular rate and rhythm, no murmurs."},
        {"id": 3, "short_text": "fu4", "long_text": "Follow up in four weeks or sooner if needed."},
        {"id": 4, "short_text": "htn", "long_text": "Hypertension, controlled on current medication."},
        {"id": 5, "short_text": "hx", "long_text": "History reviewed and unchanged."},
    ]


def general_templates():
    return [
        {"id": "1", "acc_id": str(ACCOUNT_ID), "provider_id": "0", "template_name": "SOAP Note"},
        {"id": "2", "acc_id": str(ACCOUNT_ID), "provider_id": "0", "template_name": "H&P"},
        {"id": "3", "acc_id": str(ACCOUNT_ID), "provider_id": "0", "template_name": "Follow-up Visit"},
    ]


def custom_template(template_id, name, today, prompts=None):
    """A provider's template as the template editor lists it (53 keys, in their order)."""
    prompts = prompts or {}
    stamp = wire_stamp(datetime.datetime.combine(today - datetime.timedelta(days=30),
                                                 datetime.time(10, 0)))
    row = {
        "id": template_id,
        "acc_id": ACCOUNT_ID,
        "provider_id": PROVIDER_ID,
        "specialty": 3,
        "template_name": name,
        "appoint_typename": "Follow-up",
        "template_content": "",
        "cc_pmpt": None,
        "hpi_pmpt": None,
        "allergies_pmpt": "",
        "curmed": "",
        "vaccine": None,
        "past_medhis": "",
        "surg_hoshis": "",
        "social_his": "",
        "family_his": "",
        "ros_pmpt": "",
        "vitals_pmpt": "",
        "phy_exm": "",
        "proc_pmpt": "",
        "assmt_pmpt": "",
        "test_pmpt": "",
        "med_rx": "",
        "medd_refill": "",
        "orders_pmpt": "",
        "plan_pmpt": "",
        "followup_pmpt": "",
        "patedu_counseling": None,
        "prevent_measure": None,
        "eval_mgmtcode": "",
        "icd10_code": "",
        "cpt_code": "",
        "additional_pmpt": None,
        "summary_pmpt": None,
        "postedby": PROVIDER_ID,
        "posteddate": stamp,
        "updatedby": PROVIDER_ID,
        "updateddate": stamp,
        "pmpt_status": 1,
        "subjective": "",
        "objective": "",
        "mediusePmpt": "",
        "lifetympmpt": "",
        "patientIns": "",
        "medical_codes": "",
        "visit_summary": "",
        "practice_name": "Riverside Family Practice",
        "provNameWoTit": "Avery Demo",
        "provNameWTit": PROVIDER_NAME,
        "speciality": 3,
        "specialty_name": "Family Medicine",
        "provider_name": PROVIDER_NAME,
        "status": "1",
    }
    for key, value in prompts.items():
        row[key] = value
    return row


def custom_templates(today):
    return [
        custom_template(21, "Cough and Cold", today, {
            "subjective": "Summarise the history of the cough, its duration and triggers.",
            "ros_pmpt": "List pertinent positives and negatives.",
            "vitals_pmpt": "Record temperature, pulse and oxygen saturation.",
            "assmt_pmpt": "State the working diagnosis.",
            "plan_pmpt": "List medication, advice and follow-up.",
            "visit_summary": "Two sentences for the patient's record.",
        }),
        custom_template(22, "Diabetes Follow-up", today, {
            "curmed": "List current diabetes medication with doses.",
            "test_pmpt": "Summarise HbA1c and glucose readings.",
            "plan_pmpt": "Adjustments to medication and diet.",
            "icd10_code": "Suggest ICD-10 codes.",
        }),
    ]


def print_settings(origin):
    # The styles name faces the stand-in serves as they are ("Open Sans", "Lato") and one it serves
    # through a packaged face of its kind ("Handjet").
    return {
        "provider_id": str(PROVIDER_ID),
        "provider_signature": DEMO_SIGNATURE,
        "company_name": "Riverside Family Practice",
        "company_font_size": 18,
        "company_font_style": "Open Sans",
        "practice_name": "Family Medicine",
        "practice_font_size": "14",
        "practice_font_style": "Lato",
        "header_alignment": "center",
        "header_logo": file_url(origin, DEMO_HEADER_LOGO),
        "has_footer": "1",
        "footer_logo": file_url(origin, DEMO_FOOTER_LOGO),
        "footer_content": "12 River Road, Springfield IL 62701 - (555) 010-0000",
        # Within the print settings form's 12 to 22.
        "footer_font_size": "12",
        "footer_font_style": "Handjet",
        "footer_alignment": "center",
    }


# ---------------------------------------------------------------- support and billing


def ticket_categories():
    return [
        {"category": "Technical", "issues": [{"support_type": "Login problem"},
                                             {"support_type": "Recording problem"},
                                             {"support_type": "App crash"}]},
        {"category": "Notes", "issues": [{"support_type": "Note quality"},
                                         {"support_type": "Missing note"}]},
        {"category": "Billing", "issues": [{"support_type": "Payment"},
                                           {"support_type": "Refund"}]},
    ]


def ticket_row(ticket_id, moment, support_type, priority, description, status, *, is_reply=0,
               attachment=None):
    names = {1: "Pending", 2: "Inprogress", 3: "Closed"}
    return {
        "ticket_id": str(ticket_id),
        "user_name": PROVIDER_NAME,
        "user_email": DEMO_EMAIL,
        "isread": "0",
        "user_role": "Provider",
        "support_type": support_type,
        "priority_type": priority,
        "issue_description": description,
        "attachment_file": attachment,
        "attachment_path": ATTACHMENT_PREFIX + attachment if attachment else None,
        "ticket_status": status,
        "ticket_statusname": names.get(status, "Closed"),
        "posteddate": ticket_stamp(moment),
        "postedtime": moment.strftime("%I:%M %p"),
        "isReply": is_reply,
    }


def tickets(today):
    base = datetime.datetime.combine(today, datetime.time(9, 0))
    return [
        ticket_row(41, base - datetime.timedelta(days=6), "Recording problem", "High",
                   "The recording stopped after ten minutes.", 2, is_reply=1),
        ticket_row(42, base - datetime.timedelta(days=2), "Note quality", "Medium",
                   "The plan section missed the follow-up date.", 1),
        ticket_row(40, base - datetime.timedelta(days=20), "Payment", "Low",
                   "Please send the invoice for last month.", 3, is_reply=1),
    ]


def thread_row(ticket_id, sender, message, moment, status=1):
    return {
        "ticketid": str(ticket_id),
        "sendername": sender,
        "message": message,
        "file": "",
        "status": status,
        "posteddate": ticket_stamp(moment),
    }


def ticket_threads(today):
    base = datetime.datetime.combine(today, datetime.time(9, 0))
    return {
        "41": [
            thread_row(41, PROVIDER_NAME, "The recording stopped after ten minutes.",
                       base - datetime.timedelta(days=6)),
            thread_row(41, "KLVR Support", "Thanks for the report. Which version are you using?",
                       base - datetime.timedelta(days=5, hours=-2)),
            thread_row(41, PROVIDER_NAME, "The desktop client, updated last week.",
                       base - datetime.timedelta(days=5, hours=-3)),
        ],
        "42": [
            thread_row(42, PROVIDER_NAME, "The plan section missed the follow-up date.",
                       base - datetime.timedelta(days=2)),
        ],
        "40": [
            thread_row(40, PROVIDER_NAME, "Please send the invoice for last month.",
                       base - datetime.timedelta(days=20)),
            thread_row(40, "KLVR Support", "The invoice is now under Receipts.",
                       base - datetime.timedelta(days=19)),
        ],
    }


def notifications(today):
    base = datetime.datetime.combine(today, datetime.time(8, 0))
    return [
        {"is_from": "support", "sendername": "KLVR Support", "receivername": PROVIDER_NAME,
         "id": 61, "user_name": PROVIDER_NAME,
         "notifyTxt": "Support replied to ticket #41",
         "posteddate": wire_stamp(base - datetime.timedelta(days=5))},
        {"is_from": "support", "sendername": "KLVR Support", "receivername": PROVIDER_NAME,
         "id": 62, "user_name": PROVIDER_NAME,
         "notifyTxt": "Ticket #42 is pending review",
         "posteddate": wire_stamp(base - datetime.timedelta(hours=20))},
    ]


def feedback(today):
    return [
        {"id": 12, "txt_content": "The new note layout is much easier to read.",
         "date": us_date(today - datetime.timedelta(days=10))},
        {"id": "13", "txt_content": "Please add a dark theme to the print preview.",
         "date": us_date(today - datetime.timedelta(days=3))},
    ]


def plan_row(plan_id, group_id, name, price, status=None):
    return {
        "id": str(plan_id),
        "group_id": str(group_id),
        "acc_id": str(ACCOUNT_ID),
        "acc_name": "KLVR",
        "partner_id": None,
        "plan_id": str(plan_id),
        "plan_name": name,
        "service_typeid": "1",
        "service_typename": "Monthly",
        "pricing_typeid": "1",
        "pricing_typename": "Per provider",
        "price": price,
        "minbill": None,
        "group_minbill": None,
        "trail_duration": "14",
        "trail_price": "0",
        "currency_code": "USD",
        "promotion": None,
        "trail_sdate": None,
        "trail_edate": None,
        "payment_start_date": None,
        "payment_end_date": None,
        "payment_status": status,
    }


def plan_groups():
    return [
        {"group_id": "1", "group_name": "AI only", "plans": [
            plan_row(1, 1, "Tavine (Free Version)", "0"),
            plan_row(2, 1, "Orvane", "49"),
        ]},
        {"group_id": "2", "group_name": "AI and scribe", "plans": [
            plan_row(3, 2, "Pellix - Lite", "199"),
            plan_row(4, 2, "Pellix - Basic", "299"),
            plan_row(5, 2, "Pellix - Pro", "399", "active"),
        ]},
    ]


def remaining_time():
    return [{"message": "Your Pellix - Pro plan renews in 12 days.", "plan_name": "Pellix - Pro"}]


def receipts(today):
    rows = []
    for number, months in ((1, 2), (2, 1), (3, 0)):
        day = today - datetime.timedelta(days=30 * months + 5)
        due = day + datetime.timedelta(days=30)
        rows.append({
            "id": 80 + number,
            "user_id": PROVIDER_ID,
            "selected_plan": "Pellix - Pro",
            "next_due_on": wire_date(due),
            "dispNextDue": us_date(due),
            "amount": "399.00",
            "currency": "USD",
            "status": "paid",
            "status_message": "Payment succeeded",
            "user_email": DEMO_EMAIL,
            "payment_email": DEMO_EMAIL,
            "created_at": wire_stamp(datetime.datetime.combine(day, datetime.time(10, 30))),
            "dispCreatDt": us_date(day),
            "payment_gateway_name": "Stripe",
            "invoice_pdf_url": f"https://invoices.klvr.test/in_{80 + number}.pdf",
        })
    return rows


def chat(today):
    base = datetime.datetime.combine(today - datetime.timedelta(days=1), datetime.time(15, 0))
    lines = [
        (str(PROVIDER_ID), str(SCRIBE_USER_ID), "Hi Jordan, can you check the note for Maria Lopez?", 0),
        (str(SCRIBE_USER_ID), str(PROVIDER_ID), "Sure, I will review it within the hour.", 5),
        (str(SCRIBE_USER_ID), str(PROVIDER_ID), "Done - I added the vitals to the objective section.", 55),
        (str(PROVIDER_ID), str(SCRIBE_USER_ID), "Thank you!", 60 * 18),
    ]
    rows = []
    for sender, receiver, message, minutes in lines:
        moment = base + datetime.timedelta(minutes=minutes)
        rows.append({
            "sender": sender,
            "receiver": receiver,
            "message": message,
            "is_read": 1,
            "conversation_id": 7,
            "date": moment.strftime("%Y-%m-%dT%H:%M:%S"),
        })
    return rows


# ---------------------------------------------------------------- the whole state


def build(origin, today=None):
    """A fresh state for one run of the service."""
    today = today or datetime.date.today()
    all_visits = visits(origin, today)
    notes = {}
    addenda = []
    note_id = 300
    for visit in all_visits:
        kind = visit["audioType"]
        ready = (kind == "record" and visit["status"] == "1") or (kind == "dictate" and visit["status"] == "3")
        if ready:
            note_id += 1
            notes[visit["audioId"]] = soap_note(origin, visit, today, note_id)
    addenda.append(addendum_row(origin, 1, "9001", today, description="Patient called back: no allergies.",
                                transcribe=""))
    addenda.append(addendum_row(origin, 2, "9001", today, audio_name=DEMO_AUDIO, size="16 KB",
                                length="00:00:01", description="",
                                transcribe="Add ibuprofen as needed for pain."))
    return {
        "today": today,
        "password": DEMO_PASSWORD,
        "profile": profile(),
        "specialities": specialities(),
        "scribes": scribes(),
        "scribe_detail": scribe_detail(today),
        "schedule": schedule(),
        "privacy": "No",
        "visits": all_visits,
        "notes": notes,
        "next_note_id": note_id + 1,
        "addenda": addenda,
        "next_addendum_id": len(addenda) + 1,
        "patient_types": patient_types(),
        "patients": [search_row(row) for row in PATIENTS],
        "macros": macros(),
        "next_macro_id": 6,
        "general_templates": general_templates(),
        "custom_templates": custom_templates(today),
        "next_template_id": 23,
        "print_settings": print_settings(origin),
        "ticket_categories": ticket_categories(),
        "tickets": tickets(today),
        "ticket_threads": ticket_threads(today),
        "next_ticket_id": 43,
        "notifications": notifications(today),
        "feedback": feedback(today),
        "next_feedback_id": 14,
        "plan_groups": plan_groups(),
        "remaining_time": remaining_time(),
        "subscription_cancelled": False,
        "receipts": receipts(today),
        "chat": chat(today),
        "scribe_user_id": SCRIBE_USER_ID,
        "scribe_name": SCRIBE_NAME,
        "next_appointment_id": 5101,
        "next_patient_id": 7101,
        "next_audio_id": 9101,
    }
