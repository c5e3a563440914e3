/*
 * Collects the details of a patient's appointment and hands them, with an audio file's path and
 * length, to AddAppointmentBloc for saving. The choices live in the bloc's state: a control adds
 * an event, the bloc reports a new state, and render() writes that state back into the controls.
 * The name, age and reason stay in their fields and the visit kind in the form, and save() gathers
 * both sides into one event. PatientSearchView is the overlay that looks up patients on the
 * server; its pick comes back as a signal and enters the same event path.
 */
#include "views/visits/add_patient_form.h"
#include "base/common/bidi_text.h"

#include "base/common/delays.h"
#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/validators.h"
#include "services/common/local_datas.h"
#include "services/common/network_connection_checker.h"
#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"
#include "views/common/app_colors.h"
#include "views/common/extensions.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/widgets.h"
#include "views/shell/navigator.h"
#include "views/visits/visit_form_parts.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using visit_form::choiceBox;
using visit_form::fontOf;
using visit_form::textLabel;

// Clicks outside the fields take the keyboard focus away.
class FocusDropper : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Reached by clicks that no child control has taken. Focus is dropped only when it lies inside
    // this body, so a focused widget elsewhere in the application keeps it.
    void mousePressEvent(QMouseEvent *event) override {
        if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
            focused->clearFocus();
        QWidget::mousePressEvent(event);
    }
};

} // namespace

// ---- PatientSearchView ------------------------------------------------------------------------

PatientSearchView::PatientSearchView(ApiServices &api, const LocalDatas &local, QWidget *parent)
    : QWidget(parent), mApi(api), mLocal(local), mList(new QListWidget(this)) {
    setObjectName(QStringLiteral("patientSearch"));
    setProperty(ThemeDatas::roleProperty, QStringLiteral("panelDialog"));
    // A QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    // Sized once, against the parent passed in, so the caller has to give a parent even if it
    // detaches the view afterwards.
    setFixedSize(sizes::px(sizes::widthPercent(100, parent)), sizes::px(sizes::heightPercent(40, parent)));
    auto *column = new QVBoxLayout(this);
    auto *field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("searchText"));
    field->setPlaceholderText(QStringLiteral("Search Patient by Name / MRN"));
    column->addWidget(field);
    mList->setObjectName(QStringLiteral("suggestions"));
    column->addWidget(mList, 1);
    connect(field, &QLineEdit::textChanged, this, &PatientSearchView::search);
    connect(mList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { pick(mList->row(item)); });
    // An empty search at once, so that suggestions are asked for before the first key press.
    search(QString());
}

// Runs on every text change and does not cancel earlier requests. Each call takes the next ticket,
// and fetch() compares it with mTicket on return: if tickets 4 and 5 are both under way, the
// answer to 4 is dropped even when it arrives last.
void PatientSearchView::search(const QString &text) {
    detached(fetch(&mApi, &mLocal, QPointer<PatientSearchView>(this), text.trimmed(), ++mTicket),
             "patient search");
}

// Static, with the view held by QPointer and the text by value, because the view can be destroyed
// while the request is awaited. The api and local objects are plain pointers and must outlive the
// request.
QCoro::Task<> PatientSearchView::fetch(ApiServices *api, const LocalDatas *local,
                                       QPointer<PatientSearchView> self, QString text, quint64 ticket) {
    ApiResult<QList<SearchPatientModel>> found = co_await api->getPatientList(text);
    // Comes before the checks below, so the outcome is passed on for display even when the view is
    // gone or the answer is outdated.
    outcome_messages::show(*local, found);
    // A request that failed in transport leaves the suggestions as they were.
    if (!self || found.failed() || ticket != self->mTicket)
        co_return;
    self->showRows(std::move(found).valueOr());
}

// mRows and the list widget are filled in the same order, so a list position is also an index into
// mRows; pick() relies on this. The isolated text is for display only.
void PatientSearchView::showRows(const QList<SearchPatientModel> &rows) {
    mRows = rows;
    mList->clear();
    for (const SearchPatientModel &row : rows)
        mList->addItem(bidi_text::isolated(AddPatientForm::displayName(row)));
}

