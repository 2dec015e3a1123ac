// The XML spreadsheet of Excel 2003, as Excel saves it and many ERPs export it (named .xml, often
// .xls): one XML file of a Workbook's Worksheets, each a Table of Rows of Cells, their kinds told
// by the number formats of the Styles they name.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "plan/table.h"

namespace vantrel::plan {

struct Spreadsheet2003File;

// A file of that kind, its worksheets and styles read once. Throws ReadError.
class Spreadsheet2003Book {
public:
    explicit Spreadsheet2003Book(const std::string& path);  // as the system names the file

    // Rows of the worksheet called `sheet` (UTF-8), or, when `sheet` is empty, of the first
    // worksheet not hidden. Sheets opened one after another in the file's order are read on
    // from where the one before was left. Throws ReadError.
    std::unique_ptr<RowSource> open(const std::string& sheet);

    // The names of the worksheets that are not hidden, in order; the one `i` of them opened.
    std::vector<std::string> visible() const;
    std::unique_ptr<RowSource> openVisible(std::size_t i);

private:
    // Shared with the sheets opened, which may outlive it.
    std::shared_ptr<Spreadsheet2003File> book_;
    std::vector<std::ptrdiff_t> visible_;  // the worksheets not hidden
};

}  // namespace vantrel::plan
