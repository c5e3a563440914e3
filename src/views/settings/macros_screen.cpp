/*
 * Lists text macros in a searchable table and edits them in an overlay dialog. The screen sends
 * its requests as events to a MacrosBloc and redraws from the bloc's state. The dialog knows
 * nothing of the bloc: it validates, passes the typed macro to a callback supplied by the screen,
 * stays busy, and learns the result when saved() is called. Dialog, screen and request can each
 * end before the others, so the callbacks between them hold guarded pointers. A macro that was
 * taken but still came back with a problem is remembered, so that the next Save looks for it
 * instead of sending it twice.
 */
#include "views/settings/macros_screen.h"

#include "base/common/detached.h"
#include "state/settings/macros_bloc.h"
#include "views/common/extensions.h"
#include "views/common/icons.h"
#include "views/common/sizes.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/settings/settings_table.h"
#include "views/shell/navigator.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Pops the route only while it is the top one, so a late answer never closes another screen.
void popRoute(QWidget *context, int routeId) {
    // The navigator can be missing, and a negative id stands for no route; in both cases nothing
    // is popped.
    Navigator *navigator = Navigator::of(context);
    if (navigator && routeId >= 0 && navigator->topRouteId() == routeId)
        navigator->pop();
}

QLineEdit *searchField(const QString &label, QWidget *parent) {
    auto *field = new QLineEdit(parent);
    field->setObjectName(QStringLiteral("search"));
    field->setPlaceholderText(label);
    field->setToolTip(label);
    field->setFont(theme_roles::font(16, QFont::DemiBold));
    field->addAction(icons::icon(icons::IconName::Search, icons::ThemeRole::Primary, QSize(20, 20), parent),
                     QLineEdit::LeadingPosition);
    return field;
}

} // namespace

// `editing` is empty for a new macro; otherwise it fills the fields and its id is sent back with
// the changes. `others` are the macros whose short texts may not be used again.
AddMacrosDialog::AddMacrosDialog(std::optional<MacrosModel> editing, QList<MacrosModel> others, Save save,
                                 QWidget *parent)
    : QWidget(parent), macro(std::move(editing)), otherMacros(std::move(others)),
      mSaveAction(std::move(save)) {
    setObjectName(QStringLiteral("addMacrosDialog"));
    setProperty(ThemeDatas::roleProperty, QStringLiteral("outlinedDialog"));
    // Qt paints no style sheet background for a plain QWidget subclass without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setFixedWidth(400);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(8);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    theme_roles::setRole(header, "tintPanel");
    header->setAttribute(Qt::WA_StyledBackground);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 8, 8, 8);
    auto *title = new QLabel(QStringLiteral("Add Macros"), header);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(theme_roles::font(18, QFont::Bold));
    theme_roles::setRole(title, "text");
    headerRow->addWidget(title, 1);
    mClose = new QToolButton(header);
    mClose->setObjectName(QStringLiteral("close"));
    theme_roles::setRole(mClose, "bareTool");
    mClose->setIcon(icons::icon(icons::IconName::Close, icons::ThemeRole::Text, QSize(20, 20), this));
    connect(mClose, &QToolButton::clicked, this, &AddMacrosDialog::requestClose);
    headerRow->addWidget(mClose);
    column->addWidget(header);

    auto *form = new QVBoxLayout;
    form->setContentsMargins(16, 4, 16, 0);
    form->setSpacing(8);
    // The validator gets its own copy of the list, so it does not depend on the dialog's members.
    const QList<MacrosModel> clash = otherMacros;
    DecoratedTextField::Options shortOptions;
    shortOptions.label = QStringLiteral("Short Text");
    shortOptions.hint = QStringLiteral("Enter short text...");
    shortOptions.controller = macro ? macro->short_text : QString();
    shortOptions.validator = [clash](const QString &text) { return shortTextProblem(text, clash); };
    // A message that comes or goes as the user types changes the dialog's height.
    const auto refitLater = [this](const QString &) {
        QMetaObject::invokeMethod(this, &AddMacrosDialog::refit, Qt::QueuedConnection);
        QMetaObject::invokeMethod(this, &AddMacrosDialog::showSaveText, Qt::QueuedConnection);
    };
    shortOptions.onChanged = refitLater;
    mShort = new DecoratedTextField(shortOptions, this);
    mShort->setObjectName(QStringLiteral("shortText"));
    form->addWidget(mShort);
    DecoratedTextField::Options longOptions;
    longOptions.label = QStringLiteral("Long Text");
    longOptions.hint = QStringLiteral("Enter long text...");
    longOptions.controller = macro ? macro->long_text : QString();
    longOptions.maxLines = 4;
    longOptions.validator = [](const QString &text) { return longTextProblem(text); };
    longOptions.onChanged = refitLater;
    mLong = new DecoratedTextField(longOptions, this);
    mLong->setObjectName(QStringLiteral("longText"));
    form->addWidget(mLong);
    mProblem = widgets::plainLabel(QString(), this);
    mProblem->setObjectName(QStringLiteral("problem"));
    mProblem->setWordWrap(true);
    theme_roles::setRole(mProblem, "errorText");
    mProblem->hide();
    form->addWidget(mProblem);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    mCancel = new QPushButton(QStringLiteral("Cancel"), this);
    mCancel->setObjectName(QStringLiteral("cancel"));
    theme_roles::setRole(mCancel, "dialogCancelButton");
    // Cancel drops the changes without asking, whereas the close button goes through
    // requestClose(), which settles unsaved changes first.
    connect(mCancel, &QPushButton::clicked, this, &AddMacrosDialog::close);
    buttons->addWidget(mCancel);
    mSave = new QPushButton(QStringLiteral("Save"), this);
    mSave->setObjectName(QStringLiteral("save"));
    theme_roles::setRole(mSave, "dialogButton");
    connect(mSave, &QPushButton::clicked, this, &AddMacrosDialog::submit);
    buttons->addWidget(mSave);
    form->addLayout(buttons);
    column->addLayout(form);
    widgets::focusWhenShown(mShort->editor());
}

