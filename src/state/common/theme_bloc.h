#pragma once

#include "state/common/bloc.h"

class HiveServices;

struct ThemeBlocTypes {
    struct ChangeTheme {};
    struct ThemeInitial {};
    struct LightTheme {};
    struct DarkTheme {};
    using ThemeEvent = std::variant<ChangeTheme>;
    using ThemeState = std::variant<ThemeInitial, LightTheme, DarkTheme>;
};

// The light/dark choice. Views read the choice from the store when they rebuild on its states.
class ThemeBloc : public Bloc<ThemeBlocTypes::ThemeEvent, ThemeBlocTypes::ThemeState> {
    Q_OBJECT
public:
    using ChangeTheme = ThemeBlocTypes::ChangeTheme;
    using ThemeInitial = ThemeBlocTypes::ThemeInitial;
    using LightTheme = ThemeBlocTypes::LightTheme;
    using DarkTheme = ThemeBlocTypes::DarkTheme;

    // `hive` keeps each new choice.
    ThemeBloc(HiveServices &hive, bool isDark, QObject *parent = nullptr)
        : Bloc(ThemeInitial{}, parent), isDark(isDark), mHive(hive) {}

    bool isDark;

protected:
    [[nodiscard]] QCoro::Task<> onEvent(ThemeBlocTypes::ThemeEvent event) override;

private:
    HiveServices &mHive;
};
