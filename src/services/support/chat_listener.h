#pragma once

#include <QObject>
#include <QTimer>

class LocalDatas;

// Counts offline periods of the session for the scribe chat. Registered lazily; building it
// starts its timer.
class ChatListener : public QObject {
    Q_OBJECT
public:
    struct ChatCount {};

    // The session must outlive the listener.
    explicit ChatListener(const LocalDatas &session, QObject *parent = nullptr);

    static int instancesBuilt();

Q_SIGNALS:
    void chatCount();

private:
    const LocalDatas &mSession;
    QTimer mTimer;
};