// The first rule that fails supplies the message, so the order counts. "bp 1" is refused for its
// space, although the pattern would refuse it too; "bp-1" is refused for its special character;
// "BP" is refused as already used if another macro has "bp", because case is ignored.
std::optional<QString> AddMacrosDialog::shortTextProblem(const QString &text,
                                                         const QList<MacrosModel> &others) {
    if (text.isEmpty())
        return QStringLiteral("Enter short text");
    if (text.contains(QLatin1Char(' ')))
        return QStringLiteral("Short Text don't contain any spaces");
    // Anchoring makes the pattern cover the whole text; unanchored, "bp-1" would pass on its "bp"
    // alone. Only ASCII letters and digits match, so accented letters are refused.
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9]+")));
    if (!plain.match(text).hasMatch())
        return QStringLiteral("Short Text don't contain Special characters");
    for (const MacrosModel &other : others)
        if (other.short_text.compare(text, Qt::CaseInsensitive) == 0)
            return text + QStringLiteral(" already used !");
    return std::nullopt;
}

std::optional<QString> AddMacrosDialog::longTextProblem(const QString &text) {
    if (text.isEmpty())
        return QStringLiteral("Enter long text");
    return std::nullopt;
}

// Validates and hands over one macro at a time: while an answer is awaited, further calls do
// nothing.
void AddMacrosDialog::submit() {
    if (mBusy)
        return;
    // Two separate results, so that both fields show their messages; joined by &&, a bad short
    // text would hide the problem with the long one.
    const bool shortOk = mShort->validate();
    const bool longOk = mLong->validate();
    if (!shortOk || !longOk) {
        refit();
        return;
    }
    const MacrosModel out = typed();
    // Equal to what was already taken means the macro needs only to be found, not sent again. The
    // earlier problem then stays visible during the search.
    const bool lookAgain = mSent && *mSent == out;
    mSending = out;
    if (!lookAgain)
        mProblem->hide();
    // Busy is set before the callback runs. If the answer came within the call, setting it
    // afterwards would lock the dialog again after saved() had released it.
    setBusy(true);
    if (mSaveAction)
        mSaveAction(out, lookAgain, QPointer<AddMacrosDialog>(this));
}

// Keeps the id of the macro being edited; a new macro has none, whatever is typed.
MacrosModel AddMacrosDialog::typed() const {
    MacrosModel out;
    out.id = macro ? macro->id : std::nullopt;
    out.short_text = mShort->text();
    out.long_text = mLong->text();
    return out;
}

// Takes the answer to the last submit(). `problem` and `taken` are independent: with both, the
// macro was accepted but the dialog stays open, and Save becomes a second look.
void AddMacrosDialog::saved(std::optional<QString> problem, bool taken) {
    const std::optional<MacrosModel> sent = std::exchange(mSending, std::nullopt);
    // Suppose A was taken. If looking for A again fails, mSent stays A and the next Save looks
    // once more; if an edited B is then refused, mSent is cleared, and even going back to A sends
    // it anew.
    if (taken)
        mSent = sent;
    else if (sent && mSent && *mSent != *sent)
        mSent.reset();
    // Follows the update of mSent, because it picks the button text from it.
    setBusy(false);
    // A listener to the signal may destroy the dialog, so no member is touched afterwards before
    // this guard is checked.
    const QPointer<AddMacrosDialog> self(this);
    Q_EMIT saveAnswered(!problem);
    if (!self)
        return;
    if (!problem) {
        close();
        return;
    }
    widgets::setPlainText(mProblem, *problem);
    mProblem->show();
    refit();
}

