// How a sheet is read whatever wrote it: headers as people write them, titles above them,
// columns kept in place, blank rows, and cells that hold something other than a number.
#include <gtest/gtest.h>

#include "plan/read/cell_values.h"
#include "plan/work/job.h"
#include "plan/work/run.h"
#include "sheet_in_memory.h"

namespace vantrel::plan {
namespace {

// Each cell is given its text alone, so a "1000" in these rows reaches the run as text and the run
// has to read the number out of it. An empty list makes a row without cells, while {"", "", ""}
// makes three cells that hold nothing; the blank-row test needs both.
Row Texts(std::initializer_list<const char*> texts) {
    Row row;
    for (const char* text : texts) {
        row.push_back(Cell{text});
    }
    return row;
}

// Column 0 is no input and columns 1 to 6 are the six inputs, an order the cell cases below count
// on. Seven columns put the results at 7, 8 and 9 and the note at 10, as long as no row is wider.
const Row kHeader =
    Texts({"订单号", "length", "loss", "take_up", "elastic", "circumference", "beams"});
// Every input here is good, so a test can change one cell of a copy and know that this cell alone
// made the difference. Its results are 464|4|927 wherever it is run.
const Row kWorkedExample = Texts({"A-1", "1000", "3", "1.2", "1.5", "0.5", "4"});

// The bars keep the three cells apart: an error row's empty results read "||", and a value moved
// one column over cannot pass for the right one. The row must hold at least `from` + 3 cells,
// since the indexing is unchecked.
std::string Results(const Row& row, std::size_t from) {
    return row[from].text + '|' + row[from + 1].text + '|' + row[from + 2].text;
}

// The role is optional because most columns of a real sheet are no input, and nullopt is how such
// a header is told. Metres in a header are the unit the input is in and count for nothing, but
// centimetres must not match: 100 cm taken as 100 m would be wrong a hundredfold.
TEST(Header, names_people_write_find_their_input) {
    const std::vector<std::pair<const char*, std::optional<Role>>> cases{
        {"目标织带长度", Role::TargetLength},
        {"目标织带长度（米）", Role::TargetLength},
        {"目标织带长度/米", Role::TargetLength},
        {"目标织带长度（米）*", Role::TargetLength},
        {"*目标织带长度", Role::TargetLength},
        {"LENGTH(m)", Role::TargetLength},
        {" length [m] ", Role::TargetLength},
        // Blanks of every width count for none, as letters of either case are one.
        {"目标织带长度\u3000（米）", Role::TargetLength},
        {"正常损耗\u00A0%", Role::LossPercent},
        {"\tcircumference\u2009(m)\r\n", Role::RollerCircumference},
        {"TA\u212AE_UP", Role::ShrinkRatio},  // the Kelvin sign is a capital K
        {"\xEF\xBB\xBF缩率", Role::ShrinkRatio},
        {"正常损耗（%）*", Role::LossPercent},
        {"正常损耗／％", Role::LossPercent},
        {"缩率(倍)", Role::ShrinkRatio},
        {"整经机压轮周长【米】", Role::RollerCircumference},
        {"Beams", Role::BeamCount},
        {"设定盘头数 个", Role::BeamCount},
        // Near misses stay other columns.
        {"目标织带长度（厘米）", std::nullopt},
        {"lengths", std::nullopt},
        {"缩率说明", std::nullopt},
        {"备注", std::nullopt},
    };
    for (const auto& [header, role] : cases) {
        EXPECT_EQ(RoleOfHeader(std::string_view(header)), role) << header;
    }
}

TEST(Sheet, titles_above_the_header_pass_through_and_are_told) {
    Rows in({Texts({"五月整经计划"}), Texts({}), kHeader, kWorkedExample});
    Kept out;
    std::vector<std::string> told;
    RunOptions options;
    options.onNotice = [&](const std::string& message) { told.push_back(message); };
    const RunSummary summary = RunSheet(in, out, options);
    EXPECT_EQ(summary.rows, 1);
    EXPECT_EQ(told, std::vector<std::string>{"第 1–2 行在表头之前，当作标题原样写出"});
    ASSERT_EQ(out.rows.size(), 4u);
    EXPECT_EQ(out.rows[0][0].text, "五月整经计划");
    EXPECT_EQ(out.rows[2][7].text, "所需纱线长度（米/个）");
    EXPECT_EQ(Results(out.rows[3], 7), "464|4|927");
}

TEST(Sheet, a_header_without_every_input_is_refused_before_anything_is_written) {
    const std::vector<std::pair<std::vector<Row>, std::string>> cases{
        {{Texts({"订单号", "length", "loss", "take_up"}), kWorkedExample},
         "找不到这些输入列：松紧带开度、整经机压轮周长、设定盘头数。第 1 行的表头是：订单号、"
         "length、loss、take_up"},
        {{Texts({"订单号", "长度"}), Texts({"A-1", "100"})},
         "前 2 行中没有表头：找不到输入列（目标织带长度、正常损耗、缩率、松紧带开度、整经机压轮"
         "周长、设定盘头数，或它们的键名）"},
    };
    for (const auto& [rows, message] : cases) {
        Rows in(rows);
        Kept out;
        try {
            RunSheet(in, out, {});
            // Reached only when RunSheet returns. Without it a sheet that was wrongly accepted
            // would pass this loop, as the comparison of messages stands in the handler.
            ADD_FAILURE() << "not refused: " << message;
        } catch (const ReadError& e) {
            EXPECT_EQ(e.message, message);
        }
        EXPECT_TRUE(out.rows.empty());
    }
}

// The wide row has 7 + 3 = 10 cells, so the results start at column 10 in every row, also in the
// header and in the row with only 7. The header is written before the wide row comes, so the width
// has to be known from an earlier reading of the sheet, which is what rewind() on the source
// allows.
TEST(Sheet, cells_right_of_the_last_header_stay_and_results_go_after_the_widest_row) {
    Row wide = kWorkedExample;
    for (const char* extra : {"红色", "30mm", "加急"}) {
        wide.push_back(Cell{extra});
    }
    Rows in({kHeader, wide, kWorkedExample});
    Kept out;
    RunSheet(in, out, {});
    ASSERT_EQ(out.rows.size(), 3u);
    EXPECT_EQ(out.rows[0][10].text, "所需纱线长度（米/个）");
    EXPECT_EQ(out.rows[1][7].text + out.rows[1][8].text + out.rows[1][9].text, "红色30mm加急");
    EXPECT_EQ(Results(out.rows[1], 10), "464|4|927");
    EXPECT_EQ(Results(out.rows[2], 10), "464|4|927");
}

// Cells without text and a row without cells must both come out as an empty row, with no results
// and no note. They are still written, so the rows below keep their lines: five in, five out, of
// which two are counted and make cards.
TEST(Sheet, a_row_with_no_value_stays_blank_and_is_no_job) {
    Rows in({kHeader, kWorkedExample, Texts({"", "", ""}), Texts({}), kWorkedExample});
    Kept out;
    std::vector<CardJob> cards;
    RunOptions options;
    options.cards = &cards;
    const RunSummary summary = RunSheet(in, out, options);
    EXPECT_EQ(summary.rows, 2);
    ASSERT_EQ(out.rows.size(), 5u);
    EXPECT_TRUE(out.rows[2].empty());
    EXPECT_TRUE(out.rows[3].empty());
    EXPECT_EQ(cards.size(), 2u);
}

// What each kind of cell does in an input column: a number's text is read; a percentage in the
// loss column is the loss in per cent; anything else makes the row an error naming the column
// and what the cell holds.
TEST(Sheet, cells_that_are_no_number_make_their_row_an_error_that_says_what_they_hold) {
    struct Case {
        std::size_t column;  // in kHeader
        Cell cell;
        const char* results;
        std::string note;
    };
    // A percentage cell carries the fraction: 3% is 0.03, and in the loss column it must give the
    // same results as the text "3". In any other input it is refused, as the 120% shows although
    // its number 1.2 is the worked example's own. The long text is counted in characters and not
    // bytes: 三十 is two characters in six bytes, which leaves 998 of the x.
    const std::vector<Case> cases{
        {1, {"1000", 1000.0, CellKind::Number}, "464|4|927", ""},
        {2, {"3%", 0.03, CellKind::Percent}, "464|4|927", ""},
        {3, {"120%", 1.2, CellKind::Percent}, "||", "缩率：单元格是百分数（120%），不是数字"},
        {1,
         {"2026-05-01", 46143.0, CellKind::Date},
         "||",
         "目标织带长度：单元格是日期（2026-05-01），不是数字"},
        {1,
         {"12:00:00", 0.5, CellKind::Time},
         "||",
         "目标织带长度：单元格是时间（12:00:00），不是数字"},
        {6,
         {"TRUE", std::nullopt, CellKind::Boolean},
         "||",
         "设定盘头数：单元格是逻辑值（TRUE），不是数字"},
        {1,
         {"#DIV/0!", std::nullopt, CellKind::Error},
         "||",
         "目标织带长度：单元格是错误值（#DIV/0!），不是数字"},
        {5,
         {"=", std::nullopt, CellKind::NoValue},
         "||",
         "整经机压轮周长：单元格是没有保存计算结果的公式，不是数字"},
        // A long text is quoted by its first 1,000 characters, never cut inside one: the note
        // must fit the cell it is written in.
        {2,
         {"三十" + std::string(100'000, 'x')},
         "||",
         "正常损耗：“三十" + std::string(998, 'x') + "…”不是数字"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell.text);
        Row row = kWorkedExample;
        row[c.column] = c.cell;
        Rows in({kHeader, row});
        Kept out;
        const RunSummary summary = RunSheet(in, out, {});
        ASSERT_EQ(out.rows.size(), 2u);
        EXPECT_EQ(Results(out.rows[1], 7), c.results);
        // The note's cell is read for good rows too, so the run must write it there as well,
        // empty.
        EXPECT_EQ(out.rows[1][10].text, c.note);
        EXPECT_EQ(summary.errors, c.note.empty() ? 0 : 1);
    }
    // Passing through, a formula saved without its value shows nothing.
    Row row = kWorkedExample;
    // Column 0 is no input, so the missing value is no error and the job is still calculated.
    row[0] = Cell{"=", std::nullopt, CellKind::NoValue};
    Rows in({kHeader, row});
    Kept out;
    RunSheet(in, out, {});
    EXPECT_EQ(out.rows[1][0].text, "");
    EXPECT_EQ(Results(out.rows[1], 7), "464|4|927");
}

// 0.5625 of a day is 13.5 hours, hence 13:30:00. 0.999999999 of a day is 86399.9999 seconds, which
// rounds to 86400; a time has no date to carry into, so it wraps to 00:00:00.
TEST(CellValues, day_serials_read_as_the_dates_spreadsheets_show) {
    const std::vector<std::tuple<double, CellKind, const char*>> cases{
        {1, CellKind::Date, "1900-01-01"},
        {59, CellKind::Date, "1900-02-28"},
        {60, CellKind::Date, "1900-02-29"},  // kept by spreadsheet programs, never a day
        {61, CellKind::Date, "1900-03-01"},
        {46143, CellKind::Date, "2026-05-01"},
        {46143.5625, CellKind::DateTime, "2026-05-01 13:30:00"},
        {0.999999999, CellKind::Time, "00:00:00"},  // rounds to the next day's midnight
        {0.5, CellKind::Time, "12:00:00"},
    };
    for (const auto& [serial, kind, text] : cases) {
        EXPECT_EQ(SerialText(serial, kind), text) << serial;
        // Day 60 has a text but is no calendar day to read back, and a time's text may have lost
        // what was rounded away, so only the other dates are turned back into their serials.
        if (serial != 60 && kind != CellKind::Time) {
            EXPECT_EQ(SerialOfIso(text), serial) << text;
        }
    }
    // The last argument counts from 1904, where day 0 is a real date.
    EXPECT_EQ(SerialText(0, CellKind::Date, true), "1904-01-01");
    EXPECT_EQ(SerialOfIso("2026-05-01T13:30:00Z"), 46143.5625);
    EXPECT_EQ(SerialOfIso("12:00"), 0.5);
    for (const char* notIso : {"2026-13-01", "2026/05/01", "05-01", "1 May", ""}) {
        EXPECT_FALSE(SerialOfIso(notIso)) << notIso;
    }
}

TEST(CellValues, what_the_readers_found_becomes_the_cell_a_person_sees) {
    using V = FoundCell::Value;
    // The fifth field of FoundCell marks a formula and the sixth a workbook that counts from 1904.
    // Such dates lie 1462 days behind: 44681 + 1462 = 46143. A time alone has no day to move, so
    // its 0.5625 stays. A cell that turns out to be a boolean gives up its number, so that TRUE is
    // never calculated with as 1.
    const struct {
        const char* name;
        FoundCell found;
        Cell cell;
    } cases[] = {
        {"a plain number", {V::Number, "", 3.5}, {"3.5", 3.5, CellKind::Number}},
        {"a percentage style",
         {V::Number, "", 0.03, CellKind::Percent},
         {"3%", 0.03, CellKind::Percent}},
        {"a date style",
         {V::Number, "", 46143, CellKind::Date},
         {"2026-05-01", 46143, CellKind::Date}},
        {"a 1904 date, counted from 1900",
         {V::Number, "", 44681, CellKind::Date, false, true},
         {"2026-05-01", 46143, CellKind::Date}},
        {"a 1904 date and time",
         {V::Number, "", 44670.5625, CellKind::DateTime, false, true},
         {"2026-04-20 13:30:00", 46132.5625, CellKind::DateTime}},
        {"a time of a 1904 workbook stays a time",
         {V::Number, "", 0.5625, CellKind::Time, false, true},
         {"13:30:00", 0.5625, CellKind::Time}},
        {"a boolean style",
         {V::Number, "", 1, CellKind::Boolean},
         {"TRUE", std::nullopt, CellKind::Boolean}},
        {"a number showing FALSE",
         {V::Number, "FALSE", 0},
         {"FALSE", std::nullopt, CellKind::Boolean}},
        {"a 2 in a boolean style is a number",
         {V::Number, "", 2, CellKind::Boolean},
         {"2", 2, CellKind::Number}},
        {"an ISO day at midnight",
         {V::Iso, "2026-05-01T00:00:00"},
         {"2026-05-01", 46143, CellKind::Date}},
        {"an ISO day and time",
         {V::Iso, "2026-05-01T13:30:00"},
         {"2026-05-01 13:30:00", 46143.5625, CellKind::DateTime}},
        {"an ISO day in a date and time style",
         {V::Iso, "2026-05-01", 0, CellKind::DateTime},
         {"2026-05-01 00:00:00", 46143, CellKind::DateTime}},
        {"an ISO time", {V::Iso, "13:30:00"}, {"13:30:00", 0.5625, CellKind::Time}},
        {"a formula's empty text",
         {V::Text, "", 0, CellKind::Number, true},
         {"", std::nullopt, CellKind::Text}},
        {"a formula without its value",
         {V::None, "", 0, CellKind::Number, true},
         {"=", std::nullopt, CellKind::NoValue}},
        {"nothing", {V::None}, {"", std::nullopt, CellKind::Text}},
        {"an error", {V::Error, "#DIV/0!"}, {"#DIV/0!", std::nullopt, CellKind::Error}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Cell cell = DecideCell(c.found);
        EXPECT_EQ(cell.text, c.cell.text);
        // Compared exactly: the fractions used with ISO texts and times, such as 0.5625 = 9/16,
        // have no rounding in a double.
        EXPECT_EQ(cell.number, c.cell.number);
        EXPECT_EQ(cell.kind, c.cell.kind);
    }
}

TEST(CellValues, number_formats_say_what_kind_of_value_they_show) {
    // An id below 164 is built in and needs no code, but a code that is given decides, as for id
    // 50. Letters in quotes, after a backslash or in a bracket such as [Red] are no date parts,
    // while [h] is one. An m means minutes beside h or s and months elsewhere, so mm:ss is a time
    // and mmm-yy a date.
    const std::vector<std::tuple<int, const char*, CellKind>> cases{
        {0, "", CellKind::Number},
        {9, "", CellKind::Percent},
        {14, "", CellKind::Date},
        {21, "", CellKind::Time},
        {22, "", CellKind::DateTime},
        {31, "", CellKind::Date},  // the Chinese set's yyyy"年"m"月"d"日"
        {164, "General", CellKind::Number},
        {164, "0.00", CellKind::Number},
        {164, "#,##0.00;[Red]-#,##0.00", CellKind::Number},
        {164, "0.00E+00", CellKind::Number},
        {164, "0.0%", CellKind::Percent},
        {50, "0.0%", CellKind::Percent},  // a code given for an id of the Chinese set
        {164, "yyyy\\-mm\\-dd", CellKind::Date},
        {164, "[$-F800]dddd, mmmm dd, yyyy", CellKind::Date},
        {164, "yyyy\"年\"m\"月\"d\"日\"", CellKind::Date},
        {164, "mmm-yy", CellKind::Date},
        {164, "h:mm AM/PM", CellKind::Time},
        {164, "[h]:mm:ss", CellKind::Time},
        {164, "mm:ss", CellKind::Time},
        {164, "yyyy-mm-dd hh:mm", CellKind::DateTime},
        {164, "\"d\"0", CellKind::Number},  // a quoted letter is no date
        {164, "0\\h", CellKind::Number},
        {164, "[Red]0", CellKind::Number},
    };
    for (const auto& [id, code, kind] : cases) {
        EXPECT_EQ(KindOfNumberFormat(id, code), kind) << id << " " << code;
    }
}

}  // namespace
}  // namespace vantrel::plan
