/*
 * Creates the main window at once in the light theme, switches to the stored theme when
 * followTheme supplies the store, and leaves showing the window to the event loop.
 */
#include "views/shell/my_app.h"

#include "services/common/hive_services.h"
#include "state/common/theme_bloc.h"
#include "views/common/theme_datas.h"
#include "views/shell/navigator.h"

#include <QApplication>
#include <QTimer>

MyApp::MyApp(QObject *parent) : QObject(parent), mWindow(new MainWindow) {
    mWindow->setWindowTitle(QStringLiteral("KLVR"));
    mWindow->fitToScreen();
    applyTheme();
}

void MyApp::followTheme(ThemeBloc &theme, HiveServices &hive) {
    mHive = &hive;
    connect(&theme, &BlocBase::stateChanged, this, &MyApp::applyTheme, Qt::UniqueConnection);
    applyTheme();
}

MyApp::~MyApp() {
    // The window has no parent to delete it; if it is already gone, the pointer is null and this
    // does nothing.
    delete mWindow.data();
}

void MyApp::applyTheme() {
    const bool light = !mHive || mHive->getTheme();
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        ThemeDatas::apply(*app, light);
}

void MyApp::showWhenReady() {
    // The window shows once the event loop runs, while start-up goes on.
    QTimer::singleShot(0, this, [this] {
        if (!mWindow)
            return;
        // Back to the normal state first, so that the size set next applies to the window as
        // shown.
        if (mWindow->isFullScreen() || mWindow->isMaximized() || mWindow->isMinimized())
            mWindow->showNormal();
        mWindow->fitToScreen();
        mWindow->show();
        mWindow->raise();
        mWindow->activateWindow();
    });
}
