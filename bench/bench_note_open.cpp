// A long note opened in the note pane, beside a plain QTextEdit showing the same note, in the same
// run:
//  - BM_OpenNote/<KB>: from the click on a completed visit (the pane made, as the home screen makes
//    it on the click) through the note's fetch from a local server on a thread of its own and the
//    reading of its reply, to every section holding its text and the pane painted. Each side runs
//    in a process of its own that opens the note several times: "first_ms" is the first open of
//    the process (the first open of a session), "open_ms" the median of the later ones. The plain
//    reference makes a QTextEdit at the same click, sends the same request to the same server,
//    reads the reply with QJsonDocument and sets the whole note as one HTML text, until painted.
//    Both under the application's style sheet, and both have talked to the server once before the
//    first click, as the home screen has by then. The KLVR side prepares the note view as the home
//    screen does while it stands idle before the first click (KLVR_NOTE_UNPREPARED leaves that out). The
//    ratios are KLVR over plain, and KLVR's first open over its later ones.
//  - BM_TypeInNote/<KB>: one key typed in the middle of the note's longest section, from the key
//    press to the repaint of the editor (median of the iterations), beside a plain QTextEdit
//    holding that section.
//  - BM_SectionSteps/<KB>: the steps a section's text goes through on its way into a card.
//  - BM_PastePicture: a camera's photograph (4000x3000, about 1 MB of JPEG) pasted as a web page
//    puts it on the clipboard, into a section editor between two lines of text: from the paste to
//    the repaint, then one key typed after it to the repaint (median and slowest of 15), and the
//    processor time the editor takes over a second at rest afterwards; beside a plain QTextEdit
//    showing the same decoded picture at the editor's width.

#include "base/notes/rich_text.h"
#include "base/visits/appointment_details.h"
#include "state/notes/pc_soap_notes_bloc.h"
#include "views/common/theme_datas.h"
#include "views/notes/new_expandable_widget.h"
#include "views/notes/pc_soup_note.h"
#include "views/notes/rich_text_editor.h"

#include "client_services.h"
#include "long_note.h"
#include "reply_server.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <QApplication>
#include <QBuffer>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using namespace long_note;

const char *const kChildFlag = "--open-child=";
constexpr int kOpens = 8;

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

// Runs the event loop for `ms`, as the window idles between two clicks.
void idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    drain();
}

// The server's answer to the note request: the note of `kb` kilobytes as the service sends it.
QByteArray noteReply(int kb) {
    Json row = bigNote(kb).toJson();
    row["id"] = 12;
    Json list = Json::array();
    list.push_back(row);
    Json body = Json::object();
    body["status"] = "success";
    body["SOAP"] = list;
    return QByteArray::fromStdString(body.dump());
}

// Watches for the open to end: once `ready` holds, the next paint of a widget under `root`, or
// `ready` itself when nothing is left to paint (the last text went to a card out of sight).
class ShownWatch : public QObject {
public:
    ShownWatch(QWidget *root, std::function<bool()> ready) : mRoot(root), mReady(std::move(ready)) {
        qApp->installEventFilter(this);
    }
    ~ShownWatch() override { qApp->removeEventFilter(this); }
    // From `clock`'s start; -1 when it did not happen within the limit.
    double run(const QElapsedTimer &clock, int limit = 30000) {
        mClock = &clock;
        // A beat that wakes the loop to look, without spinning it.
        QTimer beat;
        beat.start(2);
        while (mShownAt < 0 && clock.elapsed() < limit) {
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            if (mReadyAt < 0 && mReady())
                mReadyAt = clock.nsecsElapsed();
            if (mReadyAt >= 0 && mShownAt < 0 && clock.nsecsElapsed() - mReadyAt > 100'000'000)
                mShownAt = mReadyAt;
        }
        return mShownAt < 0 ? -1 : double(mShownAt) / 1e6;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Paint || mShownAt >= 0 || !mClock || !mRoot)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || (widget != mRoot && !mRoot->isAncestorOf(widget)))
            return false;
        if (mReadyAt < 0 && mReady())
            mReadyAt = mClock->nsecsElapsed();
        if (mReadyAt >= 0)
            mShownAt = mClock->nsecsElapsed();
        return false;
    }

