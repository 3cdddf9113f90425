// The History tab redrawn for the largest content it meets: a version of 4 MiB (the most the
// history reads) and a comparison of 10,000 lines. Each call places the content in the model, as
// choosing another version does, and the tab refreshes and paints; two contents take turns so
// every call replaces a full pane. The figures are set against the 50 ms a person may wait for
// a click to answer; there is no peer tool to run for a screen.
#include "history/HistoryModel.h"
#include "history/HistoryTab.h"
#include "median_report.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <iterator>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype versionBytes = 4 * 1024 * 1024;
constexpr qsizetype comparisonLines = 10000;
constexpr double budgetMs = 50;

const char* const words[] = {"the",   "lighthouse", "keeper", "walked",  "along", "a",
                             "narrow", "path",      "under",  "winter",  "rain",  "and",
                             "looked", "back",      "at",     "harbour", "lamp",  "of"};

// Deterministic words, so every run lays out the same text.
class Words {
public:
    explicit Words(uint32_t seed)
        : state_(seed) {}
    QString sentence() {
        QString s;
        const uint32_t count = 6 + next() % 14;
        for (uint32_t i = 0; i < count; i++) {
            if (i > 0) s += u' ';
            s += QLatin1StringView(words[next() % std::size(words)]);
        }
        s[0] = s[0].toUpper();
        return s + u'.';
    }
    // A paragraph of one to eight sentences: one long line, as the deck saves it.
    QString paragraph() {
        QString p = sentence();
        for (uint32_t n = next() % 8; n > 0; n--) p += u' ' + sentence();
        return p;
    }
    uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }

private:
    uint32_t state_;
};

// Paragraphs between blank lines, just under limit bytes.
QString version(uint32_t seed, qsizetype limit) {
    Words w(seed);
    QString text;
    text.reserve(limit);
    for (;;) {
        const QString p = w.paragraph() + u"\n\n"_s;
        if (text.size() + p.size() > limit) break;
        text += p;
    }
    return text;
}

// Mostly unchanged lines, with a changed, a removed or an added line every few lines.
QList<DiffLine> comparison(uint32_t seed, qsizetype count) {
    Words w(seed);
    QList<DiffLine> lines;
    lines.reserve(count);
    while (lines.size() < count) {
        for (uint32_t n = 2 + w.next() % 6; n > 0 && lines.size() < count; n--)
            lines.append({u"  "_s + w.paragraph(), DiffColours::unchanged});
        switch (w.next() % 3) {
        case 0:
            lines.append({u"- "_s + w.paragraph(), DiffColours::removed});
            lines.append({u"+ "_s + w.paragraph(), DiffColours::added});
            break;
        case 1:
            lines.append({u"- "_s + w.paragraph(), DiffColours::removed});
            break;
        default:
            lines.append({u"+ "_s + w.paragraph(), DiffColours::added});
        }
    }
    lines.resize(count);
    return lines;
}

// The tab at its usual size, on screen (the offscreen platform), with its model.
struct Window {
    Window() {
        tab.resize(580, 560);
        tab.show();
        QApplication::processEvents();
    }
    // Lets the tab handle what the change posted and paints it, as the event loop would before
    // the next input.
    void settle() {
        QApplication::processEvents();
        tab.repaint();
    }
    HistoryModel model;
    HistoryTab tab{model};
};

void BM_ShowLargeVersion(benchmark::State& state) {
    Window window;
    const QString texts[] = {version(1, versionBytes), version(2, versionBytes)};
    int turn = 0;
    for (auto _ : state) {
        window.model.setText(texts[turn]);
        window.settle();
        turn = 1 - turn;
    }
    state.counters["bytes"] = double(texts[0].toUtf8().size());
}

void BM_ShowLargeComparison(benchmark::State& state) {
    Window window;
    window.model.setShowingDiff(true);
    const QList<DiffLine> comparisons[] = {comparison(1, comparisonLines),
                                           comparison(2, comparisonLines)};
    int turn = 0;
    for (auto _ : state) {
        window.model.setDiffLines(comparisons[turn]);
        window.settle();
        turn = 1 - turn;
    }
    state.counters["lines"] = double(comparisons[0].size());
}

BENCHMARK(BM_ShowLargeVersion)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ShowLargeComparison)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void printAgainstBudget(const char* label, double ms) {
    if (ms < 0) {
        std::printf("%-40s not measured\n", label);
        return;
    }
    std::printf("%-40s %8.1f ms  (%s the %.0f ms budget)\n", label, ms,
                ms < budgetMs ? "within" : "OVER", budgetMs);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    MedianReport report;
    benchmark::RunSpecifiedBenchmarks(&report);
    benchmark::Shutdown();

    // Both benchmarks report in milliseconds.
    std::printf("\nthe History tab at 580 x 560, refreshed and painted (median of 5)\n");
    printAgainstBudget("a 4 MiB version:", report.median("BM_ShowLargeVersion"));
    printAgainstBudget("a 10,000-line comparison:", report.median("BM_ShowLargeComparison"));
    return 0;
}
