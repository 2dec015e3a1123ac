// A long sheet is worked out on several threads: what the run writes, says and prints on cards
// must be what one thread makes of it, row for row and in the same order, whatever the sheet
// holds and wherever it goes wrong.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "plan/read/sources.h"
#include "plan/text.h"
#include "plan/work/run.h"
#include "plan/write/sinks.h"
#include "scratch_folder.h"
#include "sheet_in_memory.h"

namespace vantrel::plan {
namespace {

// Enough rows that the run hands them to workers.
constexpr int kRows = 9000;

// A planner's CSV of every kind of row: orders repeating a few articles and orders all their
// own, empty inputs (defaults), words where a number belongs, a zero divisor, quoted notes
// with commas and line breaks, blank rows, a row wider than the header, a title above it.
std::string Sheet(int rows) {
    std::string csv =
        "五月整经计划\r\n订单号,目标织带长度（米）,正常损耗（%）,缩率,松紧带开度,"
        "整经机压轮周长（米）,设定盘头数,备注\r\n";
    for (int i = 0; i < rows; ++i) {
        if (i % 97 == 0) {
            csv += ",,,,,,,\r\n";  // a blank row
            continue;
        }
        const std::string length = i % 89 == 0  ? "一千"
                                   : i % 3 == 0 ? std::to_string(100 + i) + ".25"
                                                : std::to_string(1000 + i % 4 * 250);
        const std::string loss = i % 7 == 0 ? "" : std::to_string(i % 5);
        const std::string beams = i % 7 == 0 ? "" : i % 101 == 0 ? "0" : std::to_string(1 + i % 12);
        csv += "A-" + std::to_string(i) + ',' + length + ',' + loss + ",1.2,1.5,0.5," + beams + ',';
        csv += i % 13 == 0 ? "\"样例, 加急\r\n第二行\"" : "";
        csv += i == 4321 ? ",右边还有一列\r\n" : "\r\n";
    }
    return csv;
}

// What a run makes of a sheet: the file written, and all it said, in order.
struct Made {
    std::string written;
    std::vector<std::string> said;
    std::vector<std::string> cards;
    std::int64_t rows = 0;
    std::int64_t errors = 0;
    std::string stopped;  // the error that ended the run
};

// All the file holds.
std::string Contents(std::FILE* file) {
    std::string bytes;
    std::rewind(file);
    char block[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        bytes.append(block, got);
    }
    return bytes;
}

// Runs `csv` through the program's reader and CSV writer on `threads` threads.
Made RunCsv(const std::string& csv, int threads) {
    Made made;
    const File in = ScratchFile(csv);
    const File file = ScratchFile();
    {
        const auto source = OpenCsv(in.get(), "UTF-8");
        const auto sink = CsvSink(file.get(), "UTF-8");
        std::vector<CardJob> cards;
        RunOptions options;
        options.threads = threads;
        options.cards = &cards;
        options.onError = [&](const std::string& where, const std::vector<std::string>& notes) {
            made.said.push_back(where + "：" + Joined(notes, "；"));
        };
        options.onNotice = [&](const std::string& message) { made.said.push_back(message); };
        try {
            const RunSummary summary = RunSheet(*source, *sink, options);
            made.rows = summary.rows;
            made.errors = summary.errors;
        } catch (const ReadError& e) {
            made.stopped = e.message;
        }
        sink->finish();
        for (const CardJob& card : cards) {
            std::string line = card.identity.empty() ? std::string() : card.identity[0].second;
            for (const std::string& input : card.inputs) {
                line += '|' + input;
            }
            for (const std::string& result : card.result.results) {
                line += '|' + result;
            }
            made.cards.push_back(line + '|' + Joined(card.result.notes, "；"));
        }
    }
    made.written = Contents(file.get());
    return made;
}

void ExpectSame(const Made& many, const Made& one) {
    EXPECT_EQ(many.written, one.written);
    EXPECT_EQ(many.said, one.said);
    EXPECT_EQ(many.cards, one.cards);
    EXPECT_EQ(many.rows, one.rows);
    EXPECT_EQ(many.errors, one.errors);
    EXPECT_EQ(many.stopped, one.stopped);
}

// Runs a sheet that stops the run partway on `threads` threads: what the run said of its rows,
// then the error that stopped it, where it stands and why.
std::vector<std::string> RunToError(RowSource& in, RowSink& out, int threads) {
    RunOptions options;
    options.threads = threads;
    std::vector<std::string> said;
    options.onError = [&](const std::string& where, const std::vector<std::string>& notes) {
        said.push_back(where + Joined(notes, "；"));
    };
    try {
        RunSheet(in, out, options);
        said.push_back("（没有停下）");
    } catch (const ReadError& e) {
        said.push_back(e.message);
    } catch (const WriteError& e) {
        said.push_back(e.where + "：" + e.reason);
    }
    return said;
}

// Rows written on many threads against those written on one: every cell's text, number and kind.
void ExpectSameRows(const std::vector<Row>& many, const std::vector<Row>& one) {
    ASSERT_EQ(many.size(), one.size());
    for (std::size_t r = 0; r < one.size(); ++r) {
        ASSERT_EQ(many[r].size(), one[r].size()) << "row " << r;
        for (std::size_t c = 0; c < one[r].size(); ++c) {
            const Cell& a = many[r][c];
            const Cell& b = one[r][c];
            ASSERT_TRUE(a.text == b.text && a.number == b.number && a.kind == b.kind)
                << "row " << r << " column " << c;
        }
    }
}

TEST(LongSheet, many_threads_write_say_and_print_what_one_does) {
    const std::string csv = Sheet(kRows);
    const Made one = RunCsv(csv, 1);
    // The sheet is what it claims to be: blank rows, errors, defaults, wide rows.
    EXPECT_EQ(one.rows, kRows - (kRows + 96) / 97);
    EXPECT_GT(one.errors, 50);
    EXPECT_EQ(one.said.front(), "第 1 行在表头之前，当作标题原样写出");
    EXPECT_EQ(one.said[1],
              "第 98 行：目标织带长度：“一千”不是数字");  // six notes of two lines above
    EXPECT_NE(one.written.find("A-4321,1250,1,1.2,1.5,0.5,2,,右边还有一列,"), std::string::npos);
    for (const int threads : {2, 4, 16}) {
        SCOPED_TRACE(threads);
        ExpectSame(RunCsv(csv, threads), one);
    }
}

TEST(LongSheet, a_row_that_cannot_be_read_stops_the_run_before_anything_is_written) {
    // A quote inside a plain field far down, and a quote that never closes at the very end:
    // the first is what stops the run, found while the sheet is first read through.
    std::string csv = Sheet(kRows);
    const std::string bad = "A-7000,1000,";
    csv.replace(csv.find(bad), bad.size(), "A-7000,10\"00,");
    csv += "A-9999,\"1000\r\n";
    const Made one = RunCsv(csv, 1);
    EXPECT_EQ(one.stopped, "第 7536 行：没有加引号的字段中出现了双引号");
    EXPECT_EQ(one.written, "\xEF\xBB\xBF");  // no row, only the byte-order mark
    ExpectSame(RunCsv(csv, 4), one);
}

// A CSV file that another program saves again between the run's two readings of it, a row
// far down now spoilt: what the run wrote above that row stays, said in order.
class SavedAgain : public RowSource {
public:
    explicit SavedAgain(const std::string& csv) : file_(ScratchFile(csv)) {
        csv_source_ = OpenCsv(file_.get(), "UTF-8");
        const std::string bad = "A-7000,1000,";
        spoilt_ = static_cast<long>(csv.find(bad));
    }
    bool next(Row& row) override { return csv_source_->next(row); }
    bool nextWidth(Row& scratch, std::size_t& width) override {
        return csv_source_->nextWidth(scratch, width);
    }
    std::int64_t line() const override { return csv_source_->line(); }
    void rewind() override {
        const std::string spoilt = "A-7000,10\"0,";  // as long as what it replaces
        std::fseek(file_.get(), spoilt_, SEEK_SET);
        std::fwrite(spoilt.data(), 1, spoilt.size(), file_.get());
        std::fflush(file_.get());
        csv_source_->rewind();
    }
    bool splits() const override { return csv_source_->splits(); }
    bool nextBytes(std::string& bytes) override { return csv_source_->nextBytes(bytes); }
    void split(std::string_view bytes, std::int64_t at, Row& row) const override {
        csv_source_->split(bytes, at, row);
    }

private:
    File file_;
    long spoilt_ = 0;
    std::unique_ptr<RowSource> csv_source_;
};

TEST(LongSheet, a_row_spoilt_between_the_two_readings_stops_the_run_after_the_rows_above_it) {
    std::vector<std::vector<std::string>> said;
    std::vector<std::vector<Row>> written;
    for (const int threads : {1, 4}) {
        SavedAgain in(Sheet(kRows));
        Kept out;
        said.push_back(RunToError(in, out, threads));
        written.push_back(out.rows);
    }
    EXPECT_EQ(said[0].back(), "第 7536 行：没有加引号的字段中出现了双引号");
    EXPECT_EQ(said[1], said[0]);
    ASSERT_FALSE(written[0].empty());
    EXPECT_EQ(written[0].back()[0].text, "A-6999");
    ExpectSameRows(written[1], written[0]);
}

// A sink that cannot hold one row, as a workbook cannot hold a row too wide for it.
class Refusing : public RowSink {
public:
    void write(const Row& row) override {
        if (!row.empty() && row[0].text == "A-6000") {
            throw WriteError{"这一行太宽", true};
        }
        rows.push_back(row);
    }
    bool finish() override { return true; }
    std::vector<Row> rows;
};

TEST(LongSheet, a_row_the_file_cannot_hold_is_named_by_its_place_in_the_sheet) {
    // Rows in memory with cells of every kind, to a sink that writes each row itself.
    std::vector<Row> rows{{Cell{"订单号"}, Cell{"length"}, Cell{"loss"}, Cell{"take_up"},
                           Cell{"elastic"}, Cell{"circumference"}, Cell{"beams"}}};
    for (int i = 0; i < kRows; ++i) {
        Row row{Cell{"A-" + std::to_string(i)},
                Cell{std::to_string(100 + i), 100.0 + i, CellKind::Number},
                Cell{"3%", 0.03, CellKind::Percent},
                Cell{"1.2"},
                Cell{"1.5"},
                Cell{"0.5"},
                Cell{"4"}};
        if (i % 31 == 0) {
            row[1] = Cell{"2026-05-01", 46143, CellKind::Date};
        }
        rows.push_back(row);
    }
    std::vector<std::vector<Row>> written;
    std::vector<std::vector<std::string>> said;
    for (const int threads : {1, 4}) {
        Rows in(rows);
        Refusing out;
        said.push_back(RunToError(in, out, threads));
        written.push_back(out.rows);
    }
    ASSERT_EQ(said[0].size(), 195u);  // a date every 31 rows above the one refused, and it
    EXPECT_EQ(said[0].front(), "第 2 行目标织带长度：单元格是日期（2026-05-01），不是数字");
    EXPECT_EQ(said[0].back(), "第 6002 行：这一行太宽");
    EXPECT_EQ(said[1], said[0]);
    ASSERT_EQ(written[0].size(), 6001u);
    EXPECT_EQ(written[0][6000][7].text, "2827");  // 6099 × 1.03 × 1.2 × 1.5 / 4: 3 % is a loss of 3
    ExpectSameRows(written[1], written[0]);
}

}  // namespace
}  // namespace vantrel::plan
