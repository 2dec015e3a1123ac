// The .xlsx writer: what it writes reads back as it was, texts that XML cannot hold as they
// are included, and a long sheet deflated a batch at a time on several threads is one whole
// sheet, its check sums right.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "plan/read/workbooks.h"
#include "plan/work/run.h"
#include "plan/write/sinks.h"
#include "scratch_folder.h"
#include "sheet_in_memory.h"

namespace vantrel::plan {
namespace {

std::vector<Row> ReadBack(const std::string& path) {
    const auto source = OpenWorkbook(path, {});
    std::vector<Row> rows;
    for (Row row; source->next(row);) {
        row.resize(UsedWidth(row));
        rows.push_back(row);
    }
    return rows;
}

TEST(XlsxSink, texts_and_places_read_back_as_written) {
    const ScratchFolder dir;
    const std::string path = dir.filePath("texts.xlsx");
    const std::vector<std::string> texts = {
        "a & b < c > d",        "\"quoted\" 'and' not",  "  blanks kept  ",
        "line\nbreak\tand tab", "bell\x07 and return\r", "_x0041_ stays as written",
        "缩率（倍）",           std::string(32767, 'x'),
    };
    Row row;
    for (const std::string& text : texts) {
        row.push_back(Cell{text});
    }
    Row gappy(8);
    gappy[2] = Cell{"C"};
    gappy[7] = Cell{"5", 5.0, CellKind::Number};
    Row far(16384);
    far.back() = Cell{"XFD"};
    const auto sink = XlsxSink(path);
    for (const Row& written : {row, Row{}, gappy, far}) {
        sink->write(written);
    }
    ASSERT_TRUE(sink->finish()) << sink->failure();
    const std::vector<Row> back = ReadBack(path);
    ASSERT_EQ(back.size(), 4u);
    ASSERT_EQ(back[0].size(), texts.size());
    for (std::size_t c = 0; c < texts.size(); ++c) {
        EXPECT_EQ(back[0][c].text, texts[c]) << c;
    }
    EXPECT_TRUE(back[1].empty());
    ASSERT_EQ(back[2].size(), 8u);
    EXPECT_EQ(back[2][2].text, "C");
    EXPECT_EQ(back[2][7].number, 5.0);
    ASSERT_EQ(back[3].size(), 16384u);
    EXPECT_EQ(back[3].back().text, "XFD");
}

TEST(XlsxSink, what_it_cannot_hold_is_refused_for_its_row) {
    const ScratchFolder dir;
    const struct {
        const char* name;
        Row row;
        const char* reason;
    } cases[] = {
        {"too long", Row{Cell{std::string(32768, 'x')}},
         "单元格中的文字超过 .xlsx 允许的 32767 个字符"},
        {"too wide", Row(16385, Cell{"x"}), "这一行有 16385 列"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sink = XlsxSink(dir.filePath("refused.xlsx"));
        try {
            sink->write(c.row);
            ADD_FAILURE() << "written";
        } catch (const WriteError& e) {
            EXPECT_TRUE(e.ofRow);
            EXPECT_NE(e.reason.find(c.reason), std::string::npos) << e.reason;
        }
    }
    // A cell of 32767 characters of Chinese is more bytes, and still fits.
    std::string chinese;
    for (int i = 0; i < 32767; ++i) {
        chinese += "织";
    }
    const auto sink = XlsxSink(dir.filePath("fits.xlsx"));
    EXPECT_NO_THROW(sink->write(Row{Cell{chinese}}));
    EXPECT_TRUE(sink->finish());
}

// Rows numbered as they go, and every batch written where it belongs, whatever thread made it.
TEST(XlsxSink, a_long_sheet_written_on_many_threads_reads_back_row_for_row) {
    const ScratchFolder dir;
    std::vector<Row> rows{
        {{"订单号"}, {"length"}, {"loss"}, {"take_up"}, {"elastic"}, {"circumference"}, {"beams"}}};
    for (int i = 0; i < 30000; ++i) {
        if (i % 1000 == 500) {
            rows.emplace_back();  // a blank row
            continue;
        }
        rows.push_back({{"A-" + std::to_string(i)},
                        {std::to_string(100 + i), 100.0 + i, CellKind::Number},
                        {"5"},
                        {"1"},
                        {"1"},
                        {"1"},
                        {std::to_string(1 + i % 12)}});
    }
    std::vector<Row> kept;
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const std::string path = dir.filePath("long" + std::to_string(threads) + ".xlsx");
        Rows source(rows);
        const auto sink = XlsxSink(path);
        RunOptions options;
        options.threads = threads;
        RunSheet(source, *sink, options);
        ASSERT_TRUE(sink->finish()) << sink->failure();
        const std::vector<Row> back = ReadBack(path);
        ASSERT_EQ(back.size(), rows.size());
        if (kept.empty()) {
            kept = back;
            EXPECT_EQ(back[1][0].text, "A-0");
            EXPECT_EQ(back[30000][0].text, "A-29999");
            EXPECT_TRUE(back[501].empty());
            continue;
        }
        for (std::size_t r = 0; r < back.size(); ++r) {
            ASSERT_EQ(back[r].size(), kept[r].size()) << r;
            for (std::size_t c = 0; c < back[r].size(); ++c) {
                ASSERT_EQ(back[r][c].text, kept[r][c].text) << r << ' ' << c;
            }
        }
    }
}

}  // namespace
}  // namespace vantrel::plan
