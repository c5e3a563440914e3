/*
 * Builds the fields, buttons and pickers the patient forms share, checks and converts what they
 * hold, and runs the end of a save. The add functions append widgets to the caller's column and,
 * where there is a choice to make, report it through a callback. A press on a read-only field goes
 * through an event filter to a detached coroutine, which awaits a picker overlay and hands back
 * its result if the field still exists. A save runs in a fixed order: begin, then expectOutcome
 * when an outcome will come, then startWait. The timer and the outcome may arrive either way
 * round, and the later one finishes the save.
 */
#include "views/visits/visit_form_parts.h"

#include "base/common/delays.h"
#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/validators.h"
#include "services/common/local_datas.h"
#include "views/common/extensions.h"
#include "views/common/theme_datas.h"
#include "views/common/time_entry.h"
#include "views/common/widgets.h"
#include "views/shell/navigator.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace visit_form {

namespace {

// The frame is created without a parent; pickDate and pickTime fill it and then hand it to the
// navigator with pushOverlay.
QFrame *pickerFrame(const QString &name, PickerLook look) {
    auto *frame = new QFrame;
    frame->setObjectName(name);
    frame->setProperty(ThemeDatas::roleProperty,
                       look == PickerLook::Dialog ? QStringLiteral("dialog") : QStringLiteral("panelDialog"));
    return frame;
}

// Only the Dialog look gets the flat style, the hand cursor and a theme role; a Panel button stays
// a plain push button, told apart by its object name.
QPushButton *pickerButton(const QString &text, const QString &name, PickerLook look, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    if (look == PickerLook::Dialog) {
        button->setCursor(Qt::PointingHandCursor);
        button->setFlat(true);
        theme_roles::setRole(button, "pickerButton");
    }
    return button;
}

// Cancel and OK at the end of a picker; OK closes it with the value the getter gives.
void addPickerButtons(QFrame *frame, QVBoxLayout *column, PickerLook look, std::function<QVariant()> value) {
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton *cancel =
        pickerButton(look == PickerLook::Dialog ? QStringLiteral("Cancel") : QStringLiteral("CANCEL"),
                     QStringLiteral("cancelButton"), look, frame);
    QPushButton *ok = pickerButton(QStringLiteral("OK"), QStringLiteral("okButton"), look, frame);
    row->addWidget(cancel);
    row->addWidget(ok);
    column->addLayout(row);
    // Enter in the picker's field takes its value, as OK does.
    ok->setDefault(true);
    // Pops without a value, so the awaiting picker coroutine ends with none.
    QObject::connect(cancel, &QPushButton::clicked, frame,
                     [frame] { ContextExtension::navigatorPop(frame); });
    // The getter runs at the click, not when the button is built, so the pop carries what the
    // picker holds at that moment. The value must have the type the coroutine asks poppedAs for.
    QObject::connect(ok, &QPushButton::clicked, frame,
                     [frame, value] { ContextExtension::navigatorPop(frame, value()); });
}

// Turns a press on a watched widget into a call of onTap. It is a child of the QObject given as
// parent and goes with it, so onTap may refer to that object.
class PressFilter : public QObject {
public:
    PressFilter(QObject *parent, std::function<void()> onTap) : QObject(parent), mOnTap(std::move(onTap)) {}

protected:
    // Returning true consumes the event, so the watched editor does not handle it as well. Keys
    // that opensPicker refuses, and everything while onTap is empty, take the normal path.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::MouseButtonRelease && mOnTap) {
            mOnTap();
            return true;
        }
        if (event->type() == QEvent::KeyPress && mOnTap &&
            widgets::opensPicker(static_cast<QKeyEvent *>(event))) {
            mOnTap();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> mOnTap;
};

} // namespace

// The numbers have neither padding nor separators, so they cannot be split back into a date: 1
// November and 11 January both start with "111". Treat the result as a suggested name, not as a
// key.
QString initialPatientName(const QDateTime &now) {
    const QDate d = now.date();
    const QTime t = now.time();
    return QStringLiteral("Patient ") + QString::number(d.month()) + QString::number(d.day()) +
           QString::number(t.hour()) + QString::number(t.minute());
}

