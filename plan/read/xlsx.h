// Office Open XML workbooks (.xlsx), whoever wrote them: the workbook's sheets by its
// relationships, shared strings, and what each cell's number format says it shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plan/table.h"

namespace vantrel::plan {

struct XlsxPackage;

// An .xlsx package opened once for the sheets chosen among: its workbook, shared strings and
// styles are read here, and every sheet opened from it shares them.
class XlsxBook {
public:
    // Throws ReadError (and ZipError for a package that cannot be read).
    explicit XlsxBook(const std::string& path);  // UTF-8
    ~XlsxBook();
    XlsxBook(const XlsxBook&) = delete;
    XlsxBook& operator=(const XlsxBook&) = delete;

    // The names of the visible worksheets, in the workbook's order.
    std::vector<std::string> worksheets() const;
    // Rows of the sheet called `sheet`, or of the first visible worksheet (never a chart
    // sheet) when it is empty; or of the visible worksheet `visible` (from 0) of worksheets().
    // With `top`, the rows stop past those the header is looked for in (kHeaderSearchRows):
    // the part is read no further. Throws ReadError.
    std::unique_ptr<RowSource> open(const std::string& sheet, bool top = false) const;
    std::unique_ptr<RowSource> openVisible(std::size_t visible, bool top = false) const;
    // The part the visible worksheet `visible` reads: sheets that read one part show the same.
    std::string partOfVisible(std::size_t visible) const;

private:
    std::shared_ptr<const XlsxPackage> package_;
};

// What reading the sheet parts of .xlsx packages has cost so far in this process: the times
// a part was opened to be read from its start, and the rows read from them. Tests bound by
// them the work a hostile package makes.
struct XlsxWork {
    std::uint64_t opened = 0;
    std::uint64_t rows = 0;
};
XlsxWork XlsxWorkDone();

}  // namespace vantrel::plan
