// The XML spreadsheet of Excel 2003 as Excel and ERPs write it: its cells keep their columns and
// kinds as the other workbooks' do, whichever way its namespaces are written and whatever its
// encoding or name; what a file claims is held to the grid, and refused saying where.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "encoded.h"
#include "plan/read/streamed_sheet.h"
#include "plan/read/workbooks.h"
#include "plan/utf8.h"
#include "scratch_folder.h"

namespace vantrel::plan {
namespace {

// How the file writes its names: Excel's own way (the spreadsheet the default namespace, ss:
// on the attributes), or every name prefixed.
enum class Names { Default, Prefixed };

// Filled by position in the tests, as in {styles, sheets, hidden, names}, so the order of the
// fields matters. Texts go into the XML as they are: whoever fills them must escape & and <
// beforehand.
struct Book {
    std::string styles;                                       // Style elements
    std::vector<std::pair<std::string, std::string>> sheets;  // name, what its Table holds
    std::string hidden;                                       // the name of a hidden sheet
    Names names = Names::Default;
    // Only what the XML declaration says. Document() still returns UTF-8, and the caller has to
    // turn the bytes into the encoding named here.
    std::string encoding = "UTF-8";
};

// `xml` with its unprefixed spreadsheet names prefixed: <Row> as <ss:Row>.
std::string Prefixed(const std::string& xml) {
    // Works on tags alone, by the capital letter after < or </. Attributes need nothing, as they
    // are written with ss: already, and <ss:Data> is left as it is because its name starts with a
    // small letter. Every capitalised element is changed, so the <B> and <Font> of rich text
    // become <ss:B> and <ss:Font>.
    std::string out;
    for (std::size_t i = 0; i < xml.size(); ++i) {
        out += xml[i];
        const bool tag = xml[i] == '<' && i + 1 < xml.size();
        if (tag && xml[i + 1] == '/' && i + 2 < xml.size() && xml[i + 2] >= 'A' &&
            xml[i + 2] <= 'Z') {
            // The < is already out, so the slash is written together with the prefix and then
            // skipped; otherwise </Row> would become </ss:/Row>. The letter itself follows in the
            // next round.
            out += "/ss:";
            ++i;
        } else if (tag && xml[i + 1] >= 'A' && xml[i + 1] <= 'Z') {
            out += "ss:";
        }
    }
    return out;
}

// Puts the styles before the sheets and gives each sheet's rows a Table of their own. The rows are
// taken as they come, closed or not, which the nesting case uses to hand in elements that never
// end.
std::string Document(const Book& book) {
    std::string body =
        "<Styles><Style ss:ID=\"Default\" ss:Name=\"Normal\"><Alignment "
        "ss:Vertical=\"Bottom\"/></Style>" +
        book.styles + "</Styles>";
    for (const auto& [name, table] : book.sheets) {
        body += "<Worksheet ss:Name=\"" + name + "\"><Table>" + table + "</Table>";
        if (name == book.hidden) {
            // Hidden state belongs to Excel's own namespace, not the spreadsheet's, so the element
            // declares it for itself.
            body +=
                "<WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\">"
                "<Visible>SheetVeryHidden</Visible></WorksheetOptions>";
        }
        body += "</Worksheet>";
    }
    const std::string ns =
        "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\" "
        "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
        "xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
        "xmlns:html=\"http://www.w3.org/TR/REC-html40\"";
    // A default namespace covers elements but never attributes in XML, so attributes carry ss: in
    // both forms. The prefixed root declares no default at all: a reader that looked for plain
    // <Row> would find nothing there.
    const std::string root =
        book.names == Names::Default
            ? "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" " + ns + ">" +
                  body + "</Workbook>"
            : Prefixed("<Workbook " + ns + ">" + body + "</Workbook>");
    return "<?xml version=\"1.0\" encoding=\"" + book.encoding +
           "\"?>\r\n<?mso-application progid=\"Excel.Sheet\"?>\r\n" + root;
}

// `attributes` goes straight after "<Cell" and so has to begin with a space. `text` is not
// escaped.
std::string Text(const std::string& text, const std::string& attributes = {}) {
    return "<Cell" + attributes + "><Data ss:Type=\"String\">" + text + "</Data></Cell>";
}

// Names all six inputs, so that the sheet holding this row is recognised as the one with a header
// and chosen without a notice.
std::string HeaderRow() {
    std::string row = "<Row>";
    for (const char* name :
         {"订单号", "length", "loss", "take_up", "elastic", "circumference", "beams"}) {
        row += Text(name);
    }
    return row + "</Row>";
}

struct Read {
    std::vector<std::pair<std::int64_t, Row>> rows;  // those with values, by their line
    // Blank rows are counted here though `rows` leaves them out, so a test can tell a gap that was
    // read from one that was dropped.
    std::int64_t lines = 0;
    std::vector<std::string> notices;
    // What a refusal said; empty where the book was read to its end.
    std::string stopped;
};

// Opening and reading share one try, since a book may be refused at either: a missing sheet by its
// name, a bad row only when it is reached. The reader lives inside the try, so the file is let go
// before the function returns and the next case can write over it.
Read ReadBook(const std::string& path, const std::string& sheet = {}) {
    Read read;
    try {
        const auto in = OpenWorkbook(
            path, sheet, [&](const std::string& notice) { read.notices.push_back(notice); });
        Row row;
        // Each reading starts from nothing, so what is returned is the second one. A rewind that
        // left a merge, an index or a line count behind would show as wrong rows in the tests.
        for (int reading = 0; reading < 2; ++reading) {  // read twice, as a run reads it
            in->rewind();
            read.rows.clear();
            read.lines = 0;
            while (in->next(row)) {
                ++read.lines;
                // Empty cells at the end are cut before the row is judged, so a row made only of
                // empty cells counts as blank. Every width the tests expect is therefore the width
                // up to the last value.
                row.resize(UsedWidth(row));
                if (!row.empty()) {
                    read.rows.emplace_back(in->line(), row);
                }
            }
        }
    } catch (const ReadError& e) {
        read.stopped = e.message;
    }
    return read;
}

class Spreadsheet2003 : public ::testing::Test {
protected:
    // The same name is used again and again within a test, each file replacing the one before, so
    // a path is good only until the next write.
    std::string write(const std::string& bytes, const char* name = "book.xml") {
        const std::string path = dir.filePath(name);
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }
    // A new folder for each test, as the fixture is made anew for each, and removed with its files
    // afterwards.
    ScratchFolder dir;
};

TEST_F(Spreadsheet2003, each_value_keeps_its_kind_and_shows_as_the_xlsx_reader_shows_it) {
    // The style "under" has no number format of its own, only a font and a parent, so its cells
    // are percentages only if the reader follows ss:Parent to "p".
    const std::string styles =
        "<Style ss:ID=\"p\"><NumberFormat ss:Format=\"Percent\"/></Style>"
        "<Style ss:ID=\"p2\"><NumberFormat ss:Format=\"0.00%\"/></Style>"
        "<Style ss:ID=\"under\" ss:Parent=\"p\"><Font ss:Bold=\"1\"/></Style>"
        "<Style ss:ID=\"d\"><NumberFormat ss:Format=\"Short Date\"/></Style>"
        "<Style ss:ID=\"iso\"><NumberFormat ss:Format=\"yyyy\\-mm\\-dd\"/></Style>"
        "<Style ss:ID=\"t\"><NumberFormat ss:Format=\"Short Time\"/></Style>"
        "<Style ss:ID=\"dt\"><NumberFormat ss:Format=\"General Date\"/></Style>"
        "<Style ss:ID=\"f\"><NumberFormat ss:Format=\"Fixed\"/></Style>"
        "<Style ss:ID=\"yn\"><NumberFormat ss:Format=\"Yes/No\"/></Style>";
    // Excel's day 0 is 1899-12-31, so a time stored as a date and time of that day has the serial
    // 0.5625 and must show no date. Rich text and the comment both use ss:Data: the first is the
    // cell's value, the second must not be added to it. An expected cell with only a text stands
    // for plain text.
    const struct {
        const char* name;
        std::string cell;
        Cell expected;
    } cases[] = {
        {"a number",
         "<Cell><Data ss:Type=\"Number\">1.5</Data></Cell>",
         {"1.5", 1.5, CellKind::Number}},
        {"in a fixed format",
         "<Cell ss:StyleID=\"f\"><Data ss:Type=\"Number\">1234.5</Data></Cell>",
         {"1234.5", 1234.5, CellKind::Number}},
        {"Percent",
         "<Cell ss:StyleID=\"p\"><Data ss:Type=\"Number\">0.05</Data></Cell>",
         {"5%", 0.05, CellKind::Percent}},
        {"a percentage code",
         "<Cell ss:StyleID=\"p2\"><Data ss:Type=\"Number\">0.125</Data></Cell>",
         {"12.5%", 0.125, CellKind::Percent}},
        {"a style based on a percentage",
         "<Cell ss:StyleID=\"under\"><Data ss:Type=\"Number\">0.25</Data></Cell>",
         {"25%", 0.25, CellKind::Percent}},
        {"Short Date",
         "<Cell ss:StyleID=\"d\"><Data ss:Type=\"DateTime\">2026-05-01T00:00:00.000</Data></Cell>",
         {"2026-05-01", 46143, CellKind::Date}},
        {"a date code over a number",
         "<Cell ss:StyleID=\"iso\"><Data ss:Type=\"Number\">46143</Data></Cell>",
         {"2026-05-01", 46143, CellKind::Date}},
        {"Short Time, on Excel's day 0",
         "<Cell ss:StyleID=\"t\"><Data ss:Type=\"DateTime\">1899-12-31T13:30:00.000</Data></Cell>",
         {"13:30:00", 0.5625, CellKind::Time}},
        {"General Date",
         "<Cell ss:StyleID=\"dt\"><Data ss:Type=\"DateTime\">2026-05-01T13:30:00.000</Data></Cell>",
         {"2026-05-01 13:30:00", 46143.5625, CellKind::DateTime}},
        {"true",
         "<Cell><Data ss:Type=\"Boolean\">1</Data></Cell>",
         {"TRUE", std::nullopt, CellKind::Boolean}},
        {"false",
         "<Cell><Data ss:Type=\"Boolean\">0</Data></Cell>",
         {"FALSE", std::nullopt, CellKind::Boolean}},
        {"a number in a Yes/No format",
         "<Cell ss:StyleID=\"yn\"><Data ss:Type=\"Number\">1</Data></Cell>",
         {"TRUE", std::nullopt, CellKind::Boolean}},
        {"an error",
         "<Cell><Data ss:Type=\"Error\">#DIV/0!</Data></Cell>",
         {"#DIV/0!", std::nullopt, CellKind::Error}},
        {"text, its spaces kept",
         "<Cell><Data ss:Type=\"String\"> a &amp; b&#10;c </Data></Cell>",
         {" a & b\nc "}},
        {"a formula's value",
         "<Cell ss:Formula=\"=1+1\"><Data ss:Type=\"Number\">2</Data></Cell>",
         {"2", 2, CellKind::Number}},
        {"a formula saved without its value",
         "<Cell ss:Formula=\"=A1\"/>",
         {"=", std::nullopt, CellKind::NoValue}},
        {"rich text, without its markup",
         "<Cell><ss:Data ss:Type=\"String\" xmlns=\"http://www.w3.org/TR/REC-html40\"><B>富</B>"
         "<Font html:Color=\"#FF0000\">文本</Font></ss:Data></Cell>",
         {"富文本"}},
        {"a comment beside the value",
         "<Cell><Data ss:Type=\"String\">值</Data><Comment ss:Author=\"王\"><ss:Data "
         "xmlns=\"http://www.w3.org/TR/REC-html40\"><B>王:</B>批注</ss:Data></Comment></Cell>",
         {"值"}},
    };
    for (const Names names : {Names::Default, Names::Prefixed}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (names == Names::Default ? "" : ", prefixed"));
            // The "end" cell shows that the cell before it took up exactly one column, even when
            // it is an empty element such as the formula without a value.
            std::string table = HeaderRow() + "<Row>" + c.cell +
                                "<Cell><Data ss:Type=\"String\">end</Data></Cell></Row>";
            const Read read =
                ReadBook(write(Document({styles, {{"任务", std::move(table)}}, {}, names})));
            // Asserted before the rows, so that a refused book fails with the refusal's own words
            // and the indexing below is never reached.
            ASSERT_EQ(read.stopped, "");
            ASSERT_EQ(read.rows.size(), 2u);
            const Row& row = read.rows[1].second;
            ASSERT_EQ(row.size(), 2u);
            EXPECT_EQ(row[0].text, c.expected.text);
            EXPECT_EQ(row[0].kind, c.expected.kind);
            if (c.expected.number) {
                ASSERT_TRUE(row[0].number.has_value());
                // A date and time is calculated from its text, so a rounding error is allowed:
                // 1e-9 of a day is less than a thousandth of a second.
                EXPECT_NEAR(*row[0].number, *c.expected.number, 1e-9);
            }
            EXPECT_EQ(row[1].text, "end");
        }
    }
    // A cell holding only a comment holds no value: the row is blank.
    const Read commented = ReadBook(write(
        Document({{},
                  {{"任务", HeaderRow() +
                                "<Row><Cell><Comment><ss:Data>只有批注</ss:Data></Comment></Cell>"
                                "</Row>" +
                                "<Row>" + Text("x") + "</Row>"}},
                  {}})));
    ASSERT_EQ(commented.stopped, "");
    EXPECT_EQ(commented.lines, 3);
    ASSERT_EQ(commented.rows.size(), 2u);
    EXPECT_EQ(commented.rows[1].first, 3);
}

