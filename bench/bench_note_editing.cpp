// The section editor's writing aids on large inputs: the cleaning of a 100 KB paste and the macro
// completion's work per keystroke over 1,000 macros.

#include "base/notes/macro_completion.h"
#include "base/notes/paste_cleaning.h"

#include <benchmark/benchmark.h>

namespace {

// About 100 KB of pasted news text: paragraphs with addresses, lead-ins, brackets and empty lines.
QString pastedText() {
    const QString paragraph = QStringLiteral(
        "Seasonal influenza activity rose again this week, officials said (https://health.example.org/flu). "
        "Clinics reported more visits for fever and cough.   Read more at https://news.example.com/a?id=42\n"
        " \n\nVia:https://agency.example.net/feed Vaccination remains the best protection; see "
        "[guidance https://cdc.example.gov/x] for dosing.\t\tSource:https://wire.example.com/s Details "
        "follow.\n");
    QString text = QStringLiteral("SourceURL:https://news.example.com/flu-week-42\n");
    while (text.size() < 100 * 1024)
        text += paragraph;
    return text;
}

// The worst case for a backtracking pattern: long blank runs and unclosed brackets.
QString hostileText() {
    return QString(50 * 1024, QLatin1Char(' ')) + QString(50 * 1024, QLatin1Char('(')) +
           QStringLiteral(" https://a.example/b tail");
}

void BM_CleanPaste(benchmark::State &state) {
    const QString text = pastedText();
    for (auto _ : state) {
        auto edits = paste_cleaning::cleanRange(text);
        benchmark::DoNotOptimize(edits);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(BM_CleanPaste)->Unit(benchmark::kMillisecond);

void BM_CleanHostilePaste(benchmark::State &state) {
    const QString text = hostileText();
    for (auto _ : state) {
        auto edits = paste_cleaning::cleanRange(text);
        benchmark::DoNotOptimize(edits);
    }
}
BENCHMARK(BM_CleanHostilePaste)->Unit(benchmark::kMillisecond);

QList<MacrosModel> thousandMacros() {
    QList<MacrosModel> macros;
    for (int i = 0; i < 1000; ++i) {
        MacrosModel m;
        // Short forms of letters only, spread over the alphabet, a few sharing "ht".
        QString s;
        for (int n = i; s.size() < 4; n /= 26)
            s += QLatin1Char(char('a' + n % 26));
        m.short_text = (i % 50 == 0 ? QStringLiteral("ht") : QString()) + s;
        m.long_text = QStringLiteral("Long text of macro ") + QString::number(i);
        macros << m;
    }
    return macros;
}

// One keystroke: what the list offers for the text before the caret, then (when nothing is offered)
// the inline expansion, over a section of 5 KB.
void BM_CompletionKeystroke(benchmark::State &state) {
    const QList<MacrosModel> macros = thousandMacros();
    const QString section = QStringLiteral("Patient reports cough and mild fever. ").repeated(130);
    const QString typing = section + QStringLiteral(" .ht");
    const QString closing = section + QStringLiteral(" .htaaaa ");
    for (auto _ : state) {
        auto offered = macro_completion::offered(macros, typing);
        benchmark::DoNotOptimize(offered);
        auto edit = macro_completion::inlineExpansion(closing, macros);
        benchmark::DoNotOptimize(edit);
    }
}
BENCHMARK(BM_CompletionKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