std::optional<QString> validateAge(const QString &text) {
    const QString value = text.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    // Checked before the conversion, so at most three characters reach toInt and the number cannot
    // overflow. "0116" fails here by its length, although its value would pass the limit below.
    if (value.size() > 3)
        return QStringLiteral("Enter valid Age");
    bool ok = false;
    const int age = value.toInt(&ok);
    // Reached by short texts that are no number, such as "4a". The message differs from the other
    // two only in its capital V.
    if (!ok)
        return QStringLiteral("Enter Valid Age");
    if (age > 116)
        return QStringLiteral("Enter valid Age");
    return std::nullopt;
}

// The limit is inclusive: 225 passes and 226 is refused. QString counts UTF-16 units, so a
// character outside the basic plane, such as most emoji, takes two.
std::optional<QString> validateReason(const QString &text) {
    if (text.size() > 225)
        return QStringLiteral("Reason must be less than 225 characters");
    return std::nullopt;
}

// Looks at the text the field displays, not at a QTime, so whatever text is shown counts as a
// chosen time.
std::optional<QString> validateTime(const QString &shown) {
    if (shown.isEmpty())
        return QStringLiteral("Select Appointment Time");
    return std::nullopt;
}

QString appointmentTime(QTime time, bool padMinute) {
    return QString::number(time.hour()) + QLatin1Char(':') +
           (padMinute ? IntegerExtentionForConversion::toTwoDigit(time.minute())
                      : QString::number(time.minute()));
}

QString displayTime(QTime time) {
    return DateTypes::toNormalTime(time);
}

// The test for a missing name comes first, so the value is read only when there is one. " Unknown
// " gives false; an empty name gives true.
bool isKnownPatient(const AppointmentDetails &row) {
    return !row.patient_fname || row.patient_fname->trimmed().toLower() != QLatin1String("unknown");
}

// Only the reason and the age are reworked here; name, gender, date, time and patient type go into
// the record exactly as the form holds them, so they must already be in the form the server takes.
AddPatient patientRecord(const PatientFields &fields, const LocalDatas *local) {
    // Both of the form's template picks are passed on, and choose alone settles which one counts.
    // Without a session it gets an empty list and no profile.
    const visit_templates::Choice choice = visit_templates::choose(
        fields.generalTemplate, fields.customTemplate, local ? local->templates : QList<TemplateModel>(),
        local ? local->userInfo : std::nullopt);
    AddPatient p;
    p.patientName = fields.name;
    p.txtMRN = QString();
    p.txtGender = fields.gender;
    p.txtAppDate = fields.date;
    p.txtAppTime = fields.time;
    // With an empty reason the member is not assigned at all and keeps the default of a new
    // AddPatient.
    if (!fields.reason.isEmpty())
        p.txtAppReason = DevDebugExtension::capitalize(fields.reason);
    p.txtPatientType = fields.patientType;
    p.patient_id = QString();
    p.txtdobdate = QString();
    p.txtage = fields.age.isEmpty() ? QStringLiteral("0") : fields.age;
    p.apptTemplateId = choice.id;
    p.apptTemplateTxt = choice.name;
    return p;
}

QString timeOfDayFormat() {
    return TimeEntry::displayFormat();
}

// Ends at once with none when the context has no navigator. Otherwise it suspends until its own
// overlay is popped, and it does not touch the context after that wait.
[[nodiscard]] QCoro::Task<std::optional<QDate>> pickDate(QWidget *context, QDate current, QDate first,
                                                         QDate last, PickerLook look) {
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        co_return std::nullopt;
    QFrame *frame = pickerFrame(QStringLiteral("datePickerDialog"), look);
    auto *column = new QVBoxLayout(frame);
    auto *calendar = widgets::datePicker(frame);
    // The range is set before the selection, because the calendar keeps its selected date within
    // the range in force.
    calendar->setDateRange(first, last);
    // Needs first to be no later than last, as std::clamp demands. With a range of 1 March to 30
    // April, 5 May opens at 30 April; an invalid date sorts before every valid one and opens at
    // first.
    calendar->setSelectedDate(std::clamp(current, first, last));
    column->addWidget(calendar);
    addPickerButtons(frame, column, look, [calendar] { return QVariant(calendar->selectedDate()); });
    // The arrows move through the days at once; Enter on a day, like a click, picks it.
    frame->setFocusProxy(calendar);
    QObject::connect(calendar, &QCalendarWidget::activated, frame,
                     [frame](QDate date) { ContextExtension::navigatorPop(frame, date); });
    // The route id ties the wait below to this overlay, whichever way it is closed: OK, Cancel or
    // a picked day.
    const int route =
        navigator->pushOverlay(frame, Navigator::OverlayOptions(), QStringLiteral("datePicker"));
    co_return co_await navigator->poppedAs<QDate>(route);
}