// The texts of a row's cells, empty where the row holds none.
std::vector<std::string> Texts(const Row& row) {
    std::vector<std::string> texts;
    for (const Cell& cell : row) {
        texts.push_back(cell.text);
    }
    return texts;
}

TEST_F(Spreadsheet2003, rows_and_cells_stand_where_their_indexes_and_merges_put_them) {
    const std::string jobs =
        "<Column ss:Width=\"80\"/><Row>" + Text("五月整经计划", " ss:MergeAcross=\"2\"") +
        Text("D") + "</Row>" + HeaderRow() +
        // A gap of rows; a cell merged down two rows, and one after a gap of columns.
        "<Row ss:Index=\"5\" ss:Hidden=\"1\">" + Text("A-1") +
        Text("合并", " ss:MergeDown=\"1\" ss:MergeAcross=\"1\"") + Text("x", " ss:Index=\"6\"") +
        "</Row>" + "<Row>" + Text("A-2") + "<Cell ss:Index=\"4\"/>" + Text("y") + "</Row>" +
        // A row said to stand for two.
        "<Row ss:Span=\"1\">" + Text("同") + "</Row><Row>" + Text("末") + "</Row>";
    // The first sheet has rows but no header, so the reader has to go on to the second and say
    // why.
    const Book book{{}, {{"说明", "<Row>" + Text("没有表头") + "</Row>"}, {"任务", jobs}}, {}};
    for (const Names names : {Names::Default, Names::Prefixed}) {
        SCOPED_TRACE(names == Names::Default ? "default namespace" : "prefixed");
        Book named = book;
        named.names = names;
        const Read read = ReadBook(write(Document(named)));
        ASSERT_EQ(read.stopped, "");
        ASSERT_EQ(read.notices.size(), 1u);
        EXPECT_EQ(read.notices[0], "读取工作表“任务”：工作表“说明”的前 10 行中没有表头");
        using T = std::vector<std::string>;
        const std::vector<std::pair<std::int64_t, T>> expected{
            {1, T{"五月整经计划", "", "", "D"}},
            {2, T{"订单号", "length", "loss", "take_up", "elastic", "circumference", "beams"}},
            {5, T{"A-1", "合并", "", "", "", "x"}},
            {6, T{"A-2", "合并", "", "", "y"}},
            {7, T{"同"}},
            {8, T{"同"}},
            {9, T{"末"}},
        };
        ASSERT_EQ(read.rows.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(read.rows[i].first, expected[i].first) << i;
            EXPECT_EQ(Texts(read.rows[i].second), expected[i].second) << i;
        }
        EXPECT_EQ(read.lines, 9);
    }
}

