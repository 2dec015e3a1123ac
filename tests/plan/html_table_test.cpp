// Web pages saved as .xls, as web ERPs export them: each table's rows, merged cells as the
// other readers give them, the text as a browser shows it, in the encoding the page says; and
// the pages made to exhaust the reader refused in bounds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoded.h"
#include "plan/read/html_table.h"
#include "plan/read/workbooks.h"
#include "run_workbook.h"
#include "scratch_folder.h"

namespace vantrel::plan {
namespace {

using Texts = std::vector<std::vector<std::string>>;

// Each row's texts up to its last value; every cell is text, as a CSV field is.
Texts TextsOf(RowSource& in) {
    // A row without a value becomes an empty vector and is kept, so the position of each row in
    // the result is its position in the table.
    Texts texts;
    Row row;
    while (in.next(row)) {
        std::vector<std::string> cells;
        for (std::size_t i = 0; i < UsedWidth(row); ++i) {
            // Figures are held to this too: a cell showing 1,000 must come as that text, with no
            // number beside it.
            EXPECT_EQ(row[i].kind, CellKind::Text);
            EXPECT_FALSE(row[i].number.has_value());
            cells.push_back(row[i].text);
        }
        texts.push_back(cells);
    }
    return texts;
}

Texts TableOf(const std::string& page, std::size_t index = 0) {
    const HtmlBook book = HtmlBook::FromBytes(page);
    EXPECT_LT(index, book.size());
    return TextsOf(*book.table(index));
}

// The page's bytes in GB18030 after `before`; none where the system has no GB18030 to read them
// with (Wine), the case then left out.
std::string Gb18030(const std::string& before, const char* utf8) {
    // Only `utf8` is converted; `before` is joined as it is, so it must be ASCII, which has the
    // same bytes in GB18030. The empty string returned without the encoding is what the loops over
    // the cases skip.
    return SystemHas("GB18030") ? before + Encoded(utf8, "GB18030") : std::string();
}

// The expected rows end at their last value, as TextsOf cuts them. With A spanning two rows and
// two columns, A stands in column 1 of both rows, column 2 is empty, and b and c land in column 3.
// With M spanning three rows from column 2, the empty third row still gives an empty text and M,
// and the fourth starts again at column 1.
TEST(HtmlTable, rows_are_the_tables_rows_as_a_browser_lays_them_out) {
    const struct {
        const char* name;
        std::string page;
        // Blank rows are expected only while a value follows: after 1 come three empty rows and
        // then 2, and the two valueless rows after that are gone. Reference 150 gives an en dash,
        // as HTML reads that number by windows-1252, and reference 0 gives U+FFFD.
        Texts rows;
    } cases[] = {
        {"a title row above a header of th cells",
         "<html><body><table border=1><tr><td colspan=3>生产计划</td></tr>\n"
         "<tr><th>订单号</th><th>长度</th><th>盘头</th></tr>\n"
         "<tr><td>A-1</td><td>100</td><td>4</td></tr></table></body></html>",
         {{"生产计划"}, {"订单号", "长度", "盘头"}, {"A-1", "100", "4"}}},
        {"a value merged across stands in its first column, one merged down in each row",
         "<table><tr><td rowspan=2 colspan=2>A</td><td>b</td></tr><tr><td>c</td></tr>"
         "<tr><td>d</td><td>e</td><td>f</td></tr></table>",
         {{"A", "", "b"}, {"A", "", "c"}, {"d", "e", "f"}}},
        {"cells of the rows below pass the columns merged down into them",
         "<table><tr><td>1</td><td rowspan=3>M</td><td>3</td></tr><tr><td>4</td><td>5</td></tr>"
         "<tr></tr><tr><td>x</td><td>y</td></tr></table>",
         {{"1", "M", "3"}, {"4", "M", "5"}, {"", "M"}, {"x", "y"}}},
        {"a span past the table's last row makes no rows below it",
         "<table><tr><td rowspan=99999999>A</td><td>1</td></tr><tr><td>2</td></tr></table>",
         {{"A", "1"}, {"A", "2"}}},
        {"rows without a value are blank rows, and none follow the last value",
         "<table><tr><td>1</td></tr><tr></tr><tr><td></td></tr><tr><td>&nbsp;</td></tr>"
         "<tr><td>2</td></tr><tr></tr><tr><td> <br> </td></tr></table>",
         {{"1"}, {}, {}, {}, {"2"}}},
        {"character references, named and numeric",
         "<table><tr><td>&yen;5&times;2</td><td>&lt;&amp;&gt;&quot;&apos;</td>"
         "<td>&#x4E2D;&#25991;&#150;&#0;</td><td>&amp &copy &bogus; &#; a&b</td>"
         "<td>&nbsp;1&nbsp;000&nbsp;</td><td>&Omega;&mu;&deg;&plusmn;</td></tr></table>",
         {{"¥5×2", "<&>\"'", "中文–\uFFFD", "& © &bogus; &#; a&b", "1 000", "Ωμ°±"}}},
        {"white space collapsed and line breaks kept as a browser shows them",
         "<table><tr><td>  松紧带 \n <br>  黑色\t</td><td><br>1<br></td><td>a<br><br>b</td>"
         "<td>x <b>粗</b> <i>斜</i>y</td><td><p>p1</p><p>p2</p></td>"
         "<td><div>d1</div>d2</td><td>a<BR/>b</td></tr></table>",
         {{"松紧带\n黑色", "1", "a\n\nb", "x 粗 斜y", "p1\np2", "d1\nd2", "a\nb"}}},
        {"scripts, styles and comments are no text, whatever they hold",
         "<table><tr><td>a<script>document.write(\"<td>x</td>\")</script>"
         "<style>td { color: red }</style><!-- <td>c</td> -->b</td><td>2</td></tr></table>",
         {{"ab", "2"}}},
        {"tag soup: unclosed cells and rows, upper case, attributes without quotes",
         "<TABLE><TR><TD>1<TD CLASS=x ROWSPAN=2>2<Tr><td>3</table>",
         {{"1", "2"}, {"3", "2"}}},
        {"a quoted '>' in an attribute ends no tag",
         "<table><tr><td title=\"a>b\" class='c>d'>v</td></tr></table>",
         {{"v"}}},
        {"cells without a row, sections, a caption and text between cells",
         "<table><caption>标题</caption>stray<thead><tr><th>h1<th>h2<tbody><td>1<td>2"
         "<tfoot><tr><td>f</table>",
         {{"h1", "h2"}, {"1", "2"}, {"f"}}},
        {"Excel's number attributes are passed over: the figure is the text shown",
         "<table><tr><td x:num=\"1000\" style=\"mso-number-format:'\\#\\,\\#\\#0'\">1,000</td>"
         "<td x:num>5</td></tr></table>",
         {{"1,000", "5"}}},
        {"a table inside a cell is no text of it",
         "<table><tr><td>外<table><tr><td>内</td></tr></table>层</td><td>2</td></tr></table>",
         {{"外层", "2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TableOf(c.page), c.rows);
    }
}

TEST(HtmlTable, tables_are_sheets_in_the_order_the_page_opens_them) {
    // The second table opens inside the first and the third inside the second, so they close in
    // the reverse of the order they are numbered in. The last table is never closed and must still
    // be counted.
    const HtmlBook book = HtmlBook::FromBytes(
        "<table><tr><td>一<table><tr><td>二</td></tr><tr><td><table><tr><td>三</table>"
        "</td></tr></table>一尾</td></tr></table><p>text</p><table><tr><td>四</td></tr>");
    EXPECT_EQ(book.tables(), (std::vector<std::string>{"表格1", "表格2", "表格3", "表格4"}));
    // The cell's text before and after the inner table is joined, without the inner table's own.
    EXPECT_EQ(TextsOf(*book.table(0)), (Texts{{"一一尾"}}));
    // The second row of this table holds nothing but the third table, so it has no value and,
    // being last, is dropped.
    EXPECT_EQ(TextsOf(*book.table(1)), (Texts{{"二"}}));
    EXPECT_EQ(TextsOf(*book.table(2)), (Texts{{"三"}}));
    EXPECT_EQ(TextsOf(*book.table(3)), (Texts{{"四"}}));
    EXPECT_EQ(TextsOf(*book.open("表格3")), (Texts{{"三"}}));
    // A bare number picks a table too, counted from 1, while table() counts from 0.
    EXPECT_EQ(TextsOf(*book.open("2")), (Texts{{"二"}}));
    EXPECT_EQ(TextsOf(*book.open({})), (Texts{{"一一尾"}}));
    // One name is just past the last of the four tables, the other is of a form the page never
    // gives; both must be answered with the names that exist.
    for (const std::string missing : {"表格5", "Sheet1"}) {
        try {
            book.open(missing);
            ADD_FAILURE() << missing;
        } catch (const ReadError& e) {
            EXPECT_EQ(e.message,
                      Formatted("网页中没有表格“%1”（它有 4 个表格：“表格1”到“表格4”）", missing));
        }
    }
    // With a single table the message names that one instead of a range.
    try {
        HtmlBook::FromBytes("<table><tr><td>1").open("表格2");
        ADD_FAILURE() << "a second table";
    } catch (const ReadError& e) {
        EXPECT_EQ(e.message, "网页中没有表格“表格2”（它只有一个表格：“表格1”）");
    }
    // Read again from the start, a table gives the same rows.
    const auto source = book.table(0);
    const Texts first = TextsOf(*source);
    // The source has been read to its end here, so rewind() must also clear whatever the first
    // pass left behind.
    source->rewind();
    EXPECT_EQ(TextsOf(*source), first);
}

TEST(HtmlTable, the_encoding_is_the_marks_else_the_pages_else_utf8_or_gb18030) {
    // The yen sign is written once as a character and once as a reference, and both must give the
    // same text. GB2312 and GBK have no such character while GB18030 does, so pages naming either
    // come out right only when read as GB18030.
    const char* const table = "<table><tr><td>订单号</td><td>¥&yen;</td></tr></table>";
    const std::string head = "<html><head>";
    const struct {
        // The last case holds UTF-8 bytes: a declaration that can be read as ASCII cannot stand in
        // UTF-16 text, so what it says is passed over.
        const char* name;
        std::string page;
    } cases[] = {
        {"GB2312 said by a meta http-equiv",
         Gb18030(
             head +
                 "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=gb2312\"></head>",
             table)},
        {"GBK said by meta charset, without quotes", Gb18030(head + "<meta charset=GBK>", table)},
        {"GB18030 said by an XML declaration",
         Gb18030("<?xml version=\"1.0\" encoding=\"gb18030\"?>\n<html>", table)},
        {"nothing said and not UTF-8: the national set", Gb18030(head + "</head>", table)},
        {"nothing said, UTF-8", head + "</head>" + table},
        {"UTF-8 after its mark", "\xEF\xBB\xBF" + head + table},
        {"UTF-16 after its mark, little end first", Encoded(head + table, "UTF-16LE", true)},
        {"UTF-16 after its mark, big end first, though the page says GBK",
         Encoded(head + "<meta charset=gbk>" + table, "UTF-16BE", true)},
        {"UTF-16 without a mark", Encoded(head + table, "UTF-16LE")},
        {"a page saying UTF-16 without a mark is not", head + "<meta charset=utf-16>" + table},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.page.empty()) {
            continue;
        }
        // A refusal is caught here so that it is reported under its case and the remaining cases
        // still run.
        try {
            EXPECT_EQ(TableOf(c.page), (Texts{{"订单号", "¥¥"}}));
        } catch (const ReadError& e) {
            ADD_FAILURE() << e.message;
        }
    }
}

TEST(HtmlTable, pages_that_cannot_be_read_are_refused_saying_why) {
    const std::string deep = [] {
        std::string page;
        // One table more than the 64 levels allowed, none of them closed.
        for (int i = 0; i < 65; ++i) {
            page += "<table><tr><td>";
        }
        return page;
    }();
    const std::string manyRows = [] {
        std::string page = "<table>";
        // These rows fill the sheet to its last row without a value; the x after them stands on
        // row 1048577.
        for (int i = 0; i < 1048576; ++i) {
            page += "<tr>";
        }
        return page + "<tr><td>x</td></tr></table>";
    }();
    const std::string spansCopied = [] {
        // Each row a few bytes make shows every cell above it again: more than the page's
        // size allows is refused before the rows are made.
        std::string page = "<table><tr>";
        // Each row repeats 200 cells of 4096 bytes, about 800 KB, so 20000 rows would come to some
        // 16 GB from a page of under 1 MB. The cells, the single row and the row count all keep
        // within their own limits, which leaves only the limit on copies to refuse the page.
        for (int i = 0; i < 200; ++i) {
            page += "<td rowspan=1000000>" + std::string(4096, 'x') + "</td>";
        }
        for (int i = 0; i < 20000; ++i) {
            page += "<tr>";
        }
        return page;
    }();
    const std::string wideRow = [] {
        std::string page = "<table><tr>";
        // Each cell is exactly 1 MB, which is still allowed, so it is the sum of 17 that passes
        // the 16 MB of a row.
        for (int i = 0; i < 17; ++i) {
            page += "<td>" + std::string(1 << 20, 'x') + "</td>";
        }
        return page;
    }();
    const struct {
        const char* name;
        // Pages holding a NUL are given with their length, as a string made from the literal alone
        // would end at it.
        std::string page;
        // Part of the message is enough. For wrong bytes the line named is the file's, so two line
        // breaks before them make it 3; for limits it is the table's row. A filled cell counts
        // with its whole span, so x is refused although it starts in column 2.
        const char* said;
    } cases[] = {
        {"a charset no decoder knows", "<meta charset=\"klingon\"><table><tr><td>1",
         "网页声明的文字编码“klingon”无法识别"},
        {"bytes not in the UTF-8 said", "<meta charset=utf-8>\n<table><tr><td>\xFF",
         "文件的第 2 行文字编码有误（不是有效的 UTF-8）"},
        {"bytes not in the GBK said",  // read as GB18030, where the system has it
         SystemHas("GB18030") ? "<meta charset=gbk>\n\n<table><tr><td>\x81\x20" : "",
         "文件的第 3 行文字编码有误（不是有效的 GB18030）"},
        {"a NUL", std::string("<table><tr><td>a\0</td>", 20),
         "文件的第 1 行含有 NUL 字符（二进制数据，不是文字）"},
        {"a UTF-16 character cut off at the end",
         Encoded("<table><tr><td>1", "UTF-16LE", true) + "\x3D",
         "文件末尾的字符不完整（文字编码有误）"},
        {"a UTF-16 surrogate without its pair",
         Encoded("<table><tr><td>", "UTF-16LE", true) + std::string("\x00\xD8<\0", 4),
         "含有不成对的 UTF-16 代理项"},
        {"tables nested past 64", deep, "网页中的表格嵌套超过 64 层，不像是正常的表格"},
        {"a value past the last column", "<table><tr><td>a<td colspan=99999>x",
         "第 1 行超过 16384 列"},
        {"a value after cells spanning every column",
         "<table><tr><td colspan=16384></td><td>x</td>", "第 1 行超过 16384 列"},
        {"a cell over 1 MB", "<table><tr><td>" + std::string((1 << 20) + 1, 'x'),
         "第 1 行有一个单元格的文字超过 1 MB，不像是正常的表格"},
        {"a row over 16 MB", wideRow, "第 1 行的文字超过 16 MB，不像是正常的表格"},
        {"a value past the last row", manyRows, "第 1048576 行之后还有数据：表格超过 1048576 行"},
        {"cells merged down copied past the page's size", spansCopied,
         "向下合并的单元格展开后超过"},
        {"no table at all", "<html><body><p>没有表格</p></body></html>", "网页中没有表格"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.page.empty()) {
            continue;
        }
        // Stays empty when the page is read without complaint, and the search below then fails.
        std::string said;
        try {
            // The refusal may come from parsing, from choosing the table or from reading its rows,
            // so all three stand in the one try. The book is a temporary that lives until the
            // statement ends, after the last row is read.
            TextsOf(*HtmlBook::FromBytes(c.page).open({}));
        } catch (const ReadError& e) {
            said = e.message;
        }
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    // Empty cells past the last column make no value, and so no refusal.
    EXPECT_EQ(TableOf("<table><tr><td>1<td colspan=16384><td></td><td colspan=5></table>"),
              (Texts{{"1"}}));
}

class HtmlWorkbook : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a folder to write to.
    void SetUp() override { ASSERT_TRUE(dir.valid()); }
    std::string write(const char* name, const std::string& bytes) {
        const std::string path = dir.filePath(name);
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }
    ScratchFolder dir;
};

// An order number and the six inputs, in the order of the figures in the data row below.
const char* const kHeader =
    "<tr><th>订单号</th><th>目标织带长度（米）</th><th>正常损耗（%）</th><th>缩率</th>"
    "<th>松紧带开度</th><th>整经机压轮周长（米）</th><th>设定盘头数</th></tr>";

TEST_F(HtmlWorkbook, the_first_table_with_the_header_is_read_and_those_passed_over_named) {
    const std::string path = write(
        "export.xls", std::string("<html><body><table><tr><td>公司</td><td>日期</td></tr></table>"
                                  "<table border=1>") +
                          kHeader + "<tr><td>A-1<td>100<td>5<td>1<td>1<td>1<td>1</table>");
    std::string notice;
    // The callback keeps the last notice only; it is called while the workbook is opened, before
    // any row is read.
    const auto in = OpenWorkbook(path, {}, [&](const std::string& said) { notice = said; });
    EXPECT_EQ(notice, "读取工作表“表格2”：工作表“表格1”的前 10 行中没有表头");
    const Texts rows = TextsOf(*in);
    // The header row is handed on as the first row, not taken away by the search for it.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"A-1", "100", "5", "1", "1", "1", "1"}));
    // A table asked for by name is given as it is, even without a header.
    EXPECT_EQ(TextsOf(*OpenWorkbook(path, "表格1")), (Texts{{"公司", "日期"}}));

    const Ran ran = RunWorkbook(path, 1);
    ASSERT_EQ(ran.written.size(), 2u) << ran.stopped;
    // The table has seven columns, so index 7 is the first beyond them. A length of 100 raised by
    // the loss of 5 percent is 105, and the other inputs are all 1.
    EXPECT_EQ(ran.written[1][7].text, "105");
    EXPECT_EQ(ran.written[1][9].text, "105");
}

}  // namespace
}  // namespace vantrel::plan
