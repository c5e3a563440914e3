/*
 * Lays out an editable form for a note template from a fixed table of sections and sends the
 * result to a bloc. The table decides each section's place on the page, and its flag key leads to
 * the model members that hold its switch and its text. Switches write to the model at once, while
 * texts reach it in save(), after validation. Snapshots of the form are compared to tell whether
 * there are unsaved changes and whether SAVE should send the template or look for it again. The
 * form does not remove itself: leaving is an event added to the bloc.
 */
#include "views/settings/custom_template_screen.h"

#include "base/common/detached.h"
#include "base/common/validators.h"
#include "state/settings/template_bloc.h"
#include "views/common/extensions.h"
#include "views/common/icons.h"
#include "views/common/sizes.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstring>

namespace {

// The returned pointer stays in use in the checkbox handlers, so templateSections() has to keep
// its entries in place for the life of the form. Null means that no entry has the key; the callers
// dereference the result unchecked, so every flagKey in sections() needs a match there.
const TemplateSection *sectionOf(const char *flagKey) {
    for (const TemplateSection &s : templateSections())
        if (std::strcmp(s.flagKey, flagKey) == 0)
            return &s;
    return nullptr;
}

QLabel *heading(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(theme_roles::font(17, QFont::Bold));
    theme_roles::setRole(label, "text");
    return label;
}

} // namespace

// Order matters twice: neighbours with the same card name share one frame, and a row's index is
// also its index in mBoxes and mFields. A row moved away from its card's neighbours would open a
// second frame with the same heading.
const QList<CustomTemplateScreen::Section> &CustomTemplateScreen::sections() {
    static const QList<Section> table{
        {"Template Information", true, "Allergies", "Allergies Information", "hasAllergies"},
        {"Template Information", true, "Current information", "Medications information", "hasMedications"},
        {"Template Information", true, "Past Medical History", "Medical History information", "hasHistory"},
        {"Template Information", true, "Surgical and Hospitalization History",
         "Surgical and Hospitalization information", "hasSurgicalHospital"},
        {"Template Information", true, "Social History", "Social history", "hasSocialHistory"},
        {"Template Information", true, "Family History", "Family history", "hasFamilyHospital"},
        {"Subjective", false, "Subjective", "Subjective", "hasSubjective"},
        {"Review of System", false, "Review of System", "Review of system", "hasReviewSystem"},
        {"Review of System", true, "Vitals", "Vitals", "hasVitals"},
        {"Review of System", true, "Physical Examination", "Physical examination", "hasPhysicalExam"},
        {"Review of System", true, "Procedure", "Procedure", "hasProcedure"},
        {"Review of System", true, "Tests", "Tests", "hasTests"},
        {"Objective", false, "Objective", "Objective", "hasObjective"},
        {"Assessment", false, "Assessment", "Assessment", "hasAssessment"},
        {nullptr, true, "RX", "RX", "hasRx"},
        {nullptr, true, "Refill", "Refill", "hasRefill"},
        {nullptr, true, "Orders", "Orders", "hasOrders"},
        {nullptr, true, "Follow Up", "Follow up", "hasFollowUp"},
        {"Medication Usage", true, "Medication Usage", "Medication usage", "hasMedicationUsage"},
        {"Medication Usage", true, "Life Style Changes", "Life style changes", "hasLifeStyleChanges"},
        {"Plan", false, "Plan", "Plan", "hasPlan"},
        {"ICD 10 Codes", true, "ICD 10 Codes", "ICD 10 Codes", "hasIcd10Codes"},
        {"ICD 10 Codes", true, "CPT Codes", "CPT Codes", "hasCptCodes"},
        {"Evaluation and Management Code", false, "Evaluation and Management Code",
         "Evaluation and Management Code", "hasEvaluationCode"},
        {"Medical Codes", false, "Medical Codes", "Medical Codes", "hasMedicalCodes"},
        {"Visit Summary", false, "Visit Summary", "Visit Summary", "hasVisitSummary"},
    };
    return table;
}

