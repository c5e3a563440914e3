#pragma once

#include "base/notes/custom_template.h"
#include "services/common/debouncer.h"
#include "state/settings/template_bloc.h"
#include "views/settings/custom_template_screen.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class GradientButton;
class QLineEdit;
class QStackedLayout;
class SettingsTable;

// One template's prompts, row by row, in a dialog.
class TemplateViewer : public QWidget {
    Q_OBJECT
public:
    explicit TemplateViewer(CustomTemplate shown, QWidget *parent = nullptr);
    const CustomTemplate shown;
};

// The provider's note templates: a searchable table with view, edit and delete, and in its place
// the editor while one is open. It works under the TemplateBloc and EditTemplateBloc found above it
// (its own when there are none).
class TemplateListScreen : public QWidget {
    Q_OBJECT
public:
    TemplateListScreen(ApiServices &api, LocalDatas &local, QWidget *parent = nullptr);

    // The Templates tab: the list under lazily created holders, the list fetched on creation.
    static QWidget *providedPage(ApiServices &api, LocalDatas &local);

    TemplateBloc *templateBloc() const { return mTemplates; }
    EditTemplateBloc *editBloc() const { return mEdit; }
    QLineEdit *searchField() const { return mSearch; }
    GradientButton *addButton() const { return mAdd; }
    SettingsTable *table() const { return mTable; }
    CustomTemplateScreen *editor() const { return mEditor; }
    bool showsList() const;

private:
    void renderList();
    void renderMode();
    void action(int row, int which);

    QPointer<TemplateBloc> mTemplates;
    QPointer<EditTemplateBloc> mEdit;
    Debouncer debouncer{std::chrono::milliseconds(500)};
    QList<CustomTemplate> mRows;
    QStackedLayout *mStack;
    QWidget *mList;
    QWidget *mEditorHost;
    QWidget *mLoader;
    QPointer<CustomTemplateScreen> mEditor;
    QLineEdit *mSearch;
    GradientButton *mAdd;
    SettingsTable *mTable;
};
