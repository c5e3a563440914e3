#pragma once

#include "base/common/value_extensions.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QTime>
#include <QVariant>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

class QGraphicsOpacityEffect;
class QVariantAnimation;
class SnackBarController;

// Navigation, messages and dialogs, called with the widget of the screen that asks (its "context").
// A null context, or one outside any window, is served by the main window.
namespace ContextExtension {

// Pushes the named route and records the context for the server client's messages.
void navigationPush(QWidget *context, const QString &name, const QVariant &arg = QVariant());
// Pushes the named route as the only one left, and records the new route's screen: the caller is
// being removed and could not show anything any more.
void navigationPushRemoveUntil(QWidget *context, const QString &name);
// Pushes the named route, waits for it to be popped, then records the context (when it is still
// there). Gives the pop value, or none.
[[nodiscard]] QCoro::Task<QVariant> forwardAndBack(QWidget *context, QString name, QVariant arg = QVariant());
// Pops the top route (screen, dialog or loader) with the value. Records nothing.
void navigatorPop(QWidget *context, const QVariant &value = QVariant());
// navigatorPop as a callback taking the value.
std::function<void(const QVariant &)> navigatorPopCallback(QWidget *context);

// Floating snack bar in the upper right: left margin `width` px (default 75% of the window width).
QPointer<SnackBarController> toSnack(QWidget *context, const QString &message,
                                     std::optional<double> width = std::nullopt);
// "Your recording is too short!" across the bottom, with the action "Delete" running onTap.
QPointer<SnackBarController> toSnackWithButton(QWidget *context, std::function<void()> onTap);

// The modal loader; the caller closes it with navigatorPop. Completes when it is closed.
[[nodiscard]] QCoro::Task<QVariant> showPopUpLoader(QWidget *context);
// A line under the loader of the route `loaderRoute` (how far a long step has come), while that
// loader is the top route of context's navigator; nothing otherwise.
void setLoaderText(QWidget *context, int loaderRoute, const QString &text);

struct AlertOptions {
    bool barrierDismissible = true;
    // Runs on the second button instead of closing the dialog.
    std::function<void()> cancelOnTap;
    std::optional<QString> cancelText; // "CANCEL" when not given
    // Buttons run right to left, so OK stands on the right.
    bool changePlace = false;
    std::optional<QString> okText; // "OK" when not given
    // The keyboard starts on the second button: for questions whose OK gives up or deletes what
    // the provider made, so that Enter alone loses nothing.
    bool cancelIsDefault = false;
    // Runs on Esc instead of the second button: for a form that asks before its draft goes.
    std::function<void()> onEscape;
};

// A confirmation dialog: title, content (owned by the dialog; may be null), OK and CANCEL. The OK
// button only runs onOk, which closes the dialog through navigatorPop. Gives the value it was
// closed with.
[[nodiscard]] QCoro::Task<QVariant> showAlertPopUp(QWidget *context, QWidget *content,
                                                   std::function<void()> onOk, const QString &title,
                                                   AlertOptions options = AlertOptions());
// A dialog holding the viewer (owned by the dialog); a press outside closes it.
[[nodiscard]] QCoro::Task<QVariant> showContentDialog(QWidget *context, QWidget *viewer);

} // namespace ContextExtension

// The success banner: slides down and fades in over 400 ms at the top centre of its window.
class TopSnackBar : public QWidget {
    Q_OBJECT
public:
    explicit TopSnackBar(const QString &message, QWidget *parent = nullptr);

    const QString message;

    // 0 to 1 through the entrance.
    double progress() const;
    // The width that shows the message on one line; wider than the window, it wraps instead.
    int oneLineWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void step(double t);

    QVariantAnimation *mController;
    QGraphicsOpacityEffect *mFade;
    QPoint mFinalPos;
    bool mStarted = false;
};

namespace extensions {
// Shows a TopSnackBar over everything in the context's window; it is removed after 3 s.
void showTopSnack(QWidget *context, const QString &message);
} // namespace extensions

namespace ColorExtenstion {
// The colour at an opacity from 0 to 1.
QColor getOpacity(const QColor &color, double opacity);
} // namespace ColorExtenstion
