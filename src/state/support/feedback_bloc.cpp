#include "state/support/feedback_bloc.h"

#include "services/common/service_locator.h"
#include "services/server/api_services.h"

#include <algorithm>

FeedbackBloc::FeedbackBloc(QObject *parent)
    : Bloc(LoadingState{}, parent), mApi(&get_it_bindings::getIt().get<ApiServices>()) {}

QCoro::Task<> FeedbackBloc::onEvent(FeedbackBlocTypes::FeedbackEvent event) {
    const std::weak_ptr<void> alive = aliveToken();
    ApiServices *api = mApi;
    emitState(LoadingState{});
    const SendFeedBack *send = std::get_if<SendFeedBack>(&event);
    const QString text = send ? send->text : QString();
    bool taken = false;
    if (send) {
        taken = co_await api->sendFeedBack(text);
        if (alive.expired())
            co_return;
    }
    QList<FeedbackModel> feedbacks = co_await api->getFeedbacks();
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
