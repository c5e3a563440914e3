#pragma once

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

// What the layers without widgets (services, state holders) may ask of the screens. They hold
// their screens only as QObjects; the view layer installs these hooks at start-up. Until it does
// (a program without a window), nothing is shown or navigated and every call says so.
namespace ui_hooks {

enum class Banner {
    // The floating snack bar of the screen.
    Snack,
    // The success banner at the top centre of the screen's window.
    Top,
};

struct Hooks {
    // Shows the text on the screen `context` (null: the main window). False when nothing was shown.
    std::function<bool(QObject *context, const QString &text, Banner banner)> show;
    // The main window, or null while there is none.
    std::function<QObject *()> mainWindow;
    // Pops the top route of the context's navigator.
    std::function<void(QObject *context)> pop;
    // Pushes the named route as the only one left on the context's navigator, and gives the new
    // top screen (null when the context had no navigator).
    std::function<QObject *(QObject *context, const QString &route)> replaceAll;
    // Before a session the service has ended goes: asks about the unsaved work inside the window
    // as a sign-out would, saying that the session has expired. Completes with true when nothing
    // stands in the way of the sign-in any more, false when the provider stays.
    std::function<QCoro::Task<bool>(QObject *window)> settleExpiredSession;
    // The provider stays in a session the service has ended: the window says so until `signIn`
    // is empty again, and asking to sign in (or leaving the page) calls `signIn`.
    std::function<void(QObject *window, std::function<void()> signIn)> sessionEnded;
};

void install(Hooks hooks);

bool show(QObject *context, const QString &text, Banner banner = Banner::Snack);
QObject *mainWindow();
void pop(QObject *context);
QObject *replaceAll(QObject *context, const QString &route);
// True at once without a hook: no screen holds anything to ask about.
[[nodiscard]] QCoro::Task<bool> settleExpiredSession(QObject *window);
void sessionEnded(QObject *window, std::function<void()> signIn);

} // namespace ui_hooks
