/*
 * Fills a form with the provider's default note template and patient consent setting, and sends
 * them to be saved. The templates come from the bloc's loaded state, while the stored choices are
 * read from the profile in mLocal. Picks are kept in mChosenName and mSelected, and render() sets
 * the controls from these on each loaded state, so they outlive a reload of the list. save() sends
 * the picks and sets mSaveSent, by which the next loaded state knows that it has to check how the
 * save went.
 */
#include "views/settings/preference_screen.h"

#include "services/common/local_datas.h"
#include "state/settings/preference_bloc.h"
#include "views/common/extensions.h"
#include "views/common/widgets.h"
#include "views/settings/settings_widgets.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <utility>

namespace {

// The stored consent text; anything but a text (absent, a number, a list) reads as empty.
QString storedConsent(const UserInfo *info) {
    // The type is checked first because get<std::string>() throws on a JSON value that is not a
    // string.
    if (!info || !info->patconsent_content.is_string())
        return QString();
    return QString::fromStdString(info->patconsent_content.get<std::string>());
}

} // namespace

// Points into mLocal, or is null without a stored profile. It is asked for anew at each use, since
// a save reloads the profile and a kept pointer could go stale.
const UserInfo *PreferenceScreen::profile() const {
    return mLocal.userInfo ? &*mLocal.userInfo : nullptr;
}

PreferenceScreen::PreferenceScreen(ApiServices &api, const LocalDatas &local, QWidget *parent)
    : QWidget(parent), mLocal(local), mBloc(new PreferenceBloc(api, local, this)) {
    setObjectName(QStringLiteral("preferenceScreen"));
    const UserInfo *info = profile();
    // 0 is "Yes" and 1 is "No", the same numbers as the ids in the button group below. Without a
    // profile it is "No".
    mSelected = info && info->consentEnabled() ? 0 : 1;

    mStack = new QStackedLayout(this);
    mLoader = new LoaderWidget(6, this);
    mStack->addWidget(mLoader);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    mForm = new QWidget(scroll);
    auto *column = new QVBoxLayout(mForm);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(14);
    column->addWidget(settings_widgets::text(
        QStringLiteral("Please choose your default template for note generation:"), 15, mForm));
    mTemplates = new QComboBox(mForm);
    mTemplates->setObjectName(QStringLiteral("templateBox"));
    mTemplates->setPlaceholderText(QStringLiteral("Select Template"));
    mTemplates->setMinimumWidth(360);
    mTemplates->setMaximumWidth(560);
    column->addWidget(mTemplates);

    auto *consentRow = new QHBoxLayout;
    consentRow->setSpacing(16);
    consentRow->addWidget(
        settings_widgets::text(QStringLiteral("Enable Patient consent for all visits:"), 15, mForm));
    mYes = new QRadioButton(QStringLiteral("Yes"), mForm);
    mNo = new QRadioButton(QStringLiteral("No"), mForm);
    mYes->setObjectName(QStringLiteral("consentYes"));
    mNo->setObjectName(QStringLiteral("consentNo"));
    auto *group = new QButtonGroup(this);
    group->addButton(mYes, 0);
    group->addButton(mNo, 1);
    consentRow->addWidget(mYes);
    consentRow->addWidget(mNo);
    consentRow->addStretch(1);
    column->addLayout(consentRow);

    DecoratedTextField::Options options;
    options.controller = storedConsent(info);
    options.maxLines = 8;
    // Reads mSelected when it runs, so the same empty text is refused under "Yes" and passes under
    // "No".
    options.validator = [this](const QString &text) -> std::optional<QString> {
        if (mSelected == 0 && text.isEmpty())
            return emptyConsentText;
        return std::nullopt;
    };
    mConsent = new DecoratedTextField(options, mForm);
    mConsent->setObjectName(QStringLiteral("consentText"));
    column->addWidget(mConsent);
    mSave = settings_widgets::saveButton([this] { save(); }, mForm);
    column->addWidget(mSave, 0, Qt::AlignLeft);
    column->addStretch(1);
    scroll->setWidget(mForm);
    mStack->addWidget(scroll);

    // activated comes only from the user's own pick, not from render() refilling the box. The name
    // is kept, not the index, because a reloaded list may have another order.
    connect(mTemplates, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < mShown.size())
            mChosenName = mShown[index].template_name;
    });
    // idClicked likewise answers clicks only, so the setChecked() in render() does not lead back
    // into select().
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { select(id); });
    connect(mBloc, &BlocBase::stateChanged, this, &PreferenceScreen::render);
    mBloc->add(PreferenceBloc::PreferenceFecth{});
    render();
}

