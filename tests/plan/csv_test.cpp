// The CSV reader and writer on the cases RFC 4180 and spreadsheet programs produce, and the
// headers that name the six inputs.
#include <QStringEncoder>

#include <gtest/gtest.h>

#include "csv_records.h"
#include "plan/work/job.h"
#include "plan/read/sources.h"

namespace vantrel::plan {
namespace {

TEST(Csv, records_as_rfc_4180_and_spreadsheet_programs_write_them) {
    struct Row {
        const char* name;
        QByteArray bytes;
        std::vector<QStringList> records;
    };
    const Row rows[] = {
        {"CRLF", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
        {"LF, no final line end", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
        {"byte-order mark", "\xEF\xBB\xBF缩率,x\r\n", {{"缩率", "x"}}},
        {"quoted comma, quote and line break",
         "\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\"\r\n",
         {{"a,b", "say \"hi\"", "two\r\nlines"}}},
        {"empty fields", ",,\r\n\"\",x,\r\n", {{"", "", ""}, {"", "x", ""}}},
        {"empty lines are no records", "a\r\n\r\n\nb\r\n", {{"a"}, {"b"}}},
        {"blanks kept", " 1 , 2\r\n", {{" 1 ", " 2"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ReadRecords(row.bytes), row.records);
    }
}

TEST(Csv, malformed_input_names_its_line) {
    const std::pair<QByteArray, qint64> rows[] = {
        {"a,b\r\n1,\"open\r\n2,3\r\n", 2},  // a quote that never closes: where it opened
        {"a,b\r\n1,2\r\n3,x\"y\r\n", 3},    // a quote inside a plain field
        {"a\r\n\"q\"x,1\r\n", 2},           // text after a closing quote
    };
    for (const auto& [bytes, line] : rows) {
        SCOPED_TRACE(bytes.toStdString());
        try {
            ReadRecords(bytes);
            ADD_FAILURE() << "read without complaint";
        } catch (const CsvError& e) {
            EXPECT_EQ(e.line, line) << e.message.toStdString();
        }
    }
}

// How many fields each record has up to the last that is not empty, as skip() counts them.
std::vector<std::size_t> SkippedWidths(QByteArray bytes) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(
        fmemopen(bytes.data(), static_cast<std::size_t>(bytes.size()), "rb"), std::fclose);
    CsvReader reader(in.get(), QStringLiteral("UTF-8"));
    std::vector<std::size_t> widths;
    for (std::size_t width = 0; reader.skip(width);) {
        widths.push_back(width);
    }
    return widths;
}

// The records as read into the cells of a row.
std::vector<QStringList> RowRecords(QByteArray bytes) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(
        fmemopen(bytes.data(), static_cast<std::size_t>(bytes.size()), "rb"), std::fclose);
    CsvReader reader(in.get(), QStringLiteral("UTF-8"));
    std::vector<QStringList> records;
    Row row{Cell{"left over", 5.0, CellKind::Number}};
    while (reader.next(row)) {
        QStringList record;
        for (const Cell& cell : row) {
            EXPECT_EQ(cell.kind, CellKind::Text);
            EXPECT_FALSE(cell.number);
            record << QString::fromStdString(cell.text);
        }
        records.push_back(record);
    }
    return records;
}

std::vector<std::size_t> ReadWidths(const QByteArray& bytes) {
    std::vector<std::size_t> widths;
    for (QStringList record : ReadRecords(bytes)) {
        while (!record.isEmpty() && record.back().isEmpty()) {
            record.removeLast();
        }
        widths.push_back(static_cast<std::size_t>(record.size()));
    }
    return widths;
}

TEST(Csv, rows_and_widths_read_the_short_way_are_those_of_the_records) {
    // Lines long enough to cross the reader's blocks, some with quotes or a CR of their own.
    QByteArray long_;
    for (int i = 0; i < 30000; ++i) {
        long_ += i % 7 == 0    ? "\"a,\"\"b\"\"\",,c,,\r\n"
                 : i % 11 == 0 ? "\"two\nlines\",\"\",\r\n"
                 : i % 13 == 0 ? ",,,\n\n"
                               : "A-0001,华联织带,100.25,5,1.2,1,0.8,12,,\r\n";
    }
    const QByteArray documents[] = {
        "a,b\r\n1,2\r\n",
        "a,b\n1,2",
        "\xEF\xBB\xBFx,y,,\r\n",
        "a,,\r\n,,\r\n,x\r\n\"\",\"\"\r\n\"\"\"\"\r\n",
        "a\r\n\r\n\nb,c\r\n",
        "a,b\rc,d,\re\r",
        "a,b\rc\r\nd,,e\n",
        "\"two\r\nlines\",x,\r\n,,\"\"\r\n",
        long_,
    };
    for (const QByteArray& bytes : documents) {
        SCOPED_TRACE(bytes.left(40).toStdString());
        EXPECT_EQ(SkippedWidths(bytes), ReadWidths(bytes));
        EXPECT_EQ(RowRecords(bytes), ReadRecords(bytes));
    }
}

TEST(Csv, malformed_input_skipped_names_the_same_line) {
    const std::pair<QByteArray, qint64> rows[] = {
        {"a,b\r\n1,\"open\r\n2,3\r\n", 2},
        {"a,b\r\n1,2\r\n3,x\"y\r\n", 3},
        {"a\r\n\"q\"x,1\r\n", 2},
    };
    for (const auto& [bytes, line] : rows) {
        SCOPED_TRACE(bytes.toStdString());
        try {
            SkippedWidths(bytes);
            ADD_FAILURE() << "skipped without complaint";
        } catch (const CsvError& e) {
            EXPECT_EQ(e.line, line) << e.message.toStdString();
        }
    }
}

TEST(Csv, the_encoding_is_told_by_all_the_bytes_across_blocks) {
    auto guess = [](QByteArray bytes) {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(
            fmemopen(bytes.data(), static_cast<std::size_t>(bytes.size()), "rb"), std::fclose);
        return GuessEncoding(in.get()).toStdString();
    };
    // Characters of three bytes cut by the blocks of a megabyte, one block ending in a run of
    // them longer than a look back finds an ASCII byte in.
    QByteArray utf8;
    while (utf8.size() < (3 << 20)) {
        utf8 += utf8.size() > (1 << 20) - 2048 && utf8.size() < (1 << 20) + 2048
                    ? QByteArray("华联织带华联织带华联织带华联织带华联织带华联织带")
                    : QByteArray("A-0001,华联织带,100\r\n");
    }
    EXPECT_EQ(guess(utf8), "UTF-8");
    QByteArray late = utf8;
    late.insert((5 << 19) + 3, QStringEncoder("GB18030").encode(QStringLiteral("织")));
    EXPECT_EQ(guess(late), "GB18030");
    EXPECT_EQ(guess(QStringEncoder("GB18030").encode(QStringLiteral("目标织带长度,备注\r\n"))),
              "GB18030");
}

TEST(Csv, gb18030_reads_and_writes_as_the_same_text) {
    const QString text = QStringLiteral("目标织带长度,备注\r\n100,“双色”\r\n");
    const QByteArray gb = QStringEncoder("GB18030").encode(text);
    EXPECT_EQ(ReadRecords(gb, "GB18030"),
              (std::vector<QStringList>{{"目标织带长度", "备注"}, {"100", "“双色”"}}));
    // Written back the same, with no byte-order mark in GB18030.
    EXPECT_EQ(WriteRecords({{"目标织带长度", "备注"}, {"100", "“双色”"}}, "GB18030"), gb);
}

TEST(Csv, written_records_read_back_the_same) {
    const std::vector<QStringList> records{{"a", "b,c", "say \"hi\"", "two\nlines", ""},
                                           {"缩率", " 1 ", "\r"}};
    const QByteArray written = WriteRecords(records);
    EXPECT_TRUE(
        written.startsWith("\xEF\xBB\xBF"
                           "a,\"b,c\",\"say \"\"hi\"\"\""));
    EXPECT_TRUE(written.endsWith("\r\n"));
    EXPECT_EQ(ReadRecords(written), records);
}

TEST(Headers, name_the_inputs_by_label_with_or_without_unit_or_by_key) {
    const std::pair<QString, std::optional<Role>> rows[] = {
        {"目标织带长度", Role::TargetLength},
        {"目标织带长度（米）", Role::TargetLength},
        {"正常损耗(%)", Role::LossPercent},
        {"缩率 倍", Role::ShrinkRatio},
        {" 松紧带开度 ", Role::ElasticRatio},
        {"整经机压轮周长（米）", Role::RollerCircumference},
        {"设定盘头数（个）", Role::BeamCount},
        {"Length", Role::TargetLength},
        {"LOSS", Role::LossPercent},
        {"take_up", Role::ShrinkRatio},
        {"Take_Up ", Role::ShrinkRatio},
        {"circumference", Role::RollerCircumference},
        {"beams", Role::BeamCount},
        {"缩率（米）", std::nullopt},  // the wrong unit
        {"缩率备注", std::nullopt},
        {"订单号", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [header, role] : rows) {
        EXPECT_EQ(RoleOfHeader(header), role) << header.toStdString();
    }
}

}  // namespace
}  // namespace vantrel::plan
