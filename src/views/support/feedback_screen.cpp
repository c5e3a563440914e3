/*
 * Shows the entries held by a bloc as cards and takes new text in a dialog. Both work around one
 * draft string kept by the page: typing in the dialog writes it, and the checks for unsaved work
 * read it. Sending adds an event to the bloc, and the result comes back later through
 * feedbackAnswered, which carries the text so that an answer can be matched to what was sent. A
 * text can be taken and still not be in the list, so refused, taken and shown are kept apart.
 */
#include "views/support/feedback_screen.h"

#include "base/common/detached.h"
#include "state/support/feedback_bloc.h"
#include "views/common/extensions.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/shell/navigator.h"
#include "views/support/support_lists.h"
#include "views/support/support_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

// The page can stand before there is a bloc: the render and answer connections go through
// attachWhenProvided, and the methods that use mBloc test it first.
FeedbackScreen::FeedbackScreen(QWidget *parent) : QWidget(parent) {
    QHBoxLayout *actions = nullptr;
    QVBoxLayout *root = support_widgets::pageColumn(this, QStringLiteral("feedbackScreen"),
                                                    QStringLiteral("Feedback"), &actions);
    QToolButton *add = support_widgets::addButton(this);
    connect(add, &QToolButton::clicked, this, &FeedbackScreen::openDialog);
    actions->addWidget(add);

    mBody = support_widgets::listBody(this, QStringLiteral("No Feedbacks !"), QStringLiteral("feedbacks"));
    mModel = new support_lists::FeedbackModelList(this);
    mList = mBody.list;
    mList->setContentMargins(QMargins(0, 12, 0, 12));
    mList->setCardDelegate(new support_lists::FeedbackCardDelegate(mList));
    mList->setModel(mModel);
    root->addWidget(mBody.body, 1);

    support_widgets::attachWhenProvided(this, mBloc, &FeedbackScreen::render, [this](FeedbackBloc *bloc) {
        connect(bloc, &FeedbackBloc::feedbackAnswered, this,
                [this](const QString &text, bool taken, bool shown) {
                    // A shown text becomes mSent, so the same draft no longer counts as unsaved.
                    // One taken but not shown leaves mSent alone and is left to awaitsShowing; a
                    // refused one changes nothing here.
                    if (shown)
                        mSent = text;
                    else if (taken)
                        ContextExtension::toSnack(this, FeedbackBloc::notShownText);
                });
    });
}

bool FeedbackScreen::hasUnsavedChanges() const {
    // Blank text is no work to lose. The comparison with mSent is exact: once "Nice app" was
    // shown, that draft is not unsaved, but "Nice app!" or a trailing space makes it so again.
    return !feedbackController.trimmed().isEmpty() && feedbackController != mSent &&
           !awaitsShowing(feedbackController);
}

bool FeedbackScreen::awaitsShowing(const QString &text) const {
    return mBloc && mBloc->awaited().contains(text);
}

QCoro::Task<bool> FeedbackScreen::saveUnsaved() {
    if (!mBloc)
        return unsaved_work::saved(false);
    // atLeastThree gives a problem text or nothing, so this branch is for a draft that is too
    // short.
    if (support_widgets::atLeastThree(feedbackController)) {
        openDialog();
        return unsaved_work::saved(false);
    }
    const unsaved_work::PendingSave pending(this);
    const QString text = feedbackController;
    // The handler has to end its own connection, whose handle exists only after connect returns;
    // the shared holder lets it read the handle later.
    auto answer = std::make_shared<QMetaObject::Connection>();
    *answer = connect(mBloc, &FeedbackBloc::feedbackAnswered, this,
                      [pending, text, answer](const QString &answered, bool, bool shown) {
                          // An answer to another text does not end this wait.
                          if (answered != text)
                              return;
                          // Disconnected first, so that a later answer with the same text cannot
                          // finish this save a second time.
                          QObject::disconnect(*answer);
                          // Taken but not shown counts as not saved here; the constructor's
                          // handler tells the user about that case.
                          pending.finish(shown);
                      });
    // Added after connecting, so that even an answer given at once is heard.
    mBloc->add(FeedbackBloc::SendFeedBack{text});
    return pending.outcome();
}

