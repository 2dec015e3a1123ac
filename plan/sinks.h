// The files the program writes: CSV or an .xlsx workbook.
#pragma once

#include <QString>

#include <cstdio>
#include <memory>

#include "plan/table.h"

namespace vantrel::plan {

// CSV rows to a file, with a byte-order mark for UTF-8 (so spreadsheet programs on Chinese
// desktops read it right).
std::unique_ptr<RowSink> CsvSink(std::FILE* out, const QString& encoding);

// An .xlsx workbook of one sheet, written to `path` when finished; number cells as numbers.
std::unique_ptr<RowSink> XlsxSink(const QString& path);

}  // namespace vantrel::plan
