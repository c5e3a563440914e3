#pragma once

#include "base/account/user_info.h"
#include "base/notes/template_model.h"
#include "base/visits/add_patient.h"
#include "base/visits/appointment_details.h"
#include "base/visits/visit_templates.h"
#include "services/visits/visit_save_services.h"
#include "state/visits/appointment_form_bloc.h"
#include "views/common/theme_roles.h"

#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QTime>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>

class DecoratedTextField;
class LocalDatas;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The pieces the two patient forms share: the patient panel of a running visit and the
// add-patient screen.
namespace visit_form {

using theme_roles::css;
// The base text style at a pixel size and weight.
inline QFont fontOf(int pixels, QFont::Weight weight = QFont::Normal) {
    return theme_roles::font(pixels, weight);
}
// "Patient " followed by the month, day, hour (0 to 23) and minute as plain numbers, run together:
// 14 December at 09:05 gives "Patient 121495".
QString initialPatientName(const QDateTime &now);

// Empty is valid; more than 3 characters or above 116 gives "Enter valid Age", a text that is not
// a number "Enter Valid Age". The text is trimmed first.
std::optional<QString> validateAge(const QString &text);
// More than 225 characters gives "Reason must be less than 225 characters".
std::optional<QString> validateReason(const QString &text);
// "Select Appointment Time" while the shown time is empty.
std::optional<QString> validateTime(const QString &shown);

// The appointment time as the server takes it from a form: the hour without a leading zero, ":",
// and the minute with two digits (padMinute, 9:05) or as a plain number (9:5).
QString appointmentTime(QTime time, bool padMinute);
// The time of day as the visit cards write it ("02:00 PM").
QString displayTime(QTime time);

// A selected visit counts as a known patient unless its patient_fname, trimmed and lower-cased,
// reads "unknown" (a missing patient_fname counts as known).
bool isKnownPatient(const AppointmentDetails &row);

// What a patient form holds when it is saved, in the form's own words.
struct PatientFields {
    QString name;
    QString gender;
    QString date; // MM/dd/yyyy
    QString time; // as appointmentTime writes it
    QString reason;
    QString patientType;
    QString age;
    std::optional<TemplateModel> generalTemplate;
    std::optional<QString> customTemplate;
};

// The record of a new visit that both patient forms send: the reason capitalised (none when
// empty), the age "0" when empty, no MRN, patient id or birth date, and the template the shared
// rule chooses with the session's templates and profile (none without a session).
AddPatient patientRecord(const PatientFields &fields, const LocalDatas *local);

// The form the time fields and pickers show a time of day in: the cards' own, without seconds.
QString timeOfDayFormat();

// How a picker looks: the patient forms' panel with plain "CANCEL" and "OK", or the appointment
// form's dialog with themed "Cancel" and "OK", a larger time field and its time format.
enum class PickerLook { Panel, Dialog };

// A date picker over the window, from `first` to `last`, opening at `current`. None when closed
// without a choice.
[[nodiscard]] QCoro::Task<std::optional<QDate>> pickDate(QWidget *context, QDate current, QDate first,
                                                         QDate last, PickerLook look = PickerLook::Panel);
// A time picker over the window with a text entry, opening at `start`. None when closed without a
// choice.
[[nodiscard]] QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QTime start,
                                                         PickerLook look = PickerLook::Panel);

// Writes the picked search row's name and age, each when it has one, into the fields: once for
// each state of the holder that fills them (`filled` counts those written).
void fillPickedPatient(const AppointmentFormBloc::UpdateState &state, quint64 &filled,
                       DecoratedTextField *name, DecoratedTextField *age);

// The name shown in the own-template box: the chosen one, else the profile's default among the
// provider's templates, else empty (also without a session).
QString customTemplateShown(const std::optional<QString> &chosen, const LocalDatas *local);

// A wrapping label in the device font, in the theme's secondary header colour.
QLabel *textLabel(const QString &text, QWidget *parent, int pixels = 16,
                  QFont::Weight weight = QFont::Normal);
// A drop-down in the device font with the theme's primary colour as its border.
QComboBox *choiceBox(const QString &name, QWidget *parent);

class ChoiceChips;

