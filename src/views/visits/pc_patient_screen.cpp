/*
 * Builds the patient half of a running visit and turns what it holds into a save event for the
 * bloc. The constructor picks one of two layouts for good, a read-only panel or a form, and
 * rebuild() then covers or hides it while the bloc is in its initial state. Widget signals and the
 * public setters write to the same member values, which formRecord() reads together with the text
 * fields. save() validates, begins mSave, sends the event and starts the wait; the outcome comes
 * back through the bloc's saveSettled signal.
 */
#include "views/visits/pc_patient_screen.h"
#include "base/common/bidi_text.h"

#include "base/common/delays.h"
#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/validators.h"
#include "services/common/local_datas.h"
#include "state/visits/pc_appointment_bloc.h"
#include "views/common/app_colors.h"
#include "views/common/extensions.h"
#include "views/common/input_filter.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/widgets.h"
#include "views/shell/navigator.h"
#include "views/visits/home_helpers.h"
#include "views/visits/pc_existing_list_part.h"
#include "views/visits/running_visit_panel.h"
#include "views/visits/visit_form_parts.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// mGender is an index into this list and the gender box is filled in the same order, so reordering
// the entries changes what a stored index means, including the starting value 0.
const QStringList kGenders = {QStringLiteral("Male"), QStringLiteral("Female"),
                              QStringLiteral("Unspecified")};

using visit_form::choiceBox;
using visit_form::fontOf;
using visit_form::textLabel;

// The transparent cover over the known-patient panel while the recording is not finished.
class Cover : public QWidget {
public:
    // An empty onTap is allowed: the release handler tests it first, since calling an empty
    // std::function throws.
    Cover(QWidget *parent, std::function<void()> onTap) : QWidget(parent), mOnTap(std::move(onTap)) {
        setAttribute(Qt::WA_NoSystemBackground);
        setCursor(Qt::ForbiddenCursor);
    }

protected:
    // The base handler is not called, because it would ignore the event and pass the release on to
    // the panel behind the cover.
    void mouseReleaseEvent(QMouseEvent *) override {
        if (mOnTap)
            mOnTap();
    }

private:
    std::function<void()> mOnTap;
};

// Save is filled; Cancel has the forms' outline.
QPushButton *actionButton(const QString &text, const QString &name, bool filled, QWidget *parent) {
    QPushButton *button = visit_form::outlinedButton(text, name, parent);
    if (filled)
        theme_roles::setRole(button, "actionButton");
    return button;
}

// Puts a bold title above the field and returns the box that holds both; the caller adds only the
// box to its layout.
QWidget *labelled(const QString &label, QWidget *field, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *title = textLabel(label, box, 14, QFont::Bold);
    theme_roles::setRole(title, "accentText");
    column->addWidget(title);
    // The field arrives with another parent and moves into the box, which from then on shows,
    // hides and deletes it.
    field->setParent(box);
    column->addWidget(field);
    return box;
}

} // namespace

