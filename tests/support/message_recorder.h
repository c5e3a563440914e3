#pragma once

// Records every snack bar and top banner handed to a window's message host, by its text, so that
// tests see messages whose display time (scaled down in tests) is over before they look. A message
// is recorded when it joins its window, which also holds for windows that are never shown.

#include "views/common/extensions.h"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace test_support {

class MessageRecorder : public QObject {
public:
    // With a window, only the messages of that window are recorded; without, those of every window.
    explicit MessageRecorder(QWidget *window = nullptr) : mWindow(window), mAnyWindow(!window) {
        qApp->installEventFilter(this);
    }
    ~MessageRecorder() override { qApp->removeEventFilter(this); }

    QStringList snacks;
    QStringList banners;

    void clear() {
        snacks.clear();
        banners.clear();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::ChildAdded || !watched->isWidgetType())
            return false;
        if (!mAnyWindow && watched != mWindow.data())
            return false;
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (auto *banner = qobject_cast<TopSnackBar *>(child)) {
            banners.append(banner->message);
        } else if (child->objectName() == QLatin1String("klvrSnack") ||
                   child->objectName() == QLatin1String("klvrSnackAction") ||
                   child->objectName() == QLatin1String("cleanedSnack")) {
            auto *label = child->findChild<QLabel *>(QStringLiteral("message"));
            snacks.append(label ? label->text() : QStringLiteral("<no label>"));
        }
        return false;
    }

private:
    QPointer<QWidget> mWindow;
    bool mAnyWindow;
};

} // namespace test_support