// An index outside the rows is ignored, including the -1 that QListWidget::row() gives for an item
// it does not hold.
void PatientSearchView::pick(int index) {
    if (index < 0 || index >= mRows.size())
        return;
    // A copy, since closing the view may destroy it together with mRows. The QPointer then tells
    // whether the view still exists to emit the signal.
    const SearchPatientModel row = mRows.at(index);
    QPointer<PatientSearchView> self(this);
    ContextExtension::navigatorPop(this, AddPatientForm::displayName(row));
    if (self)
        Q_EMIT picked(row);
}

// ---- AddPatientForm ---------------------------------------------------------------------------

AddPatientForm::AddPatientForm(ApiServices &api, LocalDatas &local, NetworkConnectionChecker &network,
                               std::optional<bool> dictate, QString file, QString length, QWidget *parent)
    : QWidget(parent), isDictate(dictate), path(std::move(file)), fileLength(std::move(length)), mApi(api),
      mLocal(local), mOpened(QDateTime::currentDateTime()) {
    setObjectName(QStringLiteral("addPatientForm"));
    // Both lists are copied, so a general template's index keeps its meaning while the form is
    // open, even if the session's lists change. The provider's own templates are instead read from
    // mLocal at each refresh.
    mPatientTypes = mLocal.patientTypes;
    mGeneralTemplates = mLocal.generalTemplates;
    connect(&network, &NetworkConnectionChecker::stream, this, [this](bool online) { mNetwork = online; });
    build();
}

AddPatientForm::~AddPatientForm() = default;

// Finds or creates the holder on first use and connects to it once; mConnected guards against
// doubled connections. The holder found may already carry choices, while build() drew a new
// holder's state, hence the render() here. A holder made here is a child of the form and is
// deleted with it.
AddAppointmentBloc *AddPatientForm::bloc() {
    if (!mBloc) {
        mBloc = BlocProvider::find<AddAppointmentBloc>(this);
        if (!mBloc)
            mBloc = new AddAppointmentBloc(mApi, mLocal, true, std::nullopt, this);
    }
    if (!mConnected) {
        mConnected = true;
        connect(mBloc, &BlocBase::stateChanged, this, &AddPatientForm::render);
        connect(mBloc, &AddAppointmentBloc::saveSettled, this,
                [this](const VisitSaveOutcome &outcome) { mSave.settled(outcome); });
        render();
    }
    return mBloc;
}

// Binding waits until now because the parent chain searched by bloc() may not be complete in the
// constructor. Later shows bind nothing again.
void AddPatientForm::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    bloc();
}

