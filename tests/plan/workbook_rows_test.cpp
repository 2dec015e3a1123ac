// A long .xlsx sheet is first read for its widths on several threads, its rows taken whole and
// read apart: the widths, and the first row that cannot be read, must be what reading it row
// by row finds, before anything is written.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "plan/read/workbooks.h"
#include "plan/work/run.h"
#include "run_workbook.h"
#include "scratch_folder.h"
#include "sheet_in_memory.h"
#include "zip_package.h"

namespace vantrel::plan {
namespace {

constexpr int kRows = 8000;  // a sheet part over a megabyte, inflated on a thread of its own

// A workbook of kRows jobs under a header; `late` replaces the cells of row 5000.
void WriteSheet(const std::string& path, const std::string& late, bool damaged = false) {
    const std::string ns = "http://schemas.openxmlformats.org/";
    std::string sheet = "<worksheet xmlns=\"" + ns + "spreadsheetml/2006/main\"><sheetData>";
    sheet += "<row r=\"1\">";
    const char* const headers[] = {"订单号",  "length",        "loss", "take_up",
                                   "elastic", "circumference", "beams"};
    for (int c = 0; c < 7; ++c) {
        sheet += std::string("<c t=\"inlineStr\"><is><t>") + headers[c] + "</t></is></c>";
    }
    sheet += "</row>";
    for (int r = 2; r <= kRows; ++r) {
        sheet += "<row r=\"" + std::to_string(r) + "\">";
        if (r == 5000) {
            sheet += late;
        } else {
            sheet += "<c t=\"inlineStr\"><is><t>A-" + std::to_string(r) + "</t></is></c><c><v>" +
                     std::to_string(100 + r) + "</v></c><c><v>5</v></c><c><v>1</v></c>" +
                     "<c><v>1</v></c><c><v>1</v></c><c><v>" + std::to_string(1 + r % 12) +
                     "</v></c>";
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    const std::string rel = ns + "officeDocument/2006/relationships";
    ASSERT_TRUE(WritePackage(
        path,
        {{"[Content_Types].xml", "<Types/>"},
         {"_rels/.rels", "<Relationships><Relationship Id=\"r1\" Type=\"" + rel +
                             "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
         {"xl/workbook.xml", "<workbook xmlns:r=\"" + rel +
                                 "\"><sheets><sheet name=\"s\" sheetId=\"1\" "
                                 "r:id=\"r1\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<Relationships><Relationship Id=\"r1\" Type=\"" + rel +
              "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
         {"xl/worksheets/sheet1.xml", sheet}},
        Packing::Stored, damaged));
}

// The same jobs as an OpenDocument table; `late` replaces the cells of row 5000, `end` follows
// the last row.
void WriteOds(const std::string& path, const std::string& late, const std::string& end = {}) {
    std::string content =
        "<office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
        "<office:spreadsheet><table:table table:name=\"s\"><table:table-row>";
    for (const char* header :
         {"订单号", "length", "loss", "take_up", "elastic", "circumference", "beams"}) {
        content += std::string("<table:table-cell office:value-type=\"string\"><text:p>") + header +
                   "</text:p></table:table-cell>";
    }
    content += "</table:table-row>";
    auto number = [](int value) {
        return "<table:table-cell office:value-type=\"float\" office:value=\"" +
               std::to_string(value) + "\"><text:p>" + std::to_string(value) +
               "</text:p></table:table-cell>";
    };
    for (int r = 2; r <= kRows; ++r) {
        content += "<table:table-row>";
        if (r == 5000) {
            content += late;
        } else {
            content += "<table:table-cell office:value-type=\"string\"><text:p>A-" +
                       std::to_string(r) + "</text:p></table:table-cell>" + number(100 + r) +
                       number(5) + number(1) + number(1) + number(1) + number(1 + r % 12);
        }
        content += "</table:table-row>";
    }
    content += end + "</table:table></office:spreadsheet></office:body></office:document-content>";
    ASSERT_TRUE(WritePackage(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                    {"content.xml", content}}));
}

TEST(WorkbookRows, the_widest_row_far_down_places_the_results_after_it) {
    const ScratchFolder dir;
    const std::string path = dir.filePath("wide.xlsx");
    WriteSheet(path, "<c><v>7</v></c><c r=\"L5000\" t=\"inlineStr\"><is><t>备注</t></is></c>");
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const Ran ran = RunWorkbook(path, threads);
        EXPECT_TRUE(ran.stopped.empty()) << ran.stopped;
        ASSERT_EQ(ran.written.size(), static_cast<std::size_t>(kRows));
        ASSERT_EQ(ran.written[0].size(), 16u);  // twelve columns, then the four added
        EXPECT_EQ(ran.written[0][12].text, "所需纱线长度（米/个）");
        EXPECT_EQ(ran.written[4999][11].text, "备注");
    }
}

TEST(WorkbookRows, an_ods_table_is_measured_as_it_is_read) {
    const ScratchFolder dir;
    const std::string path = dir.filePath("wide.ods");
    // Row 5000 reaches column L by a repeated cell; empty rows repeated to the grid's end add
    // nothing.
    WriteOds(path,
             "<table:table-cell table:number-columns-repeated=\"11\"/><table:table-cell "
             "office:value-type=\"string\"><text:p>备注</text:p></table:table-cell>",
             "<table:table-row table:number-rows-repeated=\"1040000\"><table:table-cell/>"
             "</table:table-row>");
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const Ran ran = RunWorkbook(path, threads);
        EXPECT_TRUE(ran.stopped.empty()) << ran.stopped;
        ASSERT_EQ(ran.written.size(), static_cast<std::size_t>(kRows));
        ASSERT_EQ(ran.written[0].size(), 16u);
        EXPECT_EQ(ran.written[4999][11].text, "备注");
    }
    const struct {
        const char* name;
        std::string late;
        std::string end;
        const char* said;
    } cases[] = {
        {"a float cell whose value is no number",
         "<table:table-cell office:value-type=\"float\" office:value=\"x\"><text:p>x</text:p>"
         "</table:table-cell>",
         "", "第 5000 行有一个数值不对的单元格“x”"},
        {"a row with a value repeated past the grid", "",
         "<table:table-row table:number-rows-repeated=\"1048576\"><table:table-cell "
         "office:value-type=\"string\"><text:p>x</text:p></table:table-cell></table:table-row>",
         "工作表超过 1048576 行"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bad = dir.filePath("bad.ods");
        WriteOds(bad, c.late, c.end);
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(threads);
            const Ran ran = RunWorkbook(bad, threads);
            EXPECT_NE(ran.stopped.find(c.said), std::string::npos) << ran.stopped;
            EXPECT_TRUE(ran.written.empty());
        }
    }
}

TEST(WorkbookRows, a_row_that_cannot_be_read_far_down_stops_the_run_before_anything_is_written) {
    const ScratchFolder dir;
    const struct {
        const char* name;
        std::string late;
        const char* said;
        bool damaged = false;
    } cases[] = {
        {"a number cell that is not a number", "<c><v>x1</v></c>",
         "第 5000 行有一个不是数字的数值单元格“x1”"},
        {"a cell in another row", "<c r=\"A4999\"><v>1</v></c>",
         "第 5000 行中单元格“A4999”的位置有误"},
        {"not XML", "<c><v>1</v></x>", "不是正确的 XML"},
        // Found at the part's end by the thread that inflates it.
        {"a package damaged", "<c><v>1</v></c>", "ZIP 文件已损坏", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.filePath("bad.xlsx");
        WriteSheet(path, c.late, c.damaged);
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(threads);
            const Ran ran = RunWorkbook(path, threads);
            EXPECT_NE(ran.stopped.find(c.said), std::string::npos) << ran.stopped;
            EXPECT_TRUE(ran.written.empty());
        }
    }
}

}  // namespace
}  // namespace vantrel::plan