private:
    QPointer<QWidget> mRoot;
    std::function<bool()> mReady;
    const QElapsedTimer *mClock = nullptr;
    qint64 mReadyAt = -1;
    qint64 mShownAt = -1;
};

void tell(int open, double ms) {
    std::printf("open %d %.2f\n", open, ms);
    std::fflush(stdout);
}

QApplication *gApp = nullptr;

// The service, on a thread of its own: the note of `kb` kilobytes, and empty lists for the rest
// (macros, addenda).
std::unique_ptr<ThreadedReplyServer> noteServer(int kb) {
    const QByteArray note = noteReply(kb);
    return std::make_unique<ThreadedReplyServer>([note](const QByteArray &head) {
        if (head.contains("getAudioSoapNote"))
            return note;
        return QByteArray(R"({"status":"success","data":[]})");
    });
}

int klvrChild(int kb) {
    ThemeDatas::apply(*gApp, true);
    const std::unique_ptr<ThreadedReplyServer> server = noteServer(kb);
    bindClientTo(server->origin(), QStringLiteral("token"));

    QWidget window;
    window.resize(1366, 768);
    window.show();
    auto &locator = get_it_bindings::getIt();
    ApiServices &api = locator.get<ApiServices>();
    // The home screen stands a while before the first click, and prepares the note view meanwhile.
    if (!qEnvironmentVariableIsSet("KLVR_NOTE_UNPREPARED"))
        PCSoupNote::prepareFirstOpen(api);
    // The home screen's own requests have gone to the service before the click.
    QCoro::waitFor(api.getMacrosList());
    idle(500);
    for (int open = 1; open <= kOpens; ++open) {
        QElapsedTimer clock;
        clock.start();
        auto *pane = new PCSoupNote(api, locator.get<LocalDatas>(), locator.get<DioServices>(), visit(),
                                    1366 * 0.79, &window);
        pane->setGeometry(int(1366 * 0.21), 0, int(1366 * 0.79), 768);
        pane->show();
        ShownWatch watch(pane, [pane] {
            if (pane->bodyKind() != QLatin1String("loaded") || pane->cards().size() != 9)
                return false;
            const QList<NewExpandableWidget *> cards = pane->cards();
            return std::none_of(cards.begin(), cards.end(),
                                [](NewExpandableWidget *card) { return card->contentPending(); });
        });
        const double ms = watch.run(clock);
        if (ms < 0)
            return 2;
        tell(open, ms);
        idle(300);
        delete pane;
        drain();
    }
    locator.reset();
    return 0;
}

