// Google Benchmark's console table, then the ratios of benchmark pairs measured in the same
// run against their targets.
//
// A shared machine has slow phases that can land on one benchmark of a pair and not the other,
// so by default each benchmark runs in several repetitions, interleaved at random with the
// others, and a ratio compares medians. Command-line flags still override these defaults.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (single || median) {
                times_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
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

// A pair to compare: `name` takes at most `target` times as long as `floor`.
struct Ratio {
    const char* name;
    const char* floor;
    double target;
};

// Runs the benchmarks with the defaults above in front of the program's own flags, then prints
// the ratios measured in this run.
inline int RunAndReportRatios(int argc, char** argv, std::initializer_list<Ratio> ratios) {
    static char repetitions[] = "--benchmark_repetitions=9";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    std::vector<char*> args{argv[0], repetitions, interleaving, aggregates};
    args.insert(args.end(), argv + 1, argv + argc);
    args.push_back(nullptr);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios measured in this run:\n");
    for (const Ratio& ratio : ratios) {
        reporter.PrintRatio(ratio.name, ratio.floor, ratio.target);
    }
    benchmark::Shutdown();
    return 0;
}