// Works like pickDate with a typed time. Seconds are cut from a valid start, so 14:05:37 opens as
// 14:05, while an invalid start is handed to the entry unchanged.
[[nodiscard]] QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QTime start, PickerLook look) {
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        co_return std::nullopt;
    const bool dialog = look == PickerLook::Dialog;
    QFrame *frame = pickerFrame(QStringLiteral("timePickerDialog"), look);
    auto *column = new QVBoxLayout(frame);
    auto *title = new QLabel(QStringLiteral("Enter time"), frame);
    if (dialog)
        title->setFont(fontOf(14, QFont::Medium));
    column->addWidget(title);
    // Typed in, as the picker's text-entry mode: hours and minutes as typed, in the form the
    // field shows them.
    auto *edit = new TimeEntry(start.isValid() ? QTime(start.hour(), start.minute()) : start, frame);
    edit->setObjectName(QStringLiteral("timePicker"));
    if (dialog)
        edit->setFont(fontOf(22));
    column->addWidget(edit);
    addPickerButtons(frame, column, look, [edit] { return QVariant(edit->time()); });
    frame->setFocusProxy(edit);
    const int route =
        navigator->pushOverlay(frame, Navigator::OverlayOptions(), QStringLiteral("timePicker"));
    // Comes after the push, so that the entry has the last word on the focus before the coroutine
    // starts to wait.
    if (dialog)
        edit->setFocus();
    co_return co_await navigator->poppedAs<QTime>(route);
}

// Compares counters instead of contents, so a repeated state does not overwrite what the user has
// typed since. With filled at 2, a state with fills 3 writes the fields and sets filled to 3;
// further states with 3 change nothing.
void fillPickedPatient(const AppointmentFormBloc::UpdateState &state, quint64 &filled,
                       DecoratedTextField *name, DecoratedTextField *age) {
    if (state.fills == filled)
        return;
    // Recorded before the fields are written, so a call that comes back here through a text change
    // returns at once. It is also recorded when the state has no picked row.
    filled = state.fills;
    if (state.picked && state.picked->name)
        name->setText(*state.picked->name);
    if (state.picked && state.picked->age)
        age->setText(*state.picked->age);
}

// A chosen name wins even when it is an empty string; only a missing choice falls back to the
// profile's default.
QString customTemplateShown(const std::optional<QString> &chosen, const LocalDatas *local) {
    if (chosen)
        return *chosen;
    if (!local)
        return QString();
    const auto fallback = visit_templates::profileDefault(local->templates, local->userInfo);
    return fallback ? fallback->template_name : QString();
}

QLabel *textLabel(const QString &text, QWidget *parent, int pixels, QFont::Weight weight) {
    auto *label = widgets::plainLabel(text, parent);
    label->setFont(fontOf(pixels, weight));
    label->setWordWrap(true);
    theme_roles::setRole(label, "text");
    return label;
}

QComboBox *choiceBox(const QString &name, QWidget *parent) {
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->setFont(fontOf(14));
    theme_roles::setRole(box, "choice");
    return box;
}

