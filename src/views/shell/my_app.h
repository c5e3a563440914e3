#pragma once

#include <QObject>
#include <QPointer>

class HiveServices;
class MainWindow;
class ThemeBloc;

// The root view: the one window with its route stack, re-themed whenever the theme changes.
class MyApp : public QObject {
    Q_OBJECT
public:
    explicit MyApp(QObject *parent = nullptr);
    ~MyApp() override;

    MainWindow *window() const { return mWindow; }

    // Sets the window to its normal state, sized for the screen it opens on, then shows and focuses it.
    void showWhenReady();

    // The stored flag decides the theme at every rebuild (the light theme until the store is
    // followed).
    void applyTheme();
    // Re-themes on every state of `theme` from now on, and applies the theme `hive` keeps at once.
    // Both come with the shared services, made after the window: start-up calls this once they
    // are. Calling it again adds no second connection.
    void followTheme(ThemeBloc &theme, HiveServices &hive);

private:
    QPointer<MainWindow> mWindow;
    // Empty until start-up has opened the store: the window is made before it, to show a
    // failure of the opening.
    HiveServices *mHive = nullptr;
};
