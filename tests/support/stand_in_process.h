#pragma once

// One running stand-in service (tools/stand_in_service), started as ./run starts it and stopped
// with its object. Stopping and starting it again on the same port is how tests take the service
// away from the client and bring it back.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace test_support {

class StandInProcess {
public:
    // A busy machine starts Python slowly.
    static constexpr int timeoutMs = 30000;

    StandInProcess() = default;
    StandInProcess(const StandInProcess &) = delete;
    StandInProcess &operator=(const StandInProcess &) = delete;
    ~StandInProcess() { stop(); }

    static QString scriptPath();

    // Starts it (on `port`, 0 for any free one) and reads the port line; false (with `error` set)
    // when that fails.
    bool start(const QStringList &extra, quint16 port = 0);
    void stop();
    bool running() const { return process.state() != QProcess::NotRunning; }

    QProcess process;
    QString firstLine;
    QString origin;
    quint16 port = 0;
    QString error;
};

} // namespace test_support
