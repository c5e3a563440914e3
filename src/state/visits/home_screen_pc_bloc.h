#pragma once

#include "state/common/bloc.h"

struct HomeScreenPcBlocTypes {
    struct ChangeTab {
        int tab = 0;
    };
    struct ShowStatic {};
    // 0 = start-visit side, 1 = appointment form.
    struct CurrentTab {
        int tab = 0;
    };
    // A visit has just been started; laid out like tab 0.
    struct ShowStaticTab {};
    using HomeScreenPcEvent = std::variant<ChangeTab, ShowStatic>;
    using HomeScreenPcState = std::variant<CurrentTab, ShowStaticTab>;
};

// Chooses the right-hand side of the home screen.
class HomeScreenPcBloc
    : public Bloc<HomeScreenPcBlocTypes::HomeScreenPcEvent, HomeScreenPcBlocTypes::HomeScreenPcState> {
    Q_OBJECT
public:
    using ChangeTab = HomeScreenPcBlocTypes::ChangeTab;
    using ShowStatic = HomeScreenPcBlocTypes::ShowStatic;
    using CurrentTab = HomeScreenPcBlocTypes::CurrentTab;
    using ShowStaticTab = HomeScreenPcBlocTypes::ShowStaticTab;

    explicit HomeScreenPcBloc(QObject *parent = nullptr) : Bloc(CurrentTab{0}, parent) {}

    // The tab the state stands for: ShowStaticTab is laid out as tab 0.
    int tab() const {
        const auto *current = std::get_if<CurrentTab>(&state());
        return current ? current->tab : 0;
    }

protected:
    [[nodiscard]] QCoro::Task<> onEvent(HomeScreenPcBlocTypes::HomeScreenPcEvent event) override;
};
