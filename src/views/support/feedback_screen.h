#pragma once

#include "base/support/feedback_model.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include "views/support/support_lists.h"

class CardListView;
class FeedbackBloc;
class QStackedLayout;

// The feedback sent so far and the dialog that sends a new one.
class FeedbackScreen : public QWidget {
    Q_OBJECT
public:
    explicit FeedbackScreen(QWidget *parent = nullptr);

    // Opens the feedback dialog, showing the text typed or sent last.
    void openDialog();
    QString feedbackText() const { return feedbackController; }
    // The cards, one per entry in the server's order.
    CardListView *list() const { return mList; }
    const support_lists::FeedbackModelList *entries() const { return mModel; }

private:
    void attach();
    void render();

    QPointer<FeedbackBloc> mBloc;
    QStackedLayout *mStack;
    support_lists::FeedbackModelList *mModel;
    CardListView *mList;
    // The dialog's text; it lives as long as the page.
    QString feedbackController;
};
