// A console reporter that also remembers the median wall time of one call, and the median of
// each counter, of every benchmark run with repetitions, so a benchmark program can end with its
// figures.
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
                run.aggregate_name == "median") {
                medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
                for (const auto& [key, counter] : run.counters)
                    counters_[run.run_name.function_name][key] = counter.value;
            }
    }

    // The median in the unit the benchmark reports in; -1 when it did not run.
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
    std::map<std::string, double> medians_;
    std::map<std::string, std::map<std::string, double>> counters_;
};
