// .xlsx packages made to hurt the reader: escapes, merged ranges, sheets that share a part,
// numbers and counts past the grid, rows outside a sheet's rows. Each is read within bounds,
// as what it holds, or refused saying where and why.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "plan/read/workbooks.h"
#include "plan/read/xlsx.h"
#include "plan/work/run.h"
#include "scratch_folder.h"
#include "sheet_in_memory.h"
#include "zip_package.h"

namespace vantrel::plan {
namespace {

const std::string kNs = "http://schemas.openxmlformats.org/";
const std::string kRel = kNs + "officeDocument/2006/relationships";

std::string Worksheet(const std::string& inside) {
    return "<worksheet xmlns=\"" + kNs + "spreadsheetml/2006/main\">" + inside + "</worksheet>";
}

// A workbook of sheets, each named "s<i>" and reading the part it gives; the parts follow,
// and the shared strings when there are any.
struct Package {
    std::vector<std::string> sheetParts = {"xl/worksheets/sheet1.xml"};
    std::vector<std::pair<std::string, std::string>> parts;
    std::string sharedStrings;  // the table's inside, or none
    std::string sstAttributes;
};

void Write(const std::string& path, const Package& p) {
    std::string sheets;
    std::string rels;
    for (std::size_t i = 0; i < p.sheetParts.size(); ++i) {
        const std::string n = std::to_string(i);
        sheets += "<sheet name=\"s" + n + "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"r" +
                  n + "\"/>";
        rels += "<Relationship Id=\"r" + n + "\" Type=\"" + kRel + "/worksheet\" Target=\"/" +
                p.sheetParts[i] + "\"/>";
    }
    std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml", "<Types/>"},
        {"_rels/.rels", "<Relationships><Relationship Id=\"r1\" Type=\"" + kRel +
                            "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<workbook xmlns:r=\"" + kRel + "\"><sheets>" + sheets + "</sheets></workbook>"},
    };
    if (!p.sharedStrings.empty()) {
        rels += "<Relationship Id=\"rs\" Type=\"" + kRel +
                "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        parts.emplace_back("xl/sharedStrings.xml",
                           "<sst " + p.sstAttributes + ">" + p.sharedStrings + "</sst>");
    }
    parts.emplace_back("xl/_rels/workbook.xml.rels", "<Relationships>" + rels + "</Relationships>");
    parts.insert(parts.end(), p.parts.begin(), p.parts.end());
    ASSERT_TRUE(WritePackage(path, parts, Packing::Deflated));
}

// One sheet of these rows (and what follows them), with these shared strings.
void WriteSheet(const std::string& path, const std::string& rows, const std::string& strings = {},
                const std::string& after = {}) {
    Package p;
    p.parts = {
        {"xl/worksheets/sheet1.xml", Worksheet("<sheetData>" + rows + "</sheetData>" + after)}};
    p.sharedStrings = strings;
    Write(path, p);
}

struct Read {
    std::vector<Row> rows;  // each as wide as its values
    std::string stopped;    // the refusal
};

// The rows as a run reads them: once through (which learns the merged ranges after them),
// then again from the start; both give as many rows.
Read ReadAll(const std::string& path, const std::string& sheet = {}) {
    Read read;
    try {
        const auto in = OpenWorkbook(path, sheet);
        std::size_t first = 0;
        for (Row row; in->next(row);) {
            ++first;
        }
        in->rewind();
        for (Row row; in->next(row);) {
            row.resize(UsedWidth(row));
            read.rows.push_back(row);
        }
        EXPECT_EQ(read.rows.size(), first) << "rows merged down below the last, learnt after it";
        Row row;
        EXPECT_FALSE(in->next(row)) << "a sheet that has ended stays ended";
    } catch (const ReadError& e) {
        read.stopped = e.message;
    }
    return read;
}

std::string Texts(const std::vector<Row>& rows) {
    std::string all;
    for (const Row& row : rows) {
        for (const Cell& cell : row) {
            all += cell.text + ',';
        }
        all += '|';
    }
    return all;
}

