#include "state/support/feedback_bloc.h"

#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"

#include <algorithm>

FeedbackBloc::FeedbackBloc(ApiServices &api, const LocalDatas &local, QObject *parent)
    : Bloc(LoadingState{}, parent), mApi(&api), mLocal(local) {}

void FeedbackBloc::tellSent(const LocalDatas &local, const ApiReport &sent) {
    if (!outcome_messages::show(local, sent) && !sent.accepted())
        outcome_messages::show(local, notSentText);
}

QCoro::Task<> FeedbackBloc::onEvent(FeedbackBlocTypes::FeedbackEvent event) {
    const std::weak_ptr<void> alive = aliveToken();
    // Taken before the first request: the holder may be gone when it comes back.
    ApiServices *api = mApi;
    const LocalDatas &local = mLocal;
    emitState(LoadingState{});
    const SendFeedBack *send = std::get_if<SendFeedBack>(&event);
    const QString text = send ? send->text : QString();
    bool taken = false;
    if (send) {
        const ApiResult<> sent = co_await api->sendFeedBack(text);
        taken = sent.accepted();
        tellSent(local, sent);
        if (alive.expired())
            co_return;
    }
    QList<FeedbackModel> feedbacks = outcome_messages::shown(local, co_await api->getFeedbacks());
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
