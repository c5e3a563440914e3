/*
 * Lists templates in a searchable table and swaps in an editor or a loader as the edit state
 * changes. User input becomes events on two state holders, and their state changes come back to
 * renderList(), which fills the table, and renderMode(), which picks the visible page. The rows
 * last rendered are kept so that an icon's row index leads back to its template. The holders are
 * looked up from the parent widget, so they must be provided there before the screen is built;
 * otherwise the screen creates its own. A finished edit fetches the list again.
 */
#include "views/settings/template_list_screen.h"

#include "base/common/detached.h"
#include "state/settings/template_bloc.h"
#include "views/common/extensions.h"
#include "views/common/icons.h"
#include "views/common/sizes.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/settings/custom_template_screen.h"
#include "views/settings/settings_table.h"
#include "views/shell/navigator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A template's state as the list shows it: the server keeps it as a flag, "1" for a template in
// use and "0" for one that is not; any other text is shown as it came.
QString statusWords(const QString &status) {
    // Spaces are ignored only for the comparison: " 1 " reads as Active, while an unknown text
    // keeps its spaces.
    const QString flag = status.trimmed();
    if (flag == QLatin1String("1"))
        return QStringLiteral("Active");
    if (flag == QLatin1String("0"))
        return QStringLiteral("Inactive");
    return status;
}

} // namespace

