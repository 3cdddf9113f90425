// A console reporter that also remembers, for every benchmark run with repetitions, the median
// wall time of one call and the median of each of its counters, so a benchmark program can end
// with its figures and the ratios against its peer measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class MedianReport : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Aggregate ||
                run.aggregate_name != "median")
                continue;
            const std::string name = nameOf(run);
            medians_[name] = run.GetAdjustedRealTime();
            for (const auto& [key, counter] : run.counters) counters_[name][key] = counter.value;
        }
    }

    // The median of one call in the unit the benchmark reports in, by the function's name and
    // its arguments ("BM_Paint/2"); -1 when it did not run.
    double median(const std::string& name) const {
        auto it = medians_.find(name);
        return it != medians_.end() ? it->second : -1;
    }

    // The median of one of its counters; -1 when it did not run or has no such counter.
    double counter(const std::string& name, const std::string& key) const {
        auto it = counters_.find(name);
        if (it == counters_.end()) return -1;
        auto value = it->second.find(key);
        return value != it->second.end() ? value->second : -1;
    }

private:
    static std::string nameOf(const Run& run) {
        const std::string& args = run.run_name.args;
        return args.empty() ? run.run_name.function_name : run.run_name.function_name + "/" + args;
    }

    std::map<std::string, double> medians_;
    std::map<std::string, std::map<std::string, double>> counters_;
};
