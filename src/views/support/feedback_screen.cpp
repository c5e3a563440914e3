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
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

FeedbackScreen::FeedbackScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("feedbackScreen"));
    support_widgets::useInterfaceFont(this);
    setProperty(ThemeDatas::roleProperty, QStringLiteral("scaffold"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    QHBoxLayout *actions = nullptr;
    root->addWidget(support_widgets::pageBar(this, QStringLiteral("Feedback"), &actions));
    QToolButton *add = support_widgets::addButton(this);
    connect(add, &QToolButton::clicked, this, &FeedbackScreen::openDialog);
    actions->addWidget(add);

    auto *body = new QWidget(this);
    mStack = new QStackedLayout(body);
    auto *loader = new LoaderWidget(1.0, body);
    loader->setObjectName(QStringLiteral("loader"));
    mStack->addWidget(loader);
    auto *empty = new QLabel(QStringLiteral("No Feedbacks !"), body);
    empty->setObjectName(QStringLiteral("empty"));
    empty->setAlignment(Qt::AlignCenter);
    mStack->addWidget(empty);
    mModel = new support_lists::FeedbackModelList(this);
    mList = new CardListView(body);
    mList->setObjectName(QStringLiteral("feedbacks"));
    mList->setContentMargins(QMargins(0, 12, 0, 12));
    mList->setSpacing(12);
    mList->setCardDelegate(new support_lists::FeedbackCardDelegate(mList));
    mList->setModel(mModel);
    mStack->addWidget(mList);
    root->addWidget(body, 1);

    // The route provides the holder after building the page.
    QTimer::singleShot(0, this, &FeedbackScreen::attach);
}

void FeedbackScreen::attach() {
    mBloc = BlocProvider::of<FeedbackBloc>(this);
    if (!mBloc)
        return;
    connect(mBloc, &BlocBase::stateChanged, this, &FeedbackScreen::render);
    connect(mBloc, &FeedbackBloc::feedbackAnswered, this,
            [this](const QString &text, bool taken, bool shown) {
                if (shown)
                    mSent = text;
                else if (taken)
                    ContextExtension::toSnack(this, FeedbackBloc::notShownText);
            });
    render();
}

bool FeedbackScreen::hasUnsavedChanges() const {
    return !feedbackController.trimmed().isEmpty() && feedbackController != mSent;
}

QCoro::Task<bool> FeedbackScreen::saveUnsaved() {
    if (!mBloc)
        return unsaved_work::saved(false);
    if (support_widgets::atLeastThree(feedbackController)) {
        openDialog();
        return unsaved_work::saved(false);
    }
    const unsaved_work::PendingSave pending(this);
    const QString text = feedbackController;
    auto answer = std::make_shared<QMetaObject::Connection>();
    *answer = connect(mBloc, &FeedbackBloc::feedbackAnswered, this,
                      [pending, text, answer](const QString &answered, bool, bool shown) {
                          if (answered != text)
                              return;
                          QObject::disconnect(*answer);
                          pending.finish(shown);
                      });
    mBloc->add(FeedbackBloc::SendFeedBack{text});
    return pending.outcome();
}

void FeedbackScreen::render() {
    if (!mBloc)
        return;
    if (mBloc->stateIs<FeedbackBloc::LoadingState>()) {
        mStack->setCurrentIndex(0);
        return;
    }
    const QList<FeedbackModel> &entries = std::get<FeedbackBloc::LoadedState>(mBloc->state()).feedbacks;
    if (entries.isEmpty()) {
        mStack->setCurrentIndex(1);
        return;
    }
    mModel->setRecords(entries);
    mStack->setCurrentIndex(2);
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
    field->setPlainText(feedbackController);
    field->setFixedHeight(field->fontMetrics().lineSpacing() * 3 + 16);
    column->addWidget(field);
    widgets::focusWhenShown(field);
    QLabel *error = support_widgets::errorLine(content);
    column->addWidget(error);
    QPointer<FeedbackScreen> self(this);
    connect(field, &QPlainTextEdit::textChanged, content, [self, field, error] {
        if (!self)
            return;
        self->feedbackController = field->toPlainText();
        support_widgets::showError(error, support_widgets::atLeastThree(self->feedbackController));
    });
    ContextExtension::AlertOptions options;
    options.okText = QStringLiteral("Save");
    auto alert = ContextExtension::showAlertPopUp(
        this, content,
        [self, field, error, content] {
            const QString text = field->toPlainText();
            const std::optional<QString> problem = support_widgets::atLeastThree(text);
            support_widgets::showError(error, problem);
            if (problem || !self)
                return;
            if (self->mBloc)
                self->mBloc->add(FeedbackBloc::SendFeedBack{text});
            ContextExtension::navigatorPop(content);
        },
        QStringLiteral("Enter Feedback"), options);
    detached(std::move(alert), "feedback form");
}
