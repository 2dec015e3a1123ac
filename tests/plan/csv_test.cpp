// The CSV reader and writer on the cases RFC 4180 and spreadsheet programs produce, and the
// headers that name the six inputs.
#include <QStringEncoder>

#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

#include "plan/csv.h"
#include "plan/job.h"

namespace vantrel::plan {
namespace {

std::vector<QStringList> ReadAll(const QByteArray& bytes, const char* encoding = "UTF-8") {
    QByteArray copy = bytes;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(
        fmemopen(copy.data(), static_cast<std::size_t>(copy.size()), "rb"), std::fclose);
    CsvReader reader(in.get(), QString::fromLatin1(encoding));
    std::vector<QStringList> records;
    std::vector<std::string> fields;
    while (reader.next(fields)) {
        QStringList record;
        for (const std::string& f : fields) {
            record << QString::fromStdString(f);
        }
        records.push_back(record);
    }
    return records;
}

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
        EXPECT_EQ(ReadAll(row.bytes), row.records);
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
            ReadAll(bytes);
            ADD_FAILURE() << "read without complaint";
        } catch (const CsvError& e) {
            EXPECT_EQ(e.line, line) << e.message.toStdString();
        }
    }
}

TEST(Csv, gb18030_reads_and_writes_as_the_same_text) {
    const QString text = QStringLiteral("目标织带长度,备注\r\n100,“双色”\r\n");
    const QByteArray gb = QStringEncoder("GB18030").encode(text);
    EXPECT_EQ(ReadAll(gb, "GB18030"),
              (std::vector<QStringList>{{"目标织带长度", "备注"}, {"100", "“双色”"}}));
    char* bytes = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&bytes, &size);
    {
        CsvWriter writer(out, QStringLiteral("GB18030"), true);  // no mark in GB18030
        for (const char* f : {"目标织带长度", "备注"}) {
            writer.field(f);
        }
        writer.endRecord();
        for (const char* f : {"100", "“双色”"}) {
            writer.field(f);
        }
        writer.endRecord();
        ASSERT_TRUE(writer.flush());
    }
    std::fclose(out);
    EXPECT_EQ(QByteArray(bytes, static_cast<qsizetype>(size)), gb);
    std::free(bytes);
}

TEST(Csv, written_records_read_back_the_same) {
    const std::vector<QStringList> records{{"a", "b,c", "say \"hi\"", "two\nlines", ""},
                                           {"缩率", " 1 ", "\r"}};
    char* bytes = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&bytes, &size);
    {
        CsvWriter writer(out, QStringLiteral("UTF-8"), true);
        for (const QStringList& r : records) {
            for (const QString& f : r) {
                writer.field(f.toStdString());
            }
            writer.endRecord();
        }
        ASSERT_TRUE(writer.flush());
    }
    std::fclose(out);
    const QByteArray written(bytes, static_cast<qsizetype>(size));
    std::free(bytes);
    EXPECT_TRUE(
        written.startsWith("\xEF\xBB\xBF"
                           "a,\"b,c\",\"say \"\"hi\"\"\""));
    EXPECT_TRUE(written.endsWith("\r\n"));
    EXPECT_EQ(ReadAll(written), records);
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
