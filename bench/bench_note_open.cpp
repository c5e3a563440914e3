// A long note in the note pane, beside a plain QTextBrowser/QTextEdit holding the same HTML, in the
// same run:
//  - BM_OpenNote/<KB>: from the loaded note handed to the pane to its first section painted
//    ("shown_ms"), and the longest stretch the interface thread went without running its timers
//    while the pane opened and laid out ("stall_ms"); the plain reference sets the whole note as
//    one HTML text on a QTextBrowser. The ratio is KLVR over plain.
//  - BM_TypeInNote/<KB>: one key typed in the middle of the note's longest section, from the key
//    press to the repaint of the editor (median of the iterations), beside a plain QTextEdit
//    holding that section.

#include "base/notes/rich_text.h"
#include "base/visits/appointment_details.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "state/notes/pc_soap_notes_bloc.h"
#include "views/notes/new_expandable_widget.h"
#include "views/notes/pc_soup_note.h"
#include "views/notes/rich_text_editor.h"

#include "long_note.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace long_note;

// Watches the interface thread: a 1 ms timer whose longest gap between two runs is the longest
// stall, and the first paint of a widget the predicate picks.
class Watch : public QObject {
public:
    explicit Watch(std::function<bool(QObject *)> painted) : mPainted(std::move(painted)) {
        qApp->installEventFilter(this);
        connect(&mTick, &QTimer::timeout, this, [this] {
            const qint64 now = mClock.nsecsElapsed();
            mLongest = std::max(mLongest, now - mLast);
            mLast = now;
        });
        mTick.setInterval(1);
    }
    ~Watch() override { qApp->removeEventFilter(this); }
    void start() {
        mClock.start();
        mLast = 0;
        mLongest = 0;
        mShownAt = -1;
        mTick.start();
    }
    // Runs the event loop for `ms` after the first paint (at most `limit` ms in all).
    void runUntilSettled(int ms, int limit = 20000) {
        while (mClock.elapsed() < limit &&
               (mShownAt < 0 || mClock.nsecsElapsed() - mShownAt < qint64(ms) * 1000000))
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        mTick.stop();
    }
    double shownMs() const { return mShownAt < 0 ? -1 : double(mShownAt) / 1e6; }
    double stallMs() const { return double(mLongest) / 1e6; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && mShownAt < 0 && mClock.isValid() && mPainted(watched))
            mShownAt = mClock.nsecsElapsed();
        return false;
    }

private:
    std::function<bool(QObject *)> mPainted;
    QTimer mTick;
    QElapsedTimer mClock;
    qint64 mLast = 0;
    qint64 mLongest = 0;
    qint64 mShownAt = -1;
};

bool isCardEditorViewport(QObject *object) {
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget || !widget->parentWidget())
        return false;
    auto *editor = qobject_cast<RichTextEditor *>(widget->parentWidget());
    return editor && editor->viewport() == widget && !editor->document()->isEmpty();
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void drain() {
    for (int i = 0; i < 5; ++i) {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

void BM_OpenNote(benchmark::State &state) {
    const int kb = int(state.range(0));
    const Soap soap = bigNote(kb);
    const QString whole = wholeNoteHtml(soap);
    std::vector<double> shown, stall, plainShown, plainStall;
    for (auto _ : state) {
        QWidget window;
        window.resize(1366, 768);
        window.show();
        drain();
        // The plain reference: the whole note on one browser.
        {
            QPointer<QTextBrowser> browser = new QTextBrowser(&window);
            browser->setGeometry(0, 0, 1366, 768);
            browser->show();
            drain();
            Watch watch([&](QObject *o) {
                return browser && o == browser->viewport() && !browser->document()->isEmpty();
            });
            watch.start();
            QTimer::singleShot(0, browser, [&] { browser->setHtml(whole); });
            watch.runUntilSettled(400);
            plainShown.push_back(watch.shownMs());
            plainStall.push_back(watch.stallMs());
            delete browser;
            drain();
        }
        // The pane: its own fetch fails at once (no service here); the loaded note is handed in.
        {
            auto *pane = new PCSoupNote(visit(), 1366 * 0.79, &window);
            pane->setGeometry(0, 0, int(1366 * 0.79), 768);
            pane->show();
            drain();
            Watch watch(isCardEditorViewport);
            watch.start();
            QTimer::singleShot(0, pane, [&] {
                pane->bloc()->add(PCSoapNotesBloc::PCSoapExpand{true, soap, {}});
            });
            watch.runUntilSettled(400);
            shown.push_back(watch.shownMs());
            stall.push_back(watch.stallMs());
            if (pane->cards().size() != 9)
                state.SkipWithError("the pane does not show every section");
            delete pane;
            drain();
        }
    }
    const double s = median(shown), ps = median(plainShown);
    state.counters["shown_ms"] = s;
    state.counters["stall_ms"] = median(stall);
    state.counters["plain_shown_ms"] = ps;
    state.counters["plain_stall_ms"] = median(plainStall);
    state.counters["shown_ratio"] = ps > 0 ? s / ps : 0;
}

// Types `keys` characters into the editor one by one; each figure is key press to the editor's
// next repaint.
std::vector<double> typeInto(QTextEdit *editor, int keys) {
    std::vector<double> out;
    bool painted = false;
    struct PaintSeen : QObject {
        bool *flag;
        explicit PaintSeen(bool *f) : flag(f) {}
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::Paint)
                *flag = true;
            return false;
        }
    } seen(&painted);
    editor->viewport()->installEventFilter(&seen);
    for (int i = 0; i < keys; ++i) {
        painted = false;
        const QChar c = QLatin1Char(char('a' + i % 26));
        QElapsedTimer clock;
        clock.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, QString(c));
        QApplication::sendEvent(editor, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, QString(c));
        QApplication::sendEvent(editor, &release);
        while (!painted && clock.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        out.push_back(double(clock.nsecsElapsed()) / 1e6);
        // What the key left queued (the card's change handling) belongs to the next key only if it
        // is still running; give it its turn.
        QApplication::processEvents();
    }
    editor->viewport()->removeEventFilter(&seen);
    return out;
}

