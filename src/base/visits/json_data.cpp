/*
 * Holds fixed help texts as JSON arrays, one array per accessor function. Small builders in the
 * unnamed namespace turn literals into title and content objects and collect them into an array,
 * which the accessor keeps in a function-local static and hands out by const reference. Two of the
 * accessors need nothing but the builders; dictateNotes also nests a second list inside one of its
 * items and so builds its array in a lambda. Array order is the order of the calls in the source,
 * so moving an entry moves it for the readers too.
 */
#include "base/visits/json_data.h"

#include <initializer_list>
#include <utility>

namespace {

// Makes one entry from a title and an optional content. The content parameter defaults to null, so
// a call with one argument gives a title-only entry. Take care with the comma between the two
// arguments: adjacent string literals are joined, so without it the content would run into the
// title and the call would still compile, as an entry with one long title and no content.
Json item(const char *title, const char *content = nullptr) {
    Json out = Json::object();
    out["title"] = title;
    // Tests the pointer, not the text: null leaves the key out altogether, while an empty literal
    // would still write "content" with an empty text. Readers therefore have to check that the key
    // is there before they use it.
    if (content)
        out["content"] = content;
    return out;
}

// Collects entries into an array in the order given. Starting from Json::array() means that an
// empty argument gives an empty array and not a null value. The entries are appended one by one,
// so the result is an array whatever the entries look like and however many there are; a single
// entry still gives an array of one.
Json list(std::initializer_list<Json> items) {
    Json out = Json::array();
    // The elements of an initializer_list are const, so the loop copies them and cannot move them
    // out. That cost is paid once per help text, because the callers keep the result in a static.
    for (const Json &entry : items)
        out.push_back(entry);
    return out;
}

// Makes one line of a nested list. Unlike item, it has no default for the content, so a bullet
// carries both keys and a forgotten comma between title and content fails to compile instead of
// merging the two.
Json bullet(const char *title, const char *content) {
    Json out = Json::object();
    out["title"] = title;
    out["content"] = content;
    return out;
}

} // namespace

