// One input worked out into one output, the way vantrel-plan does it and the plan flow after
// it: the output made beside its destination first, the input told by its bytes, every row
// through the window's rules, and the output put in place only when all of it is written, so
// that a run that fails or is stopped leaves an old file as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "plan/work/run.h"

namespace vantrel::plan {

// sysexits.h: usage, unreadable input, a printer that cannot take the cards, output that
// cannot be made.
constexpr int kUsage = 2;
constexpr int kDataError = 65;
constexpr int kCannotPrint = 69;
constexpr int kCannotCreate = 73;

struct PlanFileRequest {
    std::string input;     // UTF-8; "-" for standard input (CSV only)
    std::string output;    // .csv or .xlsx by its suffix; empty: CSV on standard output
    std::string sheet;     // empty: the first visible sheet with the header
    std::string encoding;  // CSV's, both ways; empty: told by the input's bytes, UTF-8 out
    // The rows' options; onError and onNotice are the file's own and are left as given.
    RunOptions run;
    // After every row is written and before the output is put in place: a status that stops
    // the run there (the output then left out), or none to go on.
    std::function<std::optional<int>()> beforeKeeping;
};

struct PlanFileResult {
    // 0: every row worked out; 1: some rows are errors (the others written as usual); or
    // kDataError, kCannotCreate, or whatever beforeKeeping gave. kCancelled when onProgress
    // stopped the run: nothing written.
    int status = 0;
    RunSummary summary;
};

constexpr int kCancelled = -1;

// The input's name as messages give it: "标准输入" for standard input.
std::string InputName(const std::string& input);

// Each failure is told to `say` in the words vantrel-plan prints, the file named, before the
// status is returned. Throws std::bad_alloc (and other faults of its own) as RunSheet does.
PlanFileResult PlanFile(const PlanFileRequest& request,
                        const std::function<void(const std::string&)>& say);

// What follows the last "." of a file's name, in lower case: "Plan.XLSX" -> "xlsx", ".csv" ->
// "csv", "a.d/plan" -> "".
std::string Suffix(const std::string& path);

}  // namespace vantrel::plan
