// The files the program writes: CSV or an .xlsx workbook. Whatever keeps a file from being
// written is said in Chinese, whatever the locale: the system's reason or the workbook
// library's, in words of our own.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "plan/failures.h"
#include "plan/table.h"

namespace vantrel::plan {

// Output that cannot go on. `ofRow` when it is the row just written that the file cannot hold
// (too many columns, a cell too long), not the file itself. In UTF-8.
struct WriteError {
    std::string reason;
    bool ofRow = false;
    std::string where =
        {};  // for a row: where it stands in the sheet ("第 12 行"), told by RunSheet
};

class OutputSink : public RowSink {
public:
    // Throws WriteError where the row cannot be written, or the file has stopped taking rows.
    void write(const Row& row) override = 0;
    // After finish() failed: why, in UTF-8.
    virtual std::string failure() const = 0;
};

// CSV rows to a file, with a byte-order mark for UTF-8 (so spreadsheet programs on Chinese
// desktops read it right). Every cell is written as its text: a date as 2026-05-01. `encoding`
// is a name platform::OpenTextEncoder knows.
std::unique_ptr<OutputSink> CsvSink(std::FILE* out, std::string_view encoding);

// An .xlsx workbook of one sheet, written to `path` when finished, a row at a time (memory
// does not grow with the sheet). Cells keep their kind: numbers as numbers, dates and times
// as dates and times (yyyy-mm-dd, hh:mm:ss, yyyy-mm-dd hh:mm:ss), percentages as such (0% or
// 0.00%), booleans as booleans, error values and the rest as text. Rows are made into the
// sheet's XML and deflated apart, a batch at a time (encode() and seal()), on as many threads
// as work them out.
// `path` is the file's name as the system takes it (UTF-8).
std::unique_ptr<OutputSink> XlsxSink(const std::string& path);

}  // namespace vantrel::plan
