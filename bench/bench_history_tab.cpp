// The History tab redrawn for the largest content it meets: a version of 4 MiB (the most the
// history reads) and a comparison of 10,000 lines. Each call places the content in the model, as
// choosing another version does; two contents take turns so every call replaces a full pane.
// Measured: the refresh with the first screen painted, the whole content in with the event loop
// running, and the longest the loop waits for one step meanwhile. Each is set against the 50 ms
// a person may wait for a click to answer; there is no peer tool to run for a screen.
// And the longest history a log can hold, 300,000 versions in just under 4 MiB, read from a
// folder: the document opened (its versions listed, the newest shown) and another version
// chosen in the list, each with the tab painted, against 100 ms.
#include "history/HistoryModel.h"
#include "history/HistoryTab.h"
#include "median_report.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QListView>
#include <QPlainTextEdit>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype versionBytes = 4 * 1024 * 1024;
constexpr qsizetype comparisonLines = 10000;
constexpr double budgetMs = 50;
constexpr double openBudgetMs = 100;
constexpr int longHistory = 300000;
constexpr int writtenVersions = 6; // the newest, with their files

const char* const words[] = {"the",    "lighthouse", "keeper", "walked",  "along", "a",
                             "narrow", "path",       "under",  "winter",  "rain",  "and",
                             "looked", "back",       "at",     "harbour", "lamp",  "of"};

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
    QPlainTextEdit* view(const char* name) {
        for (auto* v : tab.findChildren<QPlainTextEdit*>())
            if (v->accessibleName() == QLatin1StringView(name)) return v;
        std::abort();
    }
    // Runs the event loop until done() holds; gives the longest single turn in milliseconds.
    template <typename Done>
    double settle(Done done) {
        double longest = 0;
        while (!done()) {
            QElapsedTimer turn;
            turn.start();
            QApplication::processEvents();
            longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
        }
        return longest;
    }
    HistoryModel model;
    HistoryTab tab{model};
};

struct VersionCase {
    Window window;
    const QString texts[2] = {version(1, versionBytes), version(2, versionBytes)};
    QPlainTextEdit* view = window.view("Version text");
    int turn = 0;
    void place() {
        window.model.setText(texts[turn]);
        turn = 1 - turn;
    }
    bool loaded() const { return view->document()->characterCount() == texts[1 - turn].size() + 1; }
};

struct ComparisonCase {
    ComparisonCase() { window.model.setShowingDiff(true); }
    Window window;
    const QList<DiffLine> lines[2] = {comparison(1, comparisonLines),
                                      comparison(2, comparisonLines)};
    QPlainTextEdit* view = window.view("Comparison");
    int turn = 0;
    void place() {
        window.model.setDiffLines(lines[turn]);
        turn = 1 - turn;
    }
    bool loaded() const { return view->document()->blockCount() == comparisonLines; }
};

// ROOT/.pvv/long.md with longHistory versions: the oldest lines bare (an id and seven empty
// fields, the shortest a log line can be), the newest as the deck writes them, with their files.
void writeLongHistory(const QString& root) {
    const QString folder = root + u"/.pvv/long.md/"_s;
    QDir().mkpath(folder);
    QByteArray log = "PVV1\tlong.md\n";
    log.reserve(4 * 1024 * 1024);
    const int firstWritten = longHistory - writtenVersions + 1;
    for (int id = 1; id < firstWritten; id++) log += QByteArray::number(id) + "\t\t\t\t\t\t\t\n";
    Words w(3);
    for (int id = firstWritten; id <= longHistory; id++) {
        const QByteArray text = (w.paragraph() + u"\n"_s).toUtf8();
        const QByteArray file = QByteArray::number(id) + ".md";
        log += QByteArray::number(id) + '\t' + QByteArray::number(id - 1) + "\tmain\tt\t" +
               "0000000000000000\t" + QByteArray::number(text.size()) + '\t' + file +
               "\t2024-03-05 10:00:00\n";
        QFile version(folder + QString::fromLatin1(file));
        if (!version.open(QIODevice::WriteOnly) || version.write(text) != text.size()) std::abort();
    }
    QFile out(folder + u"history.log"_s);
    if (log.size() > 4 * 1024 * 1024 || !out.open(QIODevice::WriteOnly) ||
        out.write(log) != log.size())
        std::abort();
    QFile live(root + u"/long.md"_s);
    if (!live.open(QIODevice::WriteOnly)) std::abort();
}