// The order matters: the bloc, the session's lists and mKnown come first because the build methods
// read them, mBody must exist before either build method fills it, and rebuild() comes last
// because it touches the cover and the footer.
PcPatientScreen::PcPatientScreen(LocalDatas &local, double width, std::optional<bool> dictate,
                                 std::optional<AppointmentDetails> row, std::optional<PausedData> paused,
                                 QWidget *parent)
    : QWidget(parent), panelWidth(width), isDictate(dictate), details(std::move(row)),
      pausedData(std::move(paused)), mLocal(local), mDate(QDate::currentDate()), mTime(QTime::currentTime()) {
    setObjectName(QStringLiteral("patientPanel"));
    setFixedWidth(sizes::px(width, 1));
    // Without a parent there is no chain to search. The fallback is a child of this panel and goes
    // with it, while a bloc that was found belongs to somebody else, which is why mBloc is a
    // QPointer and is tested before use.
    mBloc = parent ? BlocProvider::find<PcAppointmentBloc>(parent) : nullptr;
    if (!mBloc)
        mBloc = new PcAppointmentBloc(mLocal, this);
    // Both lists are copied once, so the types and chips of an open panel do not follow later
    // changes in mLocal. The provider's own templates are read afresh in refreshTemplates().
    mPatientTypes = mLocal.patientTypes;
    mGeneralTemplates = mLocal.generalTemplates;
    // Set once and never changed. It decides the layout, cover or hiding, validation and the kind
    // of save event, and while it is true `details` holds a value, so the code behind it
    // dereferences `details` without a test.
    mKnown = details && visit_form::isKnownPatient(*details);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("patientScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    theme_roles::setRole(scroll, "clearScroll");
    mBody = new QWidget;
    mBody->setObjectName(QStringLiteral("patientBody"));
    scroll->setWidget(mBody);
    outer->addWidget(scroll);

    if (mKnown)
        buildKnownPatient();
    else
        buildForm();

    connect(mBloc, &BlocBase::stateChanged, this, &PcPatientScreen::rebuild);
    // Esc does what Cancel does: it asks before the visit goes.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Limits Esc to the time when the focus is inside this panel. The recording panel has an Esc
    // shortcut of its own, and two window-wide ones would be ambiguous, in which case Qt activates
    // neither.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &PcPatientScreen::cancel);
    connect(mBloc, &PcAppointmentBloc::saveSettled, this,
            [this](const VisitSaveOutcome &outcome) { mSave.settled(outcome); });
    // The new home page's list opens where this one was left.
    mSave.beforeHome = [this] {
        // The list is looked up when the hook runs, not captured here, so a list that has gone by
        // then is simply skipped.
        if (const PcExistingListPart *list = window()->findChild<PcExistingListPart *>())
            list->keepPlace();
    };
    // The bloc may have left its initial state before the connection above existed, so the current
    // state is applied once by hand.
    rebuild();
}

PcPatientScreen::~PcPatientScreen() {
    // A message from coverTapped() may still be waiting; it is dropped together with the panel.
    mDebouncer.cancel();
}

void PcPatientScreen::buildKnownPatient() {
    const AppointmentDetails &row = *details;
    auto *column = new QVBoxLayout(mBody);
    column->setContentsMargins(16, 20, 16, 20);
    column->setSpacing(10);
    column->addWidget(textLabel(QStringLiteral("Patient Details"), mBody, 20, QFont::Bold));
    auto *divider = new QFrame(mBody);
    divider->setFixedHeight(1);
    theme_roles::setRole(divider, "accentRule");
    column->addWidget(divider);
    auto *name = textLabel(bidi_text::isolated(row.patient_name.value_or(QStringLiteral("Unknown"))), mBody,
                           18, QFont::Medium);
    name->setObjectName(QStringLiteral("patientName"));
    column->addWidget(name);

    // A missing value drops the whole line instead of leaving a bare label. An age of "42" gives
    // the text "Age: 42" on a label named "rowAge".
    auto addRow = [&](const QString &label, const std::optional<QString> &value) {
        if (!value)
            return;
        auto *line = textLabel(label + QStringLiteral(": ") + *value, mBody);
        line->setObjectName(QStringLiteral("row") + label);
        column->addWidget(line);
    };
    addRow(QStringLiteral("Age"), row.age);
    std::optional<QString> gender = row.gender;
    // A row can carry the word "gender" itself, in any case, where a value belongs. It counts as
    // no value, so the panel never shows "Gender: gender".
    if (gender && gender->compare(QLatin1String("gender"), Qt::CaseInsensitive) == 0)
        gender.reset();
    addRow(QStringLiteral("Gender"), gender);
    addRow(QStringLiteral("Date"), row.appDate);
    addRow(QStringLiteral("Time"), row.start_time);
    // The reason is a plain string, not an optional, so an empty one is turned into nullopt for
    // addRow() to leave out.
    addRow(QStringLiteral("Reason"),
           row.reason_forvisit.isEmpty() ? std::nullopt : std::optional<QString>(row.reason_forvisit));

    // The choice appears only when the kind was not fixed by the caller. Otherwise both radio
    // pointers stay null, which setRecordKind() allows for.
    if (!isDictate) {
        auto *kindRow = new QHBoxLayout;
        kindRow->addWidget(textLabel(QStringLiteral("Record Type :"), mBody));
        mConversationRadio = new QRadioButton(QStringLiteral("Conversation"), mBody);
        mConversationRadio->setObjectName(QStringLiteral("conversationRadio"));
        mDictateRadio = new QRadioButton(QStringLiteral("Dictate"), mBody);
        mDictateRadio->setObjectName(QStringLiteral("dictateRadio"));
        // The button ids are the record kinds, 0 and 1, so a click can be stored as it comes.
        // idClicked is not sent for setChecked(), so setRecordKind() does not loop back through
        // here.
        auto *group = new QButtonGroup(mBody);
        group->addButton(mConversationRadio, 0);
        group->addButton(mDictateRadio, 1);
        mConversationRadio->setChecked(true);
        connect(group, &QButtonGroup::idClicked, this, [this](int id) { mRecordKind = id; });
        kindRow->addWidget(mConversationRadio);
        kindRow->addWidget(mDictateRadio);
        kindRow->addStretch(1);
        column->addLayout(kindRow);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancelButton = actionButton(QStringLiteral("Cancel"), QStringLiteral("cancelButton"), false, mBody);
    auto *saveButton = actionButton(QStringLiteral("Save"), QStringLiteral("saveButton"), true, mBody);
    connect(cancelButton, &QPushButton::clicked, this, &PcPatientScreen::cancel);
    connect(saveButton, &QPushButton::clicked, this, &PcPatientScreen::save);
    buttons->addWidget(cancelButton);
    buttons->addWidget(saveButton);
    // Only this layout sets the pointer: it has no name field, so takeFocus() goes to Save
    // instead.
    mSaveButton = saveButton;
    column->addLayout(buttons);
    column->addStretch(1);

    // The cover is a child of the panel, not of mBody, so it does not scroll with the content. No
    // layout manages it; rebuild() and resizeEvent() give it its size.
    mCover = new Cover(this, [this] { coverTapped(); });
    mCover->setObjectName(QStringLiteral("contentCover"));
    mCover->raise();
}

// The text fields keep their own values, while date, time, type, gender and template choices are
// mirrored in members that formRecord() reads. A new choice therefore needs both a widget and a
// handler that stores it.
void PcPatientScreen::buildForm() {
    auto *column = new QVBoxLayout(mBody);
    column->setContentsMargins(16, 20, 16, 20);
    column->setSpacing(12);

    // 1. The visit kind.
    if (!isDictate) {
        // The toggles report to setRecordKind(), which keeps the pair and mRecordKind in step.
        // With a fixed kind mKindToggles stays empty, and save() does not look at mRecordKind.
        mKindToggles = visit_form::addVisitKindToggles(column, mBody, [this](int id) { setRecordKind(id); });
    } else {
        visit_form::addSelectedType(column, mBody, *isDictate);
    }

    // 2. The name, letters, digits and blanks only, and 3. the age, digits only.
    mName = visit_form::addNameField(column, mBody, QDateTime(mDate, mTime));
    input_filter::lettersDigitsBlanks(mName);
    mAge = visit_form::addAgeField(column, mBody);

    // 4. Patient type and gender side by side.
    auto *pair = new QHBoxLayout;
    mTypeBox = choiceBox(QStringLiteral("patientTypeBox"), mBody);
    QStringList types = mPatientTypes;
    // The preset type need not be in the session's list. It is put in front so that the box can
    // select it; otherwise the box could show one type while mPatientType holds another.
    if (!types.contains(mPatientType))
        types.prepend(mPatientType);
    mTypeBox->addItems(types);
    mTypeBox->setCurrentText(mPatientType);
    // activated comes only from a choice by the user, not from setCurrentText(), so
    // setPatientType() does not trigger it. The gender box below relies on the same.
    connect(mTypeBox, &QComboBox::activated, this,
            [this](int index) { mPatientType = mTypeBox->itemText(index); });
    mGenderBox = choiceBox(QStringLiteral("genderBox"), mBody);
    mGenderBox->addItems(kGenders);
    mGenderBox->setCurrentIndex(mGender);
    connect(mGenderBox, &QComboBox::activated, this, [this](int index) { mGender = index; });
    pair->addWidget(labelled(QStringLiteral("Patient Type"), mTypeBox, mBody), 1);
    pair->addWidget(labelled(QStringLiteral("Select Gender"), mGenderBox, mBody), 1);
    column->addLayout(pair);

    // 5. The appointment date.
    mDateField = visit_form::addDateField(column, mBody, DateTypes::toDisplayDate(mDate));
    // The first callback reads mDate when it is called, so the picker gets the current date and
    // not the one from build time. An empty pick leaves the date alone.
    visit_form::opensDatePicker(
        mDateField, [this] { return mDate; },
        [this](std::optional<QDate> picked) {
            if (picked)
                setAppointmentDate(*picked);
        });

    // 6. The appointment time, entered as text.
    mTimeField = visit_form::addTimeField(column, mBody, mTime);
    visit_form::opensTimePicker(mTimeField, [this](std::optional<QTime> picked) {
        if (picked)
            setAppointmentTime(*picked);
    });

    // 7. to 9. The reason, the general templates and the provider's own templates.
    mTemplates = visit_form::addTemplateSection(
        column, mBody, mGeneralTemplates, [this](int index) { pressGeneralTemplate(index); },
        [this](const QString &name) { chooseCustomTemplate(name); });

    // 10. Cancel and Save, below the fields that scroll, so that they are never out of sight.
    column->addStretch(1);
    // The footer hangs on the panel, outside mBody, so rebuild() has to hide and show it
    // separately.
    mFooter = new QWidget(this);
    mFooter->setObjectName(QStringLiteral("patientButtons"));
    auto *buttons = new QHBoxLayout(mFooter);
    buttons->setContentsMargins(16, 8, 16, 12);
    buttons->addStretch(1);
    auto *cancelButton =
        actionButton(QStringLiteral("Cancel"), QStringLiteral("cancelButton"), false, mFooter);
    auto *saveButton = actionButton(QStringLiteral("Save"), QStringLiteral("saveButton"), true, mFooter);
    connect(cancelButton, &QPushButton::clicked, this, &PcPatientScreen::cancel);
    connect(saveButton, &QPushButton::clicked, this, &PcPatientScreen::save);
    buttons->addWidget(cancelButton);
    buttons->addWidget(saveButton);
    // layout() is the column the constructor set up with the scroll area in it, so the footer
    // lands beneath that area.
    layout()->addWidget(mFooter);
    refreshTemplates();
}

void PcPatientScreen::rebuild() {
    // A bloc that has gone counts as initial too, so the panel falls back to its waiting look.
    const bool initial = !mBloc || mBloc->stateIs<PcAppointmentBloc::PcAppointmentInitial>();
    if (mKnown) {
        mCover->setVisible(initial);
        if (initial) {
            // The cover is in no layout, so it is sized and raised again each time it is shown.
            mCover->setGeometry(rect());
            mCover->raise();
        }
    } else {
        // The form waits for the recording.
        mBody->setVisible(!initial);
        if (mFooter)
            mFooter->setVisible(!initial);
    }
    // The focus is taken once per panel. Later states rebuild as well, and without the flag they
    // would pull the cursor out of the field being typed in.
    if (!initial && !mFocusTaken) {
        mFocusTaken = true;
        // After the events of this state: the recorder gives way to its player meanwhile.
        QTimer::singleShot(0, this, &PcPatientScreen::takeFocus);
    }
}

void PcPatientScreen::takeFocus() {
    // Visibility is tested here and not when the timer was set, because the state may have changed
    // in between and hidden the form.
    if (mName && mName->lineEdit()->isVisible()) {
        mName->lineEdit()->setFocus(Qt::OtherFocusReason);
        // The name the form made up goes with the first key typed.
        mName->lineEdit()->selectAll();
    } else if (mSaveButton && mSaveButton->isVisible()) {
        mSaveButton->setFocus(Qt::OtherFocusReason);
    }
}

void PcPatientScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (mCover)
        mCover->setGeometry(rect());
}

void PcPatientScreen::coverTapped() {
    // The debouncer runs the callback later, when the panel may be gone, so the callback holds a
    // guarded pointer and not `this`.
    QPointer<PcPatientScreen> self(this);
    mDebouncer.call([self] {
        if (self)
            ContextExtension::toSnack(
                self, QStringLiteral("Complete your recording to fill or save the appointment"),
                sizes::widthPercent(60, self));
    });
}

// mDate is the value that gets saved; the field only displays it. In the known-patient layout
// there is no field and just the member changes.
void PcPatientScreen::setAppointmentDate(QDate date) {
    mDate = date;
    if (mDateField)
        mDateField->setText(DateTypes::toDisplayDate(date));
}

void PcPatientScreen::setAppointmentTime(QTime time) {
    mTime = time;
    if (mTimeField)
        mTimeField->setText(visit_form::displayTime(time));
}

void PcPatientScreen::setGenderChoice(int index) {
    // Out-of-range positions go to the nearest end: -1 becomes 0 and 7 becomes 2. The cast gives
    // std::clamp three arguments of the same type.
    mGender = std::clamp(index, 0, int(kGenders.size()) - 1);
    if (mGenderBox)
        mGenderBox->setCurrentIndex(mGender);
}

void PcPatientScreen::setPatientType(const QString &type) {
    mPatientType = type;
    if (mTypeBox) {
        // A type the box does not know is added first, since setCurrentText() can select only what
        // is listed.
        if (mTypeBox->findText(type) < 0)
            mTypeBox->addItem(type);
        mTypeBox->setCurrentText(type);
    }
}

void PcPatientScreen::setRecordKind(int kind) {
    // Anything but 1 means conversation, so a stray 2 ends as 0 and the member keeps to the two
    // button ids.
    mRecordKind = kind == 1 ? 1 : 0;
    if (mKindToggles.conversation) {
        mKindToggles.conversation->setChecked(mRecordKind == 0);
        mKindToggles.dictate->setChecked(mRecordKind == 1);
    }
    if (mConversationRadio) {
        mConversationRadio->setChecked(mRecordKind == 0);
        mDictateRadio->setChecked(mRecordKind == 1);
    }
}

// A press on another chip selects it. A press on the selected chip clears it only if the provider
// has own templates: starting from index 2, pressing 2 gives no general template with own ones and
// stays at 2 without. In either case an own-template choice is dropped, as the two exclude each
// other.
void PcPatientScreen::pressGeneralTemplate(int index) {
    if (mGeneralIndex != index) {
        mGeneralIndex = index;
    } else {
        // The provider with templates of their own may go without a general one.
        LocalDatas *local = &mLocal;
        if (local && !local->templates.isEmpty())
            mGeneralIndex.reset();
    }
    mCustomTemplate.reset();
    refreshTemplates();
}

void PcPatientScreen::chooseCustomTemplate(const QString &name) {
    mCustomTemplate = name;
    mGeneralIndex.reset();
    refreshTemplates();
}

QString PcPatientScreen::customTemplateShown() const {
    return visit_form::customTemplateShown(mCustomTemplate, &mLocal);
}

// Brings the chips and the own-template list in line with the members. It must run after each
// change to mGeneralIndex or mCustomTemplate, because neither widget is updated elsewhere.
void PcPatientScreen::refreshTemplates() {
    if (mTemplates.chips)
        mTemplates.chips->setSelected(
            visit_templates::generalAt(mGeneralTemplates, mGeneralIndex) ? mGeneralIndex : std::nullopt);
    if (!mTemplates.customBox)
        return;
    LocalDatas *local = &mLocal;
    const QList<TemplateModel> own = local ? local->templates : QList<TemplateModel>();
    mTemplates.customRow->setVisible(!own.isEmpty());
    mTemplates.customBox->clear();
    for (const TemplateModel &t : own)
        mTemplates.customBox->addItem(t.template_name);
    // Set after the refill, because clear() loses the selection and the first item added to an
    // empty box becomes current by itself. A name that is not listed gives -1, which shows no
    // selection.
    mTemplates.customBox->setCurrentIndex(mTemplates.customBox->findText(customTemplateShown()));
}

// Fields that were not built read as empty strings, so the call also works in the known-patient
// layout.
AddPatient PcPatientScreen::formRecord() const {
    return visit_form::patientRecord(
        {.name = mName ? mName->text() : QString(),
         .gender = kGenders.value(mGender, kGenders.first()),
         .date = DateTypes::toDisplayDate(mDate),
         .time = visit_form::appointmentTime(mTime, true),
         .reason = mTemplates.reason ? mTemplates.reason->text() : QString(),
         .patientType = mPatientType,
         .age = mAge ? mAge->text() : QString(),
         .generalTemplate = visit_templates::generalAt(mGeneralTemplates, mGeneralIndex),
         .customTemplate = mCustomTemplate},
        &mLocal);
}

void PcPatientScreen::save() {
    // A second press while a save is running is ignored, so one visit is not sent twice.
    if (mSave.running() || !mBloc)
        return;
    if (!mKnown) {
        // Validation comes before mSave.begin(), so a rejected form leaves no save running and can
        // be sent again after correction.
        if (!visit_form::validateAll({mName, mAge, mTimeField, mTemplates.reason}))
            return;
    }
    mSave.begin();
    const std::optional<PcAppointmentBloc::PcShowAppointment> shown = mBloc->shownRecording();
    // A kind fixed by the caller wins. The user's choice counts only without one: no value and
    // mRecordKind 1 gives true.
    const bool dictate = isDictate.value_or(mRecordKind == 1);
    if (shown) {
        // Called before the event goes out, so that mSave already expects an outcome however soon
        // it arrives.
        mSave.expectOutcome();
        // A long recording or a large file takes a while to copy: the loader tells how far it came.
        const auto progress = [self = QPointer<PcPatientScreen>(this)](qint64 copied, qint64 total) {
            if (self)
                ContextExtension::setLoaderText(self, self->mSave.loaderRoute(),
                                                copyProgressText(copied, total));
        };
        // A known patient is saved from the row as it was given, a form from formRecord() together
        // with pausedData. Both events carry !isDictate.has_value() to mark a visit whose kind the
        // user chose here.
        if (mKnown) {
            mBloc->add(PcAppointmentBloc::DirectVisitUpload{shown->path, shown->audioCompleted, *details,
                                                            dictate, shown->duration, !isDictate.has_value(),
                                                            progress});
        } else {
            mBloc->add(PcAppointmentBloc::SaveAppointment{shown->path, shown->audioCompleted, formRecord(),
                                                          !isDictate.has_value(), dictate, shown->duration,
                                                          pausedData, progress});
        }
    }
    mSave.startWait();
}

QString PcPatientScreen::copyProgressText(qint64 copied, qint64 total) {
    // The product is formed in 64 bits before dividing; dividing first would give 0 until the end.
    // The result is cut, not rounded, so 999 of 1000 shows 99 and 100 appears only once everything
    // is copied. A total of 0 counts as done, which also avoids a division by zero.
    const int percent = total > 0 ? int(copied * 100 / total) : 100;
    return QStringLiteral("Keeping a copy of the recording: %1 %").arg(percent);
}

void PcPatientScreen::cancel() {
    // The provider gave the visit up: its take is not kept.
    home_screen::confirmGoBack(this, QString::fromUtf8(home_screen::visitGoBackTitle),
                               [this] { home_screen::discardRunningVisit(this); });
}