void FeedbackScreen::render() {
    if (!mBloc)
        return;
    if (mBloc->stateIs<FeedbackBloc::LoadingState>()) {
        mBody.showLoader();
        return;
    }
    // std::get throws when the state holds another type, so a further state needs its own branch
    // above.
    const QList<FeedbackModel> &entries = std::get<FeedbackBloc::LoadedState>(mBloc->state()).feedbacks;
    if (entries.isEmpty()) {
        mBody.showEmpty();
        return;
    }
    mModel->setRecords(entries);
    mBody.showList();
}

void FeedbackScreen::openDialog() {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("feedbackForm"));
    support_widgets::useInterfaceFont(content);
    content->setMinimumWidth(sizes::px(sizes::widthPercent(35, this)));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(QStringLiteral("How could we make your experience better?"), content);
    column->addWidget(label);
    auto *field = new QPlainTextEdit(content);
    field->setObjectName(QStringLiteral("feedbackField"));
    field->setTabChangesFocus(true);
    field->setPlainText(feedbackController);
    // Room for three lines and 16 pixels for the frame and margins: a line spacing of 18 gives 70.
    field->setFixedHeight(field->fontMetrics().lineSpacing() * 3 + 16);
    column->addWidget(field);
    widgets::focusWhenShown(field);
    QLabel *error = support_widgets::errorLine(content);
    column->addWidget(error);
    QPointer<FeedbackScreen> self(this);
    // Each edit goes straight into the page's draft, which is how the text outlives the dialog.
    // The button is looked up by name from the parent of content, so content must sit inside the
    // dialog by the time the user types.
    connect(field, &QPlainTextEdit::textChanged, content, [self, field, error, content] {
        if (!self)
            return;
        self->feedbackController = field->toPlainText();
        support_widgets::showError(error, support_widgets::atLeastThree(self->feedbackController));
        // Sent and taken, not shown yet: the button only looks again while the text is that one.
        if (QWidget *dialog = content->parentWidget())
            if (auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("okButton")))
                ok->setText(self->awaitsShowing(self->feedbackController) ? lookAgainText
                                                                          : QStringLiteral("Save"));
    });
    // Shared by the dialog's button and the Save answer after Esc. A failing check leaves the
    // dialog open with the problem under the field.
    const std::function<void()> send = [self, field, error, content] {
        const QString text = field->toPlainText();
        const std::optional<QString> problem = support_widgets::atLeastThree(text);
        support_widgets::showError(error, problem);
        if (problem || !self)
            return;
        if (self->mBloc) {
            // What was sent and taken goes no second time: the list is read again for it.
            if (self->awaitsShowing(text))
                self->mBloc->add(FeedbackBloc::FecthFeedBack{});
            else
                self->mBloc->add(FeedbackBloc::SendFeedBack{text});
        }
        // Closes without waiting for the answer. The draft stays in the page, so a refused text is
        // there at the next opening.
        ContextExtension::navigatorPop(content);
    };
    ContextExtension::AlertOptions options;
    options.okText = awaitsShowing(feedbackController) ? lookAgainText : QStringLiteral("Save");
    // CANCEL and a press beside the dialog keep the draft for the next opening; Esc asks about it,
    // as the other forms do.
    options.onEscape = [self, content, send] {
        if (self && self->hasUnsavedChanges())
            detached(askBeforeClosing(self, content, send), "feedback draft question");
        else
            ContextExtension::navigatorPop(content);
    };
    auto alert =
        ContextExtension::showAlertPopUp(this, content, send, QStringLiteral("Enter Feedback"), options);
    detached(std::move(alert), "feedback form");
}

// Static, with its arguments by value, because the page or the form can be destroyed while the
// question is open; the coroutine keeps its own guarded pointers and its own copy of send.
QCoro::Task<> FeedbackScreen::askBeforeClosing(QPointer<FeedbackScreen> self, QPointer<QWidget> form,
                                               std::function<void()> send) {
    const unsaved_work::Choice choice = co_await unsaved_work::ask(form, self->unsavedTitle());
    // Checked again after the wait, before either is touched.
    if (!self || !form)
        co_return;
    switch (choice) {
    case unsaved_work::Choice::Save:
        // Runs the same check as the button, so a text that is too short keeps the form open.
        send();
        break;
    case unsaved_work::Choice::Discard:
        self->discardUnsaved();
        ContextExtension::navigatorPop(form);
        break;
    case unsaved_work::Choice::KeepEditing:
        break;
    }
}
