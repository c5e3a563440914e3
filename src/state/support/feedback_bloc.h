#pragma once

#include "base/common/shown_back.h"
#include "base/support/feedback_model.h"
#include "state/common/bloc.h"

#include <QList>
#include <QSet>
#include <QStringList>

class ApiServices;
class LocalDatas;
struct ApiReport;

struct FeedbackBlocTypes {
    // Loads the feedback sent so far.
    struct FecthFeedBack {};
    // Sends one feedback, then loads the list again whatever came of it: the list shows whether it
    // was kept.
    struct SendFeedBack {
        QString text;
    };
    struct LoadingState {};
    struct LoadedState {
        QList<FeedbackModel> feedbacks;
    };
    using FeedbackEvent = std::variant<FecthFeedBack, SendFeedBack>;
    using FeedbackState = std::variant<LoadingState, LoadedState>;
};

// The feedback screen's holder; the route adds FecthFeedBack as soon as the screen asks for it.
class FeedbackBloc : public Bloc<FeedbackBlocTypes::FeedbackEvent, FeedbackBlocTypes::FeedbackState> {
    Q_OBJECT
public:
    using FecthFeedBack = FeedbackBlocTypes::FecthFeedBack;
    using SendFeedBack = FeedbackBlocTypes::SendFeedBack;
    using LoadingState = FeedbackBlocTypes::LoadingState;
    using LoadedState = FeedbackBlocTypes::LoadedState;

    FeedbackBloc(ApiServices &api, const LocalDatas &local, QObject *parent = nullptr);

    inline static const QString notShownText = QStringLiteral(
        "Sent. Your list does not show this feedback yet; it is kept in the form until it does.");
    static inline const QString notSentText = QStringLiteral("Your feedback was not sent. Please try again.");

    // Says how a feedback send went, once the list read after it does not show it: the result's
    // messages (the server's refusal), else, when it was not taken, notSentText. The dialog has
    // closed by then: without a word the provider would take an unsent feedback for a sent one.
    static void tellSent(const LocalDatas &local, const ApiReport &sent);

    // Feedback the service took that no list has shown yet, oldest first.
    QStringList awaited() const;

Q_SIGNALS:
    // A send has been answered and the list fetched again: whether the server took the text, and
    // whether the list shows it. A feedback taken before and shown by a later list is answered
    // again then, taken and shown.
    void feedbackAnswered(const QString &text, bool taken, bool shown);

protected:
    [[nodiscard]] QCoro::Task<> onEvent(FeedbackBlocTypes::FeedbackEvent event) override;

private:
    struct Awaited {
        QString text;
        shown_back::Awaited record;
    };
    QList<Awaited> mAwaited;
    // The entries of the last whole list: a new feedback is none of them.
    QSet<QString> mListed;
    ApiServices *mApi;
    const LocalDatas &mLocal;
};
