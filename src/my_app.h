#pragma once

#include <QObject>
#include <QPointer>

class MainWindow;

// The root view: the one window with its route stack, re-themed whenever the theme changes.
class MyApp : public QObject {
    Q_OBJECT
public:
    explicit MyApp(QObject *parent = nullptr);
    ~MyApp() override;

    static constexpr int designWidth = 1366;
    static constexpr int designHeight = 768;

    MainWindow *window() const { return mWindow; }

    // Sets the window to its normal state and design size, then shows and focuses it.
    void showWhenReady();

    // The stored flag decides the theme at every rebuild.
    void applyTheme();

private:
    QPointer<MainWindow> mWindow;
};