// Runs before a holder is bound, so form() supplies a new holder's state for the first values. It
// must create every control that render() and refreshTemplates() touch, since neither of them
// checks for a missing one except the chips.
void AddPatientForm::build() {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The title bar with the back arrow; a recording cannot be left this way.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("titleBar"));
    auto *barRow = new QHBoxLayout(bar);
    mBack = new QToolButton(bar);
    mBack->setObjectName(QStringLiteral("back"));
    mBack->setText(QStringLiteral("\u2190"));
    mBack->setFont(fontOf(24));
    mBack->setAutoRaise(true);
    mBack->setEnabled(canLeave());
    connect(mBack, &QToolButton::clicked, this, [this] {
        if (canLeave())
            ContextExtension::navigatorPop(this);
    });
    barRow->addWidget(mBack);
    auto *title = textLabel(QStringLiteral("Add Appointment"), bar, 20, QFont::Bold);
    title->setObjectName(QStringLiteral("title"));
    barRow->addWidget(title, 1);
    outer->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("formScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *body = new FocusDropper;
    body->setObjectName(QStringLiteral("formBody"));
    // The body is created without a parent; the scroll area takes ownership of it here.
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(12);

    // 1. The visit kind of a recording.
    if (isDictate)
        visit_form::addSelectedType(column, body, *isDictate);

    // 2. The patient search.
    mSearchCard = new QPushButton(mSearchShown, body);
    mSearchCard->setObjectName(QStringLiteral("searchCard"));
    mSearchCard->setCursor(Qt::PointingHandCursor);
    mSearchCard->setFont(fontOf(15));
    theme_roles::setRole(mSearchCard, "searchCard");
    connect(mSearchCard, &QPushButton::clicked, this, &AddPatientForm::openSearch);
    column->addWidget(mSearchCard);

    // 3. The visit kind of a picked file.
    if (!isDictate) {
        // For a recording these toggles are never made, so their pointers are not set;
        // setVisitKindChoice() tests for that.
        mKindToggles =
            visit_form::addVisitKindToggles(column, body, [this](int id) { setVisitKindChoice(id); });
    }

    // 4. The name, and 5. the age, digits only.
    mName = visit_form::addNameField(column, body, mOpened);
    mAge = visit_form::addAgeField(column, body);

    // 6. The gender tiles.
    auto *genders = new QHBoxLayout;
    mMale = new QRadioButton(mGenders.at(0), body);
    mMale->setObjectName(QStringLiteral("maleRadio"));
    mFemale = new QRadioButton(mGenders.at(1), body);
    mFemale->setObjectName(QStringLiteral("femaleRadio"));
    // The button ids 0 and 1 are also the positions in mGenders and the values kept in the bloc's
    // state, so the three must change together.
    auto *genderGroup = new QButtonGroup(body);
    genderGroup->addButton(mMale, 0);
    genderGroup->addButton(mFemale, 1);
    mMale->setChecked(true);
    // idClicked follows a user's click only. The setChecked() calls in render() therefore send no
    // event back to the bloc.
    connect(genderGroup, &QButtonGroup::idClicked, this,
            [this](int id) { bloc()->add(AddAppointmentBloc::ChangeGender{id}); });
    genders->addWidget(mMale);
    genders->addWidget(mFemale);
    genders->addStretch(1);
    column->addLayout(genders);

    // 7. The patient type.
    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(textLabel(QStringLiteral("Patient Type :  "), body, 16, QFont::Medium));
    mTypeBox = choiceBox(QStringLiteral("patientTypeBox"), body);
    // At least three rows are shown: a half width of 600 gives 20 rows, while 60 gives 2, which is
    // raised to 3.
    mTypeBox->setMaxVisibleItems(std::max(3, int(sizes::widthPercent(50, this) / 30)));
    QStringList types = mPatientTypes;
    // A type missing from the session's list is put in front, so that setCurrentText() has an
    // entry to select.
    if (!types.contains(form().patientType))
        types.prepend(form().patientType);
    mTypeBox->addItems(types);
    mTypeBox->setCurrentText(form().patientType);
    // activated fires for a user's choice only, so the setCurrentText() in render() cannot start a
    // loop of events.
    connect(mTypeBox, &QComboBox::activated, this, [this](int index) {
        bloc()->add(AddAppointmentBloc::ChangePatientType{mTypeBox->itemText(index)});
    });
    typeRow->addWidget(mTypeBox, 1);
    column->addLayout(typeRow);

    // 8. The appointment date.
    mDateField = visit_form::addDateField(column, body, DateTypes::toDisplayDate(appointmentDate()));
    visit_form::opensDatePicker(
        mDateField, [this] { return appointmentDate().date(); },
        [this](std::optional<QDate> picked) {
            // A dismissed picker keeps the date; the event follows either way.
            const QDateTime chosen = appointmentDate();
            // Only the day is replaced: 5 March 14:30 with 9 March picked becomes 9 March 14:30.
            // The appointment's time proper is kept separately in the state and has its own field.
            setAppointmentDate(picked ? QDateTime(*picked, chosen.time()) : chosen);
        });

    // 9. The appointment time.
    mTimeField = visit_form::addTimeField(column, body, appointmentTimeOfDay());
    visit_form::opensTimePicker(mTimeField, [this](std::optional<QTime> picked) {
        // A dismissed picker sends the time already shown, which turns the opening time from a
        // fallback into a value stored in the state.
        setAppointmentTime(picked.value_or(appointmentTimeOfDay()));
    });

    // 10. to 12. The reason, the general templates and the provider's own templates.
    mTemplates = visit_form::addTemplateSection(
        column, body, mGeneralTemplates, [this](int index) { pressGeneralTemplate(index); },
        [this](const QString &name) { pickCustomTemplate(name); });

    // 13. Save, and Cancel for a picked file.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // A recording gets no Cancel button, in keeping with its disabled back arrow.
    if (!isDictate) {
        auto *cancel =
            visit_form::outlinedButton(QStringLiteral("Cancel"), QStringLiteral("cancelButton"), body);
        connect(cancel, &QPushButton::clicked, this, [this] { ContextExtension::navigatorPop(this); });
        buttons->addWidget(cancel);
    }
    auto *saveButton = new GradientButton(
        QStringLiteral("Save"), [this] { save(); }, QMargins(24, 8, 24, 8), body);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    buttons->addWidget(saveButton);
    column->addLayout(buttons);
    column->addStretch(1);
    refreshTemplates();
}