bool PreferenceScreen::loaded() const {
    return mBloc->stateIs<PreferenceBloc::PreferenceLoaded>();
}

void PreferenceScreen::tabShownAgain() {
    // A save under way reads the list itself once it is in.
    if (loaded())
        mBloc->add(PreferenceBloc::PreferenceFecth{});
}

void PreferenceScreen::select(int index) {
    // Must be set before the event is added, because render() checks the radio button by it.
    mSelected = index;
    mBloc->add(PreferenceBloc::PreferenceEnableConsent{mShown});
}

void PreferenceScreen::render() {
    const auto *state = std::get_if<PreferenceBloc::PreferenceLoaded>(&mBloc->state());
    if (!state) {
        mStack->setCurrentWidget(mLoader);
        return;
    }
    mShown = state->templates;
    // The flag is cleared on the first loaded state after a save, so a failure is reported once
    // and later reloads leave the user's picks alone.
    if (std::exchange(mSaveSent, false) && mBloc->lastSave == false) {
        // A refused or failed save must not look kept: the form goes back to what the profile holds.
        const UserInfo *info = profile();
        // Has to come before templateIndex() is called below, which would otherwise still find the
        // refused pick.
        mChosenName.reset();
        mSelected = info && info->consentEnabled() ? 0 : 1;
        mConsent->setText(storedConsent(info));
        ContextExtension::toSnack(this, notSavedText);
    }
    // Keeps the box silent while it is emptied and refilled, until the method returns.
    const QSignalBlocker quiet(mTemplates);
    mTemplates->clear();
    for (const TemplateModel &model : mShown)
        // A drop-down shows its items as they stand: no "&" is taken for a shortcut mark.
        mTemplates->addItem(model.template_name);
    // An index of -1 selects nothing and shows the placeholder.
    mTemplates->setCurrentIndex(templateIndex());
    (mSelected == 0 ? mYes : mNo)->setChecked(true);
    // Checked again only where an error already shows: switching to "No" clears it, and an
    // untouched form is not marked.
    if (mConsent->errorText())
        mConsent->validate();
    mStack->setCurrentIndex(1);
}

// A name picked here goes before the profile's default, and the first match wins. With A (id "3")
// and B (id "7") and a stored default of "7" the result is 1; once A is picked it is 0. A picked
// name that has left the list gives -1, without falling back to the profile.
int PreferenceScreen::templateIndex() const {
    const UserInfo *info = profile();
    for (int i = 0; i < mShown.size(); ++i) {
        const TemplateModel &model = mShown[i];
        if (mChosenName ? model.template_name == *mChosenName : (info && model.id == info->defprompt_id))
            return i;
    }
    return -1;
}

void PreferenceScreen::save() {
    if (!loaded())
        return;
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    const int index = templateIndex();
    const TemplateModel *chosen = index >= 0 ? &mShown[index] : nullptr;
    const bool enabled = mSelected == 0;
    // The consent text is checked only under "Yes"; under "No" it is sent as it stands, even
    // empty.
    if (enabled && !mConsent->validate())
        return;
    // A stored default that is not in the provider's own list stays the default: only a template
    // picked here replaces it.
    QString id;
    // Both stay empty when nothing is picked and the profile holds no default, where the word
    // "null" counts as none. A stored default whose name is not a text is sent with its id and an
    // empty name.
    QString name;
    if (chosen) {
        id = chosen->id;
        name = chosen->template_name;
    } else if (const UserInfo *info = profile();
               info && !info->defprompt_id.isEmpty() && info->defprompt_id != QLatin1String("null")) {
        id = info->defprompt_id;
        if (info->defprompt_name.is_string())
            name = QString::fromStdString(info->defprompt_name.get<std::string>());
    }
    // Set before the event is added, so that a render() it sets off already sees it.
    mSaveSent = true;
    // The operation reloads the profile once the save is in; nothing else reloads it.
    mBloc->add(PreferenceBloc::PreferenceUpdateData{id, name, enabled, mConsent->text()});
}