void placeCaretInMiddle(QTextEdit *editor) {
    QTextCursor cursor(editor->document());
    cursor.setPosition(editor->document()->characterCount() / 2);
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor->setTextCursor(cursor);
    editor->setFocus();
}

void BM_TypeInNote(benchmark::State &state) {
    const int kb = int(state.range(0));
    const Soap soap = bigNote(kb);
    constexpr int keys = 15;
    std::vector<double> ours, plain;
    QWidget window;
    window.resize(1366, 768);
    window.show();
    drain();
    auto *pane = new PCSoupNote(visit(), 1366 * 0.79, &window);
    pane->setGeometry(0, 0, int(1366 * 0.79), 768);
    pane->show();
    pane->bloc()->add(PCSoapNotesBloc::PCSoapExpand{true, soap, {}});
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    NewExpandableWidget *card = pane->card(QStringLiteral("Transcript"));
    if (!card) {
        state.SkipWithError("no transcript card");
        return;
    }
    card->handleIconPress(QStringLiteral("edit"));
    drain();
    placeCaretInMiddle(card->editor());
    drain();
    auto *plainEditor = new QTextEdit;
    plainEditor->resize(1000, 700);
    plainEditor->setHtml(soap.assembly_ai_content.value_or(QString()));
    plainEditor->show();
    drain();
    placeCaretInMiddle(plainEditor);
    drain();
    for (auto _ : state) {
        const std::vector<double> a = typeInto(card->editor(), keys);
        const std::vector<double> b = typeInto(plainEditor, keys);
        ours.insert(ours.end(), a.begin(), a.end());
        plain.insert(plain.end(), b.begin(), b.end());
    }
    if (!card->editor()->toPlainText().contains(QStringLiteral("abcdefghijklmno")))
        state.SkipWithError("the typed text is not in the section");
    const double m = median(ours), p = median(plain);
    state.counters["key_to_paint_ms"] = m;
    state.counters["key_to_paint_max_ms"] = *std::max_element(ours.begin(), ours.end());
    state.counters["plain_key_to_paint_ms"] = p;
    state.counters["ratio"] = p > 0 ? m / p : 0;
    delete plainEditor;
    delete pane;
    drain();
}

// The steps a section's text goes through on its way into a card, for the note's longest section.
void BM_SectionSteps(benchmark::State &state) {
    const QString html = bigNote(int(state.range(0))).assembly_ai_content.value_or(QString());
    double sanitize = 0, import = 0, write = 0, layout = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const QString clean = rich_text::sanitizeHtml(html);
        sanitize += double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        rich_text::SafeTextDocument document;
        document.setHtml(clean);
        import += double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        benchmark::DoNotOptimize(rich_text::toHtml(document));
        write += double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        document.setTextWidth(900);
        benchmark::DoNotOptimize(document.size());
        layout += double(clock.nsecsElapsed()) / 1e6;
    }
    const double n = double(state.iterations());
    state.counters["sanitize_ms"] = sanitize / n;
    state.counters["import_ms"] = import / n;
    state.counters["write_ms"] = write / n;
    state.counters["layout_ms"] = layout / n;
}

BENCHMARK(BM_SectionSteps)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenNote)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TypeInNote)->Arg(20)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    get_it_bindings::getIt().registerSingleton(new LocalDatas);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    get_it_bindings::getIt().reset();
    return 0;
}
