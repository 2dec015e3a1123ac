// The CSV reader and writer on the cases RFC 4180 and spreadsheet programs produce, and the
// headers that name the six inputs.
#include <QStringEncoder>

#include <gtest/gtest.h>

#include "csv_records.h"
#include "plan/job.h"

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
