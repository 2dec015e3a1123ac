// The floor for vantrel-plan: the same CSV reader and writer, the same columns added, every row
// passed through with nothing worked out. plan_bench.py times the program against it.
//   plan_floor IN.csv OUT.csv
#include <cstdio>
#include <memory>

#include "plan/read/sources.h"
#include "plan/work/run.h"
#include "plan/write/sinks.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fputs("usage: plan_floor IN.csv OUT.csv\n", stderr);
        return 2;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(argv[1], "rb"), std::fclose);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(argv[2], "wb"), std::fclose);
    if (!in || !out) {
        std::perror("plan_floor");
        return 1;
    }
    using namespace vantrel::plan;
    const std::string encoding = GuessEncoding(in.get());
    auto source = OpenCsv(in.get(), encoding);
    auto sink = CsvSink(out.get(), "UTF-8");
    RunOptions options;
    options.calculate = false;
    RunSheet(*source, *sink, options);
    return sink->finish() ? 0 : 1;
}