TEST(XlsxHostile, escapes_read_as_what_they_stand_for_or_refuse_the_row_using_them) {
    const ScratchFolder dir;
    const std::string path = dir.filePath("escapes.xlsx");
    const struct {
        const char* written;
        std::string read;  // empty: refused for `said`
        const char* said = "";
    } cases[] = {
        {"a_x000D_b", "a\rb"},
        {"_x005F_x0041_", "_x0041_"},  // the underscore escaped: what follows is text
        {"_x0041__x0042_", "AB"},
        {"_x00e9_ and _x4E2D_", "é and 中"},
        {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},  // a surrogate pair, one character
        {"_x004G_ _x0041 x0041_ _x41_", "_x004G_ _x0041 x0041_ _x41_"},
        {"_X0041_", "_X0041_"},
        {"x_x0000_y", "", "第 2 行的单元格中有“_x0000_”，它代表的不是单元格可以有的字符"},
        {"_xD800_", "", "第 2 行的单元格中有“_xD800_”"},
        {"_xDE00__xD83D_", "", "第 2 行的单元格中有“_xDE00_”"},
        {"_xD83D_x", "", "第 2 行的单元格中有“_xD83D_”"},
        {"_xFFFF_", "", "第 2 行的单元格中有“_xFFFF_”"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        const std::string text = c.written;
        const struct {
            const char* where;
            std::string cell;
        } kinds[] = {
            {"shared", "<c r=\"A2\" t=\"s\"><v>1</v></c>"},
            {"inline", "<c r=\"A2\" t=\"inlineStr\"><is><r><t>" + text + "</t></r></is></c>"},
            {"formula", "<c r=\"A2\" t=\"str\"><f>x</f><v>" + text + "</v></c>"},
        };
        for (const auto& kind : kinds) {
            SCOPED_TRACE(kind.where);
            // The first shared string is refused as well, but no cell uses it.
            WriteSheet(
                path,
                "<row r=\"1\"><c t=\"s\"><v>2</v></c></row><row r=\"2\">" + kind.cell + "</row>",
                "<si><t>_x0000_</t></si><si><t>" + text + "</t></si><si><t>length</t></si>");
            const Read read = ReadAll(path);
            if (c.read.empty()) {
                EXPECT_NE(read.stopped.find(c.said), std::string::npos) << read.stopped;
            } else {
                EXPECT_TRUE(read.stopped.empty()) << read.stopped;
                ASSERT_EQ(read.rows.size(), 2u);
                ASSERT_EQ(read.rows[1].size(), 1u);
                EXPECT_EQ(read.rows[1][0].text, c.read);
            }
        }
    }
    // Many escapes in one text are decoded in one pass.
    std::string many;
    for (int i = 0; i < 100000; ++i) {
        many += "_x0041_";
    }
    WriteSheet(path, "<row><c t=\"s\"><v>0</v></c></row>", "<si><t>" + many + "</t></si>");
    const Read read = ReadAll(path);
    ASSERT_EQ(read.rows.size(), 1u);
    EXPECT_EQ(read.rows[0][0].text, std::string(100000, 'A'));
}

TEST(XlsxHostile, merged_ranges_are_checked_and_counted_once) {
    const ScratchFolder dir;
    const std::string path = dir.filePath("merged.xlsx");
    const std::string rows =
        "<row r=\"1\"><c t=\"inlineStr\"><is><t>length</t></is></c></row>"
        "<row r=\"2\"><c><v>7</v></c><c><v>8</v></c></row>";
    auto merged = [](const std::string& ref, int times) {
        std::string all = "<mergeCells>";
        for (int i = 0; i < times; ++i) {
            all += "<mergeCell ref=\"" + ref + "\"/>";
        }
        return all + "</mergeCells>";
    };
    // The same range told 200,000 times spans as once; a range across every column of many
    // rows only moves its first cell's value down.
    const struct {
        const char* name;
        std::string after;
        std::size_t rows;
        std::string read;
    } spans[] = {
        {"once", merged("A2:A4", 1), 4, "length,|7,8,|7,|7,|"},
        {"200,000 times", merged("A2:A1000", 200000), 1000, ""},
        {"across the grid's columns", merged("A2:XFD5", 1) + merged("B3:XFD3", 100000), 5,
         "length,|7,8,|7,|7,|7,|"},
        {"over one row only", merged("A2:XFD2", 1000), 2, "length,|7,8,|"},
        {"a longer one over the same cell", merged("A2:A3", 1) + merged("A2:A5", 1), 5,
         "length,|7,8,|7,|7,|7,|"},
        {"from an empty cell", merged("C2:C5", 1), 2, "length,|7,8,|"},
        {"down from the header, over a shorter one in its column",
         merged("A1:A6", 1) + merged("A2:A3", 1), 3, "length,|7,8,|7,|"},
    };
    for (const auto& c : spans) {
        SCOPED_TRACE(c.name);
        WriteSheet(path, rows, {}, c.after);
        const Read read = ReadAll(path);
        EXPECT_TRUE(read.stopped.empty()) << read.stopped;
        EXPECT_EQ(read.rows.size(), c.rows);
        if (!c.read.empty()) {
            EXPECT_EQ(Texts(read.rows), c.read);
        } else if (read.rows.size() == c.rows) {
            EXPECT_EQ(read.rows.back().at(0).text, "7");
        }
    }
    for (const char* ref : {"A2:A1048577", "A2:XFE3", "A0", "A3:A2", "B2:A3", "A2:", ":A3"}) {
        SCOPED_TRACE(ref);
        WriteSheet(path, rows, {}, merged(ref, 1));
        const Read read = ReadAll(path);
        EXPECT_NE(read.stopped.find(Formatted(
                      "“xl/worksheets/sheet1.xml”中合并单元格的区域“%1”有误或超出表格", ref)),
                  std::string::npos)
            << read.stopped;
    }
}

TEST(XlsxHostile, sheets_passed_over_are_read_only_at_their_top_and_each_part_once) {
    const ScratchFolder dir;
    const std::string path = dir.filePath("many.xlsx");
    // Notes at the top, no header among them, and far below more; past the top rows the part
    // is not even XML: a reader that went on for the rows below would refuse it.
    std::string notes = "<sheetData>";
    for (int r = 1; r <= 5000; r += r < 3 ? 1 : 997) {
        notes += "<row r=\"" + std::to_string(r) + "\"><c t=\"inlineStr\"><is><t>note " +
                 std::to_string(r) + "</t></is></c></row>";
        if (r == 3) {
            notes += "<row r=\"12\"/><row><c></x></row>";
        }
    }
    notes += "</sheetData>";
    Package p;
    p.sheetParts.assign(2000, "xl/worksheets/notes.xml");
    p.sheetParts.push_back("xl/worksheets/jobs.xml");
    p.parts = {
        {"xl/worksheets/notes.xml", Worksheet(notes)},
        {"xl/worksheets/jobs.xml",
         Worksheet("<sheetData><row><c t=\"inlineStr\"><is><t>length</t></is></c></row>"
                   "<row><c><v>1000</v></c></row></sheetData>")},
    };
    Write(path, p);
    const XlsxWork before = XlsxWorkDone();
    std::string notice;
    std::unique_ptr<RowSource> in;
    try {
        in = OpenWorkbook(path, {}, [&](const std::string& said) { notice = said; });
    } catch (const ReadError& e) {
        FAIL() << e.message;
    }
    const XlsxWork looked = XlsxWorkDone();
    // The notes part looked at once, down to the first row below its top, and the jobs' top.
    EXPECT_EQ(looked.opened - before.opened, 2u);
    EXPECT_LE(looked.rows - before.rows, static_cast<std::uint64_t>(kHeaderSearchRows + 1 + 2));
    EXPECT_TRUE(notice.starts_with("读取工作表“s2000”：工作表“s0”、“s1”")) << notice.substr(0, 200);
    Row row;
    ASSERT_TRUE(in->next(row));
    EXPECT_EQ(row.at(0).text, "length");
    ASSERT_TRUE(in->next(row));
    EXPECT_EQ(row.at(0).text, "1000");
    EXPECT_FALSE(in->next(row));

    // A workbook of no sheet has none to look at.
    Write(dir.filePath("none.xlsx"), Package{{}, {}, {}, {}});
    EXPECT_EQ(ReadAll(dir.filePath("none.xlsx")).stopped, "工作簿中没有可见的工作表");

    // Named, the notes sheet is looked at only at its top too, then read whole: and refused
    // where it is not XML.
    const Read named = ReadAll(path, "s7");
    EXPECT_NE(named.stopped.find("不是正确的 XML"), std::string::npos) << named.stopped;
}

TEST(XlsxHostile, references_numbers_and_counts_past_the_grid_are_refused_where_they_stand) {
    const ScratchFolder dir;
    const std::string path = dir.filePath("claims.xlsx");
    const std::string head = "<row r=\"1\"><c t=\"inlineStr\"><is><t>length</t></is></c></row>";
    const struct {
        const char* name;
        std::string rows;
        const char* said;  // empty: read
    } cases[] = {
        {"a column past the grid", "<row r=\"2\"><c r=\"XFE2\"><v>1</v></c></row>",
         "第 2 行中单元格“XFE2”的位置有误"},
        {"the grid's last cell", "<row r=\"2\"><c r=\"XFD2\"><v>1</v></c></row>", ""},
        {"a reference past the grid's rows", "<row r=\"2\"><c r=\"A1048577\"><v>1</v></c></row>",
         "第 2 行中单元格“A1048577”的位置有误"},
        {"a reference of many letters",
         "<row r=\"2\"><c r=\"AAAAAAAAAAAAAAAAAAAA2\"><v>1</v></c></row>", "的位置有误"},
        {"a cell before the one before",
         "<row r=\"2\"><c r=\"B2\"><v>1</v></c><c r=\"A2\"><v>2</v></c></row>",
         "第 2 行中单元格“A2”的位置有误"},
        {"the same cell twice",
         "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"A2\"><v>2</v></c></row>",
         "第 2 行中单元格“A2”的位置有误"},
        {"cells past the last column",
         "<row r=\"2\"><c r=\"XFD2\"><v>1</v></c><c><v>2</v></c></row>", "第 2 行超过 16384 列"},
        {"a row past the grid", "<row r=\"1048577\"><c><v>1</v></c></row>", "的行超过 1048576 行"},
        {"a row number past any integer", "<row r=\"99999999999999999999\"><c><v>1</v></c></row>",
         "工作表的第 1 行之后行号“99999999999999999999”有误"},
        {"a row number again", "<row r=\"1\"><c><v>1</v></c></row>",
         "工作表的第 1 行之后行号“1”有误"},
        {"a shared string past the table", "<row r=\"2\"><c t=\"s\"><v>5</v></c></row>",
         "第 2 行的单元格引用了不存在的共享字符串 5（共有 3 个）"},
        {"a shared string past any integer",
         "<row r=\"2\"><c t=\"s\"><v>18446744073709551616</v></c></row>",
         "引用了不存在的共享字符串 18446744073709551616"},
        {"a number past a double", "<row r=\"2\"><c><v>1e999</v></c></row>",
         "第 2 行有一个不是数字的数值单元格“1e999”"},
        {"not a number", "<row r=\"2\"><c><v>nan</v></c></row>", "不是数字的数值单元格“nan”"},
        {"infinity", "<row r=\"2\"><c><v>inf</v></c></row>", "不是数字的数值单元格“inf”"},
        {"a long shared string in cell after cell",
         [] {
             std::string rows;
             for (int r = 2; r <= 4; ++r) {
                 rows += "<row r=\"" + std::to_string(r) + "\">";
                 for (int i = 0; i < 60; ++i) {
                     rows += "<c t=\"s\"><v>1</v></c>";
                 }
                 rows += "</row>";
             }
             return rows;
         }(),
         "第 3 行：单元格引用的共享字符串累计已有 65 MB，远超工作表本身"},
        {"a shared string past a cell's bound", "<row r=\"2\"><c t=\"s\"><v>2</v></c></row>",
         "第 2 行的单元格的文字超过 1 MB"},
        {"a cell's text past its bound",
         "<row r=\"2\"><c t=\"inlineStr\"><is><t>" + std::string(1 << 20, 'x') +
             "y</t></is></c></row>",
         "第 2 行的单元格的文字超过 1 MB"},
        // A sheet large enough to give so much of its shared strings, before the row.
        {"a row's texts past their bound",
         "<!--" + std::string(300000, ' ') + "--><row r=\"2\">" +
             [] {
                 std::string cells;
                 for (int i = 0; i < 65; ++i) {
                     cells += "<c t=\"s\"><v>1</v></c>";
                 }
                 return cells;
             }() +
             "</row>",
         "第 2 行的文字超过 64 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A table that claims four thousand million strings holds the three it has; the last,
        // too long for a cell, refuses only a cell that uses it.
        Package p;
        p.parts = {{"xl/worksheets/sheet1.xml",
                    Worksheet("<sheetData>" + head + c.rows + "</sheetData>")}};
        p.sharedStrings = "<si><t>x</t></si><si><t>" + std::string(1 << 20, 'x') +
                          "</t></si><si><t>" + std::string((1 << 20) + 1, 'x') + "</t></si>";
        p.sstAttributes = "count=\"4000000000\" uniqueCount=\"4000000000\"";
        Write(path, p);
        const Read read = ReadAll(path);
        if (*c.said == '\0') {
            EXPECT_TRUE(read.stopped.empty()) << read.stopped;
            EXPECT_EQ(read.rows.size(), 2u);
        } else {
            EXPECT_NE(read.stopped.find(c.said), std::string::npos) << read.stopped.substr(0, 200);
        }
    }
}

TEST(XlsxHostile, dates_that_name_no_day_stay_as_written) {
    const ScratchFolder dir;
    const std::string path = dir.filePath("dates.xlsx");
    const struct {
        const char* written;
        const char* read;
    } cases[] = {
        {"2026-02-31", "2026-02-31"},  // not the 3 March it would run on to
        {"2025-02-29", "2025-02-29"},  // not a leap year
        {"2024-02-29", "2024-02-29"},  // a leap year's day
        {"1900-02-29", "1900-02-29"},  // the day spreadsheets keep, serial 60
        {"24:30:00", "24:30:00"},      // past the day's end
        {"24:00:00", "00:00:00"},      // the day's end, the next day's start
        {"2026-05-01T24:00:01", "2026-05-01T24:00:01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        WriteSheet(path, std::string("<row><c t=\"d\"><v>") + c.written + "</v></c></row>");
        const Read read = ReadAll(path);
        ASSERT_EQ(read.rows.size(), 1u) << read.stopped;
        EXPECT_EQ(read.rows[0].at(0).text, c.read);
    }
}

TEST(XlsxHostile, rows_outside_the_sheets_rows_are_not_the_sheets) {
    const ScratchFolder dir;
    const std::string path = dir.filePath("outside.xlsx");
    // Past the top rows, as a run measures them apart.
    std::string header = "<row r=\"1\">";
    std::string read;
    for (const char* name : {"length", "loss", "take_up", "elastic", "circumference", "beams"}) {
        header += std::string("<c t=\"inlineStr\"><is><t>") + name + "</t></is></c>";
        read += std::string(name) + ',';
    }
    header += "</row>";
    read += '|';
    std::string own = header;
    for (int r = 2; r <= 13; ++r) {
        own += "<row r=\"" + std::to_string(r) + "\"><c><v>1</v></c></row>";
        read += "1,|";
    }
    const struct {
        const char* name;
        std::string sheet;
    } cases[] = {
        {"a second sheetData",
         "<sheetData>" + own +
             "</sheetData><sheetData><row r=\"3\"><c><v>9</v></c></row></sheetData>"},
        {"a row before the rows",
         "<sheetPr><row r=\"1\"><c><v>9</v></c></row></sheetPr><sheetData>" + own + "</sheetData>"},
        {"a row in an extension among the rows",
         "<sheetData>" + own + "<extLst><row r=\"3\"><c><v>9</v></c></row></extLst></sheetData>"},
        {"a row after the rows",
         "<sheetData>" + own + "</sheetData><extLst><row r=\"3\"><c><v>9</v></c></row></extLst>"},
        {"a cell inside a cell", "<sheetData>" + header +
                                     "<row r=\"2\"><c><v>1</v><extLst><c r=\"B2\"><v>9</v></c>"
                                     "</extLst></c></row>" +
                                     own.substr(header.size() + 32) + "</sheetData>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Package p;
        p.parts = {{"xl/worksheets/sheet1.xml", Worksheet(c.sheet)}};
        Write(path, p);
        const Read rows = ReadAll(path);
        EXPECT_TRUE(rows.stopped.empty()) << rows.stopped;
        EXPECT_EQ(Texts(rows.rows), read);
        // Read whole as a run reads it, twice over: the same rows.
        const auto in = OpenWorkbook(path, {});
        Kept out;
        try {
            RunSheet(*in, out, {});
        } catch (const ReadError& e) {
            ADD_FAILURE() << e.message;
        }
        ASSERT_EQ(out.rows.size(), 13u);
        EXPECT_EQ(out.rows[12][0].text, "1");
        EXPECT_EQ(out.rows[12].size(), out.rows[0].size());
    }
}

}  // namespace
}  // namespace vantrel::plan