// Runs on every state change and once when the holder is bound. It overwrites the choices, dates
// and templates from the state, so a value set directly on one of those controls is lost at the
// next change.
void AddPatientForm::render() {
    const AddAppointmentBloc::UpdateState &state = form();
    // The state may name a type the box does not list; it is added at the end so that it can be
    // selected.
    if (mTypeBox->findText(state.patientType) < 0)
        mTypeBox->addItem(state.patientType);
    mTypeBox->setCurrentText(state.patientType);
    // Qt ignores unchecking the checked button of an exclusive group, so going from 0 to 1 works
    // through the second call, which checks Female and thereby clears Male. Any value but 0 counts
    // as Female, as in formRecord().
    mMale->setChecked(state.gender == 0);
    mFemale->setChecked(state.gender != 0);
    mDateField->setText(DateTypes::toDisplayDate(appointmentDate()));
    mTimeField->setText(visit_form::displayTime(appointmentTimeOfDay()));
    // A picked row's values are written once, when they arrive: later edits of the provider stay.
    visit_form::fillPickedPatient(state, mFillsShown, mName, mAge);
    refreshTemplates();
}

// An index with no template behind it is shown as no chip selected. The provider's own list is
// refilled from the session each time, so it follows changes there.
void AddPatientForm::refreshTemplates() {
    const std::optional<int> general = form().generalTemplate;
    if (mTemplates.chips)
        mTemplates.chips->setSelected(visit_templates::generalAt(mGeneralTemplates, general) ? general
                                                                                             : std::nullopt);
    mTemplates.customRow->setVisible(customTemplateListShown());
    LocalDatas *local = &mLocal;
    mTemplates.customBox->clear();
    if (local)
        for (const TemplateModel &t : local->templates)
            mTemplates.customBox->addItem(t.template_name);
    // findText() gives -1 for a name not in the list, which leaves the box with nothing selected.
    mTemplates.customBox->setCurrentIndex(mTemplates.customBox->findText(customTemplateShown()));
}

// The own-template row appears only when there is something to choose from and no valid chip is
// selected. An index outside the general templates counts as no chip.
bool AddPatientForm::customTemplateListShown() const {
    const LocalDatas *local = &mLocal;
    const bool chipSelected =
        visit_templates::generalAt(mGeneralTemplates, form().generalTemplate).has_value();
    return local && !local->templates.isEmpty() && !chipSelected;
}

QString AddPatientForm::customTemplateShown() const {
    return visit_form::customTemplateShown(form().customTemplate, &mLocal);
}

// Goes through bloc() rather than mBloc, so a call before the first show binds the holder instead
// of using a null pointer.
void AddPatientForm::setAppointmentDate(const QDateTime &date) {
    bloc()->add(AddAppointmentBloc::ChangeAppointmentDate{date});
}

void AddPatientForm::setAppointmentTime(QTime time) {
    bloc()->add(AddAppointmentBloc::ChangeAppointmentTime{time});
}

// Any value but 1 is stored as 0, a conversation; 2, for example, becomes 0. The choice is kept in
// the form, not in the bloc's state, and save() reads it for a picked file only.
void AddPatientForm::setVisitKindChoice(int choice) {
    mKindChoice = choice == 1 ? 1 : 0;
    if (mKindToggles.conversation) {
        mKindToggles.conversation->setChecked(mKindChoice == 0);
        mKindToggles.dictate->setChecked(mKindChoice == 1);
    }
}

