// Google Benchmark's console table, then the ratios of benchmark pairs measured in the same
// run against their targets.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatio(const char* name, const char* floor, double target) const {
        const auto a = times_.find(name);
        const auto b = times_.find(floor);
        if (a == times_.end() || b == times_.end() || b->second <= 0) {
            return;
        }
        const double ratio = a->second / b->second;
        std::printf("%-24s / %-24s = %5.2f  (target at most %.2f: %s)\n", name, floor, ratio,
                    target, ratio <= target ? "met" : "NOT met");
    }

private:
    std::map<std::string, double> times_;
};
