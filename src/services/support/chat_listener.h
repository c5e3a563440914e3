#pragma once

#include <QObject>
#include <QTimer>

// Counts offline periods for the scribe chat. Registered lazily; building it starts its timer.
class ChatListener : public QObject {
    Q_OBJECT
public:
    struct ChatCount {};

    explicit ChatListener(QObject *parent = nullptr);

    static int instancesBuilt();

Q_SIGNALS:
    void chatCount();

private:
    QTimer mTimer;
};
