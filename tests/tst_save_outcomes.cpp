// Every kind of save against every form in which the service may show it back: the one judge
// decides shown, not yet shown or cannot tell, and what each outcome means for the clinician is
// the same for every kind: shown forgets the copy and says nothing; not shown (after a taken save)
// keeps it and says "Sent. ..." without asking for another send; cannot tell changes nothing and
// says nothing new. Nothing is ever sent again by the client after a taken save: the screens look
// again instead (their own tests press those buttons).

#include "base/common/shown_back.h"
#include "base/common/shown_back_kinds.h"
#include "base/notes/addendum.h"
#include "base/notes/custom_template.h"
#include "base/notes/edit_template_model.h"
#include "base/notes/macros_model.h"
#include "base/support/feedback_model.h"
#include "base/support/ticket.h"
#include "base/support/ticket_message.h"
#include "base/visits/appointment_details.h"
#include "base/visits/upload_audio_model.h"
#include "services/visits/independent_threads.h"
#include "state/notes/edit_soap_note_bloc.h"
#include "state/settings/macros_bloc.h"
#include "state/settings/schedule_bloc.h"
#include "state/settings/template_bloc.h"
#include "state/support/create_ticket_bloc.h"
#include "state/support/feedback_bloc.h"
#include "state/visits/appointment_form_bloc.h"
#include "views/notes/addendum_recorder.h"
#include "views/settings/print_settings/form_screen.h"
#include "views/support/ticket_chat_screen.h"

#include <QtTest>

#include <functional>

using shown_back::Outcome;
using shown_back::Read;

