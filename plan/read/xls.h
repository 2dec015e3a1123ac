// Excel 97-2003 workbooks (.xls): the BIFF8 records of the compound file's Workbook stream,
// with what each cell's format says it shows, logical and error values, and hidden sheets.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plan/table.h"

namespace vantrel::plan {

// Rows of a sheet of an .xls file: `sheet` by name, or the first visible worksheet, made one at
// a time as they are read. A file over 128 MB, or whose chains, sizes, counts or texts are not
// what the file holds, is refused. Throws ReadError.
std::unique_ptr<RowSource> OpenXls(const std::string& path, const std::string& sheet);

// The names of the visible worksheets, in the workbook's order.
std::vector<std::string> XlsWorksheets(const std::string& path);

}  // namespace vantrel::plan