// Adds no items to the own-template box and does not hide its row; both are left to the caller.
// The chips member stays null when there are no general templates, so test it before use.
TemplateSection addTemplateSection(QVBoxLayout *column, QWidget *body, const QList<TemplateModel> &general,
                                   std::function<void(int)> onChip,
                                   std::function<void(const QString &)> onCustom) {
    TemplateSection section;
    DecoratedTextField::Options reason;
    reason.label = QStringLiteral("Enter Reason for Visit");
    reason.validator = &validateReason;
    section.reason = new DecoratedTextField(reason, body);
    section.reason->setObjectName(QStringLiteral("reasonField"));
    column->addWidget(section.reason);

    if (!general.isEmpty()) {
        column->addWidget(textLabel(QStringLiteral("Template :"), body, 16, QFont::Medium));
        QStringList names;
        for (const TemplateModel &t : general)
            names << t.template_name;
        section.chips = new ChoiceChips(names, body);
        section.chips->setObjectName(QStringLiteral("templateChips"));
        // The chip's selected flag is dropped: the owner gets only the position and works out
        // itself whether a second press clears the choice.
        QObject::connect(section.chips, &ChoiceChips::chipPressed, section.chips,
                         [onChip = std::move(onChip)](int index, bool) {
                             if (onChip)
                                 onChip(index);
                         });
        column->addWidget(section.chips);
    }

    // A widget of its own around the label and the box, so the owner can show or hide both with
    // one call.
    section.customRow = new QWidget(body);
    auto *customColumn = new QVBoxLayout(section.customRow);
    customColumn->setContentsMargins(0, 0, 0, 0);
    customColumn->addWidget(
        textLabel(QStringLiteral("Custom Template :"), section.customRow, 16, QFont::Medium));
    section.customBox = choiceBox(QStringLiteral("customTemplateBox"), section.customRow);
    // Shown while the box has no current item, that is, while its index is -1.
    section.customBox->setPlaceholderText(QStringLiteral("Select Template"));
    QComboBox *box = section.customBox;
    // The activated signal comes only from a choice by the user, so setting the box from code does
    // not call onCustom. The box pointer is captured because the section is a local that is
    // returned by value.
    QObject::connect(box, &QComboBox::activated, box, [box, onCustom = std::move(onCustom)](int index) {
        if (onCustom)
            onCustom(box->itemText(index));
    });
    customColumn->addWidget(section.customBox);
    column->addWidget(section.customRow);
    return section;
}

DecoratedTextField *addDateField(QVBoxLayout *column, QWidget *body, const QString &shownDate) {
    DecoratedTextField::Options date;
    date.label = QStringLiteral("Appointment Date");
    date.readOnly = true;
    date.controller = shownDate;
    auto *field = new DecoratedTextField(date, body);
    field->setObjectName(QStringLiteral("dateField"));
    column->addWidget(field);
    return field;
}

DecoratedTextField *addTimeField(QVBoxLayout *column, QWidget *body, QTime time) {
    DecoratedTextField::Options options;
    options.label = QStringLiteral("Appointment Time");
    options.readOnly = true;
    options.controller = displayTime(time);
    options.validator = &validateTime;
    auto *field = new DecoratedTextField(options, body);
    field->setObjectName(QStringLiteral("timeField"));
    column->addWidget(field);
    return field;
}

// The field starts filled, so a form left untouched already holds a name to save.
DecoratedTextField *addNameField(QVBoxLayout *column, QWidget *body, const QDateTime &opened) {
    DecoratedTextField::Options name;
    name.label = QStringLiteral("Patient Name/ File Name");
    name.controller = initialPatientName(opened);
    name.validator = [](const QString &v) {
        return Validators::validateName(v, QStringLiteral("Patient Name"));
    };
    auto *field = new DecoratedTextField(name, body);
    field->setObjectName(QStringLiteral("nameField"));
    column->addWidget(field);
    return field;
}

DecoratedTextField *addAgeField(QVBoxLayout *column, QWidget *body) {
    DecoratedTextField::Options age;
    age.label = QStringLiteral("Enter Age (Optional)");
    // Only a hint for on-screen keyboards; the validator set below is what keeps other characters
    // from being typed.
    age.keyboardType = Qt::ImhDigitsOnly;
    age.validator = &validateAge;
    auto *field = new DecoratedTextField(age, body);
    field->setObjectName(QStringLiteral("ageField"));
    // The pattern lets the field be empty, as the age is optional. It restricts typing but not
    // text set from code, as fillPickedPatient does, so validateAge still has to check for a
    // number and its limit.
    field->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
    column->addWidget(field);
    return field;
}

void addSelectedType(QVBoxLayout *column, QWidget *body, bool isDictate) {
    auto *kind = textLabel(isDictate ? QStringLiteral("Selected Type : Dictate")
                                     : QStringLiteral("Selected Type : Conversation"),
                           body, 16, QFont::Medium);
    kind->setObjectName(QStringLiteral("selectedType"));
    column->addWidget(kind);
}

QPushButton *outlinedButton(const QString &text, const QString &name, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(fontOf(16, QFont::Medium));
    button->setMinimumHeight(40);
    theme_roles::setRole(button, "outlineButton");
    return button;
}