void AddMacrosDialog::showSaveText() {
    // Typing while a save runs also leads here through the queued call; returning keeps
    // "Saving..." on the button.
    if (mBusy)
        return;
    mSave->setText(mSent && *mSent == typed() ? lookAgainText : QStringLiteral("Save"));
}

void AddMacrosDialog::refit() {
    // Messages under the fields make the dialog taller: grow it about its centre.
    // The old and the new size are both whole: halving their difference keeps the place, where
    // QRect::center() rounds down and walked the dialog one pixel per keystroke.
    const QRect before = geometry();
    // For example, a dialog 300 high at y 200 that grows to 340 moves to 200 + (300 - 340) / 2 =
    // 180, so half the growth goes each way. The old geometry has to be read before this call.
    adjustSize();
    if (parentWidget())
        move(before.x() + (before.width() - width()) / 2, before.y() + (before.height() - height()) / 2);
}

void AddMacrosDialog::close() {
    popRoute(this, routeId);
}

// Compares with the macro being edited, or with empty fields for a new one. A running save also
// counts as nothing unsaved, so a close request then shuts the dialog at once and the late answer
// finds no dialog.
bool AddMacrosDialog::hasUnsavedChanges() const {
    // What was sent and taken is the service's now.
    if (mBusy || (mSent && *mSent == typed()))
        return false;
    const QString shortText = macro ? macro->short_text : QString();
    const QString longText = macro ? macro->long_text : QString();
    return mShort->text() != shortText || mLong->text() != longText;
}

QCoro::Task<bool> AddMacrosDialog::saveUnsaved() {
    const unsaved_work::PendingSave pending(this);
    // Connected before submit(), so that an answer arriving during the call is not missed. If a
    // save is already running, submit() returns at once and that save's answer is used.
    connect(
        this, &AddMacrosDialog::saveAnswered, this, [pending](bool kept) { pending.finish(kept); },
        Qt::SingleShotConnection);
    submit();
    // Refused by a field's check: nothing was sent.
    if (!mBusy)
        pending.finish(false);
    return pending.outcome();
}

void AddMacrosDialog::requestClose() {
    if (!hasUnsavedChanges()) {
        close();
        return;
    }
    // The question is answered later, so the rest runs detached with a guarded pointer to the
    // dialog.
    detached(closeSettled(this), "close the macro dialog");
}

QCoro::Task<> AddMacrosDialog::closeSettled(QPointer<AddMacrosDialog> self) {
    // A save or a discard closes the dialog itself; close() leaves a route that is gone alone.
    const bool clear = co_await unsaved_work::settle(self.data());
    if (self && clear)
        self->close();
}

void AddMacrosDialog::setBusy(bool busy) {
    // The flag changes first: showSaveText() does nothing while it is set, so the button would
    // otherwise keep "Saving...".
    mBusy = busy;
    mSave->setEnabled(!busy);
    if (busy)
        mSave->setText(QStringLiteral("Saving..."));
    else
        showSaveText();
}

