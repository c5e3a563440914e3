#pragma once

#include "views/shell/navigator.h"

#include <QApplication>
#include <QTest>

#include <memory>

// A main window on "/home" whose routes `builder` makes, for tests that push pages and leave them
// as the provider does. The builder is the navigator's until this goes.
class RoutedWindow {
public:
    explicit RoutedWindow(Navigator::RouteBuilder builder) {
        qApp->setQuitOnLastWindowClosed(false);
        Navigator::setRouteBuilder(std::move(builder));
        main = std::make_unique<MainWindow>();
        main->show();
        main->activateWindow();
        nav = main->navigator();
    }
    ~RoutedWindow() {
        main.reset();
        Navigator::setRouteBuilder({});
    }
    RoutedWindow(const RoutedWindow &) = delete;
    RoutedWindow &operator=(const RoutedWindow &) = delete;

    // Waits for the window to take the keys, then opens "/home"; false when it never did.
    bool atHome() {
        if (!QTest::qWaitForWindowActive(main.get()))
            return false;
        nav->pushRemoveUntil(QStringLiteral("/home"));
        return true;
    }

    std::unique_ptr<MainWindow> main;
    Navigator *nav = nullptr;
};