// Builds everything once from its own copy of the template, so later changes to the list don't
// reach an open viewer.
TemplateViewer::TemplateViewer(CustomTemplate template_, QWidget *parent)
    : QWidget(parent), shown(std::move(template_)) {
    setObjectName(QStringLiteral("templateViewer"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *header = new QWidget(this);
    theme_roles::setRole(header, "tintPanel");
    header->setAttribute(Qt::WA_StyledBackground);
    auto *headerRow = new QHBoxLayout(header);
    auto *name = widgets::plainLabel(shown.template_name, header);
    name->setObjectName(QStringLiteral("name"));
    name->setFont(theme_roles::font(18, QFont::Bold));
    theme_roles::setRole(name, "text");
    headerRow->addWidget(name, 1);
    auto *close = new QToolButton(header);
    close->setObjectName(QStringLiteral("close"));
    theme_roles::setRole(close, "bareTool");
    close->setIcon(icons::icon(icons::IconName::Close, icons::ThemeRole::Text, QSize(20, 20), this));
    connect(close, &QToolButton::clicked, this, [this] { ContextExtension::navigatorPop(this); });
    headerRow->addWidget(close);
    column->addWidget(header);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The inner widget follows the width of the scroll area, which lets long values wrap.
    scroll->setWidgetResizable(true);
    theme_roles::setRole(scroll, "clearScroll");
    scroll->setFixedSize(sizes::px(sizes::widthPercent(70, parent)),
                         sizes::px(sizes::heightPercent(80, parent)));
    auto *rows = new QWidget(scroll);
    auto *list = new QVBoxLayout(rows);
    list->setContentsMargins(16, 8, 16, 8);
    for (const CustomTemplate::DetailRow &row : shown.toDetails()) {
        auto *label = widgets::plainLabel(row.name + QStringLiteral(" :"), rows);
        label->setFont(theme_roles::font(15, QFont::Bold));
        theme_roles::setRole(label, "text");
        list->addWidget(label);
        // An empty value gets a placeholder, so that no heading stands over a blank line.
        auto *value = widgets::plainLabel(row.value.isEmpty() ? QStringLiteral("N/A") : row.value, rows);
        value->setObjectName(QStringLiteral("value"));
        value->setWordWrap(true);
        value->setFont(theme_roles::font(14));
        theme_roles::setRole(value, "text");
        list->addWidget(value);
        list->addSpacing(6);
    }
    // Takes up the spare height, so that a few rows stay together at the top.
    list->addStretch(1);
    scroll->setWidget(rows);
    column->addWidget(scroll);
}

QWidget *TemplateListScreen::providedPage(ApiServices &api, LocalDatas &local) {
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("templatesPage"));
    // The holder is created later, from references to api and local, so both must still exist when
    // it is first asked for.
    BlocProvider::provideLazily<TemplateBloc>(host, [&api, &local] {
        auto *bloc = new TemplateBloc(api, local);
        bloc->add(TemplateBloc::FecthAllTemplate{});
        return bloc;
    });
    BlocProvider::provideLazily<EditTemplateBloc>(
        host, [&api, &local] { return new EditTemplateBloc(api, local); });
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    // Comes after both providers, because the constructor searches for them from host at once.
    layout->addWidget(new TemplateListScreen(api, local, host));
    return host;
}

TemplateListScreen::TemplateListScreen(ApiServices &api, LocalDatas &local, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("templateListScreen"));
    // The search starts at the parent, where providedPage() registers the holders.
    mTemplates = BlocProvider::find<TemplateBloc>(parent);
    mEdit = BlocProvider::find<EditTemplateBloc>(parent);
    // Without a provided holder the screen owns one as its child, and fetches the list just as the
    // provided one does on creation.
    if (!mTemplates) {
        mTemplates = new TemplateBloc(api, local, this);
        mTemplates->add(TemplateBloc::FecthAllTemplate{});
    }
    if (!mEdit)
        mEdit = new EditTemplateBloc(api, local, this);

    mStack = new QStackedLayout(this);
    mList = new QWidget(this);
    auto *column = new QVBoxLayout(mList);
    column->setContentsMargins(24, 20, 24, 20);
    auto *card = new QFrame(mList);
    theme_roles::setRole(card, "card");
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(12, 12, 12, 12);
    cardColumn->setSpacing(12);
    auto *top = new QHBoxLayout;
    mSearch = new QLineEdit(card);
    mSearch->setObjectName(QStringLiteral("search"));
    mSearch->setPlaceholderText(QStringLiteral("Search Templates, Provider, Specialty, Type"));
    mSearch->setFont(theme_roles::font(16, QFont::DemiBold));
    mSearch->addAction(icons::icon(icons::IconName::Search, icons::ThemeRole::Primary, QSize(20, 20), this),
                       QLineEdit::LeadingPosition);
    mSearch->setFixedWidth(sizes::px(sizes::widthPercent(50)));
    top->addWidget(mSearch);
    top->addStretch(1);
    mAdd = new GradientButton(
        QStringLiteral("Add"),
        [this] {
            // No model means a new template; the edit icon sends the same event with the chosen
            // row's model.
            if (mEdit)
                mEdit->add(EditTemplateBloc::ShowEditOption{std::nullopt});
        },
        QMargins(24, 8, 24, 8), card);
    mAdd->setObjectName(QStringLiteral("add"));
    top->addWidget(mAdd);
    cardColumn->addLayout(top);
    // The order of the icons is what action() switches on: 0 views, 1 edits and 2 deletes. The
    // first column keeps 70 pixels, and the other two divide the rest 4 to 1.
    mTable = new SettingsTable({{QStringLiteral("S.No"), 70, 0, Qt::AlignCenter},
                                {QStringLiteral("Template"), 0, 4},
                                {QStringLiteral("Status"), 0, 1, Qt::AlignCenter}},
                               {icons::IconName::Visibility, icons::IconName::Edit, icons::IconName::Delete},
                               QStringLiteral("No Templates found"), card);
    mTable->onAction = [this](int row, int which) { action(row, which); };
    cardColumn->addWidget(mTable, 1);
    column->addWidget(card, 1);
    mStack->addWidget(mList);

    // A lasting page of the stack; editors come and go inside it, so the stack itself keeps its
    // three pages.
    mEditorHost = new QWidget(this);
    auto *editorLayout = new QVBoxLayout(mEditorHost);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    mStack->addWidget(mEditorHost);
    mLoader = new LoaderWidget(8, this);
    mStack->addWidget(mLoader);

    connect(mSearch, &QLineEdit::textChanged, this, [this] {
        // The text is read when the delayed call runs, not when it was scheduled, so the filter
        // gets what the field holds by then.
        debouncer.call([this] {
            if (mTemplates)
                mTemplates->add(TemplateBloc::FilterTemplate{mSearch->text()});
        });
    });
    connect(mTemplates, &BlocBase::stateChanged, this, &TemplateListScreen::renderList);
    connect(mEdit, &BlocBase::stateChanged, this, &TemplateListScreen::renderMode);
    // The signals report only later changes, so the state already present is rendered by hand
    // once.
    renderList();
    renderMode();
}

bool TemplateListScreen::showsList() const {
    // Stays true while the table shows its own loader or empty text; only the editor and the
    // full-page loader make it false.
    return mStack->currentWidget() == mList;
}