// Pressing another chip selects it; pressing the selected one clears it only if the provider has
// own templates to fall back on. With chip 2 selected, a press on 3 gives 3, and a press on 2
// gives none, or still 2 when there are no own templates.
void AddPatientForm::pressGeneralTemplate(int index) {
    std::optional<int> general = form().generalTemplate;
    if (general != index) {
        general = index;
    } else {
        const LocalDatas *local = &mLocal;
        if (local && !local->templates.isEmpty())
            general.reset();
    }
    // The custom template name is kept for when no chip is selected.
    bloc()->add(AddAppointmentBloc::ChangeTemplate{general, form().customTemplate});
}

void AddPatientForm::pickCustomTemplate(const QString &name) {
    // The event carries both template choices, so the current general one has to be passed along
    // to survive.
    bloc()->add(AddAppointmentBloc::ChangeTemplate{form().generalTemplate, name});
}

// Name, age and reason are read from the fields, where the provider's latest typing is; gender,
// type, date, time and templates come from the bloc's state. It changes nothing, so it can be
// called at any time after build().
AddPatient AddPatientForm::formRecord() const {
    const AddAppointmentBloc::UpdateState &state = form();
    return visit_form::patientRecord(
        {.name = mName->text(),
         .gender = state.gender == 0 ? mGenders.at(0) : mGenders.at(1),
         .date = DateTypes::toDisplayDate(appointmentDate()),
         .time = visit_form::appointmentTime(appointmentTimeOfDay(), false),
         .reason = mTemplates.reason->text(),
         .patientType = state.patientType,
         .age = mAge->text(),
         .generalTemplate = visit_templates::generalAt(mGeneralTemplates, state.generalTemplate),
         .customTemplate = state.customTemplate},
        &mLocal);
}

QString AddPatientForm::displayName(const SearchPatientModel &row) {
    // A patientname that is present but empty is still returned, and the name parts are not tried.
    if (row.patientname)
        return *row.patientname;
    return row.patient_fname.value_or(QString()) + row.patient_lname.value_or(QString());
}

// "Female" becomes "female", which contains "fe", and gives 1; "Male" and a missing gender give 0.
int AddPatientForm::genderIndexOf(const SearchPatientModel &row) {
    const QString gender = row.gender.value_or(QString()).toLower();
    return gender.contains(QLatin1String("fe")) || gender.contains(QLatin1Char('1')) ? 1 : 0;
}

void AddPatientForm::pickSearchRow(const SearchPatientModel &row) {
    mSearchShown = displayName(row);
    mSearchCard->setText(widgets::buttonText(mSearchShown));
    // The name and age fields are not written here. The event changes the state, and render() then
    // fills them in.
    bloc()->add(
        AddAppointmentBloc::UpdateValues{genderIndexOf(row), row.mrn, row.patientname, row.patient_age});
}

QString AddPatientForm::searchText() const {
    return mSearchShown;
}

void AddPatientForm::openSearch() {
    // Compares an optional with false: before the checker's first report it is empty, which does
    // not equal false, so the search opens.
    if (mNetwork == false) {
        ContextExtension::toSnack(this, QStringLiteral("Mobile network is poor !"));
        return;
    }
    // Looked up before the view is created, so that no view without a parent is left over when
    // there is no navigator.
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    auto *view = new PatientSearchView(mApi, mLocal, this);
    // The form was the parent only so that the constructor could measure against it; the view is
    // detached before it becomes an overlay.
    view->setParent(nullptr);
    connect(view, &PatientSearchView::picked, this, &AddPatientForm::pickSearchRow);
    navigator->pushOverlay(view, Navigator::OverlayOptions(), QStringLiteral("patientSearch"));
}

void AddPatientForm::save() {
    // A second press while a save is under way does nothing.
    if (mSave.running())
        return;
    // Checked before mSave is touched, so a rejected form can be corrected and saved again.
    if (!visit_form::validateAll({mName, mAge, mTimeField, mTemplates.reason}))
        return;
    mSave.begin();
    mSave.expectOutcome();
    const AddPatient record = formRecord();
    // A recording's own kind decides; for a picked file, where isDictate is empty, the toggles do.
    const bool dictate = isDictate.value_or(mKindChoice == 1);
    mSave.startWait();
    // Added last, after mSave has been told to expect an outcome and to start its wait, so an
    // outcome reported while the event is being handled finds it prepared. The final argument is
    // true for a picked file.
    bloc()->add(
        AddAppointmentBloc::StartUploadEvent{record, dictate, path, fileLength, !isDictate.has_value()});
}
