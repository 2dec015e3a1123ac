// A streamed sheet ends where its table ends, whatever follows it; counts a file claims are
// checked against the grid before they are added, and what lies beyond it is refused or, when
// empty, costs nothing; cells spanning down cost the cells they put into rows, however often
// a file tells them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plan/read/streamed_sheet.h"
#include "plan/read/workbooks.h"
#include "plan/work/run.h"
#include "run_workbook.h"
#include "scratch_folder.h"
#include "sheet_in_memory.h"
#include "zip_package.h"

namespace vantrel::plan {
namespace {

using Texts = std::vector<std::string>;

// Trailing empty cells fall away while those between values stay, so rows padded to different
// widths compare equal: {"", "c"} keeps its first cell, and a blank row gives an empty list.
Texts TextsOf(const Row& row) {
    Texts texts;
    for (std::size_t i = 0; i < UsedWidth(row); ++i) {
        texts.push_back(row[i].text);
    }
    return texts;
}

// The rows a workbook's chosen sheet gives, read through twice as a run reads it (an .xlsx
// sheet's merges are learnt on the first): how many, and those with values by their line.
struct Read {
    // Counts blank rows too, unlike valued, which is why valued carries each row's line.
    std::int64_t rows = 0;
    std::vector<std::pair<std::int64_t, Texts>> valued;
    std::string stopped;
};

Read ReadAll(const std::string& path) {
    Read read;
    try {
        const auto in = OpenWorkbook(path, {});
        Row row;
        for (int reading = 0; reading < 2; ++reading) {
            in->rewind();
            // Starts the counts afresh, so what is returned is the second reading alone, with the
            // merges known, and not the sum of both.
            read = {};
            while (in->next(row)) {
                ++read.rows;
                if (UsedWidth(row) > 0) {
                    read.valued.emplace_back(in->line(), TextsOf(row));
                }
            }
            EXPECT_FALSE(in->next(row)) << "a sheet that has ended stays ended";
        }
    } catch (const ReadError& e) {
        read.stopped = e.message;
    }
    return read;
}

// The seven columns A to G in the order JobRow fills them: job A-9 has length 1000, loss 3,
// take_up, elastic and circumference 1, and beams 4. WriteMerged relies on take_up being the
// fourth, column D.
const char* const kHeaders[] = {"订单号",  "length",        "loss", "take_up",
                                "elastic", "circumference", "beams"};

// Both arguments go in unescaped: attributes has to begin with a space, and text may hold markup,
// such as the text:s elements that stand for runs of spaces.
std::string TextCell(const std::string& text, const std::string& attributes = {}) {
    return "<table:table-cell office:value-type=\"string\"" + attributes + "><text:p>" + text +
           "</text:p></table:table-cell>";
}

std::string NumberCell(int value) {
    return "<table:table-cell office:value-type=\"float\" office:value=\"" + std::to_string(value) +
           "\"><text:p>" + std::to_string(value) + "</text:p></table:table-cell>";
}

std::string HeaderRow() {
    std::string row = "<table:table-row>";
    for (const char* header : kHeaders) {
        row += TextCell(header);
    }
    return row + "</table:table-row>";
}

// A job's row: order A-`number` and its figures, then `more` cells.
std::string JobRow(int number, const std::string& more = {}, const std::string& attributes = {}) {
    // The seven fixed cells come first, so more starts at the eighth column; attributes go on the
    // row itself and need a leading space.
    return "<table:table-row" + attributes + ">" + TextCell("A-" + std::to_string(number)) +
           NumberCell(1000) + NumberCell(3) + NumberCell(1) + NumberCell(1) + NumberCell(1) +
           NumberCell(4) + more + "</table:table-row>";
}

// A hidden table points to the style of that name, which WriteOds declares with display false; the
// table element itself does not say that it is hidden.
std::string Table(const std::string& name, const std::string& rows, bool hidden = false) {
    return "<table:table table:name=\"" + name + "\"" +
           (hidden ? " table:style-name=\"hidden\"" : "") + ">" + rows + "</table:table>";
}

// A mimetype and a content.xml are the whole package, with no manifest. The styles stand before
// the body, so a reader going through the file once knows the hidden style before it meets a
// table. The return type is void because ASSERT_TRUE requires it.
void WriteOds(const std::string& path, const std::string& tables) {
    const std::string content =
        "<office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">"
        "<office:automatic-styles><style:style style:name=\"hidden\" style:family=\"table\">"
        "<style:table-properties table:display=\"false\"/></style:style>"
        "</office:automatic-styles><office:body><office:spreadsheet>" +
        tables + "</office:spreadsheet></office:body></office:document-content>";
    ASSERT_TRUE(WritePackage(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                    {"content.xml", content}}));
}

// The header and the jobs of rows 2 to 10: ten rows, so that a run measures the rows after
// them apart.
std::string TopRows(int lastJob = 10) {
    std::string rows = HeaderRow();
    for (int r = 2; r <= lastJob; ++r) {
        rows += JobRow(r);
    }
    return rows;
}

TEST(OdsTables, a_sheet_ends_where_its_table_ends) {
    const ScratchFolder dir;
    // As a spreadsheet program saves it: the last job's note spans the row below, covered,
    // and empty rows may pad the table to the grid's last row.
    const std::string spanning =
        TopRows(8) + JobRow(9, TextCell("跨行", " table:number-rows-spanned=\"2\"")) +
        "<table:table-row><table:table-cell table:number-columns-repeated=\"7\"/>"
        "<table:covered-table-cell/></table:table-row>";
    // Ten rows stand above it, so 1048566 more reach row 1048576, the grid's last.
    const std::string padding =
        "<table:table-row table:number-rows-repeated=\"1048566\">"
        "<table:table-cell table:number-columns-repeated=\"8\"/></table:table-row>";
    // Order numbers from 100 up occur in no row of the sheet under test, so finding A-100 gives
    // away a row taken from the wrong table.
    const std::string other = Table("other", HeaderRow() + JobRow(100) + JobRow(101), true);
    const struct {
        const char* name;
        std::string tables;
    } cases[] = {
        {"a hidden table after it", Table("jobs", spanning) + other},
        {"padded to the grid's end", Table("jobs", spanning + padding) + other},
        {"a visible table after it",
         Table("jobs", spanning + padding) + Table("more", HeaderRow() + JobRow(100))},
        {"rows of a table in a cell",
         Table("jobs", TopRows(9) + "<table:table-row><table:table-cell>" +
                           Table("inner", JobRow(100) + JobRow(101)) +
                           "</table:table-cell></table:table-row>" + padding) +
             other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.filePath("ended.ods");
        WriteOds(path, c.tables);
        const Read read = ReadAll(path);
        EXPECT_TRUE(read.stopped.empty()) << read.stopped;
        EXPECT_EQ(read.rows, 10);
        // Nine and not ten, because the case with a table in a cell has a blank tenth row; in the
        // others the note spanning down gives row 10 a value.
        ASSERT_GE(read.valued.size(), 9u);
        EXPECT_EQ(read.valued[8].second[0], "A-9");
        for (const auto& [line, texts] : read.valued) {
            EXPECT_NE(texts[0], "A-100") << "row " << line << " is another table's";
        }
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(threads);
            const Ran ran = RunWorkbook(path, threads);
            EXPECT_TRUE(ran.stopped.empty()) << ran.stopped;
            EXPECT_EQ(ran.written.size(), 10u);
            for (const Row& row : ran.written) {
                EXPECT_NE(row[0].text, "A-100");
            }
        }
    }
    // The note spans down into the covered row, the table's last.
    WriteOds(dir.filePath("ended.ods"), Table("jobs", spanning + padding) + other);
    const Read read = ReadAll(dir.filePath("ended.ods"));
    ASSERT_EQ(read.valued.size(), 10u);
    EXPECT_EQ(read.valued[9],
              (std::pair<std::int64_t, Texts>{10, {"", "", "", "", "", "", "", "跨行"}}));
}

// The lines of a sheet's rows as a run reads them: first the top rows, then the others
// measured apart from their bytes; then, after rewind(), each row read. Both must stand on the
// same lines, each row measured no wider than it reads.
struct Lines {
    std::vector<std::pair<std::int64_t, std::size_t>> measured;
    std::vector<std::pair<std::int64_t, std::size_t>> read;
};

Lines LinesOf(const std::string& path) {
    Lines lines;
    const auto in = OpenWorkbook(path, {});
    Row row;
    // The count is tested before next() is called; the other way round a row would be taken and
    // lost once the top rows are complete. A table shorter than that ends the loop by itself.
    while (lines.measured.size() < static_cast<std::size_t>(kHeaderSearchRows) && in->next(row)) {
        lines.measured.emplace_back(in->line(), UsedWidth(row));
    }
    EXPECT_TRUE(in->measures());
    // The comma clears bytes before each call, so no row is measured with the bytes of the one
    // before it still in front. The line is asked for after nextBytes(), when it stands on the row
    // just fetched.
    for (std::string bytes; bytes.clear(), in->nextBytes(bytes);) {
        lines.measured.emplace_back(in->line(), in->measure(bytes, in->line()));
    }
    in->rewind();
    while (in->next(row)) {
        lines.read.emplace_back(in->line(), UsedWidth(row));
    }
    return lines;
}

TEST(OdsTables, rows_measured_apart_stand_where_they_are_read) {
    const ScratchFolder dir;
    const std::string empty =
        "<table:table-row table:number-rows-repeated=\"2\">"
        "<table:table-cell/></table:table-row>";
    // Fills the grid to row 1048576 when eleven rows stand above it; after the ten of the case
    // with a spanning cell in the top rows it ends one row short.
    const std::string padding =
        "<table:table-row table:number-rows-repeated=\"1048565\">"
        "<table:table-cell table:number-columns-repeated=\"8\"/></table:table-row>";
    // The count includes the cell's own row: from row 11 the note reaches row 13, and from row 10
    // it reaches row 12, even where the table holds no row with values there. Those are the line
    // counts expected below.
    const std::string spanning = TextCell("跨行", " table:number-rows-spanned=\"3\"");
    // In the last case the six rows spanned from row 6 reach row 11, one past the ten top rows, so
    // a row that has no bytes of its own in the file must still be met by the measuring loop.
    const struct {
        const char* name;
        std::string rows;
        std::int64_t lines;  // the rows read
    } cases[] = {
        {"an empty row standing twice between rows", TopRows() + empty + JobRow(13), 13},
        {"a row standing three times",
         TopRows() + JobRow(11, {}, " table:number-rows-repeated=\"3\"") + JobRow(14), 14},
        {"a cell spanning down below the table's last row", TopRows() + JobRow(11, spanning), 13},
        {"a cell of the top rows spanning down over the padding at the end",
         TopRows(9) + JobRow(10, spanning) + padding, 12},
        {"padded to the grid's end", TopRows() + JobRow(11) + padding, 11},
        {"a table ending among the top rows, a cell spanning down below them",
         TopRows(5) + JobRow(6, TextCell("跨行", " table:number-rows-spanned=\"6\"")), 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.filePath("lines.ods");
        WriteOds(path, Table("jobs", c.rows));
        const Lines lines = LinesOf(path);
        ASSERT_EQ(static_cast<std::int64_t>(lines.read.size()), c.lines);
        ASSERT_EQ(lines.measured.size(), lines.read.size());
        for (std::size_t i = 0; i < lines.read.size(); ++i) {
            EXPECT_EQ(lines.measured[i].first, static_cast<std::int64_t>(i + 1));
            EXPECT_EQ(lines.read[i].first, static_cast<std::int64_t>(i + 1));
            // A row's own bytes do not hold a value that spans into it from above, so it may
            // measure narrower than it reads; wider would mean counting a cell that reading does
            // not find.
            EXPECT_LE(lines.measured[i].second, lines.read[i].second) << "row " << i + 1;
        }
        const Ran ran = RunWorkbook(path, 4);
        EXPECT_TRUE(ran.stopped.empty()) << ran.stopped;
        EXPECT_EQ(static_cast<std::int64_t>(ran.written.size()), c.lines);
    }
}

// The tables' tops are looked at one after another in one reading: each passed over is read
// no further than its top rows, whatever its rows below or the tables within its cells hold,
// and the notice names the visible ones passed over, as the table chosen is read whole.
TEST(OdsTables, tables_passed_over_are_looked_at_in_their_order) {
    const ScratchFolder dir;
    std::string notes;
    // Thirty rows without a header, well past the ten looked at. The inner table after them has a
    // header and a job and could be chosen itself, were it taken for a table of the workbook.
    for (int r = 1; r <= 30; ++r) {
        notes += "<table:table-row>" + TextCell("说明 " + std::to_string(r)) + "</table:table-row>";
    }
    notes += "<table:table-row><table:table-cell>" + Table("inner", HeaderRow() + JobRow(100)) +
             "</table:table-cell></table:table-row>";
    const std::string path = dir.filePath("tables.ods");
    // The table 任务 is the first visible one with a header. The two hidden ones are skipped without
    // a word though both have a header, 空 and 说明 are named with the reason, and 后面, which comes
    // after the choice, is not mentioned.
    WriteOds(path, Table("hidden jobs", TopRows(3), true) + Table("空", "") + Table("说明", notes) +
                       Table("more hidden", HeaderRow() + JobRow(200), true) +
                       Table("任务", TopRows(4)) + Table("后面", TopRows(2)));
    std::vector<std::string> notices;
    std::unique_ptr<RowSource> in;
    try {
        in = OpenWorkbook(path, {}, [&](const std::string& said) { notices.push_back(said); });
    } catch (const ReadError& e) {
        FAIL() << e.message;
    }
    EXPECT_EQ(notices, std::vector<std::string>{
                           "读取工作表“任务”：工作表“空”是空的，工作表“说明”的前 10 行中没有表头"});
    std::vector<Texts> rows;
    for (Row row; in->next(row);) {
        rows.push_back(TextsOf(row));
    }
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3][0], "A-4");
    // Named, a hidden table is read all the same.
    const auto named = OpenWorkbook(path, "hidden jobs");
    Row row;
    ASSERT_TRUE(named->next(row));
    EXPECT_EQ(TextsOf(row)[0], kHeaders[0]);
}

