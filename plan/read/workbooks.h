// Sheets of workbooks as rows: .xlsx (Office Open XML, whoever wrote it), .ods (OpenDocument)
// and .xls (Excel 97-2003). Cells keep their columns whatever is merged or left empty, and say
// what kind of value they hold (and the same of the workbooks saved as one XML file). Only cells
// that hold a value count: a row with none is a blank row, and empty rows after the last value are
// not rows at all.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plan/table.h"

namespace vantrel::plan {

// What a file is, by its first bytes. Sheets saved as one XML file: an OpenDocument
// spreadsheet saved flat (.fods), and the XML spreadsheet of Excel 2003 (as ERPs export it,
// named .xml or .xls); Html for a web page, read as a workbook of its tables.
enum class FileKind { Text, Zip, Ole2, FlatOds, Spreadsheet2003, Html, Other };
struct Sniffed {
    FileKind kind = FileKind::Text;
    std::string what;  // for Other: the refusal, saying what the file is and what to do with it
};
// The bytes looked at: the start of a file that is markup must show its root element in them.
inline constexpr std::size_t kSniffBytes = 4096;
// Reads the first bytes of `in` and goes back to the start. Markup (XML or HTML, in UTF-8 or
// UTF-16) is told by its root element: sheets saved as markup are a kind of their own, not text.
Sniffed SniffFile(std::FILE* in);

// Refusals of workbooks that cannot be read as they are, whichever reader finds it out.
inline std::string EncryptedWorkbookText() {
    return "工作簿已加密，请先另存为不加密的文件";
}
inline std::string BinaryWorkbookText() {
    return "是二进制工作簿（.xlsb），请在 Excel 中另存为 .xlsx";
}

// Rows of a workbook's sheet: `sheet` by name (hidden or not), or, when empty, the first
// visible worksheet whose top rows hold the header (a chart sheet is never one). The sheets
// passed over for it are told to `onNotice`; an empty sheet, when it is the one to read, is an
// error that names it. The workbook is told by its bytes: ZIP for .xlsx and .ods, OLE2 for
// .xls, the root element for the sheets saved as XML and for a web page's tables
// (html_table.h). `path` and `sheet` in UTF-8, as are the notices. Throws ReadError.
std::unique_ptr<RowSource> OpenWorkbook(
    const std::string& path, const std::string& sheet,
    const std::function<void(const std::string& message)>& onNotice = {});

// The names of the visible worksheets whose top rows hold the header, in the workbook's order:
// those a planner may choose among, each to be given to OpenWorkbook. Throws ReadError.
std::vector<std::string> SheetsWithHeader(const std::string& path);

}  // namespace vantrel::plan