MacrosScreen::MacrosScreen(ApiServices &api, const LocalDatas &local, QWidget *parent)
    : QWidget(parent), mBloc(new MacrosBloc(api, local, this)) {
    setObjectName(QStringLiteral("macrosScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);

    auto *top = new QHBoxLayout;
    mSearch = ::searchField(QStringLiteral("Search Short Text, Long Text"), this);
    mSearch->setFixedWidth(sizes::px(sizes::widthPercent(50)));
    top->addWidget(mSearch);
    top->addStretch(1);
    mAdd = new GradientButton(
        QStringLiteral("Add"), [this] { showAddMacrosDialog(std::nullopt, mShownMacros); },
        QMargins(24, 8, 24, 8), this);
    mAdd->setObjectName(QStringLiteral("add"));
    top->addWidget(mAdd);
    column->addLayout(top);

    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("macrosCard"));
    theme_roles::setRole(card, "card");
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(8, 8, 8, 8);
    // The order of the icons fixes the numbers that action() receives: 0 for Edit, 1 for Delete.
    mTable = new SettingsTable({{QStringLiteral("S.No"), 60, 0, Qt::AlignCenter},
                                {QStringLiteral("Short Text"), 0, 1},
                                {QStringLiteral("Long Text"), 0, 3}},
                               {icons::IconName::Edit, icons::IconName::Delete},
                               QStringLiteral("No Macros !"), card);
    mTable->onAction = [this](int row, int which) { action(row, which); };
    cardColumn->addWidget(mTable);
    column->addWidget(card, 1);

    // The text is read when the debouncer runs the inner call, not when the key was pressed, so
    // the filter gets the latest content.
    connect(mSearch, &QLineEdit::textChanged, this,
            [this] { debouncer.call([this] { mBloc->add(MacrosBloc::FilterData{mSearch->text()}); }); });
    connect(mBloc, &BlocBase::stateChanged, this, &MacrosScreen::render);
    mBloc->add(MacrosBloc::FecthAllMacros{});
    // Draws the state the bloc is in now, since stateChanged reports only later changes.
    render();
}

void MacrosScreen::render() {
    if (mBloc->stateIs<MacrosBloc::MacrosLoading>()) {
        mTable->showLoader();
        return;
    }
    // Any state but loading must be MacrosLoaded here; std::get throws on another one. A new state
    // type needs its own branch above.
    mRows = std::get<MacrosBloc::MacrosLoaded>(mBloc->state()).macros;
    // Keeps the last list that had rows. After a search without hits, the Add dialog can still
    // check new short texts against it.
    if (!mRows.isEmpty())
        mShownMacros = mRows;
    QList<QStringList> rows;
    for (qsizetype i = 0; i < mRows.size(); ++i)
        rows << QStringList{QString::number(i + 1), mRows[i].short_text, mRows[i].long_text};
    mTable->setRows(rows);
}

// The row number refers to mRows as last rendered; a number outside it is ignored.
void MacrosScreen::action(int row, int which) {
    if (row < 0 || row >= mRows.size())
        return;
    // A copy, because a render triggered meanwhile replaces mRows.
    const MacrosModel macro = mRows[row];
    if (which == 0) {
        showAddMacrosDialog(macro, mRows);
        return;
    }
    // Deletion goes by id, so a macro without one cannot be deleted.
    if (!macro.id)
        return;
    QPointer<MacrosScreen> self(this);
    // Success needs no message here; only a problem is shown, and only if the screen still exists.
    mBloc->add(MacrosBloc::DeleteMacros{*macro.id, [self](MacrosBloc::Answer answer) {
                                            if (self && answer.problem)
                                                ContextExtension::toSnack(self, *answer.problem);
                                        }});
}

QPointer<AddMacrosDialog> MacrosScreen::showAddMacrosDialog(std::optional<MacrosModel> macro,
                                                            const QList<MacrosModel> &macros) {
    // The edited macro is left out, or its own unchanged short text would be refused as used.
    // Editing "bp" in a list of "bp" and "hr" leaves just "hr" to clash with; for a new macro the
    // whole list counts.
    QList<MacrosModel> clash;
    for (const MacrosModel &other : macros)
        if (!macro || other.short_text != macro->short_text)
            clash << other;
    QPointer<MacrosScreen> self(this);
    auto *dialog = new AddMacrosDialog(
        std::move(macro), clash, [self](MacrosModel model, bool lookAgain, QPointer<AddMacrosDialog> from) {
            // Without the screen there is no bloc to send to and no answer would come, so the
            // dialog is closed rather than left busy.
            if (!self) {
                if (from)
                    from->close();
                return;
            }
            MacrosBlocTypes::Done done = [from](MacrosBloc::Answer answer) {
                if (from)
                    from->saved(answer.problem, answer.taken);
            };
            if (lookAgain)
                self->mBloc->add(MacrosBloc::FindMacro{std::move(model), std::move(done)});
            else
                self->mBloc->add(MacrosBloc::UpdateMacros{std::move(model), std::move(done)});
        });
    Navigator *navigator = Navigator::of(this);
    // The dialog was made without a parent, so with no navigator to take it, it has to be deleted
    // here. Callers get null in that case.
    if (!navigator) {
        delete dialog;
        return nullptr;
    }
    Navigator::OverlayOptions options;
    options.barrierDismissible = false;
    const QPointer<AddMacrosDialog> guard(dialog);
    // Escape takes the same path as the close button, so unsaved changes are not dropped silently.
    options.onEscape = [guard] {
        if (guard)
            guard->requestClose();
    };
    // The dialog needs this id to close itself: popRoute() acts only when it matches the top
    // route.
    dialog->routeId = navigator->pushOverlay(dialog, options, QStringLiteral("addMacrosDialog"));
    mDialog = dialog;
    return dialog;
}