int plainChild(int kb) {
    ThemeDatas::apply(*gApp, true);
    const std::unique_ptr<ThreadedReplyServer> server = noteServer(kb);
    QNetworkAccessManager manager;
    // The note's sections as the reply names them, under their titles.
    const std::pair<const char *, const char *> sections[] = {{"Visit Summary", "visitsummary_note"},
                                                              {"Subjective", "subjective_note"},
                                                              {"ROS", "ros_note"},
                                                              {"Objective", "objective_note"},
                                                              {"Assessment", "assessment_note"},
                                                              {"Plan", "plan_note"},
                                                              {"Medical Coding", "medcode_note"},
                                                              {"Patient Instruction", "patient_instruction"},
                                                              {"Transcript", "assembly_ai_content"}};
    QWidget window;
    window.resize(1366, 768);
    window.show();
    // As on the other side: the service has been talked to before the click.
    QNetworkReply *before = manager.get(QNetworkRequest(QUrl(server->origin() + QStringLiteral("/macros"))));
    while (!before->isFinished())
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    before->deleteLater();
    idle(500);
    for (int open = 1; open <= kOpens; ++open) {
        QElapsedTimer clock;
        clock.start();
        auto *edit = new QTextEdit(&window);
        edit->setReadOnly(true);
        edit->setGeometry(int(1366 * 0.21), 0, int(1366 * 0.79), 768);
        edit->show();
        QNetworkRequest request(QUrl(server->origin() + QStringLiteral("/notes?action=getAudioSoapNote")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        QNetworkReply *reply = manager.post(request, QByteArray(R"({"AudioId":"4711"})"));
        bool read = false;
        QObject::connect(reply, &QNetworkReply::finished, edit, [&, reply] {
            const QJsonObject row = QJsonDocument::fromJson(reply->readAll())
                                        .object()
                                        .value(QStringLiteral("SOAP"))
                                        .toArray()
                                        .first()
                                        .toObject();
            reply->deleteLater();
            QString html;
            for (const auto &[title, key] : sections)
                html += QStringLiteral("<h3>") + QLatin1String(title) + QStringLiteral("</h3>") +
                        row.value(QLatin1String(key)).toString();
            edit->setHtml(html);
            read = true;
        });
        ShownWatch watch(edit, [&read] { return read; });
        const double ms = watch.run(clock);
        if (ms < 0 || edit->document()->isEmpty())
            return 2;
        tell(open, ms);
        idle(300);
        delete edit;
        drain();
    }
    return 0;
}

QString gSelf;

std::vector<double> runChild(const QString &which, int kb) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(gSelf, {QString::fromLatin1(kChildFlag) + which + QLatin1Char(':') + QString::number(kb)});
    process.waitForFinished(600000);
    std::vector<double> out;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n'))
        if (line.startsWith("open "))
            out.push_back(line.split(' ').value(2).toDouble());
    return out;
}

// The opens after the first: the first also pays for what a process does once.
double laterMedian(const std::vector<double> &values) {
    return median(
        std::vector<double>(values.begin() + std::min<std::size_t>(1, values.size()), values.end()));
}

void BM_OpenNote(benchmark::State &state) {
    const int kb = int(state.range(0));
    std::vector<double> klvr, plain;
    for (auto _ : state) {
        klvr = runChild(QStringLiteral("klvr"), kb);
        plain = runChild(QStringLiteral("plain"), kb);
    }
    if (klvr.size() != kOpens || plain.size() != kOpens) {
        state.SkipWithError("a child did not finish its opens");
        return;
    }
    const double open = laterMedian(klvr), plainOpen = laterMedian(plain);
    state.counters["open_ms"] = open;
    state.counters["plain_open_ms"] = plainOpen;
    state.counters["open_ratio"] = plainOpen > 0 ? open / plainOpen : 0;
    state.counters["first_ms"] = klvr.front();
    state.counters["plain_first_ms"] = plain.front();
    state.counters["first_over_later"] = open > 0 ? klvr.front() / open : 0;
    std::printf("note of %d KB, click to every section shown: %.1f ms (first open of the process %.1f ms, "
                "%.2fx the later); plain QTextEdit fed by the same fetch %.1f ms (first %.1f ms); ratio "
                "%.2fx, first opens %.2fx\n",
                kb, open, klvr.front(), open > 0 ? klvr.front() / open : 0, plainOpen, plain.front(),
                plainOpen > 0 ? open / plainOpen : 0, plain.front() > 0 ? klvr.front() / plain.front() : 0);
}

// From `act` to the next paint of `editor`'s viewport.
double toPaint(QTextEdit *editor, const std::function<void()> &act) {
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
    QElapsedTimer clock;
    clock.start();
    act();
    while (!painted && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    editor->viewport()->removeEventFilter(&seen);
    return ms;
}

// Types `keys` characters into the editor one by one; each figure is key press to the editor's
// next repaint.
std::vector<double> typeInto(QTextEdit *editor, int keys) {
    std::vector<double> out;
    for (int i = 0; i < keys; ++i) {
        const QChar c = QLatin1Char(char('a' + i % 26));
        out.push_back(toPaint(editor, [&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, QString(c));
            QApplication::sendEvent(editor, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, QString(c));
            QApplication::sendEvent(editor, &release);
        }));
        // What the key left queued (the card's change handling) belongs to the next key only if it
        // is still running; give it its turn.
        QApplication::processEvents();
    }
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
    auto &locator = get_it_bindings::getIt();
    auto *pane = new PCSoupNote(locator.get<ApiServices>(), locator.get<LocalDatas>(),
                                locator.get<DioServices>(), visit(), 1366 * 0.79, &window);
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

// A photograph's worth of detail: colour gradients under noise, which JPEG cannot squeeze small.
QByteArray photograph() {
    QImage image(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator noise(57);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(noise.bounded(24));
            line[x] = qRgb((x / 16 + n) % 256, (y / 12 + n) % 256, (x + y) / 28 % 256);
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 60);
    return jpeg;
}

double processorMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
           usage.ru_stime.tv_usec / 1e3;
}

struct PastingEditor : RichTextEditor {
    using RichTextEditor::insertFromMimeData;
};

void BM_PastePicture(benchmark::State &state) {
    const QByteArray jpeg = photograph();
    const QString html = QStringLiteral("<p>Wound on day 3:</p><p><img src=\"data:image/jpeg;base64,") +
                         QString::fromLatin1(jpeg.toBase64()) + QStringLiteral("\"></p><p>Healing well.</p>");
    double paste = 0, plainPaste = 0, idleMs = 0, plainIdleMs = 0;
    std::vector<double> keys, plainKeys;
    for (auto _ : state) {
        PastingEditor editor;
        editor.resize(int(1366 * 0.7), 700);
        editor.show();
        drain();
        editor.setFocus();
        QMimeData mime;
        mime.setHtml(html);
        paste += toPaint(&editor, [&] { editor.insertFromMimeData(&mime); });
        const std::vector<double> ours = typeInto(&editor, 15);
        if (!editor.toPlainText().contains(QStringLiteral("abcdefghijklmno")))
            state.SkipWithError("the typed text is not in the section");
        keys.insert(keys.end(), ours.begin(), ours.end());
        double before = processorMs();
        idle(1000);
        idleMs += processorMs() - before;

        QTextEdit plain;
        plain.resize(editor.size());
        plain.show();
        drain();
        plain.setFocus();
        plainPaste += toPaint(&plain, [&] {
            plain.document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("photo")),
                                          QImage::fromData(jpeg));
            plain.insertHtml(QStringLiteral("<p>Wound on day 3:</p><p><img src=\"photo\" width=\"%1\"></p>"
                                            "<p>Healing well.</p>")
                                 .arg(plain.viewport()->width() - 20));
        });
        const std::vector<double> typed = typeInto(&plain, 15);
        plainKeys.insert(plainKeys.end(), typed.begin(), typed.end());
        before = processorMs();
        idle(1000);
        plainIdleMs += processorMs() - before;
    }
    const double n = double(state.iterations());
    state.counters["jpeg_kb"] = double(jpeg.size()) / 1024;
    state.counters["paste_to_paint_ms"] = paste / n;
    state.counters["plain_paste_to_paint_ms"] = plainPaste / n;
    state.counters["key_to_paint_ms"] = median(keys);
    state.counters["key_to_paint_max_ms"] = *std::max_element(keys.begin(), keys.end());
    state.counters["plain_key_to_paint_ms"] = median(plainKeys);
    state.counters["plain_key_to_paint_max_ms"] = *std::max_element(plainKeys.begin(), plainKeys.end());
    state.counters["idle_cpu_ms_per_s"] = idleMs / n;
    state.counters["plain_idle_cpu_ms_per_s"] = plainIdleMs / n;
}

BENCHMARK(BM_PastePicture)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SectionSteps)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenNote)
    ->Arg(20)
    ->Arg(200)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_TypeInNote)->Arg(20)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    gApp = &app;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kChildFlag, std::strlen(kChildFlag)) != 0)
            continue;
        const QString child = QString::fromLatin1(argv[i] + std::strlen(kChildFlag));
        const int kb = child.section(QLatin1Char(':'), 1).toInt();
        return child.startsWith(QLatin1String("klvr")) ? klvrChild(kb) : plainChild(kb);
    }
    gSelf = QCoreApplication::applicationFilePath();
    // The typing run hands its pane the note itself: the pane's own load waits on a server that
    // never answers.
    const SilentServer silent;
    qputenv("KLVR_API_ORIGIN", silent.origin().toUtf8());
    get_it_bindings::getIt().registerSingleton(new LocalDatas);
    get_it_bindings::getIt().registerSingleton(new DioServices);
    get_it_bindings::getIt().registerSingleton(registeredApiServices());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    get_it_bindings::getIt().reset();
    return 0;
}
