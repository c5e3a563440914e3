#include "state/support/feedback_bloc.h"

#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"

#include <algorithm>

FeedbackBloc::FeedbackBloc(ApiServices &api, QObject *parent) : Bloc(LoadingState{}, parent), mApi(&api) {}

void FeedbackBloc::tellSent(const ApiReport &sent) {
    if (!outcome_messages::show(sent) && !sent.accepted())
        outcome_messages::show(notSentText);
}

QCoro::Task<> FeedbackBloc::onEvent(FeedbackBlocTypes::FeedbackEvent event) {
    const std::weak_ptr<void> alive = aliveToken();
    ApiServices *api = mApi;
    emitState(LoadingState{});
    const SendFeedBack *send = std::get_if<SendFeedBack>(&event);
    const QString text = send ? send->text : QString();
    bool taken = false;
    if (send) {
        const ApiResult<> sent = co_await api->sendFeedBack(text);
        taken = sent.accepted();
        tellSent(sent);
        if (alive.expired())
            co_return;
    }
    QList<FeedbackModel> feedbacks = outcome_messages::shown(co_await api->getFeedbacks());
    if (alive.expired())
        co_return;
    if (send) {
        const bool shown =
            std::any_of(feedbacks.cbegin(), feedbacks.cend(), [&text](const FeedbackModel &entry) {
                return entry.txt_content.trimmed() == text.trimmed();
            });
        Q_EMIT feedbackAnswered(text, taken, shown);
        if (alive.expired())
            co_return;
    }
    emitState(LoadedState{std::move(feedbacks)});
}