TEST_F(Spreadsheet2003,
       a_hidden_sheet_is_passed_over_unless_named_and_encodings_and_names_do_not_matter) {
    // The hidden sheet comes first, so a reader that simply took the first sheet would be caught.
    // Naming it opens it all the same.
    Book book{{},
              {{"隐藏", "<Row>" + Text("隐藏的") + "</Row>"},
               {"任务", HeaderRow() + "<Row>" + Text("A-1") + "</Row>"}},
              "隐藏"};
    const std::string utf8 = Document(book);
    EXPECT_EQ(ReadBook(write(utf8)).rows.size(), 2u);
    const Read named = ReadBook(write(utf8), "隐藏");
    ASSERT_EQ(named.rows.size(), 1u);
    EXPECT_EQ(named.rows[0].second[0].text, "隐藏的");
    EXPECT_EQ(ReadBook(write(utf8), "四月").stopped, "没有名为“四月”的工作表");
    // Only the hidden sheet is left. It is not used as a last resort; the book is refused.
    book.sheets.pop_back();
    EXPECT_EQ(ReadBook(write(Document(book))).stopped, "工作簿中没有可见的工作表");

    // UTF-16 either way, with its mark, and GB18030 as Chinese ERPs declare it; named .xls.
    book.sheets.push_back({"任务", HeaderRow() + "<Row>" + Text("A-1") + "</Row>"});
    // Set before Document() is called, because the declaration is part of the text that is then
    // encoded.
    book.encoding = "UTF-16";
    const std::u16string wide = Utf16(Document(book));
    std::string little = "\xFF\xFE";
    std::string big = "\xFE\xFF";
    // Each unit is split into two bytes, the low one first for little-endian: < is U+003C and
    // becomes 3C 00 in one file and 00 3C in the other. The marks put in front above follow the
    // same order.
    for (const char16_t c : wide) {
        little += static_cast<char>(c & 0xFF);
        little += static_cast<char>(c >> 8);
        big += static_cast<char>(c >> 8);
        big += static_cast<char>(c & 0xFF);
    }
    book.encoding = "GB18030";
    const std::string gb = SystemHas("GB18030") ? Encoded(Document(book), "GB18030") : "";
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"UTF-16LE", little},
        {"UTF-16BE", big},
        {"GB18030", gb},
        {"named .xls", utf8},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        if (file.bytes.empty()) {
            continue;  // an encoding this system has not
        }
        // Every one of these files is XML under the suffix of the older binary workbooks, so the
        // reader can go by the contents only. The UTF-8 file still holds the hidden sheet, which
        // is passed over here too.
        const Read read = ReadBook(write(file.bytes, "导出.xls"));
        ASSERT_EQ(read.stopped, "");
        ASSERT_EQ(read.rows.size(), 2u);
        EXPECT_EQ(read.rows[0].second[0].text, "订单号");
        EXPECT_EQ(read.rows[1].second[0].text, "A-1");
    }
}

