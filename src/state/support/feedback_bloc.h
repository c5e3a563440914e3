#pragma once

#include "base/support/feedback_model.h"
#include "state/common/bloc.h"

#include <QList>

class ApiServices;

struct FeedbackBlocTypes {
    // Loads the feedback sent so far.
    struct FecthFeedBack {};
    // Sends one feedback, then loads the list again whatever came of it.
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

    explicit FeedbackBloc(QObject *parent = nullptr);

Q_SIGNALS:
    // A send has been answered: whether the server took the text.
    void feedbackAnswered(const QString &text, bool sent);

protected:
    [[nodiscard]] QCoro::Task<> onEvent(FeedbackBlocTypes::FeedbackEvent event) override;

private:
    ApiServices *mApi;
};
