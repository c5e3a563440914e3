#include "base/common/dev_debug_extension.h"
#include "base/notes/rich_text.h"

#include "base/common/delays.h"
#include "base/common/logging.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>

namespace DevDebugExtension {

namespace {

// The console takes about this much per period; the rest waits for the next period.
constexpr qsizetype printBudget = 12 * 1024;
constexpr std::chrono::milliseconds printPeriod{1000};

void writeToStdout(const QString &line) {
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

struct ThrottledPrinter {
    std::mutex mutex;
    std::deque<QString> queue;
    std::function<void(const QString &)> sink;
    bool draining = false;
    qsizetype spent = 0;
    QElapsedTimer window;
};

ThrottledPrinter &printer() {
    static ThrottledPrinter instance;
    return instance;
}

void drain(bool freshPeriod);

void scheduleNextPeriod() {
    QTimer::singleShot(delays::ms(printPeriod), Qt::PreciseTimer, QCoreApplication::instance(),
                       [] { drain(true); });
}

// Only one drain runs at a time (the `draining` flag), so lines leave in the order they came.
void drain(bool freshPeriod) {
    ThrottledPrinter &p = printer();
    std::unique_lock lock(p.mutex);
    if (freshPeriod || !p.window.isValid() || p.window.elapsed() >= delays::ms(printPeriod)) {
        p.spent = 0;
        p.window.start();
    }
    // Without an event loop nothing could print a queued line later, so everything goes now.
    const bool canWait = QCoreApplication::instance() != nullptr;
    while (!p.queue.empty() && (!canWait || p.spent < printBudget)) {
        const QString line = std::move(p.queue.front());
        p.queue.pop_front();
        p.spent += line.size();
        const auto sink = p.sink ? p.sink : writeToStdout;
        lock.unlock();
        sink(line);
        lock.lock();
    }
    if (p.queue.empty()) {
        p.draining = false;
        return;
    }
    lock.unlock();
    scheduleNextPeriod();
}

} // namespace

void toLog(const QString &text, const QString &label) {
    qCDebug(klvrDev).noquote() << label + "=> " + text;
}

void toPrint(const QString &text) {
    ThrottledPrinter &p = printer();
    {
        std::lock_guard lock(p.mutex);
        p.queue.push_back(QStringLiteral("dev log => ") + text);
        if (p.draining)
            return;
        p.draining = true;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        drain(false);
    else
        QMetaObject::invokeMethod(
            app, [] { drain(false); }, Qt::QueuedConnection);
}

void setPrintSink(std::function<void(const QString &line)> sink) {
    ThrottledPrinter &p = printer();
    std::lock_guard lock(p.mutex);
    p.sink = std::move(sink);
}

QString capitalize(const QString &text) {
    if (text.isEmpty())
        return text;
    // A character outside the basic plane takes two units; both go through the upper-casing.
    const qsizetype head =
        text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate() ? 2 : 1;
    return text.left(head).toUpper() + text.mid(head);
}

namespace {
// Lengths count characters, not UTF-16 units, so a cut never splits a surrogate pair.
qsizetype characterCount(const QString &text) {
    return static_cast<qsizetype>(text.toUcs4().size());
}

QString firstCharacters(const QString &text, qsizetype count) {
    const QList<uint> codes = text.toUcs4();
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codes.constData()),
                             std::min<qsizetype>(count, codes.size()));
}
} // namespace

QString makeSmall(const QString &text, std::optional<int> max) {
    const qsizetype length = characterCount(text);
    if (length == 0)
        return text;
    if (length <= 37)
        return capitalize(text);
    if (max) {
        const qsizetype limit = std::max(0, *max);
        if (length < limit)
            return text;
        return firstCharacters(text, limit);
    }
    return capitalize(firstCharacters(text, 35) + QStringLiteral("..."));
}

QString removeTags(const QString &input) {
    static const QRegularExpression numeric(QStringLiteral("&#(x[0-9a-fA-F]+|[0-9]+);"));
    struct Named {
        QLatin1StringView entity;
        QString replacement;
    };
    // "&amp;" first: an escaped entity such as "&amp;lt;" is meant to end as "<".
    static const Named named[] = {
        {QLatin1StringView("&amp;"), QStringLiteral("&")},
        {QLatin1StringView("&lt;"), QStringLiteral("<")},
        {QLatin1StringView("&gt;"), QStringLiteral(">")},
        {QLatin1StringView("&quot;"), QStringLiteral("\"")},
        {QLatin1StringView("&apos;"), QStringLiteral("'")},
        {QLatin1StringView("&nbsp;"), QStringLiteral(" ")},
        {QLatin1StringView("&#39;"), QStringLiteral("'")},
        {QLatin1StringView("&copy;"), QString(QChar(0x00A9))},
        {QLatin1StringView("&reg;"), QString(QChar(0x00AE))},
        {QLatin1StringView("&deg;"), QString(QChar(0x00B0))},
        {QLatin1StringView("&euro;"), QString(QChar(0x20AC))},
    };

    // One pass, not the pattern: a long run of "<" without a ">" would cost its square.
    QString text = rich_text::removeTagMarks(input);
    for (const Named &n : named)
        text.replace(n.entity, n.replacement);

    QString decoded;
    decoded.reserve(text.size());
    qsizetype last = 0;
    auto it = numeric.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        decoded += QStringView(text).mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const QString number = m.captured(1);
        bool ok = false;
        const qulonglong code = number.startsWith(QLatin1Char('x')) ? number.mid(1).toULongLong(&ok, 16)
                                                                    : number.toULongLong(&ok, 10);
        // A number too long to read, a code past the last character or a lone surrogate half
        // stays as it stood rather than becoming broken text.
        const bool valid = ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (valid) {
            const char32_t c = static_cast<char32_t>(code);
            decoded += QString::fromUcs4(&c, 1);
        } else {
            decoded += m.capturedView(0);
        }
    }
    decoded += QStringView(text).mid(last);
    return decoded.trimmed();
}

QString removeInt(const QString &input) {
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    QString text = input;
    text.remove(digits);
    text.remove(QLatin1Char('('));
    text.remove(QLatin1Char(')'));
    return text.toLower().trimmed();
}

} // namespace DevDebugExtension