// A null bloc is allowed: the form can be filled in and validated, but nothing is sent.
CustomTemplateScreen::CustomTemplateScreen(EditTemplateModel model, std::optional<QString> problem,
                                           EditTemplateBloc *bloc, QWidget *parent, bool sent)
    : QWidget(parent), mModel(std::move(model)), mBloc(bloc) {
    setObjectName(QStringLiteral("customTemplateScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    theme_roles::setRole(scroll, "clearScroll");
    auto *form = new QWidget(scroll);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(12);

    auto *top = new QHBoxLayout;
    auto *nameColumn = new QVBoxLayout;
    nameColumn->addWidget(heading(QStringLiteral("Template Name"), form));
    DecoratedTextField::Options nameOptions;
    nameOptions.hint = QStringLiteral("Enter Template name");
    nameOptions.controller = mModel.txtTempName;
    nameOptions.validator = [](const QString &text) {
        return Validators::nomralValidate(text, QStringLiteral("Template name"), true);
    };
    nameOptions.onChanged = [this](const QString &) { showSaveText(); };
    mName = new DecoratedTextField(nameOptions, form);
    mName->setObjectName(QStringLiteral("templateName"));
    mName->setFixedWidth(sizes::px(sizes::widthPercent(30, this)));
    nameColumn->addWidget(mName);
    top->addLayout(nameColumn);
    top->addStretch(1);
    mBack = new QPushButton(QStringLiteral("Back"), form);
    mBack->setObjectName(QStringLiteral("back"));
    theme_roles::setRole(mBack, "outlineButton");
    connect(mBack, &QPushButton::clicked, this, &CustomTemplateScreen::askToLeave);
    top->addWidget(mBack, 0, Qt::AlignTop);
    column->addLayout(top);

    mProblem = widgets::plainLabel(problem.value_or(QString()), form);
    mProblem->setObjectName(QStringLiteral("problem"));
    mProblem->setWordWrap(true);
    theme_roles::setRole(mProblem, "errorText");
    // The label is made even without a problem and only hidden, so problemLabel() has something to
    // return in both cases.
    mProblem->setVisible(problem.has_value());
    column->addWidget(mProblem);

    const QList<Section> &all = sections();
    QString currentCard;
    QVBoxLayout *cardColumn = nullptr;
    QWidget *cardParent = form;
    QGridLayout *pair = nullptr;
    int side = 0;
    // Walks the table once, opening a group when the card name changes and filling it downwards.
    // For example, after "Assessment" the four rows with a null card form one frameless group with
    // two grids, RX beside Refill and Orders beside Follow Up; "Medication Usage" then opens a
    // frame again.
    for (int i = 0; i < all.size(); ++i) {
        const Section &s = all[i];
        const QString card = s.card ? QString::fromLatin1(s.card) : QString();
        // The test on i opens a group for the first row even if its card is null: its empty name
        // would equal the initial currentCard and leave cardColumn null.
        if (i == 0 || card != currentCard) {
            currentCard = card;
            pair = nullptr;
            if (s.card) {
                auto *frame = new QFrame(form);
                theme_roles::setRole(frame, "card");
                cardColumn = new QVBoxLayout(frame);
                cardColumn->setContentsMargins(16, 12, 16, 12);
                cardColumn->addWidget(heading(card, frame));
                auto *rule = new QFrame(frame);
                rule->setFixedHeight(1);
                theme_roles::setRole(rule, "accentRule");
                cardColumn->addWidget(rule);
                column->addWidget(frame);
                cardParent = frame;
            } else {
                cardColumn = new QVBoxLayout;
                column->addLayout(cardColumn);
                cardParent = form;
            }
        }
        QWidget *section = sectionWidget(i, cardParent);
        if (s.paired) {
            // side is the next free column, and each grid has a single row. At 2 the row is full,
            // so a third paired section starts a new grid below.
            if (!pair || side == 2) {
                pair = new QGridLayout;
                pair->setHorizontalSpacing(20);
                pair->setColumnStretch(0, 1);
                pair->setColumnStretch(1, 1);
                cardColumn->addLayout(pair);
                side = 0;
            }
            pair->addWidget(section, 0, side++);
        } else {
            // Ends the current pair, so that a paired section after this one goes below it and not
            // into a grid above.
            pair = nullptr;
            cardColumn->addWidget(section);
        }
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    mCancel = new QPushButton(QStringLiteral("Cancel"), form);
    mCancel->setObjectName(QStringLiteral("cancel"));
    theme_roles::setRole(mCancel, "cancelButton");
    connect(mCancel, &QPushButton::clicked, this, &CustomTemplateScreen::askToLeave);
    buttons->addWidget(mCancel);
    mSave = new QPushButton(QStringLiteral("SAVE"), form);
    mSave->setObjectName(QStringLiteral("save"));
    mSave->setIcon(icons::icon(icons::IconName::Save, icons::ThemeRole::OnPrimary, QSize(18, 18), this));
    theme_roles::setRole(mSave, "statusButton");
    connect(mSave, &QPushButton::clicked, this, &CustomTemplateScreen::save);
    buttons->addWidget(mSave);
    column->addLayout(buttons);
    column->addStretch(1);
    scroll->setWidget(form);
    outer->addWidget(scroll);
    // Reopened after a refused save, the form holds what the server did not keep; after a taken
    // one, what the server has.
    if (!problem || sent)
        mOpened = snapshot();
    // After a refused save mOpened is still the empty list. A snapshot holds at least the name, so
    // the two differ and the form counts as changed from the start, even before a key is pressed.
    if (sent)
        mSent = snapshot();
    // With mSent filled in, this first call already gives the button its lookAgainText.
    showSaveText();
    // The name is typed first: the caret waits there, whatever had the keyboard in the list.
    widgets::focusWhenShown(mName->editor());
}

// One flat list: the name, then text and switch for each section, so 26 sections give 1 + 26 * 2 =
// 53 entries. The text under an unchecked box is included, and a change undone by hand compares
// equal again.
QStringList CustomTemplateScreen::snapshot() const {
    QStringList out{mName->text()};
    for (int i = 0; i < mFields.size(); ++i)
        out << mFields[i]->text() << (mBoxes[i]->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    return out;
}

void CustomTemplateScreen::showSaveText() {
    // Called while the fields are made, before the button is.
    if (!mSave)
        return;
    // Editing after a taken save turns the button back to SAVE, and restoring the sent content
    // brings the other text back. save() makes the same comparison, so the button says what a
    // click will do.
    mSave->setText(mSent && snapshot() == *mSent ? lookAgainText : QStringLiteral("SAVE"));
}

// Runs the ordinary save() and turns the bloc's next decisive state into a yes or no. The result
// is tied to the bloc, not to this widget. Without a bloc the answer is false at once.
QCoro::Task<bool> CustomTemplateScreen::saveUnsaved() {
    if (!mBloc)
        return unsaved_work::saved(false);
    // The editor itself goes while the save runs: its state holder gives the answer.
    const unsaved_work::PendingSave pending(mBloc);
    // The watcher is the context of the connection, so deleting it also disconnects; as a child of
    // the bloc it cannot outlive it.
    auto *watch = new QObject(mBloc);
    connect(mBloc, &BlocBase::stateChanged, watch,
            [pending, watch, bloc = QPointer<EditTemplateBloc>(mBloc)] {
                if (!bloc)
                    return;
                // Completed and Initial count as kept. ShowEditTemplate means the editor is shown
                // again, so the save failed. In other states, such as loading, the watcher keeps
                // waiting.
                if (bloc->stateIs<EditTemplateBloc::EditTemplateCompleted>() ||
                    bloc->stateIs<EditTemplateBloc::EditTemplateInitial>()) {
                    pending.finish(true);
                    watch->deleteLater();
                } else if (bloc->stateIs<EditTemplateBloc::ShowEditTemplate>()) {
                    pending.finish(false);
                    watch->deleteLater();
                }
            });
    // The connection above has to exist before this call, or a state change made during it would
    // be missed.
    save();
    // A field refused before sending: nothing changed state.
    if (watch && !mBloc->stateIs<EditTemplateBloc::EditTemplateLoading>()) {
        // The watcher has to go here: left in place, it would react to a later, unrelated change
        // of state.
        delete watch;
        pending.finish(false);
    }
    return pending.outcome();
}

void CustomTemplateScreen::discardUnsaved() {
    // Taking the present content as the opened one makes hasUnsavedChanges() false, so no further
    // question arises while the bloc closes the editor.
    mOpened = snapshot();
    if (mBloc)
        mBloc->add(EditTemplateBloc::CloseEditOption{});
}

QWidget *CustomTemplateScreen::sectionWidget(int index, QWidget *parent) {
    const Section &s = sections()[index];
    const TemplateSection *field = sectionOf(s.flagKey);
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 4);
    auto *check = new QCheckBox(widgets::buttonText(QString::fromLatin1(s.label)), box);
    check->setObjectName(QString::fromLatin1(s.flagKey));
    // Set before the toggled handler is connected, so filling the form from the model does not
    // write back to it.
    check->setChecked(mModel.*(field->flag));
    column->addWidget(check);
    const QString hint = QString::fromLatin1(s.hint);
    DecoratedTextField::Options options;
    options.hint = hint;
    options.controller = mModel.*(field->text);
    options.minLines = 2;
    options.validator = [hint](const QString &text) { return Validators::nomralValidate(text, hint); };
    options.onChanged = [this](const QString &) { showSaveText(); };
    auto *text = new DecoratedTextField(options, box);
    text->setObjectName(QString::fromLatin1(field->textKey));
    text->editor()->setEnabled(check->isChecked());
    column->addWidget(text);
    // The flag goes into the model immediately, even if the template is never saved. Switching off
    // only disables the editor: its text stays and is there again when the box is checked.
    connect(check, &QCheckBox::toggled, this, [this, field, text](bool on) {
        mModel.*(field->flag) = on;
        text->editor()->setEnabled(on);
        showSaveText();
    });
    mBoxes << check;
    mFields << text;
    return box;
}

void CustomTemplateScreen::save() {
    bool valid = mName->validate();
    // validate() stands to the left of &&, so each field is checked and can show its own message;
    // the other way round, the first failure would skip the rest.
    for (DecoratedTextField *field : std::as_const(mFields))
        valid = field->validate() && valid;
    if (!valid)
        return;
    mModel.txtTempName = mName->text();
    // Only the texts are copied, since the toggled handlers have already set the flags. Unchecked
    // sections are copied too, so their text is not lost.
    for (int i = 0; i < mFields.size(); ++i)
        mModel.*(sectionOf(sections()[i].flagKey)->text) = mFields[i]->text();
    if (!mBloc)
        return;
    // What was sent and taken goes no second time: the list is read again for it.
    if (mSent && snapshot() == *mSent)
        mBloc->add(EditTemplateBloc::FindEditedTemplate{mModel});
    else
        mBloc->add(EditTemplateBloc::SaveEditedTemplate{mModel});
}

// Serves both Back and Cancel, and asks on every click without looking at hasUnsavedChanges(). The
// editor or the bloc may be gone when the answer comes, so the handler holds guarded pointers and
// not this.
void CustomTemplateScreen::askToLeave() {
    QPointer<EditTemplateBloc> bloc(mBloc);
    ContextExtension::AlertOptions options;
    options.okText = QStringLiteral("Yes, go back");
    options.cancelText = QStringLiteral("No, stay");
    options.changePlace = true;
    options.cancelIsDefault = true; // going back drops the template's changes
    QWidget *context = this;
    detached(ContextExtension::showAlertPopUp(
                 this, nullptr,
                 [bloc, context = QPointer<QWidget>(context)] {
                     // The question goes first: the list that comes back removes this editor.
                     ContextExtension::navigatorPop(context);
                     if (bloc)
                         bloc->add(EditTemplateBloc::CloseEditOption{});
                 },
                 QStringLiteral("Are you sure you want to go back?\n Any unsaved data may be lost."),
                 options),
             "leave template editor");
}
