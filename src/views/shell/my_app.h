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

    MainWindow *window() const { return mWindow; }

    // Sets the window to its normal state, sized for the screen it opens on, then shows and focuses it.
    void showWhenReady();

    // The stored flag decides the theme at every rebuild.
    void applyTheme();
    // Re-themes on every state of the locator's ThemeBloc from now on, and applies the stored
    // theme at once. The holder is registered with the shared services, after the window is
    // made: start-up calls this once they are. Calling it again adds no second connection.
    void followTheme();

private:
    QPointer<MainWindow> mWindow;
};