namespace json_data {

// Returns a reference to the shared array, which stays valid until static objects are destroyed at
// program end. A caller that wants to change the texts has to take a copy, since the object is
// const and the same one goes to later callers.
const Json &captureConversation() {
    // The language runs this initializer on the first call only, and makes other threads that
    // arrive meanwhile wait for it. It gives 11 entries, of which the second, the "Key Guidelines"
    // line, has a title alone. Long texts are split into adjacent literals that the compiler joins
    // without adding anything, so the space at the end of a fragment is what keeps two words
    // apart; keep it when a text is wrapped anew.
    static const Json items = list({
        item(
            "Capture Patient-Provider Conversation",
            "The Capture Patient-Provider Conversation feature allows providers to record conversations with "
            "patients for accurate note-taking and documentation. It lets you give the patient your full "
            "attention instead of writing notes during the visit. The recorded audio is then transcribed by "
            "our "
            "AI engine into structured clinical notes."),
        item("Key Guidelines for Using the Capture Feature"),
        item(
            "Prepare the Patient and Obtain Consent",
            "Before recording, inform the patient about the purpose of recording and obtain their consent. "
            "Let "
            "them know that the recording is used only for note-taking and that their privacy is protected."),
        item("Start the Recording", "Click Start Visit or select the patient from the appointment list, or "
                                    "create a new appointment if "
                                    "needed. Then tap the Capture Conversation button to begin recording. "
                                    "Keep the screen open for as "
                                    "long as the recording runs."),
        item("Engage Naturally with the Patient",
             "Conduct the conversation as you normally would, allowing the app to handle note-taking. Listen "
             "actively and stay focused on the patient; there is no need to take manual notes."),
        item("Monitor Recording Status", "A sound wave indicator on the screen shows that audio is being "
                                         "captured in real-time. You can pause "
                                         "the recording at any time if the patient needs a private moment."),
        item("End and Review the Recording", "Once the conversation ends, tap the End Visit button. The "
                                             "audio is then sent to the server, where "
                                             "your notes are generated from it."),
        item("Secure Storage and Transcription",
             "The recording is securely stored and AI transcribed, with transcriptions available for review. "
             "You "
             "can approve the notes as they are or edit them before they are added to the patient's record."),
        item("Offline Mode and Syncing (only for Mobile App version)",
             "If network connectivity is unavailable, recordings are stored temporarily on the device. They "
             "are "
             "sent to the server automatically as soon as the connection returns."),
        item("Patient Access and Data Privacy",
             "Remind the patient that they can request access to their data, revoke it, or delete it at any "
             "time. "
             "Always comply with HIPAA regulations and reassure the patient that their information is kept "
             "confidential."),
        item("Disabling Recording if Requested",
             "If a patient prefers not to be recorded, you can disable the feature. Assure the patient that "
             "declining to be recorded does not affect the quality of their care."),
    });
    return items;
}

// Works like captureConversation, but one of its entries needs a third key that item cannot set,
// so the array cannot be written as a single list of builder calls.
const Json &dictateNotes() {
    // The lambda is called on the spot and gives the static its value, which leaves room for the
    // local variable below while items stays const. It runs under the same once-only rule as a
    // plain initializer; should it throw, items counts as not initialized and the next call tries
    // again.
    static const Json items = [] {
        // Built ahead of the list because the bullets have to be added to a finished entry.
        Json structured =
            item("Use Structured Language",
                 "Use structured language to ensure the dictation is clear and organized. Consider "
                 "following a format like :");
        // Adds the nested list beside "title" and "content", with four bullets in the order shown.
        // This has to come before the entry is moved into the list below, since the moved-from
        // object is not used again.
        structured["bullet_points"] = list({
            bullet("Chief Complaint :", "Describe the main reason for the visit."),
            bullet("History of Present Illness :", "Summarize relevant patient history."),
            bullet("Physical Exam Findings :", "Include observations made during the exam."),
            bullet("Assessment and Plan: ",
                   "Outline your assessment and any planned treatments or follow-ups."),
        });
        return list({
            item(
                "Dictate Notes Feature",
                "The Dictate Notes feature enables providers to verbally record detailed notes after patient "
                "encounters or any other medical notes. Your speech is transcribed into text, which saves "
                "much of "
                "the time spent on documentation. The resulting notes are meant to be accurate and are added "
                "to "
                "the patient's medical record."),
            item("Key Guidelines for Using the Dictate Notes Feature"),
            item("Start Dictation After the Patient Encounter",
                 "After completing the patient visit, open the Dictate Notes feature in the app. Choose a "
                 "quiet "
                 "place to dictate, so that background noise does not interfere with the recording."),
            item("Speak Clearly and Use Complete Sentences",
                 "Dictate the details of the patient encounter as if you were documenting it manually. Speak "
                 "clearly and at a moderate pace so that every word is captured correctly."),
            std::move(structured),
            item("Add Context and Clarifications",
                 "Be specific in your descriptions and avoid using ambiguous terms. For example, say \"sharp "
                 "pain "
                 "in the lower right abdomen\" rather than \"stomach pain\", and include details such as the "
                 "duration, the intensity and any accompanying symptoms."),
            item("Pause and Resume as Needed",
                 "If you need a moment to gather your thoughts, use the pause button. Resume the dictation "
                 "whenever you are ready to continue."),
            item("Review and Edit Transcriptions", "Once dictation is complete, review the generated notes "
                                                   "for accuracy. Correct any errors and add "
                                                   "any details that may be missing."),
            item("Save and Sync with Medical Records",
                 "After reviewing, save the notes to sync them with the patient\u2019s medical records. They "
                 "are "
                 "stored securely and are available to the rest of the care team."),
            item(
                "Maintain Patient Privacy",
                "Avoid dictating personal identifiers or sensitive information if you\u2019re in a shared or "
                "public area. The feature is HIPAA-compliant, but caution is still needed to protect patient "
                "confidentiality."),
            item("Offline Mode and Syncing (only for Mobile App version)",
                 "If there's no network connectivity, the audio will be saved locally on the device. It will "
                 "be "
                 "sent to the server once you are back online."),
            item("Using Dictation to Improve Workflow",
                 "The Dictate Notes feature allows you to quickly document encounters without interrupting "
                 "your "
                 "workflow. It saves time and helps keep your documentation complete and consistent."),
        });
    }();
    return items;
}

// Follows the pattern of captureConversation: builder calls only, no nested list. The three
// accessors have separate statics, so asking for one text does not build the other two.
const Json &upload() {
    // Gives 14 entries, again with the title-only "Key Guidelines" line second. A new entry can go
    // anywhere in the list, but readers that address entries by index would see the later ones
    // shift by one.
    static const Json items = list({
        item("Upload Audio for Medical Notes",
             "The Upload Audio feature enables providers to upload pre-recorded audio files, such as patient "
             "encounters or dictations, directly into the system for automated transcription and note "
             "generation. It saves the time otherwise spent on manual note-taking. The AI engine produces "
             "notes "
             "from the audio that you can review, edit and add to the patient's record."),
        item("Key Guidelines for Using the Upload Audio Feature"),
        item("Prepare the Audio File", "Ensure that the audio file you are uploading is clear, with minimal "
                                       "background noise, and contains "
                                       "the relevant information from the patient encounter or dictation. "
                                       "Check that the file is complete "
                                       "and plays back correctly before you upload it. Supported file "
                                       "formats include MP3, WAV, and M4A."),
        item(
            "Obtain Consent for Recording",
            "Before uploading any audio file from a patient encounter, ensure that you have obtained the "
            "patient's verbal or written consent to record the conversation. This is required to comply with "
            "HIPAA and other privacy regulations. Dictations of your own notes may not require patient "
            "consent."),
        item(
            "Upload the Audio File",
            "To upload an audio file, select the relevant patient from the appointment list, or create a new "
            "patient record if needed. Tap the Upload button and choose the audio file from your device. "
            "Wait "
            "until the file is fully uploaded before you leave the screen."),
        item("Ensure Accurate Audio",
             "Before submitting, review the audio to ensure it accurately reflects the patient encounter or "
             "dictation. Poor audio quality can lead to incomplete or inaccurate notes. If the audio is "
             "unclear, "
             "re-record it or choose a better file."),
        item("Monitor Transcription Progress",
             "Once the audio is uploaded, the system will begin processing the file for transcription. A "
             "progress "
             "indicator shows how far the processing has come. Depending on the length of the file, this may "
             "take a few minutes."),
        item("Review and Edit the Transcription",
             "Once transcription is completed, review the generated medical notes for accuracy. Correct any "
             "medical terms that were misheard and add any missing details."),
        item("Finalize the Notes",
             "After reviewing and editing the transcription, you can approve the notes. Approved notes are "
             "saved "
             "to the patient's medical record. Make any last edits before you finalize them."),
        item("Compliance with Privacy Regulations",
             "Make sure the audio files you upload adhere to all privacy and security regulations (e.g., "
             "HIPAA in "
             "the U.S.). Uploaded files are stored securely and only authorized users can access them. "
             "Handling "
             "patient recordings responsibly remains the provider's responsibility."),
        item("Audio File Storage and Retention",
             "Uploaded audio files will be securely stored on the system. You can delete the files or keep "
             "them "
             "as your practice requires. Follow your organization's data retention policy for how long "
             "recordings are kept."),
        item(
            "Disabling or Removing Audio if Necessary",
            "If a patient requests that the audio recording not be included in their medical record, you can "
            "remove or disable the audio file. Document the patient's request in their record."),
        item("Offline Mode (Mobile App Version Only)",
             "If using the mobile app, recordings can be uploaded even in offline mode. They are sent to the "
             "server once the device is back online."),
        item("Review with Patient Access and Data Privacy in Mind",
             "While the uploaded audio is processed for note-taking, remind patients that they have the "
             "right to "
             "access or request deletion of their medical records and audio files. Always comply with the "
             "applicable privacy laws when handling such requests."),
    });
    return items;
}

} // namespace json_data