namespace {

// How the service shows the saved item back.
enum class Form { Same, Entities, TagsRemoved, ListMarks, WhiteSpace, Absent, Unreadable, Cut, PastTheBound };

// The text becomes the second half of a row's tag, as in "macro, list cut". The switch has no
// default, so a compiler that checks enum switches can point out a newly added Form; the empty
// string after it only satisfies the return type.
const char *formName(Form form) {
    switch (form) {
    case Form::Same:
        return "the same";
    case Form::Entities:
        return "with &#039; and &amp;";
    case Form::TagsRemoved:
        return "tags removed";
    case Form::ListMarks:
        return "list marks";
    case Form::WhiteSpace:
        return "extra white space";
    case Form::Absent:
        return "absent";
    case Form::Unreadable:
        return "list unreadable";
    case Form::Cut:
        return "list cut";
    case Form::PastTheBound:
        return "past the row bound";
    }
    return "";
}

// Splits the forms in two: three say how far the list could be read, the others say what a fully
// read list holds. Absent belongs to the second group, and that is why it can be judged not shown
// while a cut or unreadable list can only be cannot tell.
Read readOf(Form form) {
    switch (form) {
    case Form::Unreadable:
        return Read::Failed;
    case Form::Cut:
        return Read::Cut;
    case Form::PastTheBound:
        return Read::Bounded;
    default:
        return Read::Whole;
    }
}

// What a clinician types, in plain text and as the editor saves it.
const QString typedPlain = QStringLiteral("Ann's cough & fever\n1. Rest\n2. Fluids");
// The same words as typedPlain. The ampersand is already an entity here while the apostrophe is
// bare, and the numbers come from the ordered list instead of being typed.
const QString typedHtml =
    QStringLiteral("<p>Ann's cough &amp; fever</p><ol><li>Rest</li><li>Fluids</li></ol>");

// The text the service gives back for a plain-text save in that form; none when absent.
std::optional<QString> plainBack(Form form) {
    // Five forms give a text, and the rest give none. Each text has to read like typedPlain
    // although its characters differ, since expectedFor wants all five to be judged shown.
    switch (form) {
    case Form::Same:
        return typedPlain;
    case Form::Entities:
        // Only the characters are escaped: "Ann's" becomes "Ann&#039;s" and "&" becomes "&amp;",
        // while line breaks and numbers stay as typed.
        return QStringLiteral("Ann&#039;s cough &amp; fever\n1. Rest\n2. Fluids");
    case Form::TagsRemoved:
        // Written back as markup the reader reads as lines.
        return QStringLiteral("<p>Ann&#039;s cough &amp; fever</p><ol><li>Rest</li><li>Fluids</li></ol>");
    case Form::ListMarks:
        // The typed "1." and "2." come back as bullets, so the kind of mark at the start of a line
        // must not count.
        return QStringLiteral("Ann's cough & fever\n\u2022 Rest\n\u2022 Fluids");
    case Form::WhiteSpace:
        // Puts several changes into one text: blanks at both ends, doubled blanks, a no-break
        // space, CRLF line ends and an empty line between two lines.
        return QStringLiteral("  Ann's  cough &\u00A0fever \r\n\r\n1.  Rest\r\n2. Fluids  \n");
    case Form::Absent:
        return std::nullopt;
    default:
        // Read, but the row is not among those read.
        return std::nullopt;
    }
}

// A section saved as HTML, and how a reader reads it: its lines, and its lines with their list
// marks.
struct Section {
    // The three texts are written by hand and must be changed together. For the first item of
    // typedHtml's list, html has "<li>Rest</li>", lines has "Rest" and marked has "1. Rest"; an
    // unordered list gets a bullet in marked instead.
    QString html;
    QString lines;
    QString marked;
};

// The text the note's reload gives back for a section in that form; none when absent.
std::optional<QString> htmlBack(Form form, const Section &saved) {
    // The counterpart of plainBack for notes, worked out from the section itself and not from
    // fixed texts. An empty result covers Absent as well as the three forms in which the read did
    // not succeed in full.
    switch (form) {
    case Form::Same:
        return saved.html;
    case Form::Entities: {
        // Works on a copy, because replace changes the string in place and the section is shared
        // by all forms.
        QString out = saved.html;
        // Only apostrophes are replaced, as an ampersand is already "&amp;" in the saved HTML. A
        // section without an apostrophe, such as the coding list, comes back the same as in
        // Form::Same.
        return out.replace(QLatin1Char('\''), QStringLiteral("&#039;"));
    }
    case Form::TagsRemoved:
        return saved.lines;
    case Form::ListMarks:
        return saved.marked;
    case Form::WhiteSpace: {
        QString out = saved.html;
        // Adds a blank inside the end of each list item and a line break after it, then a line
        // break and blanks in front of the whole. A section without list items gets only the part
        // in front.
        return out.replace(QStringLiteral("</li>"), QStringLiteral(" </li>\r\n"))
            .prepend(QStringLiteral("\n  "));
    }
    default:
        return std::nullopt;
    }
}

// One kind of save: what waits, and the listing the service gives back in a form.
struct Kind {
    QString name;
    // Made once per kind, as the save would leave it, and judged against every form's listing. It
    // does not depend on the form.
    shown_back::Awaited awaited;
    // Called once for each listing wanted, after kinds() has returned, so the functions stored
    // here must capture by value.
    std::function<shown_back::Listing(Form)> listing;
    // What the clinician is told when it is not shown after a taken save.
    QString notShown;
    // Only the forms that apply (a recording has no text to write back).
    QList<Form> forms;
};

// All nine forms, for saves whose text the service can write back in another shape.
const QList<Form> textForms{Form::Same,       Form::Entities,   Form::TagsRemoved,
                            Form::ListMarks,  Form::WhiteSpace, Form::Absent,
                            Form::Unreadable, Form::Cut,        Form::PastTheBound};
// A recording is recognised by its ids, states and file name, so the four rewritten-text forms
// have no meaning for it.
const QList<Form> visitForms{Form::Same, Form::Absent, Form::Unreadable, Form::Cut, Form::PastTheBound};

// The rows of a list read in that form: another item always, and the saved one as written back.
template <typename T, typename F>
shown_back::Listing rowsOf(Form form, const T &other, const std::optional<T> &saved, F rowOf) {
    // The unrelated row keeps a fully read list from being empty, so not shown has to come from
    // comparing rows and not from finding none. The saved row is added only after a whole read,
    // even if the caller passes one: the visit kinds always do. A failed read drops the unrelated
    // row too, while a cut or bounded one keeps it.
    QList<T> records{other};
    if (saved && (readOf(form) == Read::Whole))
        records.append(*saved);
    if (readOf(form) == Read::Failed)
        records.clear();
    return shown_back::listing(readOf(form), records, rowOf);
}

// Builds the whole set anew at each call. The data function stores an index into this list and the
// test function looks it up in a second call, so the order and number of kinds must be the same
// every time.
QList<Kind> kinds() {
    QList<Kind> out;
    // The three sections differ only in their texts. The section is captured by value because the
    // parameter is a reference to a temporary that is gone when the listing is asked for.
    const auto sectionKind = [](const QString &name, const Section &saved) {
        return Kind{name, shown_back::section(saved.html),
                    [saved](Form form) {
                        // The reload is the note's one row: absent reads as an empty section.
                        const std::optional<QString> back = htmlBack(form, saved);
                        // A read that was not whole is passed on without a text, so that it cannot
                        // be mistaken for a section that was read and found empty.
                        if (readOf(form) != Read::Whole)
                            return shown_back::noteRead(readOf(form), std::nullopt);
                        return shown_back::noteRead(Read::Whole, back.value_or(QString()));
                    },
                    EditSoapNoteBloc::notShownText, textForms};
    };
    // Each section tries another kind of list: numbered, bulleted, and a dash typed inside a
    // paragraph. In the last one "- No rash." must read like "No rash." when the mark is dropped.
    out << sectionKind(QStringLiteral("section save"),
                       {typedHtml, QStringLiteral("Ann's cough & fever\nRest\nFluids"),
                        QStringLiteral("Ann's cough & fever\n1. Rest\n2. Fluids")})
        << sectionKind(
               QStringLiteral("Medical Coding with a list"),
               {QStringLiteral("<ul><li>J06.9 Acute upper respiratory infection</li><li>R05 Cough</li></ul>"),
                QStringLiteral("J06.9 Acute upper respiratory infection\nR05 Cough"),
                QStringLiteral("\u2022 J06.9 Acute upper respiratory infection\n\u2022 R05 Cough")})
        << sectionKind(QStringLiteral("Transcript"),
                       {QStringLiteral("<p>Ann's cough &amp; fever since Monday.</p><p>- No rash.</p>"),
                        QStringLiteral("Ann's cough & fever since Monday.\nNo rash."),
                        QStringLiteral("Ann's cough & fever since Monday.\n- No rash.")});

    // An addendum: a new row with the text, and with its audio when one was recorded.
    for (const bool recorded : {false, true}) {
        // This row was there before the save: its id 1 is the one handed to shown_back::addendum
        // as already known. The saved row gets id 2, so it stands out as new.
        Addendum other;
        other.id = 1;
        other.description = QStringLiteral("Earlier addendum");
        out << Kind{recorded ? QStringLiteral("addendum recording") : QStringLiteral("addendum text"),
                    shown_back::addendum(typedPlain, recorded, {QStringLiteral("1")}),
                    [other, recorded](Form form) {
                        // Stays empty when the form gives no text, and rowsOf then lists the
                        // earlier row alone. The other text kinds below work the same way.
                        std::optional<Addendum> saved;
                        if (const std::optional<QString> back = plainBack(form)) {
                            saved = Addendum();
                            saved->id = 2;
                            saved->description = *back;
                            // Only the recorded kind gets a file, so its saved row carries text
                            // and audio while the text kind's row has no audio.
                            if (recorded)
                                saved->audioFilePath = QStringLiteral("uploads/addendum_2.mp3");
                        }
                        return rowsOf(form, other, saved,
                                      [](const Addendum &a) { return shown_back::rowOf(a); });
                    },
                    AddendumRecorder::notShownText, textForms};
    }

    {
        MacrosModel other;
        other.id = 1;
        other.short_text = QStringLiteral("bp");
        other.long_text = QStringLiteral("Blood pressure");
        MacrosModel typed;
        typed.short_text = QStringLiteral("ann");
        typed.long_text = typedPlain;
        out << Kind{QStringLiteral("macro"), shown_back::macro(typed, {QStringLiteral("1")}),
                    [other](Form form) {
                        std::optional<MacrosModel> saved;
                        if (const std::optional<QString> back = plainBack(form)) {
                            saved = MacrosModel();
                            saved->id = 2;
                            // The short text comes back unchanged in every form; only the long
                            // text is rewritten.
                            saved->short_text = QStringLiteral("ann");
                            saved->long_text = *back;
                        }
                        return rowsOf(form, other, saved,
                                      [](const MacrosModel &m) { return shown_back::rowOf(m); });
                    },
                    MacrosBloc::notShownText, textForms};
    }

    {
        EditTemplateModel typed;
        typed.txtTempName = QStringLiteral("Ann's follow-up");
        // Set together with the text, so that the typed template counts its subjective section as
        // present.
        typed.hasSubjective = true;
        typed.subjective = typedPlain;
        CustomTemplate other;
        other.id = 1;
        other.template_name = QStringLiteral("General");
        out << Kind{QStringLiteral("template"), shown_back::savedTemplate(typed, {QStringLiteral("1")}),
                    [other, typed](Form form) {
                        std::optional<CustomTemplate> saved;
                        if (const std::optional<QString> back = plainBack(form)) {
                            saved = CustomTemplate();
                            saved->id = 2;
                            // The name is escaped along with the section in this one form, "Ann's"
                            // becoming "Ann&#039;s", so the name too must be compared as it reads.
                            // The other forms return it as typed.
                            saved->template_name = form == Form::Entities
                                                       ? QStringLiteral("Ann&#039;s follow-up")
                                                       : typed.txtTempName;
                            saved->subjective = *back;
                        }
                        // Unlike the other kinds, the function that makes the rows is itself built
                        // from the typed template, which is why the listing captures typed as
                        // well.
                        return rowsOf(form, other, saved, shown_back::templateRows(typed));
                    },
                    EditTemplateBloc::notShownText, textForms};
    }

    {
        // Differs from the saved ticket in id, text and support type. The saved one has the type
        // "Refund" that is awaited.
        Ticket other;
        other.ticket_id = QStringLiteral("41");
        other.issue_description = QStringLiteral("Printer");
        other.support_type = QStringLiteral("Technical");
        out << Kind{QStringLiteral("new ticket"),
                    shown_back::ticket(typedPlain, QStringLiteral("Refund"), {QStringLiteral("41")}),
                    [other](Form form) {
                        std::optional<Ticket> saved;
                        if (const std::optional<QString> back = plainBack(form)) {
                            saved = Ticket();
                            saved->ticket_id = QStringLiteral("42");
                            saved->issue_description = *back;
                            saved->support_type = QStringLiteral("Refund");
                        }
                        return rowsOf(form, other, saved,
                                      [](const Ticket &t) { return shown_back::rowOf(t); });
                    },
                    CreateTicketBloc::notShownText, textForms};
    }

    {
        TicketMessage other;
        other.sendername = QStringLiteral("Support");
        other.posteddate = QStringLiteral("2026-01-03 09:00:00");
        other.message = QStringLiteral("How can we help?");
        // No id is set on a message, so the known row is named by the key rowOf derives from it.
        // The fields of other must therefore be filled in before this line: a key taken earlier
        // would come from an empty message.
        out << Kind{QStringLiteral("reply"), shown_back::reply(typedPlain, {shown_back::rowOf(other).key}),
                    [other](Form form) {
                        std::optional<TicketMessage> saved;
                        if (const std::optional<QString> back = plainBack(form)) {
                            saved = TicketMessage();
                            saved->sendername = QStringLiteral("Dr Lee");
                            saved->posteddate = QStringLiteral("2026-01-03 09:05:00");
                            saved->message = *back;
                        }
                        return rowsOf(form, other, saved,
                                      [](const TicketMessage &m) { return shown_back::rowOf(m); });
                    },
                    TicketChatScreen::notShownText, textForms};
    }

    {
        // Feedback ids are strings: "7" is known before the save and "8" is the new row.
        FeedbackModel other;
        other.id = QStringLiteral("7");
        other.txt_content = QStringLiteral("Great app");
        out << Kind{QStringLiteral("feedback"), shown_back::feedback(typedPlain, {QStringLiteral("7")}),
                    [other](Form form) {
                        std::optional<FeedbackModel> saved;
                        if (const std::optional<QString> back = plainBack(form)) {
                            saved = FeedbackModel();
                            saved->id = QStringLiteral("8");
                            saved->txt_content = *back;
                        }
                        return rowsOf(form, other, saved,
                                      [](const FeedbackModel &f) { return shown_back::rowOf(f); });
                    },
                    FeedbackBloc::notShownText, textForms};
    }

    // The recordings: the visit row the client created or was given, with its audio or still
    // waiting for it. The paused visit showed its earlier part before.
    struct Upload {
        const char *name;
        // Empty for the three kinds that start without audio. Only the paused visit has an earlier
        // file, which must not be taken for the new one.
        QString audioBefore;
    };
    for (const Upload &upload : {Upload{"queued upload", {}}, Upload{"online upload", {}},
                                 Upload{"direct upload", {}}, Upload{"paused visit", "visit_A-7_0001.mp3"}}) {
        // What the client remembers of the upload. The same two ids, A-7 and AU-3, are put on the
        // visit row below so that the two can be matched.
        UploadAudioModel taken;
        taken.appointment_id = QStringLiteral("A-7");
        taken.audioId = QStringLiteral("AU-3");
        if (!upload.audioBefore.isEmpty())
            taken.audioBefore = upload.audioBefore;
        // Another visit, A-8, with the very states the finished row gets in Form::Same. A finished
        // neighbour must not pass for the awaited visit.
        AppointmentDetails other;
        other.bookingappointment_id = QStringLiteral("A-8");
        other.status = QStringLiteral("0");
        other.audio_status = QStringLiteral("1");
        out << Kind{
            QString::fromLatin1(upload.name), independent_threads::awaitedUpload(taken),
            [taken, other, upload](Form form) {
                // Built for every form, so for recordings Absent means that the visit is listed
                // but its audio has not arrived, not that the row is gone.
                AppointmentDetails row;
                row.bookingappointment_id = QStringLiteral("A-7");
                row.audioId = QStringLiteral("AU-3");
                // Still waiting: paused, showing only what it showed before.
                row.status = QStringLiteral("2");
                row.audio_status = QStringLiteral("3");
                if (!upload.audioBefore.isEmpty())
                    row.file_name = upload.audioBefore;
                // Only here is the visit finished. Its file ends in 0002, so for the paused visit
                // it differs from the earlier 0001; in Form::Absent that visit still shows 0001
                // and has to be judged not shown.
                if (form == Form::Same) {
                    row.status = QStringLiteral("0");
                    row.audio_status = QStringLiteral("1");
                    row.file_name = QStringLiteral("visit_A-7_0002.mp3");
                }
                return rowsOf(
                    form, other, std::optional<AppointmentDetails>(row),
                    [taken](const AppointmentDetails &r) {
                        // Makes a listing of this single record just to take its row. Read::Whole
                        // is fixed here because the form's real read state is put on the outer
                        // listing by rowsOf.
                        return independent_threads::uploadListing(taken, Read::Whole, {r}).rows.first();
                    });
            },
            independent_threads::unconfirmedMessage, visitForms};
    }

    {
        // Has the same patient and the same day as the awaited appointment. Only its id, 90, known
        // before the save, tells it apart, so in Form::Absent this look-alike must not be judged
        // as the new appointment.
        AppointmentDetails other;
        other.bookingappointment_id = QStringLiteral("90");
        other.patient_name = QStringLiteral("Ann O'Neil");
        other.appDate = QStringLiteral("01/03/2026");
        // The day is awaited as "2026-01-03" and listed as "01/03/2026", so the two match only if
        // the listed date is read month first. The forms at the end leave out removed tags and
        // list marks, which a patient's name does not have.
        out << Kind{QStringLiteral("direct appointment"),
                    shown_back::appointment(QStringLiteral("Ann O'Neil"), QStringLiteral("2026-01-03"),
                                            {QStringLiteral("90")}),
                    [other](Form form) {
                        std::optional<AppointmentDetails> saved;
                        if (form != Form::Absent && readOf(form) == Read::Whole) {
                            saved = AppointmentDetails();
                            saved->bookingappointment_id = QStringLiteral("91");
                            // The escaped name is in lower case too, so "ann o&#039;neil" must
                            // match "Ann O'Neil" whatever the case. The white space form has
                            // blanks at both ends and a doubled one inside.
                            saved->patient_name = form == Form::Entities ? QStringLiteral("ann o&#039;neil")
                                                  : form == Form::WhiteSpace
                                                      ? QStringLiteral("  Ann  O'Neil ")
                                                      : QStringLiteral("Ann O'Neil");
                            saved->appDate = QStringLiteral("01/03/2026");
                        }
                        return rowsOf(form, other, saved, [](const AppointmentDetails &r) {
                            return shown_back::appointmentRow(r);
                        });
                    },
                    AppointmentFormBloc::notShownText,
                    {Form::Same, Form::Entities, Form::WhiteSpace, Form::Absent, Form::Unreadable, Form::Cut,
                     Form::PastTheBound}};
    }
    return out;
}

// The expected outcome depends on the form alone, which is how one rule is held against every
// kind. Not shown needs a list read in full; the three incomplete reads prove nothing either way.
Outcome expectedFor(Form form) {
    switch (form) {
    case Form::Absent:
        return Outcome::NotShown;
    case Form::Unreadable:
    case Form::Cut:
    case Form::PastTheBound:
        return Outcome::CannotTell;
    default:
        return Outcome::Shown;
    }
}

} // namespace

