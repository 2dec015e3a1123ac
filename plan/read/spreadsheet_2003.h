// The XML spreadsheet of Excel 2003, as Excel saves it and many ERPs export it (named .xml, often
// .xls): one XML file of a Workbook's Worksheets, each a Table of Rows of Cells, their kinds told
// by the number formats of the Styles they name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plan/table.h"

namespace vantrel::plan {

// Rows of the worksheet called `sheet` (UTF-8) of the file at `path` (as the system names it),
// or, when `sheet` is empty, of the first worksheet not hidden. Throws ReadError.
std::unique_ptr<RowSource> OpenSpreadsheet2003(const std::string& path, const std::string& sheet);

// The names of the worksheets that are not hidden, in order. Throws ReadError.
std::vector<std::string> Spreadsheet2003Sheets(const std::string& path);

}  // namespace vantrel::plan
