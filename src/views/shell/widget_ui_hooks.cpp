/*
 * Carries out the ui_hooks callbacks with the widget classes, so that code which knows only
 * QObject contexts can show messages and change screens. install() fills the table of hooks and
 * sets the file dialog; signInPort() hands out a separate callback built from the same functions.
 */
#include "views/shell/widget_ui_hooks.h"

#include "services/common/file_picker_services.h"
#include "services/common/ui_hooks.h"
#include "views/common/extensions.h"
#include "views/shell/custom_app_bar.h"
#include "views/shell/navigator.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QWidget>

namespace widget_ui_hooks {

namespace {

// A context that is not a widget is no screen: nothing is shown for it.
bool screenOf(QObject *context, QWidget **widget) {
    *widget = qobject_cast<QWidget *>(context);
    // A null context passes too and leaves *widget null, so true means "go on", not "there is a
    // widget".
    return !context || *widget;
}

// Tells whether the message was shown. The top banner counts as shown once asked for, while a
// snack counts only if toSnack() returns something.
bool show(QObject *context, const QString &text, ui_hooks::Banner banner) {
    QWidget *widget = nullptr;
    if (!screenOf(context, &widget))
        return false;
    if (banner == ui_hooks::Banner::Top) {
        extensions::showTopSnack(widget, text);
        return true;
    }
    return !ContextExtension::toSnack(widget, text).isNull();
}

QObject *mainWindow() {
    return MainWindow::instance();
}

void pop(QObject *context) {
    QWidget *widget = nullptr;
    if (screenOf(context, &widget))
        ContextExtension::navigatorPop(widget);
}

QObject *replaceAll(QObject *context, const QString &route) {
    QWidget *widget = nullptr;
    if (!screenOf(context, &widget))
        return nullptr;
    // Taken first: the context is usually one of the routes removed.
    const QPointer<Navigator> navigator = Navigator::of(widget);
    ContextExtension::navigationPushRemoveUntil(widget, route);
    // The screen now on top, which signInPort() uses as the context of its message; null if the
    // navigator is gone.
    return navigator ? navigator->topWidget() : nullptr;
}

[[nodiscard]] QCoro::Task<bool> settleExpiredSession(QObject *window) {
    return CustomAppBar::settleExpiredSession(QPointer<QWidget>(qobject_cast<QWidget *>(window)));
}

void sessionEnded(QObject *window, std::function<void()> signIn) {
    auto *main = qobject_cast<MainWindow *>(window);
    // A null window, or an object of another type, falls back to the one main window.
    if (!main)
        main = MainWindow::instance();
    if (main)
        main->showSessionEnded(std::move(signIn));
}

QStringList openWithFileDialog(const QString &caption, const QString &filter) {
    const QString path =
        QFileDialog::getOpenFileName(QApplication::activeWindow(), caption, QString(), filter);
    return path.isEmpty() ? QStringList() : QStringList{path};
}

} // namespace

ApiServices::SignInPort signInPort() {
    return [](QObject *window, const QString &message) {
        // Navigation comes first, so that the message hangs on the screen that stays; the old
        // window serves only when no new screen came back.
        QObject *top = replaceAll(window, QStringLiteral("/landing_screen"));
        widget_ui_hooks::show(top ? top : window, message, ui_hooks::Banner::Snack);
    };
}

void install() {
    ui_hooks::Hooks hooks;
    hooks.show = &show;
    hooks.mainWindow = &mainWindow;
    hooks.pop = &pop;
    hooks.replaceAll = &replaceAll;
    hooks.settleExpiredSession = &settleExpiredSession;
    hooks.sessionEnded = &sessionEnded;
    ui_hooks::install(std::move(hooks));
    FilePickerServices::setDefaultDialog(&openWithFileDialog);
}

} // namespace widget_ui_hooks
