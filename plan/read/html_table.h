// Web pages saved as workbooks, as web ERPs export them (an HTML table named .xls): each
// <table> a sheet, in the order the page opens them, a table inside a cell one of its own.
// Cells are text, as a CSV field is; rowspan and colspan merge cells as the other readers give
// merged cells: a value merged across stands in its first column, one merged down shows in
// each row it covers.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plan/table.h"

namespace vantrel::plan {

class HtmlBook {
public:
    // The page at `path`, read whole and decoded: by its byte-order mark, else by what its
    // <meta> (or XML declaration) says, else UTF-8, or GB18030 where it is not valid UTF-8.
    // Throws ReadError for a page over 128 MB, bytes not in its encoding, a NUL, or tables
    // nested more than 64 deep.
    explicit HtmlBook(const std::string& path);  // UTF-8
    // The same of the page's bytes.
    static HtmlBook FromBytes(std::string bytes);

    // The tables, named by their place in the page: "表格1", "表格2", …
    std::vector<std::string> tables() const;
    std::size_t size() const;
    // The table named `sheet` ("表格2", or "2"), or the first when it is empty. Throws
    // ReadError when there is no such table, or none at all.
    std::unique_ptr<RowSource> open(const std::string& sheet) const;
    // Rows of the table `index` (from 0): every <tr> a row, those without a value blank rows
    // and none after the last that has one. Throws ReadError as the rows are read, for a row
    // past 1,048,576 or a value past column 16,384, a cell over 1 MB, or spans that would copy
    // more than the page's size allows.
    std::unique_ptr<RowSource> table(std::size_t index) const;

    struct Page;

private:
    explicit HtmlBook(std::shared_ptr<const Page> page) : page_(std::move(page)) {}
    std::shared_ptr<const Page> page_;
};

}  // namespace vantrel::plan
