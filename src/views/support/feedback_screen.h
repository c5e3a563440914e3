#pragma once

#include "base/support/feedback_model.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "views/shell/unsaved_work.h"
#include "views/support/support_lists.h"
#include "views/support/support_widgets.h"

class CardListView;
class FeedbackBloc;
class QStackedLayout;

// The feedback sent so far and the dialog that sends a new one. A text typed and not sent stays
// with the page when the dialog closes, and leaving the page asks about it.
class FeedbackScreen : public QWidget, public UnsavedWork {
    Q_OBJECT
public:
    explicit FeedbackScreen(QWidget *parent = nullptr);

    // Opens the feedback dialog, showing the text typed or sent last. A text the service took and
    // its list does not show yet is not sent again: the dialog's button looks again for it.
    void openDialog();
    inline static const QString lookAgainText = QStringLiteral("Look again");
    QString feedbackText() const { return feedbackController; }
    // The cards, one per entry in the server's order.
    CardListView *list() const { return mList; }
    const support_lists::FeedbackModelList *entries() const { return mModel; }

    bool hasUnsavedChanges() const override;
    QString unsavedTitle() const override { return QStringLiteral("Feedback"); }
    // Sends the text; false when it is too short (the dialog opens again to say so) or the server
    // did not take it.
    [[nodiscard]] QCoro::Task<bool> saveUnsaved() override;
    // The dialog shows the text sent last again.
    void discardUnsaved() override { feedbackController = mSent; }

private:
    void render();
    // Esc on the dialog with a draft: save sends it as the dialog's Save does, discard lets it go.
    [[nodiscard]] static QCoro::Task<> askBeforeClosing(QPointer<FeedbackScreen> self, QPointer<QWidget> form,
                                                        std::function<void()> send);
    bool awaitsShowing(const QString &text) const;

    QPointer<FeedbackBloc> mBloc;
    support_widgets::ListBody mBody;
    support_lists::FeedbackModelList *mModel;
    CardListView *mList;
    // The dialog's text; it lives as long as the page.
    QString feedbackController;
    // The text the server took last.
    QString mSent;
};