VisitKindToggles addVisitKindToggles(QVBoxLayout *column, QWidget *body, std::function<void(int)> onChoice) {
    VisitKindToggles toggles;
    auto *row = new QHBoxLayout;
    toggles.conversation =
        outlinedButton(QStringLiteral("Conversation"), QStringLiteral("conversationToggle"), body);
    toggles.dictate = outlinedButton(QStringLiteral("Dictate"), QStringLiteral("dictateToggle"), body);
    auto *group = new QButtonGroup(body);
    for (QPushButton *toggle : {toggles.conversation, toggles.dictate}) {
        toggle->setCheckable(true);
        row->addWidget(toggle);
    }
    // The ids are what onChoice receives. Without explicit ones the group would assign negative
    // numbers of its own.
    group->addButton(toggles.conversation, 0);
    group->addButton(toggles.dictate, 1);
    // The group is exclusive by default, so one toggle is checked from here on. idClicked answers
    // to clicks only, so onChoice does not hear about this initial state.
    toggles.conversation->setChecked(true);
    QObject::connect(group, &QButtonGroup::idClicked, body, [onChoice = std::move(onChoice)](int id) {
        if (onChoice)
            onChoice(id);
    });
    row->addStretch(1);
    column->addLayout(row);
    return toggles;
}

// Clears what the previous save left, including the expectation of an outcome; expectOutcome
// therefore has to be called after this, and before the outcome can arrive.
void SaveWait::begin() {
    mSaving = true;
    mWaitDone = false;
    mExpectOutcome = false;
    mOutcome.reset();
    detached(ContextExtension::showPopUpLoader(mForm), "patient form save loader");
    Navigator *navigator = Navigator::of(mForm);
    // Read after the loader call, because the topmost route is taken to be the loader's. Without a
    // navigator it is -1, and closeLoader then pops nothing.
    mLoaderRoute = navigator ? navigator->topRouteId() : -1;
}

void SaveWait::startWait() {
    // With the form as context, the timer does not fire once the form is destroyed. The lambda
    // uses this object, which must therefore live as long as the form does.
    QTimer::singleShot(delays::ms(mWait), mForm, [this] {
        mWaitDone = true;
        finish();
    });
}

// Drops outcomes that arrive while no save runs or when this form sent no event. An outcome that
// comes before the wait is over is kept, and the timer's call to finish uses it.
void SaveWait::settled(const VisitSaveOutcome &outcome) {
    if (!mSaving || !mExpectOutcome)
        return;
    mOutcome = outcome;
    finish();
}

// Pops only while the loader is still the topmost route, since a pop with something else above it
// would close the wrong one. The id is forgotten in either case.
void SaveWait::closeLoader() {
    Navigator *navigator = Navigator::of(mForm);
    if (navigator && mLoaderRoute >= 0 && navigator->topRouteId() == mLoaderRoute)
        ContextExtension::navigatorPop(mForm);
    mLoaderRoute = -1;
}

// Called by both the timer and settled, and goes on only when nothing is left to wait for. With a
// wait of 2 seconds, an outcome after 1 second is acted on at 2, one after 5 seconds at 5. Without
// an expected outcome the timer alone decides.
void SaveWait::finish() {
    if (!mSaving || !mWaitDone || (mExpectOutcome && !mOutcome))
        return;
    closeLoader();
    // The outcome can be read here because the check at the top has returned if an expected one is
    // missing.
    if (mExpectOutcome && !mOutcome->saved()) {
        // Nothing was sent or queued: the form stays for another try.
        mSaving = false;
        ContextExtension::toSnack(mForm, mOutcome->message);
        return;
    }
    if (mExpectOutcome) {
        if (!mOutcome->message.isEmpty())
            ContextExtension::toSnack(mForm, mOutcome->message);
        if (const QString banner = mOutcome->banner(); !banner.isEmpty())
            extensions::showTopSnack(mForm, banner);
    }
    // Not reached after a failed save, so beforeHome can hold work meant only for a form that is
    // being left. mSaving stays true on this path, and running() keeps reporting the save.
    if (beforeHome)
        beforeHome();
    ContextExtension::navigationPushRemoveUntil(mForm, QStringLiteral("/home"));
}

