/*
 * Loads the feedback list and sends new feedback, using the list rather than the server's answer
 * alone to decide whether a text was kept. Both events run the same path: an optional send, a read
 * of the list, then a check of the texts still waiting in mAwaited. The holder can be destroyed
 * during a request or by a slot, so the alive token is tested before members are used again.
 */
#include "state/support/feedback_bloc.h"

#include "base/common/shown_back_kinds.h"
#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"

#include <algorithm>

FeedbackBloc::FeedbackBloc(ApiServices &api, const LocalDatas &local, QObject *parent)
    : Bloc(LoadingState{}, parent), mApi(&api), mLocal(local) {}

void FeedbackBloc::tellSent(const LocalDatas &local, const ApiReport &sent) {
    if (!outcome_messages::show(local, sent) && !sent.accepted())
        outcome_messages::show(local, notSentText);
}

QStringList FeedbackBloc::awaited() const {
    QStringList out;
    for (const Awaited &awaited : mAwaited)
        out << awaited.text;
    return out;
}

QCoro::Task<> FeedbackBloc::onEvent(FeedbackBlocTypes::FeedbackEvent event) {
    const std::weak_ptr<void> alive = aliveToken();
    // Taken before the first request: the holder may be gone when it comes back.
    ApiServices *api = mApi;
    const LocalDatas &local = mLocal;
    emitState(LoadingState{});
    const SendFeedBack *send = std::get_if<SendFeedBack>(&event);
    const QString text = send ? send->text : QString();
    std::optional<Awaited> mine;
    ApiResult<> sent;
    if (send) {
        // Built before the request from the entries known so far, so that an older entry with the
        // same text does not count as this one.
        mine = Awaited{text, shown_back::feedback(text, mListed)};
        sent = co_await api->sendFeedBack(text);
        if (alive.expired())
            co_return;
    }
    // Read whatever the answer: a service that kept it before it failed lists it.
    const ApiResult<QList<FeedbackModel>> read = co_await api->getFeedbacks();
    outcome_messages::show(local, read);
    if (alive.expired())
        co_return;
    const auto rowOf = [](const FeedbackModel &entry) { return shown_back::rowOf(entry); };
    const shown_back::Listing listing = listingOf(read, rowOf);
    if (send) {
        const bool shown = shown_back::judge(mine->record, listing) == shown_back::Outcome::Shown;
        if (!shown)
            tellSent(local, sent);
        // The loop below judges this entry against the same listing, so it stays waiting and is
        // not answered twice.
        if (!shown && sent.accepted())
            mAwaited.append(*mine);
        Q_EMIT feedbackAnswered(text, sent.accepted(), shown);
        if (alive.expired())
            co_return;
    }
    // Taken before and shown now.
    const QList<Awaited> waiting = std::exchange(mAwaited, {});
    // Entries not shown go back in their old order; a shown one is already off mAwaited when its
    // signal goes out.
    for (const Awaited &awaited : waiting) {
        if (shown_back::judge(awaited.record, listing) != shown_back::Outcome::Shown) {
            mAwaited.append(awaited);
            continue;
        }
        Q_EMIT feedbackAnswered(awaited.text, true, true);
        if (alive.expired())
            co_return;
    }
    // A failed or partial read keeps the earlier keys, since entries missing from it may still
    // exist.
    if (listing.read == shown_back::Read::Whole)
        mListed = shown_back::keys(read.valueOr(), rowOf);
    emitState(LoadedState{read.valueOr()});
}