TEST_F(Spreadsheet2003, what_a_file_claims_is_held_to_the_grid_and_refused_saying_where) {
    // Opened and never closed, so the reader has to stop at its limit of depth, well before it
    // would come to the </Table> that does not match.
    std::string nested;
    for (int i = 0; i < 5000; ++i) {
        nested += "<B>";
    }
    const struct {
        const char* name;
        std::string table;
        std::string said;  // empty: read in bounds
    } cases[] = {
        {"a row going back", HeaderRow() + "<Row ss:Index=\"9\"/><Row ss:Index=\"3\"/>",
         "第 9 行之后的一行写的是第 3 行（ss:Index），行的次序不对"},
        {"a cell going back",
         HeaderRow() + "<Row>" + Text("a", " ss:Index=\"4\"") + Text("b", " ss:Index=\"2\"") +
             "</Row>",
         "第 2 行第 4 列之后的单元格写的是第 2 列（ss:Index），列的次序不对"},
        {"a row at 2^31", HeaderRow() + "<Row ss:Index=\"2147483648\">" + Text("a") + "</Row>",
         "第 2147483648 行（ss:Index）超过工作表的 1048576 行"},
        {"a cell at 2^31", HeaderRow() + "<Row>" + Text("a", " ss:Index=\"2147483648\"") + "</Row>",
         "第 2 行超过 16384 列"},
        {"a merge across past the grid",
         HeaderRow() + "<Row>" + Text("a", " ss:MergeAcross=\"99999999999999999999\"") + "</Row>",
         "第 2 行超过 16384 列"},
        {"a merge down past the grid",
         HeaderRow() + "<Row>" + Text("a", " ss:MergeDown=\"1048575\"") + "</Row>",
         "第 2 行有一个单元格向下合并 1048575 行，超过工作表的 1048576 行"},
        {"a span past the grid",
         HeaderRow() + "<Row ss:Index=\"1048576\" ss:Span=\"1\">" + Text("a") + "</Row>",
         "第 1048576 行重复 2 次：工作表超过 1048576 行"},
        {"merges down making more cells than the file may",
         HeaderRow() +
             [] {
                 // Each merge alone fits, as 2 + 1000000 is within the grid, but the twenty
                 // together unfold to some 20 million cells. The limit is therefore on the sum,
                 // and the expected message is cut off before its figure.
                 std::string row = "<Row>";
                 for (int i = 0; i < 20; ++i) {
                     row += Text("a", " ss:MergeDown=\"1000000\"");
                 }
                 return row + "</Row>";
             }(),
         "第 2 行：重复的行和向下合并的单元格展开后超过"},
        {"a cell of more than 1 MB",
         HeaderRow() + "<Row>" + Text(std::string(1100000, 'x')) + "</Row>",
         "第 2 行有一个单元格的文字超过 1 MB，不像是正常的表格"},
        {"a number that is none",
         HeaderRow() + "<Row><Cell><Data ss:Type=\"Number\">1,5</Data></Cell></Row>",
         "第 2 行有一个数值不对的单元格“1,5”"},
        {"nesting past the XML reader's depth", HeaderRow() + "<Row><Cell><Data>" + nested,
         "元素套了超过 4096 层"},
        {"empty rows and cells past the grid cost nothing",
         HeaderRow() + "<Row ss:Index=\"1048576\"><Cell ss:Index=\"16384\"/></Row>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = ReadBook(write(Document({{}, {{"任务", c.table}}, {}})));
        if (c.said.empty()) {
            // Without a value the last row and column add no row to the result, so the header is
            // the only one left.
            EXPECT_EQ(read.stopped, "");
            EXPECT_EQ(read.rows.size(), 1u);
        } else {
            // Looked for within the message, as some cases give only its beginning or middle.
            EXPECT_NE(read.stopped.find(c.said), std::string::npos) << read.stopped;
        }
    }

    // Sheets looked at one after another for the header read the file once, not once each: many
    // sheets with none end as a few, the first with rows read.
    Book many;
    // Opening the file anew for each sheet would mean 50,000 passes over it, and the test would
    // take far too long to go unnoticed.
    for (int i = 0; i < 50000; ++i) {
        std::string name = "s";
        name += std::to_string(i);  // (not "s" + ..., which GCC 12 at -O3 warns of wrongly)
        many.sheets.push_back({name, "<Row>" + Text("无") + "</Row>"});
    }
    const Read read = ReadBook(write(Document(many)));
    EXPECT_EQ(read.stopped, "");
    ASSERT_EQ(read.rows.size(), 1u);
    EXPECT_EQ(read.rows[0].second[0].text, "无");
    // One notice for the whole search and not one for each sheet without a header.
    ASSERT_EQ(read.notices.size(), 1u);
    EXPECT_EQ(read.notices[0], "没有一个可见的工作表有表头，读取的是工作表“s0”");
}

}  // namespace
}  // namespace vantrel::plan
