// The scribe chat's message list: 10,000 messages shown, one more arriving, the memory a message
// holds, and one message of the largest size a frame may have. Each figure for the chat's own
// view and delegate is measured beside a plain QListView over the same model, in the same run.

#include "../tests/support/heap_bytes.h"
#include "base/support/support_model.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/support/socket_services.h"
#include "views/common/card_list_view.h"
#include "views/support/chat_message_model.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPixmap>
#include <QScrollBar>

#include <memory>

namespace {

const QString kScribe = QStringLiteral("301");
const QString kProvider = QStringLiteral("101");

SupportModel message(int i, int length = 0) {
    SupportModel m;
    const bool own = i % 3 == 0;
    m.sender = own ? kProvider : kScribe;
    m.receiver = own ? kScribe : kProvider;
    m.message = length > 0 ? QStringLiteral("word ").repeated(length / 5)
                           : QStringLiteral("Message %1: could you look at today's second note?").arg(i);
    m.is_read = 1;
    m.date = QDateTime(QDate(2026, 11, 1), QTime(8, 0)).addSecs(qint64(i) * 137);
    return m;
}

QList<SupportModel> history(int count) {
    QList<SupportModel> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(message(i));
    return out;
}

// The chat's list or the plain reference, at the panel's size, over the model.
std::unique_ptr<QAbstractItemView> makeView(bool reference, ChatMessageModel *model) {
    std::unique_ptr<QAbstractItemView> view;
    if (reference) {
        auto *plain = new QListView;
        plain->setWordWrap(true);
        view.reset(plain);
    } else {
        auto *list = new CardListView;
        list->setCardDelegate(new ChatBubbleDelegate(list));
        list->setFollowsEnd(true);
        view.reset(list);
    }
    view->resize(350, 330);
    view->setModel(model);
    return view;
}

// Lays out and paints the view once, at its end, as the panel first shows it.
void showAtEnd(QAbstractItemView *view) {
    if (auto *plain = qobject_cast<QListView *>(view))
        plain->doItemsLayout();
    view->scrollToBottom();
    benchmark::DoNotOptimize(view->viewport()->grab());
}

void BM_ShowHistory(benchmark::State &state) {
    const bool reference = state.range(1) != 0;
    const QList<SupportModel> messages = history(int(state.range(0)));
    for (auto _ : state) {
        ChatMessageModel model;
        model.setScribeId(kScribe);
        model.setMessages(messages);
        QElapsedTimer clock;
        clock.start();
        auto view = makeView(reference, &model);
        showAtEnd(view.get());
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.SetLabel(reference ? "plain QListView" : "chat list");
}

// One message arriving at the end of a long history that is shown: appended, laid out, painted.
void BM_OneIncoming(benchmark::State &state) {
    const bool reference = state.range(1) != 0;
    ChatMessageModel model;
    model.setScribeId(kScribe);
    model.setMessages(history(int(state.range(0))));
    auto view = makeView(reference, &model);
    showAtEnd(view.get());
    int next = int(state.range(0));
    for (auto _ : state) {
        const QList<SupportModel> one{message(next++)};
        QElapsedTimer clock;
        clock.start();
        model.appendMessages(one);
        showAtEnd(view.get());
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.SetLabel(reference ? "plain QListView" : "chat list");
}

// One message of `length` characters among a few short ones, shown at the end and then scrolled
// through and back ten steps, each step painted: as one word without a space (arg 1) beside the
// same length in words of eight letters (arg 0), the plain reference of the same run.
void BM_LongWordBesideWords(benchmark::State &state) {
    const int length = int(state.range(0));
    const bool oneWord = state.range(1) != 0;
    QList<SupportModel> messages = history(6);
    SupportModel longOne = message(7);
    longOne.message =
        oneWord ? QString(length, QLatin1Char('m')) : QStringLiteral("mmmmmmm ").repeated(length / 8);
    messages.insert(3, longOne);
    for (auto _ : state) {
        ChatMessageModel model;
        model.setScribeId(kScribe);
        model.setMessages(messages);
        QElapsedTimer clock;
        clock.start();
        auto view = makeView(false, &model);
        showAtEnd(view.get());
        QScrollBar *bar = view->verticalScrollBar();
        for (int step = 0; step < 10; ++step) {
            bar->setValue(bar->maximum() * (step % 5) / 4);
            benchmark::DoNotOptimize(view->viewport()->grab());
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        card_text::forgetLayouts();
    }
    state.SetLabel(oneWord ? "one word" : "the same length in words");
}

// Heap bytes a message holds once shown: the model's row and what the view keeps of it.
void BM_MemoryPerMessage(benchmark::State &state) {
    const bool reference = state.range(1) != 0;
    const int count = int(state.range(0));
    double perMessage = 0;
    for (auto _ : state) {
        ChatMessageModel emptyModel;
        auto warm = makeView(reference, &emptyModel);
        showAtEnd(warm.get());
        const qint64 before = test_support::heapBytes();
        {
            auto model = std::make_unique<ChatMessageModel>();
            model->setScribeId(kScribe);
            model->setMessages(history(count));
            auto view = makeView(reference, model.get());
            showAtEnd(view.get());
            // Everything of a message: its texts, its row, what the view keeps of it.
            perMessage = double(test_support::heapBytes() - before) / count;
        }
    }
    state.counters["bytes_per_message"] = perMessage;
    state.SetLabel(reference ? "plain QListView" : "chat list");
}

// One message of the largest size a frame may carry, shown: the heap it takes beside its text.
void BM_LargestMessage(benchmark::State &state) {
    const bool reference = state.range(0) != 0;
    // A frame's JSON quotes the text: the text itself stays a little under the cap.
    const int length = int(SocketServices::maxMessageBytes) - 200;
    double ratio = 0;
    for (auto _ : state) {
        const qint64 before = test_support::heapBytes();
        qint64 peak = 0;
        {
            ChatMessageModel model;
            model.setScribeId(kScribe);
            model.setMessages({message(1, length)});
            auto view = makeView(reference, &model);
            showAtEnd(view.get());
            peak = test_support::heapBytes() - before;
        }
        // Held while shown, against the UTF-8 size of the text.
        ratio = double(peak) / length;
    }
    state.counters["held_per_text_byte"] = ratio;
    state.SetLabel(reference ? "plain QListView" : "chat list");
}

BENCHMARK(BM_ShowHistory)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_OneIncoming)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(20);
BENCHMARK(BM_LongWordBesideWords)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_MemoryPerMessage)->Args({10000, 0})->Args({10000, 1})->Iterations(1);
// The plain view lays the whole text out at once and takes minutes here: the chat list alone.
BENCHMARK(BM_LargestMessage)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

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