struct LongHistoryCase {
    LongHistoryCase() {
        writeLongHistory(drive.path());
        window.model.drives().setRoot(drive.path());
        window.model.setDocument(u"long.md"_s);
    }
    QTemporaryDir drive;
    Window window;
};

// Opening the document, as choosing it in the list does: its versions listed, the newest shown.
void BM_LongHistoryOpened(benchmark::State& state) {
    LongHistoryCase c;
    for (auto _ : state) {
        c.window.model.loadVersions();
        c.window.tab.repaint();
    }
    if (c.window.model.versions().size() != longHistory) state.SkipWithError("not all listed");
}

// Another version chosen in the list: read afresh from the drive and shown.
void BM_LongHistoryVersionChosen(benchmark::State& state) {
    LongHistoryCase c;
    c.window.model.loadVersions();
    QListView* list = nullptr;
    for (auto* view : c.window.tab.findChildren<QListView*>())
        if (view->accessibleName() == u"Versions"_s) list = view;
    if (!list) std::abort();
    int row = 0;
    for (auto _ : state) {
        row = 1 - row;
        list->setCurrentIndex(list->model()->index(row, 0));
        c.window.tab.repaint();
    }
    if (c.window.model.text().isEmpty()) state.SkipWithError("no text shown");
}

// The refresh and the first screen painted; the rest goes in untimed.
template <typename Case>
void firstScreen(benchmark::State& state) {
    Case c;
    for (auto _ : state) {
        c.place();
        c.window.tab.repaint();
        state.PauseTiming();
        c.window.settle([&] { return c.loaded(); });
        state.ResumeTiming();
    }
}

// Until the whole content is in, the event loop turning; and the longest turn.
template <typename Case>
void whole(benchmark::State& state) {
    Case c;
    double longest = 0;
    for (auto _ : state) {
        c.place();
        c.window.tab.repaint();
        longest = std::max(longest, c.window.settle([&] { return c.loaded(); }));
    }
    state.counters["longest_turn_ms"] = longest;
}

void BM_VersionFirstScreen(benchmark::State& state) {
    firstScreen<VersionCase>(state);
}
void BM_VersionWhole(benchmark::State& state) {
    whole<VersionCase>(state);
}
void BM_ComparisonFirstScreen(benchmark::State& state) {
    firstScreen<ComparisonCase>(state);
}
void BM_ComparisonWhole(benchmark::State& state) {
    whole<ComparisonCase>(state);
}

#define PV_BENCH(name)                                                                             \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
PV_BENCH(BM_VersionFirstScreen);
PV_BENCH(BM_VersionWhole);
PV_BENCH(BM_ComparisonFirstScreen);
PV_BENCH(BM_ComparisonWhole);
PV_BENCH(BM_LongHistoryOpened);
PV_BENCH(BM_LongHistoryVersionChosen);

void printAgainstBudget(const char* label, double ms, double budget = budgetMs) {
    if (ms < 0) {
        std::printf("  %-34s not measured\n", label);
        return;
    }
    std::printf("  %-34s %8.1f ms  (%s the %.0f ms budget)\n", label, ms,
                ms < budget ? "within" : "OVER", budget);
}

void printCase(const char* what, const MedianReport& report, const std::string& firstScreen,
               const std::string& whole) {
    std::printf("%s\n", what);
    printAgainstBudget("refresh and first screen:", report.median(firstScreen));
    printAgainstBudget("longest wait of the window:", report.counter(whole, "longest_turn_ms"));
    const double all = report.median(whole);
    if (all >= 0) std::printf("  %-34s %8.1f ms\n", "all of it in, the window answering:", all);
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

    // Every benchmark here reports in milliseconds.
    std::printf("\nthe History tab at 580 x 560 (median of 5)\n");
    printCase("a 4 MiB version", report, "BM_VersionFirstScreen", "BM_VersionWhole");
    printCase("a 10,000-line comparison", report, "BM_ComparisonFirstScreen", "BM_ComparisonWhole");
    std::printf("a document of 300,000 versions\n");
    printAgainstBudget("opened, the newest shown:", report.median("BM_LongHistoryOpened"),
                       openBudgetMs);
    printAgainstBudget("another version chosen:", report.median("BM_LongHistoryVersionChosen"),
                       openBudgetMs);
    return 0;
}
