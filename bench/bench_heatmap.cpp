// One paint of the Statistics tab's heatmap at its fullest: 280 days in 40 columns, every day
// written, so every cell is a rounded square of its own colour. Beside it, in the same run, the
// floor any painter of this picture stands on: the same 280 squares with square corners filled
// straight into the same image, and the work done once when the days are set.
#include "stats/Heatmap.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "median_report.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr uint32_t lastDay = 16193; // 2024-05-01
constexpr int width = 540;          // the tab's content width in a 580 wide window

QList<DayRow> fullDays() {
    QList<DayRow> days;
    for (uint32_t i = 0; i < uint32_t(Heatmap::shownDays); i++)
        days.append({lastDay - uint32_t(Heatmap::shownDays) + 1 + i, (i * 37) % 1500 + 1, 600});
    return days;
}

// The heatmap and an image of its size at a device pixel ratio.
struct Canvas {
    Heatmap heatmap;
    QImage image;

    explicit Canvas(qreal scale)
        : image(int(width * scale), int(Heatmap::fixedHeight * scale),
                QImage::Format_ARGB32_Premultiplied) {
        image.setDevicePixelRatio(scale);
        heatmap.resize(width, Heatmap::fixedHeight);
        heatmap.setDays(fullDays());
    }
};

void BM_HeatmapPaint(benchmark::State& state) {
    Canvas canvas(qreal(state.range(0)));
    for (auto _ : state) {
        canvas.image.fill(Qt::transparent);
        canvas.heatmap.render(&canvas.image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(canvas.image.constBits());
    }
}

void BM_PlainSquares(benchmark::State& state) {
    Canvas canvas(qreal(state.range(0)));
    const QList<DayRow> days = fullDays();
    for (auto _ : state) {
        canvas.image.fill(Qt::transparent);
        QPainter painter(&canvas.image);
        for (int i = 0; i < days.size(); i++)
            painter.fillRect(QRect(i / 7 * 11, 8 + i % 7 * 11, 9, 9),
                             Heatmap::shade(days[i].words, 1500));
        painter.end();
        benchmark::DoNotOptimize(canvas.image.constBits());
    }
}

void BM_HeatmapSetDays(benchmark::State& state) {
    Heatmap heatmap;
    // Two loads in turn: setting the days it already holds does nothing.
    const QList<DayRow> days = fullDays();
    QList<DayRow> other = days;
    other.last().words++;
    bool flip = false;
    for (auto _ : state) {
        heatmap.setDays((flip = !flip) ? days : other);
        benchmark::DoNotOptimize(&heatmap);
    }
}

BENCHMARK(BM_HeatmapPaint)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainSquares)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_HeatmapSetDays)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    // No display needed: the heatmap paints into an image.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    MedianReport report;
    benchmark::RunSpecifiedBenchmarks(&report);
    benchmark::Shutdown();

    std::printf("\none paint of a full heatmap: %d days, 40 columns, every cell drawn\n",
                Heatmap::shownDays);
    for (const char* scale : {"1", "2"}) {
        const double paint = report.median(std::string("BM_HeatmapPaint/") + scale),
                     plain = report.median(std::string("BM_PlainSquares/") + scale);
        std::printf("scale %s: %-28s %9.1f us (target under 1000 us)\n", scale,
                    "heatmap paint:", paint);
        std::printf("scale %s: %-28s %9.1f us\n", scale, "square-cornered fills:", plain);
        if (plain > 0)
            std::printf("scale %s: heatmap paint / square fills: %.2f\n", scale, paint / plain);
    }
    std::printf("%-37s %9.1f us\n",
                "setting the days (once per load):", report.median("BM_HeatmapSetDays"));
    return 0;
}
