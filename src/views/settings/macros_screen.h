#pragma once

#include "base/notes/macros_model.h"
#include "services/common/debouncer.h"
#include "views/shell/unsaved_work.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ApiServices;
class LocalDatas;
class DecoratedTextField;
class GradientButton;
class MacrosBloc;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class SettingsTable;

// The add and edit dialog of a macro. "Save" checks the fields, then hands the macro to the page
// and stays open until the page says the list shows it, so a refused or failed save keeps what
// was typed and shows why. A save the service took that the list does not show yet keeps it too,
// and while the fields hold what was sent the button only looks again ("Look again"): nothing
// sends it a second time but the provider's change of it.
class AddMacrosDialog : public QWidget, public UnsavedWork {
    Q_OBJECT
public:
    // `lookAgain`: the macro was sent and taken; the page looks for it in the list, sending nothing.
    using Save = std::function<void(MacrosModel macro, bool lookAgain, QPointer<AddMacrosDialog> dialog)>;
    inline static const QString lookAgainText = QStringLiteral("Look again");

    AddMacrosDialog(std::optional<MacrosModel> macro, QList<MacrosModel> otherMacros, Save save,
                    QWidget *parent = nullptr);

    const std::optional<MacrosModel> macro;
    const QList<MacrosModel> otherMacros;

    // The short-text rules in their order; none when the text passes.
    static std::optional<QString> shortTextProblem(const QString &text, const QList<MacrosModel> &others);
    static std::optional<QString> longTextProblem(const QString &text);

    // The page's answer to a save: no problem closes the dialog, a text stays with it shown;
    // `taken` says the service took what was sent.
    void saved(std::optional<QString> problem, bool taken = false);
    // Sent and taken, not shown yet: what the fields held then.
    const std::optional<MacrosModel> &sentMacro() const { return mSent; }
    void close();
    // The cross and Esc: closes, asking first about what was typed.
    void requestClose();

    bool hasUnsavedChanges() const override;
    QString unsavedTitle() const override { return QStringLiteral("Macro"); }
    // Save; false when a field or the server refuses it (the dialog stays with the reason).
    [[nodiscard]] QCoro::Task<bool> saveUnsaved() override;
    void discardUnsaved() override { close(); }

Q_SIGNALS:
    // The page's answer to a save has come.
    void saveAnswered(bool kept);

public:
    DecoratedTextField *shortTextController() const { return mShort; }
    DecoratedTextField *longTextController() const { return mLong; }
    QPushButton *saveButton() const { return mSave; }
    QPushButton *cancelButton() const { return mCancel; }
    QToolButton *closeButton() const { return mClose; }
    QLabel *problemLabel() const { return mProblem; }
    bool busy() const { return mBusy; }
    int routeId = -1;

private:
    void submit();
    void setBusy(bool busy);
    MacrosModel typed() const;
    // "Look again" while the fields hold what was sent and taken, else "Save".
    void showSaveText();
    void refit();
    [[nodiscard]] static QCoro::Task<> closeSettled(QPointer<AddMacrosDialog> self);

    Save mSaveAction;
    DecoratedTextField *mShort;
    DecoratedTextField *mLong;
    QLabel *mProblem;
    QPushButton *mSave;
    QPushButton *mCancel;
    QToolButton *mClose;
    bool mBusy = false;
    std::optional<MacrosModel> mSending;
    std::optional<MacrosModel> mSent;
};

// The provider's macros: a searchable table with add, edit and delete on the server. The list
// is fetched when the page is built, after every change and for every search.
class MacrosScreen : public QWidget {
    Q_OBJECT
public:
    MacrosScreen(ApiServices &api, const LocalDatas &local, QWidget *parent = nullptr);

    // Opens the dialog for a macro (none to add) checking clashes against the list given.
    QPointer<AddMacrosDialog> showAddMacrosDialog(std::optional<MacrosModel> macro,
                                                  const QList<MacrosModel> &macros);

    MacrosBloc *bloc() const { return mBloc; }
    QLineEdit *searchField() const { return mSearch; }
    GradientButton *addButton() const { return mAdd; }
    SettingsTable *table() const { return mTable; }
    const QList<MacrosModel> &shownMacros() const { return mShownMacros; }
    // The open dialog, if any.
    AddMacrosDialog *dialog() const { return mDialog; }

private:
    void render();
    void action(int row, int which);

    MacrosBloc *mBloc;
    Debouncer debouncer{std::chrono::seconds(1)};
    QList<MacrosModel> mShownMacros;
    QList<MacrosModel> mRows;
    QLineEdit *mSearch;
    GradientButton *mAdd;
    SettingsTable *mTable;
    QPointer<AddMacrosDialog> mDialog;
};