void TemplateListScreen::renderList() {
    if (!mTemplates)
        return;
    if (mTemplates->stateIs<TemplateBloc::TemplateLoading>()) {
        mTable->showLoader();
        return;
    }
    // Every state other than loading must be TemplateLoaded here, because std::get throws on
    // anything else. mRows and the table's rows are replaced together, which keeps the row numbers
    // in action() valid.
    mRows = std::get<TemplateBloc::TemplateLoaded>(mTemplates->state()).templates;
    QList<QStringList> rows;
    rows.reserve(mRows.size());
    // Read through a const list: the rows are shared with the holder's state, and a writable
    // access would copy every template.
    const QList<CustomTemplate> &shown = mRows;
    // The numbers are positions in the current list, starting at 1, not template ids.
    for (qsizetype i = 0; i < shown.size(); ++i)
        rows << QStringList{QString::number(i + 1), shown[i].template_name, statusWords(shown[i].status)};
    mTable->setRows(rows);
}

void TemplateListScreen::renderMode() {
    if (!mEdit)
        return;
    // Hiding takes effect at once, while deletion waits for the event loop, as the state change
    // may have started in the editor's own code. Clearing the pointer makes editor() return null
    // straight away.
    auto dropEditor = [this] {
        if (mEditor) {
            mEditor->hide();
            mEditor->deleteLater();
            mEditor = nullptr;
        }
    };
    const auto &state = mEdit->state();
    // Each arrival of this state replaces the open editor with a new one, built from the model,
    // the problem and the sent marker that the state carries.
    if (const auto *show = std::get_if<EditTemplateBloc::ShowEditTemplate>(&state)) {
        dropEditor();
        // A state without a model, as for a new template, opens the editor on what fromJson()
        // gives with no input.
        mEditor = new CustomTemplateScreen(show->model.value_or(EditTemplateModel::fromJson()), show->problem,
                                           mEdit, mEditorHost, show->sent.has_value());
        mEditorHost->layout()->addWidget(mEditor);
        mStack->setCurrentWidget(mEditorHost);
        return;
    }
    dropEditor();
    if (std::holds_alternative<EditTemplateBloc::EditTemplateLoading>(state)) {
        mStack->setCurrentWidget(mLoader);
        return;
    }
    // Every remaining state leads back to the list; only a completed edit also fetches it again.
    mStack->setCurrentWidget(mList);
    if (std::holds_alternative<EditTemplateBloc::EditTemplateCompleted>(state) && mTemplates)
        mTemplates->add(TemplateBloc::FecthAllTemplate{});
}

void TemplateListScreen::action(int row, int which) {
    // Guards the lookup against an index outside the rows last rendered.
    if (row < 0 || row >= mRows.size())
        return;
    // A copy, since mRows may be replaced while a dialog is still open.
    const CustomTemplate chosen = mRows.at(row);
    if (which == 0) {
        detached(ContextExtension::showContentDialog(this, new TemplateViewer(chosen, window())),
                 "template viewer");
        return;
    }
    if (which == 1) {
        if (mEdit)
            mEdit->add(EditTemplateBloc::ShowEditOption{chosen.toEditModel()});
        return;
    }
    // Only the id goes into the question's callback; a template without one gives an empty string.
    const QString id = chosen.id ? QString::number(*chosen.id) : QString();
    // The answer may come after this screen is gone, so the callbacks hold a guarded pointer and
    // test it before use.
    QPointer<TemplateListScreen> self(this);
    ContextExtension::AlertOptions options;
    options.okText = QStringLiteral("Confirm");
    options.cancelText = QStringLiteral("Cancel");
    options.cancelIsDefault = true; // the template goes for good
    options.changePlace = true;
    options.barrierDismissible = false;
    detached(ContextExtension::showAlertPopUp(
                 this, nullptr,
                 [self, id] {
                     if (!self)
                         return;
                     // The question is closed first, before the check for the holder, so it goes
                     // away even if there is nothing left to send the deletion to.
                     ContextExtension::navigatorPop(self);
                     if (!self->mTemplates)
                         return;
                     // The result arrives later still, so the screen is tested again. Only a
                     // problem is reported here; success shows no message.
                     self->mTemplates->add(
                         TemplateBloc::DeleteTemplate{id, [self](std::optional<QString> problem) {
                                                          if (self && problem)
                                                              ContextExtension::toSnack(self, *problem);
                                                      }});
                 },
                 QStringLiteral("Are you sure you want to delete?"), options),
             "template delete question");
}
