#pragma once

#include "platform/bloc.h"

struct FeedbackBlocTypes {
    struct FecthFeedBack {};
    struct FeedbackInitial {};
    using FeedbackEvent = std::variant<FecthFeedBack>;
    using FeedbackState = std::variant<FeedbackInitial>;
};

// The feedback screen's holder; the route adds FecthFeedBack as soon as the screen asks for it.
class FeedbackBloc : public Bloc<FeedbackBlocTypes::FeedbackEvent, FeedbackBlocTypes::FeedbackState> {
    Q_OBJECT
public:
    using FecthFeedBack = FeedbackBlocTypes::FecthFeedBack;

    explicit FeedbackBloc(QObject *parent = nullptr) : Bloc(FeedbackBlocTypes::FeedbackInitial{}, parent) {}

    int eventsReceived = 0;

protected:
    QCoro::Task<> onEvent(FeedbackBlocTypes::FeedbackEvent) override {
        ++eventsReceived;
        co_return;
    }
};