// LibreOffice keeps a text box, shape or picture anchored to a cell inside that cell's
// element; what they hold is not the cell's text, as the sheet shows it.
TEST(OdsTables, shapes_anchored_to_a_cell_are_no_text_of_it) {
    const ScratchFolder dir;
    // The paragraph inside is a text:p like a cell's own, so it is the draw:frame around it that
    // tells the two apart.
    const std::string textBox =
        "<draw:frame draw:name=\"说明\"><draw:text-box><text:p>以下为二号机</text:p>"
        "</draw:text-box></draw:frame>";
    const std::string picture =
        "<draw:frame draw:name=\"图片 1\"><draw:image><text:p/></draw:image></draw:frame>";
    const std::string shape =
        "<draw:custom-shape draw:name=\"形状 1\"><text:p>注意交期</text:p>"
        "<draw:enhanced-geometry/></draw:custom-shape>";
    // Row 12 has its picture before the cell's paragraph and its shape after one, so passing over
    // them must neither end the cell early nor swallow the text on either side.
    const std::string rows =
        TopRows() +
        // A row holding nothing but a text box is a blank row, not a job.
        "<table:table-row><table:table-cell>" + textBox + "</table:table-cell></table:table-row>" +
        JobRow(12, "<table:table-cell office:value-type=\"string\">" + picture +
                       "<text:p>B03</text:p></table:table-cell>"
                       "<table:table-cell office:value-type=\"string\"><text:p>红色</text:p>" +
                       shape + "</table:table-cell>");
    const std::string path = dir.filePath("shapes.ods");
    WriteOds(path, Table("jobs", rows));
    const Read read = ReadAll(path);
    ASSERT_TRUE(read.stopped.empty()) << read.stopped;
    ASSERT_EQ(read.valued.size(), 11u) << "the text box's row holds no value";
    EXPECT_EQ(read.valued.back().first, 12);
    const Texts& job = read.valued.back().second;
    ASSERT_EQ(job.size(), 9u);
    EXPECT_EQ(job[7], "B03");
    EXPECT_EQ(job[8], "红色");
}

