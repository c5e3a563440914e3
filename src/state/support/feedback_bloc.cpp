#include "state/support/feedback_bloc.h"

#include "services/common/service_locator.h"
#include "services/server/api_services.h"

FeedbackBloc::FeedbackBloc(QObject *parent)
    : Bloc(LoadingState{}, parent), mApi(&get_it_bindings::getIt().get<ApiServices>()) {}

QCoro::Task<> FeedbackBloc::onEvent(FeedbackBlocTypes::FeedbackEvent event) {
    const std::weak_ptr<void> alive = aliveToken();
    ApiServices *api = mApi;
    emitState(LoadingState{});
    if (std::holds_alternative<SendFeedBack>(event)) {
        const QString text = std::get<SendFeedBack>(event).text;
        const bool sent = co_await api->sendFeedBack(text);
        if (alive.expired())
            co_return;
        Q_EMIT feedbackAnswered(text, sent);
    }
    QList<FeedbackModel> feedbacks = co_await api->getFeedbacks();
    if (alive.expired())
        co_return;
    emitState(LoadedState{std::move(feedbacks)});
}