// Lets an Outcome be stored in a QVariant, as the test data columns need. The macro has to stand
// at global scope, outside the unnamed namespace, and before the first use in a column.
Q_DECLARE_METATYPE(shown_back::Outcome)

class TestSaveOutcomes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Ten text kinds with nine forms, four recordings with five and the appointment with seven
    // make 90 + 20 + 7 = 117 rows.
    void everyKindAgainstWhatTheServiceShowsBack_data() {
        QTest::addColumn<int>("kind");
        // Form is carried as a plain int, which needs no metatype, and is cast back in the test.
        QTest::addColumn<int>("form");
        QTest::addColumn<Outcome>("outcome");
        const QList<Kind> all = kinds();
        for (int k = 0; k < all.size(); ++k)
            for (const Form form : all[k].forms)
                QTest::addRow("%s, %s", qPrintable(all[k].name), formName(form))
                    << k << int(form) << expectedFor(form);
    }
    void everyKindAgainstWhatTheServiceShowsBack() {
        QFETCH(int, kind);
        QFETCH(int, form);
        QFETCH(Outcome, outcome);
        // Copied out of the list, because the list returned by kinds() is a temporary.
        const Kind subject = kinds().at(kind);
        const shown_back::Listing listing = subject.listing(Form(form));
        QCOMPARE(shown_back::judge(subject.awaited, listing), outcome);
        // The next load judges again, by the same record: a copy not shown stays awaited until
        // a listing shows it, and then it goes.
        if (outcome != Outcome::Shown)
            QCOMPARE(shown_back::judge(subject.awaited, subject.listing(Form::Same)), Outcome::Shown);
        // What the clinician is told of a taken save not shown: that it was sent, never to send
        // it again.
        const QString told = subject.notShown;
        // These checks also cover the recordings' message, which is not in the table of
        // takenSavesNeverAskForAnotherSend and so is not held to the "Sent. " opening.
        QVERIFY2(!told.contains(QLatin1String("try again"), Qt::CaseInsensitive), qPrintable(told));
        QVERIFY2(!told.contains(QLatin1String("could not be saved"), Qt::CaseInsensitive), qPrintable(told));
        QVERIFY2(!told.contains(QLatin1String("save it again"), Qt::CaseInsensitive), qPrintable(told));
    }

    // Every word said after a save the service took and does not show yet: it says it was sent and
    // invites no second send (only a refusal does).
    void takenSavesNeverAskForAnotherSend_data() {
        QTest::addColumn<QString>("text");
        // Takes in words that no kind above uses: those for deleted macros and templates, the
        // schedule, the print settings and the shared text. A new message of this sort needs its
        // own row here.
        const QList<std::pair<const char *, QString>> texts = {
            {"section", EditSoapNoteBloc::notShownText},
            {"addendum", AddendumRecorder::notShownText},
            {"macro", MacrosBloc::notShownText},
            {"macro deleted", MacrosBloc::deleteNotShownText},
            {"template", EditTemplateBloc::notShownText},
            {"template deleted", TemplateBloc::deleteNotShownText},
            {"schedule", ScheduleBloc::notShownText},
            {"print settings", FormScreen::notShownText},
            {"new ticket", CreateTicketBloc::notShownText},
            {"reply", TicketChatScreen::notShownText},
            {"feedback", FeedbackBloc::notShownText},
            {"direct appointment", AppointmentFormBloc::notShownText},
            {"the shared words", shown_back::notYetShownText},
        };
        for (const auto &[name, text] : texts)
            QTest::newRow(name) << text;
    }
    void takenSavesNeverAskForAnotherSend() {
        QFETCH(QString, text);
        // The opening is compared with case, full stop and blank included, while the phrases below
        // are searched in any case. "could not be" is shorter than in the test above and so rules
        // out more wordings.
        QVERIFY2(text.startsWith(QLatin1String("Sent. ")), qPrintable(text));
        for (const char *invitation :
             {"try again", "could not be", "save it again", "send it again", "may not have"})
            QVERIFY2(!text.contains(QLatin1String(invitation), Qt::CaseInsensitive), qPrintable(text));
    }

    // Texts compared as a reader sees them.
    void textsReadAlike_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("same");
        QTest::newRow("an entity for the apostrophe") << "Ann's"
                                                      << "Ann&#039;s" << true;
        QTest::newRow("a named entity") << "A & B"
                                        << "A &amp; B" << true;
        // The end of a paragraph counts as a line break; without that the two words would run
        // together as "RestFluids".
        QTest::newRow("markup removed") << "<p>Rest</p><p>Fluids</p>"
                                        << "Rest\nFluids" << true;
        QTest::newRow("a break as a line") << "Rest<br>Fluids"
                                           << "Rest\r\nFluids" << true;
        QTest::newRow("bullets") << "\u2022 Rest\n\u2022 Fluids"
                                 << "Rest\nFluids" << true;
        // Both "1." and "2)" count as number marks when a blank follows.
        QTest::newRow("numbers") << "1. Rest\n2) Fluids"
                                 << "Rest\nFluids" << true;
        QTest::newRow("dashes and stars") << "- Rest\n* Fluids"
                                          << "Rest\nFluids" << true;
        // CRLF, a lone CR and the line separator U+2028 each end one line, the same as LF.
        QTest::newRow("line-break forms") << "Rest\r\nFluids\rNow"
                                          << "Rest\nFluids\u2028Now" << true;
        QTest::newRow("trailing blanks and lines") << "Rest  \n\n\n"
                                                   << "Rest" << true;
        QTest::newRow("no-break space and tabs") << "Rest\u00A0now\tplease"
                                                 << "Rest now please" << true;
        // A zero-width character vanishes and does not become a blank: "Re", U+200B, "st" reads
        // "Rest", not "Re st".
        QTest::newRow("zero-width characters") << "Re\u200Bst"
                                               << "Rest" << true;
        QTest::newRow("another word") << "Rest"
                                      << "Rust" << false;
        // Guards against dropping too much: a dash is a list mark in "- Rest", where a blank
        // follows, but in "-5 mg" it belongs to the number and changes the dose.
        QTest::newRow("a minus is no list mark") << "-5 mg"
                                                 << "5 mg" << false;
        // If "3." were taken for a list number here, "3.5 mg" would read as "5 mg".
        QTest::newRow("a decimal is no number mark") << "3.5 mg"
                                                     << "5 mg" << false;
        // Starting with the same text is not enough: an extra line makes the texts differ.
        QTest::newRow("a line more") << "Rest"
                                     << "Rest\nFluids" << false;
    }
    void textsReadAlike() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, same);
        QCOMPARE(shown_back::sameText(typed, shown), same);
        // Compared the other way round as well, since markup, entities or marks may be on either
        // side and the answer must not depend on the order.
        QCOMPARE(shown_back::sameText(shown, typed), same);
    }
};

// Makes the application object and runs the private slots. The moc file has to be included after
// the class, which is declared in this .cpp and not in a header.
QTEST_MAIN(TestSaveOutcomes)
#include "tst_save_outcomes.moc"
