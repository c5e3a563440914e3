/*
 * Shows the feedback entries held by a FeedbackBloc and lets the user send a new one. The
 * constructor builds a three-page stack and defers attach(), which finds the bloc and connects its
 * stateChanged signal to render(). From then on render() picks the page from the bloc's state and
 * rebuilds the cards from the loaded list. The dialog leaves the cards alone: it adds a
 * SendFeedBack event to the bloc, and a state change that follows comes back through render().
 */
#include "Views/feedback_screen.h"

#include "Bloc/feedback/feedback_bloc.h"
#include "Utils/extensions.h"
#include "Utils/sizes.h"
#include "Utils/theme_data.h"
#include "Utils/theme_roles.h"
#include "Utils/widgets.h"
#include "Views/support_widgets.h"
#include "platform/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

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
    // The order of the addWidget calls sets the page numbers render() uses: 0 loader, 1 empty
    // text, 2 cards. The first page added becomes current, so the loader shows until attach() has
    // run.
    mStack->addWidget(loader);
    auto *empty = new QLabel(QStringLiteral("No Feedbacks !"), body);
    empty->setObjectName(QStringLiteral("empty"));
    empty->setAlignment(Qt::AlignCenter);
    mStack->addWidget(empty);
    auto *scroll = new QScrollArea(body);
    scroll->setObjectName(QStringLiteral("feedbacks"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mCards = new QWidget(scroll);
    mColumn = new QVBoxLayout(mCards);
    mColumn->setContentsMargins(0, 12, 0, 12);
    mColumn->setSpacing(12);
    scroll->setWidget(mCards);
    mStack->addWidget(scroll);
    root->addWidget(body, 1);

    // The route provides the holder after building the page.
    QTimer::singleShot(0, this, &FeedbackScreen::attach);
}

// Without a bloc the page stays on the loader. render() is called once by hand because
// stateChanged reports later changes, not the state the bloc is already in.
void FeedbackScreen::attach() {
    mBloc = BlocProvider::of<FeedbackBloc>(this);
    if (!mBloc)
        return;
    connect(mBloc, &BlocBase::stateChanged, this, &FeedbackScreen::render);
    render();
}

void FeedbackScreen::render() {
    if (!mBloc)
        return;
    if (mBloc->stateIs<FeedbackBloc::LoadingState>()) {
        mStack->setCurrentIndex(0);
        return;
    }
    // std::get throws if the variant holds anything but LoadedState, so a further state type needs
    // its own branch above this line.
    const QList<FeedbackModel> &entries = std::get<FeedbackBloc::LoadedState>(mBloc->state()).feedbacks;
    if (entries.isEmpty()) {
        mStack->setCurrentIndex(1);
        return;
    }
    // takeAt() gives up the layout item, but its widget stays a child of mCards. Hiding it at once
    // keeps an old card from showing until deleteLater() takes effect. The stretch of the last
    // pass has no widget, so just its item is deleted.
    while (QLayoutItem *item = mColumn->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const FeedbackModel &entry : entries)
        mColumn->addWidget(feedBackFeed(entry, mCards), 0, Qt::AlignHCenter);
    // Takes the leftover height, so a short list stays at the top.
    mColumn->addStretch(1);
    mStack->setCurrentIndex(2);
}

QWidget *FeedbackScreen::feedBackFeed(const FeedbackModel &model, QWidget *parent) {
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("feedbackCard"));
    card->setFixedWidth(sizes::px(sizes::widthPercent(90, this)));
    theme_roles::setRole(card, "outlineCard");
    auto *column = new QVBoxLayout(card);
    auto *date = widgets::plainLabel(model.date, card);
    date->setObjectName(QStringLiteral("date"));
    date->setAlignment(Qt::AlignCenter);
    date->setFont(theme_roles::font(14));
    column->addWidget(date);
    auto *line = new QFrame(card);
    line->setFixedHeight(1);
    theme_roles::setRole(line, "accentRule");
    auto *lineRow = new QHBoxLayout;
    lineRow->setContentsMargins(10, 0, 10, 0);
    lineRow->addWidget(line);
    column->addLayout(lineRow);
    auto *text = widgets::plainLabel(model.txt_content, card);
    text->setObjectName(QStringLiteral("content"));
    text->setWordWrap(true);
    text->setFont(theme_roles::font(16));
    column->addWidget(text);
    return card;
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
    // Filled before textChanged is connected, so reopening the dialog with a short text shows no
    // error until the user edits it.
    field->setPlainText(feedbackController);
    field->setFixedHeight(field->fontMetrics().lineSpacing() * 3 + 16);
    column->addWidget(field);
    widgets::focusWhenShown(field);
    QLabel *error = support_widgets::errorLine(content);
    column->addWidget(error);
    // The page may go away while the dialog is open, so both handlers check this pointer before
    // using it.
    QPointer<FeedbackScreen> self(this);
    connect(field, &QPlainTextEdit::textChanged, content, [self, field, error] {
        if (!self)
            return;
        self->feedbackController = field->toPlainText();
        support_widgets::showError(error, support_widgets::atLeastThree(self->feedbackController));
    });
    ContextExtension::AlertOptions options;
    options.okText = QStringLiteral("Save");
    auto task = ContextExtension::showAlertPopUp(
        this, content,
        [self, field, error, content] {
            // Checked again here because a field the user never edited has not fired textChanged.
            // With a problem the dialog stays open and shows it.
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
    Q_UNUSED(task);
}
