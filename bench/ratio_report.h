// A console reporter that also remembers each benchmark's throughput, so a benchmark program can
// end with the ratios against its peer measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

class RatioReport : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto rate = run.counters.find("bytes_per_second");
            if (run.error_occurred || rate == run.counters.end()) continue;
            // With repetitions, the median stands for the benchmark; a single run stands alone.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            bytes_per_second_[run.run_name.function_name] = rate->second.value;
        }
    }

    // "label: 1234.5 MiB/s" for a benchmark that ran; false when it did not.
    bool print_throughput(const std::string& label, const std::string& name) const {
        auto it = bytes_per_second_.find(name);
        if (it == bytes_per_second_.end()) return false;
        std::printf("%-28s %9.1f MiB/s\n", (label + ":").c_str(), it->second / (1 << 20));
        return true;
    }

    // Prints numerator/denominator against the target (none when 0); false when either is
    // missing or the ratio falls short.
    bool print_ratio(const std::string& label, const std::string& numerator,
                     const std::string& denominator, double target) const {
        auto n = bytes_per_second_.find(numerator), d = bytes_per_second_.find(denominator);
        if (n == bytes_per_second_.end() || d == bytes_per_second_.end() || d->second <= 0) {
            std::printf("%s: not measured\n", label.c_str());
            return false;
        }
        double ratio = n->second / d->second;
        if (target > 0)
            std::printf("%s: %.2f (target %.2f or more)\n", label.c_str(), ratio, target);
        else
            std::printf("%s: %.2f\n", label.c_str(), ratio);
        return ratio >= target;
    }

private:
    std::map<std::string, double> bytes_per_second_;
};