// The lower part of both forms, in this order: the reason field, the general template chips
// (only when there are general templates) and the row with the box of the provider's own
// templates. A pressed chip gives its position to onChip, a picked own template its name to
// onCustom; the owner decides which chip is selected and when the row shows.
struct TemplateSection {
    DecoratedTextField *reason = nullptr;
    ChoiceChips *chips = nullptr;
    QWidget *customRow = nullptr;
    QComboBox *customBox = nullptr;
};
TemplateSection addTemplateSection(QVBoxLayout *column, QWidget *body, const QList<TemplateModel> &general,
                                   std::function<void(int)> onChip,
                                   std::function<void(const QString &)> onCustom);

// The read-only "Appointment Date" and "Appointment Time" fields of both forms, added to column;
// the owner opens its picker on a press (onEditorPressed).
DecoratedTextField *addDateField(QVBoxLayout *column, QWidget *body, const QString &shownDate);
DecoratedTextField *addTimeField(QVBoxLayout *column, QWidget *body, QTime time);

// "Patient Name/ File Name", starting with initialPatientName(opened) and validated by
// Validators::validateName; the owner adds what it lets be typed.
DecoratedTextField *addNameField(QVBoxLayout *column, QWidget *body, const QDateTime &opened);
// "Enter Age (Optional)", digits only, validated by validateAge.
DecoratedTextField *addAgeField(QVBoxLayout *column, QWidget *body);

// "Selected Type : Dictate" or "Selected Type : Conversation", for a recording's visit kind.
void addSelectedType(QVBoxLayout *column, QWidget *body, bool isDictate);
// A button of the forms' outlined look (the visit kind toggles, Cancel).
QPushButton *outlinedButton(const QString &text, const QString &name, QWidget *parent);
// The "Conversation" / "Dictate" toggles of a picked file, Conversation first checked; a press
// gives onChoice 0 or 1.
struct VisitKindToggles {
    QPushButton *conversation = nullptr;
    QPushButton *dictate = nullptr;
};
VisitKindToggles addVisitKindToggles(QVBoxLayout *column, QWidget *body, std::function<void(int)> onChoice);

// The end of a patient form's Save, one save at a time: the loader goes up, the form waits a
// while and, when it sent its event, for the visit-save service's outcome. Then the loader goes;
// a visit that was not saved leaves the form as it was with the message, a saved one shows its
// message and banner and goes to "/home".
class SaveWait {
public:
    SaveWait(QWidget *form, std::chrono::milliseconds wait) : mForm(form), mWait(wait) {}

    bool running() const { return mSaving; }
    // The loader's route while it is up, else -1.
    int loaderRoute() const { return mLoaderRoute; }
    // Shows the loader; the form then sends its event (after expectOutcome) or not, and starts
    // the wait.
    void begin();
    void expectOutcome() { mExpectOutcome = true; }
    void startWait();
    // The service's outcome of the form's event.
    void settled(const VisitSaveOutcome &outcome);
    // Runs right before the form goes to "/home".
    std::function<void()> beforeHome;

private:
    void finish();
    void closeLoader();

    QWidget *mForm;
    std::chrono::milliseconds mWait;
    bool mSaving = false;
    bool mWaitDone = false;
    bool mExpectOutcome = false;
    std::optional<VisitSaveOutcome> mOutcome;
    int mLoaderRoute = -1;
};

// A press on the field opens the date picker, from today minus 1,000 days to today plus 60, at
// the date `current` gives; onPicked then hears the date picked, or none when the picker was
// dismissed (nothing when the field is gone by then).
void opensDatePicker(DecoratedTextField *field, std::function<QDate()> current,
                     std::function<void(std::optional<QDate>)> onPicked);
// Likewise the time picker, at the time of day now.
void opensTimePicker(DecoratedTextField *field, std::function<void(std::optional<QTime>)> onPicked);

// Validates every field, in this order, so that each shows its message, not only the first
// invalid one; true when all are valid.
bool validateAll(std::initializer_list<DecoratedTextField *> fields);

// Runs onTap when the field's editor is pressed (read-only fields that open a picker).
void onEditorPressed(DecoratedTextField *field, std::function<void()> onTap);

// One choice chip per name; the owner decides which one is selected.
class ChoiceChips : public QWidget {
    Q_OBJECT
public:
    explicit ChoiceChips(const QStringList &names, QWidget *parent = nullptr);

    // None, or a position outside the list, selects no chip.
    void setSelected(std::optional<int> index);
    std::optional<int> selected() const { return mSelected; }
    QList<QPushButton *> chips() const { return mChips; }

Q_SIGNALS:
    // A chip was pressed: selected = true when it was not the selected one.
    void chipPressed(int index, bool selected);

private:
    QList<QPushButton *> mChips;
    std::optional<int> mSelected;
};

} // namespace visit_form
