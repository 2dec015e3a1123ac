// Speed of the number rules against the C library, and of one whole calculation.
// Prints Google Benchmark's table, then the ratios of the pairs measured in this run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "calc/number_text.h"
#include "calc/warp.h"
#include "ratio_reporter.h"

namespace {

// Two fixed tables, one of texts and one of doubles, feed the benchmarks in pairs: both sides of a
// pair go over the same table, so an iteration covers the same numbers and the two times can be
// divided. Each function is registered under its own name, and main passes those names on so that
// the reporter can find the measured times by them.
const std::vector<std::string>& Texts() {
    static const std::vector<std::string> texts = {"100",      "5",       "0.3",
                                                   "1",        "463.5",   "1234.5678",
                                                   "0.000123", "1.5E+20", "2.4999999999999996",
                                                   "927",      "96.25",   "0.35"};
    return texts;
}

const std::vector<double>& Values() {
    static const std::vector<double> values = {
        105,    1,      463.5,     927.0000000000001, 96.25, 2.4999999999999996,
        1.5e20, 0.0001, 1.0 / 3.0, 1234567.891,       0.3,   1e-7};
    return values;
}

void BM_ReadNumber(benchmark::State& state) {
    // Widened to UTF-16 before the timed loop, so the copying is not charged to ReadNumber.
    // Copying char by char is enough because the table is plain ASCII.
    std::vector<std::u16string> texts;
    for (const std::string& t : Texts()) {
        texts.emplace_back(t.begin(), t.end());
    }
    for (auto _ : state) {
        for (const std::u16string& t : texts) {
            benchmark::DoNotOptimize(vantrel::ReadNumber(t));
        }
    }
    // Items are numbers read: with 12 texts, 1000 iterations count as 12000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_ReadNumber);

void BM_strtod(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& t : Texts()) {
            benchmark::DoNotOptimize(std::strtod(t.c_str(), nullptr));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Texts().size()));
}
BENCHMARK(BM_strtod);

void BM_NumberToText(benchmark::State& state) {
    for (auto _ : state) {
        for (double v : Values()) {
            benchmark::DoNotOptimize(vantrel::NumberToText(v));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Values().size()));
}
BENCHMARK(BM_NumberToText);

void BM_snprintf(benchmark::State& state) {
    char buffer[40];
    for (auto _ : state) {
        for (double v : Values()) {
            benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%.15G", v));
            // DoNotOptimize sees only the returned length; this makes the compiler treat the
            // written buffer as used too.
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Values().size()));
}
BENCHMARK(BM_snprintf);

void BM_ComputeAndFormatWarp(benchmark::State& state) {
    // Has no partner in main's list, so it appears in the table without a ratio.
    const vantrel::WarpInputs in{1000, 3, 1.2, 1.5, 0.5, 4};
    for (auto _ : state) {
        const vantrel::WarpRaw raw = vantrel::ComputeWarp(in);
        benchmark::DoNotOptimize(vantrel::FormatWarp(in, raw.y, raw.k));
    }
}
BENCHMARK(BM_ComputeAndFormatWarp);

}  // namespace

int main(int argc, char** argv) {
    // The last figure is the highest ratio that counts as met: medians of 300 ns and 240 ns give
    // 1.25, within 1.5. A name that matches no benchmark prints no ratio line, and a missed target
    // leaves the exit code at 0.
    return RunAndReportRatios(
        argc, argv, {{"BM_ReadNumber", "BM_strtod", 1.5}, {"BM_NumberToText", "BM_snprintf", 1.0}});
}
