// A console reporter that also remembers each benchmark's median wall time, so a benchmark
// program can end with its figures and the ratios against its peer measured in the same run.
// Every benchmark that uses it reports in microseconds.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class MedianReport : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Aggregate &&
                run.aggregate_name == "median")
                micros_[nameOf(run)] = run.GetAdjustedRealTime();
    }
    // The median of one call in microseconds, by the function's name and its arguments
    // ("BM_Paint/2"); -1 when it did not run.
    double micros(const std::string& name) const {
        auto it = micros_.find(name);
        return it != micros_.end() ? it->second : -1;
    }

private:
    static std::string nameOf(const Run& run) {
        const std::string& args = run.run_name.args;
        return args.empty() ? run.run_name.function_name : run.run_name.function_name + "/" + args;
    }

    std::map<std::string, double> micros_;
};
