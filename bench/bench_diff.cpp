// The line diff on the largest texts its work area takes: two texts of 1,019 lines that differ
// on every tenth line. GNU diff compares the same two files in the same run, as a program (the
// way anyone would run it), together with its start-up cost alone on two empty files.
#include "internal.h"
#include "median_report.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// POSIX leaves it to the program to declare this. It is passed on so that diff runs in the same
// environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int lineCount = 1019;

std::string text(bool changed) {
    std::string t;
    for (int i = 0; i < lineCount; i++) {
        bool differs = changed && i % 10 == 0;
        t += (differs ? "Changed line " : "Line ") + std::to_string(i) +
             " of the sample chapter, long enough to look like prose.";
        if (i + 1 < lineCount) t += "\n";
    }
    return t;
}

// Holds the same bytes twice: in memory for pv_diff and on disk for GNU diff. The strings are
// member initialisers, so they are ready before the constructor body writes them out.
struct Files {
    fs::path dir;
    std::string a, b, empty;
    std::string a_text = text(false), b_text = text(true);

    Files() {
        std::string tmpl = (fs::temp_directory_path() / "pv-bench-diff-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so tmpl holds the real directory name
        // afterwards.
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        a = (dir / "a.txt").string();
        b = (dir / "b.txt").string();
        empty = (dir / "empty.txt").string();
        // Each stream is a temporary, closed at the end of its statement, so the files are
        // complete before diff can open them.
        std::ofstream(a, std::ios::binary) << a_text;
        std::ofstream(b, std::ios::binary) << b_text;
        std::ofstream(empty, std::ios::binary);
    }
    ~Files() {
        std::error_code ec;
        // The error_code form reports a failed removal in ec instead of throwing out of the
        // destructor.
        fs::remove_all(dir, ec);
    }
};

// Built on the first call and destroyed at normal exit, so the directory outlasts every benchmark.
// The benchmarks call this before their timed loops, which keeps the file writing out of the
// results.
Files& files() {
    static Files f;
    return f;
}

// Runs "diff x y" with its output thrown away; false when it cannot be started.
bool gnu_diff(const std::string& x, const std::string& y) {
    // argv needs writable character pointers, hence the copies.
    std::string prog = "diff", xa = x, ya = y;
    char* argv[] = {prog.data(), xa.data(), ya.data(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, "diff", &quiet, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&quiet);
    // posix_spawnp returns its error number directly, and no child exists to wait for in that
    // case.
    if (rc != 0) return false;
    int status = 0;
    // Waiting puts diff's whole run inside the measured time and reaps the child.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) <= 1; // 1: the files differ
}

void BM_PvDiff(benchmark::State& state) {
    const Files& f = files();
    std::vector<pv_diff_row> rows(8192);
    for (auto _ : state) {
        int32_t n = pv_diff(f.a_text.data(), int32_t(f.a_text.size()), f.b_text.data(),
                            int32_t(f.b_text.size()), rows.data(), int32_t(rows.size()));
        // One row per pair of lines is expected. Counting each changed pair as two rows would give
        // 1,019 + 102 = 1,121.
        if (n != lineCount) state.SkipWithError("unexpected row count");
        benchmark::DoNotOptimize(rows.data());
    }
}

// With empty set, both arguments name the same empty file, which leaves little but the cost of
// starting the process.
void run_gnu_diff(benchmark::State& state, bool empty) {
    const Files& f = files();
    for (auto _ : state)
        if (!gnu_diff(empty ? f.empty : f.a, empty ? f.empty : f.b)) {
            state.SkipWithError("GNU diff could not be run");
            break;
        }
}

void BM_GnuDiff(benchmark::State& state) {
    run_gnu_diff(state, false);
}
void BM_GnuDiffStartup(benchmark::State& state) {
    run_gnu_diff(state, true);
}

BENCHMARK(BM_PvDiff)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GnuDiff)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GnuDiffStartup)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    MedianReport report;
    // The report is passed as the display reporter, so the medians can be asked for once the runs
    // are over.
    benchmark::RunSpecifiedBenchmarks(&report);
    benchmark::Shutdown();

    // Every benchmark here reports in microseconds.
    const double pv = report.median("BM_PvDiff"), gnu = report.median("BM_GnuDiff"),
                 startup = report.median("BM_GnuDiffStartup");
    std::printf("\ntwo texts of %d lines, every tenth line changed (%zu and %zu bytes)\n",
                lineCount, files().a_text.size(), files().b_text.size());
    std::printf("%-36s %9.1f us\n", "pv_diff:", pv);
    // A negative median is taken as no result; pv_diff's own figure is printed either way.
    if (gnu < 0 || startup < 0) {
        std::printf("GNU diff: not measured\n");
        return 0;
    }
    std::printf("%-36s %9.1f us\n", "GNU diff (whole program):", gnu);
    std::printf("%-36s %9.1f us\n", "GNU diff start-up (empty files):", startup);
    // For example, 900 us in all with 600 us of start-up leaves 300 us for the comparison.
    std::printf("%-36s %9.1f us\n", "GNU diff without start-up:", gnu - startup);
    std::printf("pv_diff time / GNU diff whole program: %.2f\n", pv / gnu);
    // Noise can make the start-up median reach the whole, and the ratio would then be meaningless
    // or divide by zero.
    if (gnu - startup > 0)
        std::printf("pv_diff time / GNU diff without start-up: %.2f\n", pv / (gnu - startup));
    return 0;
}
