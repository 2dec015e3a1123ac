// A workbook file run whole, as the program runs it, its rows kept in memory.
#pragma once

#include <string>
#include <vector>

#include "agreement_corpus.h"
#include "plan/read/workbooks.h"
#include "plan/work/run.h"
#include "sheet_in_memory.h"

namespace vantrel::plan {

struct Ran {
    std::vector<Row> written;
    std::string stopped;  // what a refusal said
};

// The whole run: the widths measured apart on `threads`.
inline Ran RunWorkbook(const std::string& path, int threads) {
    KeepForAgreement(path);
    Ran ran;
    Kept out;
    try {
        const auto in = OpenWorkbook(path, {});
        RunOptions options;
        options.threads = threads;
        RunSheet(*in, out, options);
    } catch (const ReadError& e) {
        ran.stopped = e.message;
    }
    ran.written = out.rows;
    return ran;
}

}  // namespace vantrel::plan