namespace {

// The form may close while the picker is open. The QPointer then turns null and onPicked, which
// may refer to that form, is not called.
[[nodiscard]] QCoro::Task<> pickDateFor(QPointer<DecoratedTextField> field, QDate current,
                                        std::function<void(std::optional<QDate>)> onPicked) {
    const QDate today = QDate::currentDate();
    // A current date outside this range is moved to its nearer end by pickDate: one 90 days ahead
    // opens at 60 days ahead.
    const std::optional<QDate> picked =
        co_await pickDate(field, current, today.addDays(-1000), today.addDays(60));
    if (field)
        onPicked(picked);
}

[[nodiscard]] QCoro::Task<> pickTimeFor(QPointer<DecoratedTextField> field,
                                        std::function<void(std::optional<QTime>)> onPicked) {
    // Starts from the clock, not from the time the field shows.
    const std::optional<QTime> picked = co_await pickTime(field, QTime::currentTime());
    if (field)
        onPicked(picked);
}

} // namespace

void opensDatePicker(DecoratedTextField *field, std::function<QDate()> current,
                     std::function<void(std::optional<QDate>)> onPicked) {
    // current is called at each press, so the picker opens at the date the form holds by then.
    // onPicked is copied into each coroutine and stays usable for the next press.
    onEditorPressed(field, [field, current = std::move(current), onPicked = std::move(onPicked)] {
        detached(pickDateFor(QPointer<DecoratedTextField>(field), current(), onPicked),
                 "patient form date pick");
    });
}

void opensTimePicker(DecoratedTextField *field, std::function<void(std::optional<QTime>)> onPicked) {
    onEditorPressed(field, [field, onPicked = std::move(onPicked)] {
        detached(pickTimeFor(QPointer<DecoratedTextField>(field), onPicked), "patient form time pick");
    });
}

bool validateAll(std::initializer_list<DecoratedTextField *> fields) {
    bool valid = true;
    // validate() stands on the left of && on purpose: the other way round, the first invalid field
    // would stop the later ones from being validated and showing their messages.
    for (DecoratedTextField *field : fields)
        valid = field->validate() && valid;
    return valid;
}

// Meant to be called once per field: the filter installed last runs first and consumes the press,
// so an earlier callback would no longer be reached.
void onEditorPressed(DecoratedTextField *field, std::function<void()> onTap) {
    QWidget *editor = field->editor();
    // A plain text edit is a scroll area whose viewport receives the mouse events, so the filter
    // and the cursor go there.
    if (auto *plain = qobject_cast<QPlainTextEdit *>(editor))
        editor = plain->viewport();
    editor->installEventFilter(new PressFilter(field, std::move(onTap)));
    editor->setCursor(Qt::PointingHandCursor);
}

ChoiceChips::ChoiceChips(const QStringList &names, QWidget *parent) : QWidget(parent) {
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    constexpr int perRow = 3;
    for (int i = 0; i < names.size(); ++i) {
        auto *chip = new QPushButton(widgets::buttonText(names.at(i)), this);
        chip->setObjectName(QStringLiteral("chip%1").arg(i));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        theme_roles::setRole(chip, "chip");
        // The owner decides what is selected; a press only reports.
        connect(chip, &QPushButton::clicked, this, [this, i] {
            // A checkable button has already toggled itself when clicked is emitted; this puts the
            // check marks back to the owner's selection.
            setSelected(mSelected);
            // With chip 2 selected, pressing it emits (2, false) and pressing chip 0 emits (0,
            // true). With none selected, the flag is true for whichever chip is pressed.
            Q_EMIT chipPressed(i, mSelected != i);
        });
        // Fills the rows from left to right: chip 4 lands in row 1, column 1, both counted from 0.
        grid->addWidget(chip, i / perRow, i % perRow);
        mChips.append(chip);
    }
}

// Does not emit chipPressed, since setChecked does not cause clicked, so the owner can call it
// while handling that signal. With five chips, index 5 is out of range and clears the selection.
void ChoiceChips::setSelected(std::optional<int> index) {
    if (index && (*index < 0 || *index >= mChips.size()))
        index.reset();
    mSelected = index;
    for (int i = 0; i < mChips.size(); ++i)
        mChips[i]->setChecked(mSelected == i);
}

} // namespace visit_form
