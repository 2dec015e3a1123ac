// A whole sheet through the window's rules: the header row finds the six inputs and the result
// columns; every other column passes through in place.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "plan/table.h"
#include "plan/work/job.h"

namespace vantrel::plan {

// What a job card shows of one row, in UTF-8.
struct CardJob {
    // The columns that identify the order, the same on every card: header, value (which may
    // be empty).
    std::vector<std::pair<std::string, std::string>> identity;
    std::array<std::string, 6> inputs;  // as the sheet gives them
    JobResult result;
};

// A --card-columns name the header does not have.
struct UnknownCardColumn {
    std::string name;
    std::vector<std::string> headers;  // those the header has, in order
};

struct RunSummary {
    std::int64_t rows = 0;    // rows after the header
    std::int64_t errors = 0;  // rows with a field that is not a number
    // The lines of the first kErrorLinesKept of those rows, in the sheet's order.
    std::vector<std::int64_t> errorLines;
};
constexpr std::size_t kErrorLinesKept = 20;

// Thrown by RunSheet when onProgress asks it to stop.
struct RunStopped {};

struct RunOptions {
    bool calculate = true;  // false: the rows only pass through (for measuring the rest)
    // Told of each row that is an error: where it stands and what is wrong (UTF-8).
    std::function<void(const std::string& where, const std::vector<std::string>& notes)> onError;
    // Told of what the planner should know of how the sheet was read (titles skipped).
    std::function<void(const std::string& message)> onNotice;
    std::vector<CardJob>* cards = nullptr;  // filled when given
    // The cards' identifying columns by header name; none: the first two columns, with a
    // header, that are neither inputs nor results.
    std::vector<std::string> cardColumns;
    // Told after each batch of rows below the header is handed on: the rows handed on so far
    // and all the rows below the header; while the rows are first counted, 0 and 0. Returning
    // false stops the run: RunSheet throws RunStopped, the rows handed on staying written (to
    // be thrown away with the file).
    std::function<bool(std::int64_t done, std::int64_t all)> onProgress;
    // Threads, this one included, that may work out the rows of a long sheet; 0: as many as
    // the machine runs at once. The output is the same whatever the number.
    int threads = 0;
};

// What the top rows of a sheet hold: nothing at all, no header, or the header RunSheet looks
// for there. Reads them and goes back to the start.
enum class SheetTop { Empty, NoHeader, Header };
SheetTop LookAtTop(RowSource& in);

// Reads every row of `in` and writes it to `out` with the results and notes filled in. The
// header is the first of the top rows that names an input; rows above it pass through as
// titles. Throws ReadError when the input cannot be read, when it has no row at all, or when
// the header lacks an input (before anything is written); UnknownCardColumn for a card column not
// in the header.
RunSummary RunSheet(RowSource& in, RowSink& out, const RunOptions& options);

}  // namespace vantrel::plan
