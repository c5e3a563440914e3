#pragma once

// The stand-in service (tools/stand_in_service) on a free port of 127.0.0.1 for a benchmark,
// stopped with its object. The caller names the script: only a benchmark's own source is given
// the source tree's path.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

struct StandInLaunch {
    QProcess process;
    QString origin;

    // Starts it with `extra` arguments and reads the line that gives its origin.
    bool start(const QString &script, const QStringList &extra) {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral("python3"),
                      QStringList{script, QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--quiet")} +
                          extra);
        if (!process.waitForStarted(10000))
            return false;
        QByteArray line;
        while (!line.contains('\n')) {
            if (!process.waitForReadyRead(15000))
                return false;
            line += process.readAllStandardOutput();
        }
        const QByteArray prefix = "listening on ";
        if (!line.startsWith(prefix))
            return false;
        origin = QString::fromUtf8(line.mid(prefix.size()).trimmed());
        return true;
    }
    void stop() {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
    }
    ~StandInLaunch() { stop(); }
};
