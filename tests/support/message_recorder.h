#pragma once

// Records every snack bar and top banner that shows anywhere in the application, by its text, so
// that tests see messages whose display time (scaled down in tests) is over before they look.

#include "Utils/extensions.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace test_support {

class MessageRecorder : public QObject {
public:
    MessageRecorder() { qApp->installEventFilter(this); }
    ~MessageRecorder() override { qApp->removeEventFilter(this); }

    QStringList snacks;
    QStringList banners;

    void clear() {
        snacks.clear();
        banners.clear();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (auto *banner = qobject_cast<TopSnackBar *>(widget)) {
            banners.append(banner->message);
        } else if (widget->objectName() == QLatin1String("klvrSnack")) {
            if (auto *label = widget->findChild<QLabel *>(QStringLiteral("message")))
                snacks.append(label->text());
        }
        return false;
    }
};

} // namespace test_support
