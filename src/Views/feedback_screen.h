#pragma once

#include "Models/feedback_model.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class FeedbackBloc;
class QStackedLayout;
class QVBoxLayout;

// The feedback sent so far and the dialog that sends a new one.
class FeedbackScreen : public QWidget {
    Q_OBJECT
public:
    explicit FeedbackScreen(QWidget *parent = nullptr);

    // Opens the feedback dialog, showing the text typed or sent last.
    void openDialog();
    QString feedbackText() const { return feedbackController; }

private:
    void attach();
    void render();
    QWidget *feedBackFeed(const FeedbackModel &model, QWidget *parent);

    QPointer<FeedbackBloc> mBloc;
    QStackedLayout *mStack;
    QWidget *mCards;
    QVBoxLayout *mColumn;
    // The dialog's text; it lives as long as the page.
    QString feedbackController;
};