TEST(OdsTables, counts_are_held_to_the_grid_before_they_are_added) {
    const ScratchFolder dir;
    // The largest 32-bit int: adding a further count to it overflows an int, so a sum taken before
    // the check could turn negative and slip past the limit.
    const std::string most = "2147483647";
    const std::string emptyRows = "<table:table-row table:number-rows-repeated=\"" + most +
                                  "\"><table:table-cell/></table:table-row>";
    // Each row holds one cell of a million spaces, one column further right than the last and 17
    // rows deep. Row 26 shows 16 of them, 16000000 bytes, and row 27 shows 17, 17000000 bytes,
    // more than the 16 MB a row may hold, though no row of the file holds more than one itself.
    std::string spanning;
    for (int c = 1; c <= 20; ++c) {
        spanning += "<table:table-row><table:table-cell table:number-columns-repeated=\"" +
                    std::to_string(c) + "\"/>" +
                    TextCell("<text:s text:c=\"1000000\"/>", " table:number-rows-spanned=\"17\"") +
                    "</table:table-row>";
    }
    // Several cases sit on a limit: 16383 empty columns put the value in column 16384, the last
    // one allowed, and 1048565 empty rows after the first ten put the last job on row 1048576.
    // Others multiply: 1048566 rows of 16384 cells are over 17 billion cells, and a megabyte
    // spanned over as many rows is about a terabyte of text.
    const struct {
        const char* name;
        std::string rows;        // from row 11
        const char* said;        // the refusal; none where the sheet is read
        std::int64_t rows_read;  // where it is read: the rows it gives
        std::size_t lastWidth;   // and the width of the last with values
        bool run = true;         // run whole (not where it gives a million rows)
    } cases[] = {
        {"a value repeated across every column an int holds",
         "<table:table-row>" + TextCell("x", " table:number-columns-repeated=\"" + most + "\"") +
             "</table:table-row>",
         "第 11 行超过 16384 列", 0, 0},
        {"empty cells repeated as often, then a value",
         "<table:table-row><table:table-cell table:number-columns-repeated=\"" + most + "\"/>" +
             TextCell("x") + "</table:table-row>",
         "第 11 行超过 16384 列", 0, 0},
        {"empty cells repeated as often, ending a row",
         JobRow(11, "<table:table-cell table:number-columns-repeated=\"" + most +
                        "\"/><table:table-cell table:number-columns-repeated=\"" + most + "\"/>"),
         nullptr, 11, 7},
        {"a value in the grid's last column",
         "<table:table-row><table:table-cell table:number-columns-repeated=\"16383\"/>" +
             TextCell("x") + "</table:table-row>",
         nullptr, 11, 16384},
        {"columns' styles repeated past the grid",
         "<table:table-column table:number-columns-repeated=\"" + most +
             "\"/><table:table-column table:number-columns-repeated=\"" + most + "\"/>" +
             JobRow(11),
         nullptr, 11, 7},
        {"spaces claimed past what a cell may hold",
         "<table:table-row>" + TextCell("a<text:s text:c=\"" + most + "\"/>b") +
             "</table:table-row>",
         "第 11 行有一个单元格的文字超过 1 MB", 0, 0},
        {"spaces within a cell's bound, repeated across the row past a row's",
         "<table:table-row>" +
             TextCell("a<text:s text:c=\"1000000\"/>b", " table:number-columns-repeated=\"100\"") +
             "</table:table-row>",
         "第 11 行的文字超过 16 MB", 0, 0},
        {"a row of values repeated as often as an int holds",
         JobRow(11, {}, " table:number-rows-repeated=\"" + most + "\""),
         "第 11 行重复 2147483647 次：工作表超过 1048576 行", 0, 0},
        {"a row as wide as the grid repeated down to the grid's end",
         "<table:table-row table:number-rows-repeated=\"1048566\">" +
             TextCell("x", " table:number-columns-repeated=\"16384\"") + "</table:table-row>",
         "重复的行和向下合并的单元格展开后超过", 0, 0},
        {"empty rows repeated as often, then a row of values", emptyRows + JobRow(0),
         "工作表超过 1048576 行", 0, 0},
        {"empty rows repeated as often, twice, ending the table", emptyRows + emptyRows, nullptr,
         10, 7},
        {"a row of values in the grid's last row",
         "<table:table-row table:number-rows-repeated=\"1048565\"><table:table-cell/>"
         "</table:table-row>" +
             JobRow(1048576),
         nullptr, 1048576, 7, false},
        {"a cell spanning down as many rows as an int holds",
         JobRow(11, TextCell("跨行", " table:number-rows-spanned=\"" + most + "\"")), nullptr,
         1048576, 8, false},
        // Found as the rows are read the second time: the first does not follow the spans.
        {"cells of a megabyte spanning down from rows above into the same rows", spanning,
         "向下合并的单元格的文字超过 16 MB", 0, 0, false},
        // A few hundred bytes that would be a terabyte of text to write.
        {"a cell of a megabyte spanning down to the grid's end",
         JobRow(11, TextCell("a<text:s text:c=\"1000000\"/>b",
                             " table:number-rows-spanned=\"1048566\"")),
         "重复的行和向下合并的单元格展开后的文字超过", 0, 0},
        {"a row of a megabyte repeated down to the grid's end",
         "<table:table-row table:number-rows-repeated=\"1048566\">" +
             TextCell("a<text:s text:c=\"1000000\"/>b") + "</table:table-row>",
         "重复的行和向下合并的单元格展开后的文字超过", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.filePath("counts.ods");
        WriteOds(path, Table("jobs", TopRows() + c.rows));
        const Read read = ReadAll(path);
        if (c.said != nullptr) {
            EXPECT_NE(read.stopped.find(c.said), std::string::npos) << read.stopped;
        } else {
            EXPECT_TRUE(read.stopped.empty()) << read.stopped;
            EXPECT_EQ(read.rows, c.rows_read);
            ASSERT_FALSE(read.valued.empty());
            // Empty cells claimed to the right of a row must not widen it: the job followed by
            // twice 2147483647 empty columns still has width 7.
            EXPECT_EQ(read.valued.back().second.size(), c.lastWidth);
        }
        for (const int threads : {1, 4}) {
            if (!c.run) {
                break;
            }
            SCOPED_TRACE(threads);
            const Ran ran = RunWorkbook(path, threads);
            if (c.said != nullptr) {
                EXPECT_NE(ran.stopped.find(c.said), std::string::npos) << ran.stopped;
                // A refusal met on the first reading leaves nothing written, not even the header.
                // The case refused on the second reading has run set to false, so it does not come
                // here.
                EXPECT_TRUE(ran.written.empty());
            } else {
                EXPECT_TRUE(ran.stopped.empty()) << ran.stopped;
                EXPECT_EQ(static_cast<std::int64_t>(ran.written.size()), c.rows_read);
            }
        }
    }
}

// A sheet read from a script: each row with values, where it stands and how often, and the
// cells of it spanning down; it counts how often it is asked past its last row.
class Scripted : public StreamedSheet {
public:
    struct Spanning {
        int column;
        int last;
        int told = 1;  // how many times the file tells it
    };
    // The row stands on line first and fills times lines from there. Lines left out between two
    // entries are blank rows, so a script starting at 2 gives an empty row 1.
    struct Line {
        int first;
        int times;
        Texts cells;
        std::vector<Spanning> spans;
    };
    explicit Scripted(std::vector<Line> lines) : lines_(std::move(lines)) {}

    // Both halves go back: restart() for what the base class keeps and at_ for the script. The
    // count in ends is left alone, so that it adds up over the readings.
    void rewind() override {
        restart();
        at_ = 0;
    }
    int ends = 0;

protected:
    // Puts one script entry into pending(), tells its spans and gives the row with its line and
    // repeats; false means the script is over. The cells come before the spans, because each span
    // takes its value from pending().
    bool readRow() override {
        if (at_ == lines_.size()) {
            ++ends;
            return false;
        }
        const Line& line = lines_[at_++];
        pending().clear();
        for (const std::string& text : line.cells) {
            pending().push_back(Cell{text});
        }
        for (const Spanning& span : line.spans) {
            for (int i = 0; i < span.told; ++i) {
                spanDown(line.first, span.column, span.last,
                         pending()[static_cast<std::size_t>(span.column)]);
            }
        }
        give(line.first, line.times);
        return true;
    }

private:
    std::vector<Line> lines_;
    std::size_t at_ = 0;
};

TEST(SpannedCells, each_row_shows_the_value_spanning_down_into_it) {
    const struct {
        const char* name;
        std::vector<Scripted::Line> lines;
        std::vector<Texts> rows;
    } cases[] = {
        {"below the last row", {{1, 1, {"a", "b"}, {{1, 3}}}}, {{"a", "b"}, {"", "b"}, {"", "b"}}},
        {"ending above the next row with values",
         {{1, 1, {"a"}, {{0, 2}}}, {4, 1, {"b"}, {}}},
         {{"a"}, {"a"}, {}, {"b"}}},
        {"into a row holding its own value there",
         {{1, 1, {"a", "b"}, {{0, 3}, {1, 3}}}, {2, 1, {"", "c"}, {}}},
         {{"a", "b"}, {"a", "c"}, {"a", "b"}}},
        {"from a repeated row, below its repeats",
         {{2, 2, {"a"}, {{0, 4}}}},
         {{}, {"a"}, {"a"}, {"a"}}},
        {"told 200000 times, as told once",
         {{2, 1, {"x", "y"}, {{0, 4, 200000}, {1, 3, 200000}}}, {6, 1, {"z"}, {}}},
         {{}, {"x", "y"}, {"x", "y"}, {"x"}, {}, {"z"}}},
        {"a later span over the same column, the nearer value above",
         {{1, 1, {"a"}, {{0, 6}}}, {3, 1, {"b"}, {{0, 4}}}},
         {{"a"}, {"a"}, {"b"}, {"b"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scripted sheet(c.lines);
        for (int reading = 1; reading <= 2; ++reading) {
            SCOPED_TRACE(reading);
            std::vector<Texts> rows;
            Row row;
            while (sheet.next(row)) {
                rows.push_back(TextsOf(row));
                EXPECT_EQ(sheet.line(), static_cast<std::int64_t>(rows.size()));
            }
            EXPECT_FALSE(sheet.next(row));
            EXPECT_EQ(rows, c.rows);
            // The end may be reported once per reading. The sheet is asked past its end twice, and
            // may first have to give rows from spans below the last one read, so it must remember
            // that the end was met.
            EXPECT_EQ(sheet.ends, reading) << "asked again after its last row";
            sheet.rewind();
        }
    }
}

// A workbook of three jobs whose take-up of the first is merged down over the other two,
// the merge listed `told` times.
void WriteMerged(const std::string& path, int told) {
    const std::string ns = "http://schemas.openxmlformats.org/";
    const std::string rel = ns + "officeDocument/2006/relationships";
    std::string sheet = "<worksheet xmlns=\"" + ns + "spreadsheetml/2006/main\"><sheetData>";
    sheet += "<row r=\"1\">";
    for (const char* header : kHeaders) {
        sheet += std::string("<c t=\"inlineStr\"><is><t>") + header + "</t></is></c>";
    }
    sheet += "</row>";
    for (int r = 2; r <= 4; ++r) {
        // The cells carry no reference, so their place follows from their order, and rows 3 and 4
        // need the empty c element to keep the figures after it in columns E to G.
        sheet += "<row r=\"" + std::to_string(r) + "\"><c t=\"inlineStr\"><is><t>A-" +
                 std::to_string(r) + "</t></is></c><c><v>1000</v></c><c><v>3</v></c>" +
                 (r == 2 ? "<c><v>1.2</v></c>" : "<c/>") + "<c><v>1</v></c><c><v>1</v></c>" +
                 "<c><v>4</v></c></row>";
    }
    // The merges stand after the rows, as SpreadsheetML has them, so a streaming reader knows them
    // only once it has been through the sheet; the second reading in ReadAll is the one that shows
    // them.
    sheet += "</sheetData><mergeCells>";
    for (int i = 0; i < told; ++i) {
        sheet += "<mergeCell ref=\"D2:D4\"/>";
    }
    sheet += "</mergeCells></worksheet>";
    // The id r1 serves twice without clashing because each .rels part has its own set of ids: the
    // first leads to the workbook, the second from the workbook to the sheet. Texts are inline, so
    // the package needs no shared strings part.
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
         {"xl/worksheets/sheet1.xml", sheet}}));
}

TEST(SpannedCells, a_merge_listed_200000_times_reads_as_listed_once) {
    const ScratchFolder dir;
    WriteMerged(dir.filePath("once.xlsx"), 1);
    WriteMerged(dir.filePath("many.xlsx"), 200000);
    const Read once = ReadAll(dir.filePath("once.xlsx"));
    const Read many = ReadAll(dir.filePath("many.xlsx"));
    EXPECT_TRUE(many.stopped.empty()) << many.stopped;
    // The header and three jobs. The last job's take-up cell is empty in its own row, so the 1.2
    // expected there can come only from the merge.
    ASSERT_EQ(once.valued.size(), 4u);
    EXPECT_EQ(once.valued[3].second[3], "1.2") << "the merged value in the last row it spans";
    EXPECT_EQ(many.rows, once.rows);
    EXPECT_EQ(many.valued, once.valued);
}

}  // namespace
}  // namespace vantrel::plan
