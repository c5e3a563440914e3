#pragma once

#include "base/notes/template_model.h"
#include "views/settings/settings_widgets.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class ApiServices;
class DecoratedTextField;
class GradientButton;
class LocalDatas;
class PreferenceBloc;
class QComboBox;
class QRadioButton;
class QStackedLayout;
struct UserInfo;

// The "Preference" tab: the default template for note generation and the patient consent, saved
// together.
class PreferenceScreen : public QWidget, public settings_widgets::TabPage {
    Q_OBJECT
public:
    PreferenceScreen(ApiServices &api, const LocalDatas &local, QWidget *parent = nullptr);

    inline static const QString emptyConsentText = QStringLiteral("The consent should not be empty ");
    inline static const QString notSavedText =
        QStringLiteral("The preference was not saved. The settings shown are the ones kept on the server.");

    PreferenceBloc *bloc() const { return mBloc; }
    QComboBox *templateBox() const { return mTemplates; }
    QRadioButton *yesButton() const { return mYes; }
    QRadioButton *noButton() const { return mNo; }
    DecoratedTextField *consentField() const { return mConsent; }
    GradientButton *saveButton() const { return mSave; }
    bool loaded() const;
    void save();
    // The template list again: one may have been created or removed in the Templates tab. The
    // choice and the consent being edited stay.
    void tabShownAgain() override;

private:
    void render();
    void select(int index);
    // The template SAVE sends: the one chosen here, else the profile's default.
    int templateIndex() const;
    // The signed-in profile, or null.
    const UserInfo *profile() const;

    const LocalDatas &mLocal;
    PreferenceBloc *mBloc;
    QStackedLayout *mStack;
    QWidget *mLoader;
    QWidget *mForm;
    QComboBox *mTemplates;
    QRadioButton *mYes;
    QRadioButton *mNo;
    DecoratedTextField *mConsent;
    GradientButton *mSave;
    QList<TemplateModel> mShown;
    std::optional<QString> mChosenName;
    int mSelected = 1;
    // A save was sent and its answer has not been shown yet.
    bool mSaveSent = false;
};
