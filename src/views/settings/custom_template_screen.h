#pragma once

#include "base/notes/edit_template_model.h"
#include "views/shell/unsaved_work.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class DecoratedTextField;
class EditTemplateBloc;
class QCheckBox;
class QLabel;
class QPushButton;

// The form of one note template: its name and, for each of 26 note sections, whether it is
// included and the prompt for it. SAVE hands the whole model to the page's EditTemplateBloc.
class CustomTemplateScreen : public QWidget, public UnsavedWork {
    Q_OBJECT
public:
    struct Section {
        const char *card; // null: no card of its own
        bool paired;      // one side of a pair
        const char *label;
        const char *hint;
        const char *flagKey;
    };
    // The form's 26 sections, top to bottom.
    static const QList<Section> &sections();

    // `sent`: the model was sent and taken and the list does not show it yet; while the form holds
    // it unchanged, SAVE only looks again ("Look again").
    CustomTemplateScreen(EditTemplateModel model, std::optional<QString> problem, EditTemplateBloc *bloc,
                         QWidget *parent = nullptr, bool sent = false);
    inline static const QString lookAgainText = QStringLiteral("Look again");

    const EditTemplateModel &model() const { return mModel; }
    DecoratedTextField *nameField() const { return mName; }
    QCheckBox *sectionBox(int index) const { return mBoxes.value(index); }
    DecoratedTextField *sectionField(int index) const { return mFields.value(index); }
    QPushButton *saveButton() const { return mSave; }
    QPushButton *backButton() const { return mBack; }
    QPushButton *cancelButton() const { return mCancel; }
    QLabel *problemLabel() const { return mProblem; }

    // Validates every field; when all pass, copies the texts into the model and sends it.
    void save();
    void askToLeave();

    bool hasUnsavedChanges() const override { return snapshot() != mOpened; }
    QString unsavedTitle() const override { return QStringLiteral("Template"); }
    // SAVE; completes once the server has kept the template (false: a field or the server refused).
    [[nodiscard]] QCoro::Task<bool> saveUnsaved() override;
    // Back to the list, as "Yes, go back" does.
    void discardUnsaved() override;

private:
    QWidget *sectionWidget(int index, QWidget *parent);
    QStringList snapshot() const;
    void showSaveText();

    EditTemplateModel mModel;
    EditTemplateBloc *mBloc;
    DecoratedTextField *mName;
    QList<QCheckBox *> mBoxes;
    QList<DecoratedTextField *> mFields;
    QPushButton *mSave = nullptr;
    QPushButton *mBack;
    QPushButton *mCancel;
    QLabel *mProblem;
    QStringList mOpened;
    // The form as it was sent and taken, when the list does not show it yet.
    std::optional<QStringList> mSent;
};
