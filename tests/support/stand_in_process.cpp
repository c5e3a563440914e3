#include "support/stand_in_process.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStandardPaths>

namespace test_support {

QString StandInProcess::scriptPath() {
    return QStringLiteral(KLVR_SOURCE_DIR "/tools/stand_in_service/stand_in.py");
}

bool StandInProcess::start(const QStringList &extra, quint16 wanted) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        error = QStringLiteral("python3 not found");
        return false;
    }
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(python, QStringList{scriptPath(), QStringLiteral("--port"), QString::number(wanted),
                                      QStringLiteral("--exit-on-stdin-eof"), QStringLiteral("--quiet")} +
                              extra);
    if (!process.waitForStarted(timeoutMs)) {
        error = QStringLiteral("not started: ") + process.errorString();
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // Waiting in slices of 200 ms lets the loop end on whichever comes first: a whole line, the
    // time limit or the exit of the child. In the last two cases the line read below does not
    // match the pattern.
    while (!process.canReadLine() && clock.elapsed() < timeoutMs && process.state() == QProcess::Running)
        process.waitForReadyRead(200);
    firstLine = QString::fromUtf8(process.readLine()).trimmed();
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral(R"(listening on http://127\.0\.0\.1:(\d+))")));
    const auto match = pattern.match(firstLine);
    if (!match.hasMatch()) {
        error = QStringLiteral("unexpected first line: ") + firstLine;
        return false;
    }
    // toUShort gives 0 for a number above 65535, and the return value below turns that into a
    // failed start.
    port = match.captured(1).toUShort();
    origin = QStringLiteral("http://127.0.0.1:%1").arg(port);
    return port != 0;
}

void StandInProcess::stop() {
    if (process.state() == QProcess::NotRunning)
        return;
    // The child was started with --exit-on-stdin-eof, so closing its input asks it to leave by
    // itself. It has five seconds for that before it is killed, and the second wait collects the
    // killed process.
    process.closeWriteChannel();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace test_support
