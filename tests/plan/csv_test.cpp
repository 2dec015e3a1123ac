// The CSV reader and writer on the cases RFC 4180 and spreadsheet programs produce, and the
// headers that name the six inputs.
#include <gtest/gtest.h>

#include "csv_records.h"
#include "encoded.h"
#include "plan/read/sources.h"
#include "plan/work/job.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::plan {
namespace {

// Whether a case in `encoding` is left out here: Wine, unlike Linux and Windows, has no
// GB18030 (code page 54936). Every other encoding the cases use the system must have.
bool LeftOut(std::string_view encoding) {
    return encoding == "GB18030" && !SystemHas("GB18030");
}

// How many UTF-16 units the UTF-8 text is, as the sizes of some cases below are counted.
std::size_t Utf16Units(std::string_view utf8) {
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        units += (byte & 0xC0) == 0x80 ? 0 : byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

// The bytes in hex, for a case's name.
std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

TEST(Csv, records_as_rfc_4180_and_spreadsheet_programs_write_them) {
    struct Row {
        const char* name;
        std::string bytes;
        Records records;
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
        {"Ctrl+Z after the last line ends the file",
         "a,b\r\n1,2\r\n\x1A",
         {{"a", "b"}, {"1", "2"}}},
        {"Ctrl+Z alone as the whole file", "\x1A", {}},
        {"Ctrl+Z inside a line is text", "a,\x1A\r\n", {{"a", "\x1A"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ReadRecords(row.bytes), row.records);
    }
}

TEST(Csv, malformed_input_names_its_line) {
    const std::pair<std::string, std::int64_t> rows[] = {
        {"a,b\r\n1,\"open\r\n2,3\r\n", 2},  // a quote that never closes: where it opened
        {"a,b\r\n1,2\r\n3,x\"y\r\n", 3},    // a quote inside a plain field
        {"a\r\n\"q\"x,1\r\n", 2},           // text after a closing quote
    };
    for (const auto& [bytes, line] : rows) {
        SCOPED_TRACE(bytes);
        try {
            ReadRecords(bytes);
            ADD_FAILURE() << "read without complaint";
        } catch (const CsvError& e) {
            EXPECT_EQ(e.line, line) << e.message;
        }
    }
}

// How many fields each record has up to the last that is not empty, as skip() counts them.
std::vector<std::size_t> SkippedWidths(const std::string& bytes) {
    const File in = TempFile(bytes);
    CsvReader reader(in.get(), "UTF-8");
    std::vector<std::size_t> widths;
    for (std::size_t width = 0; reader.skip(width);) {
        widths.push_back(width);
    }
    return widths;
}

// The records as read into the cells of a row.
Records RowRecords(const std::string& bytes) {
    const File in = TempFile(bytes);
    CsvReader reader(in.get(), "UTF-8");
    Records records;
    Row row{Cell{"left over", 5.0, CellKind::Number}};
    while (reader.next(row)) {
        std::vector<std::string> record;
        for (const Cell& cell : row) {
            EXPECT_EQ(cell.kind, CellKind::Text);
            EXPECT_FALSE(cell.number);
            record.push_back(cell.text);
        }
        records.push_back(record);
    }
    return records;
}

std::vector<std::size_t> ReadWidths(const std::string& bytes) {
    std::vector<std::size_t> widths;
    for (std::vector<std::string> record : ReadRecords(bytes)) {
        while (!record.empty() && record.back().empty()) {
            record.pop_back();
        }
        widths.push_back(record.size());
    }
    return widths;
}

TEST(Csv, rows_and_widths_read_the_short_way_are_those_of_the_records) {
    // Lines long enough to cross the reader's blocks, some with quotes or a CR of their own.
    std::string long_;
    for (int i = 0; i < 30000; ++i) {
        long_ += i % 7 == 0    ? "\"a,\"\"b\"\"\",,c,,\r\n"
                 : i % 11 == 0 ? "\"two\nlines\",\"\",\r\n"
                 : i % 13 == 0 ? ",,,\n\n"
                               : "A-0001,华联织带,100.25,5,1.2,1,0.8,12,,\r\n";
    }
    const std::string documents[] = {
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
    for (const std::string& bytes : documents) {
        SCOPED_TRACE(bytes.substr(0, 40));
        EXPECT_EQ(SkippedWidths(bytes), ReadWidths(bytes));
        EXPECT_EQ(RowRecords(bytes), ReadRecords(bytes));
    }
}

TEST(Csv, malformed_input_skipped_names_the_same_line) {
    const std::pair<std::string, std::int64_t> rows[] = {
        {"a,b\r\n1,\"open\r\n2,3\r\n", 2},
        {"a,b\r\n1,2\r\n3,x\"y\r\n", 3},
        {"a\r\n\"q\"x,1\r\n", 2},
    };
    for (const auto& [bytes, line] : rows) {
        SCOPED_TRACE(bytes);
        try {
            SkippedWidths(bytes);
            ADD_FAILURE() << "skipped without complaint";
        } catch (const CsvError& e) {
            EXPECT_EQ(e.line, line) << e.message;
        }
    }
}

TEST(Csv, the_encoding_is_told_by_all_the_bytes_across_blocks) {
    auto guess = [](const std::string& bytes) { return GuessEncoding(TempFile(bytes).get()); };
    // Characters of three bytes cut by the blocks of a megabyte, one block ending in a run of
    // them longer than a look back finds an ASCII byte in.
    constexpr std::size_t mb = std::size_t{1} << 20;
    std::string utf8;
    while (utf8.size() < 3 * mb) {
        utf8 += utf8.size() > mb - 2048 && utf8.size() < mb + 2048
                    ? "华联织带华联织带华联织带华联织带华联织带华联织带"
                    : "A-0001,华联织带,100\r\n";
    }
    EXPECT_EQ(guess(utf8), "UTF-8");
    if (LeftOut("GB18030")) {
        GTEST_SKIP() << "no GB18030 here to tell it from UTF-8 by";
    }
    std::string late = utf8;
    late.insert((5 << 19) + 3, Encoded("织", "GB18030"));
    EXPECT_EQ(guess(late), "GB18030");
    EXPECT_EQ(guess(Encoded("目标织带长度,备注\r\n", "GB18030")), "GB18030");
}

TEST(Csv, gb18030_reads_and_writes_as_the_same_text) {
    if (LeftOut("GB18030")) {
        GTEST_SKIP() << "no GB18030 here";
    }
    const std::string gb = Encoded("目标织带长度,备注\r\n100,“双色”\r\n", "GB18030");
    EXPECT_EQ(ReadRecords(gb, "GB18030"), (Records{{"目标织带长度", "备注"}, {"100", "“双色”"}}));
    // Written back the same, with no byte-order mark in GB18030.
    EXPECT_EQ(WriteRecords({{"目标织带长度", "备注"}, {"100", "“双色”"}}, "GB18030"), gb);
}

TEST(Csv, written_records_read_back_the_same) {
    const Records records{{"a", "b,c", "say \"hi\"", "two\nlines", ""}, {"缩率", " 1 ", "\r"}};
    const std::string written = WriteRecords(records);
    EXPECT_TRUE(
        written.starts_with("\xEF\xBB\xBF"
                            "a,\"b,c\",\"say \"\"hi\"\"\""));
    EXPECT_TRUE(written.ends_with("\r\n"));
    EXPECT_EQ(ReadRecords(written), records);
}

// The error each way of reading a file meets (next into fields, next into a row, skip, and
// the bytes split apart), which must be the same; nullopt where all read it to its end.
std::optional<CsvError> ErrorReading(const std::string& bytes, const char* encoding = "UTF-8") {
    std::optional<CsvError> first;
    for (int way = 0; way < 4; ++way) {
        SCOPED_TRACE(way);
        const auto in = TempFile(bytes);
        CsvReader reader(in.get(), encoding);
        std::vector<std::string> fields;
        Row row;
        std::size_t width = 0;
        std::string raw;
        std::optional<CsvError> error;
        try {
            while (way == 0   ? reader.next(fields)
                   : way == 1 ? reader.next(row)
                   : way == 2 ? reader.skip(width)
                              : reader.nextBytes(raw)) {
                if (way == 3) {
                    reader.split(raw, reader.line(), row);
                    raw.clear();
                }
            }
        } catch (const CsvError& e) {
            error = e;
            // Refused as soon as the limit is passed, not after the whole line is in memory.
            EXPECT_LE(std::ftell(in.get()), static_cast<long>(kMaxCsvRecordBytes + (4 << 20)));
        }
        if (way == 0) {
            first = error;
        } else {
            EXPECT_EQ(error.has_value(), first.has_value());
            if (error && first) {
                EXPECT_EQ(error->line, first->line);
                EXPECT_EQ(error->message, first->message);
            }
        }
    }
    return first;
}

TEST(Csv, records_past_the_limits_are_refused_at_their_line) {
    const std::string head = "a,b\r\nx,y\r\n";
    const std::string plainField(kMaxCsvFieldBytes, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        std::int64_t line;  // 0: read to the end
        const char* says = "";
    };
    const Case cases[] = {
        {"a line of 64 MB", head + std::string(64 << 20, 'x') + "\r\n", 3, "MB"},
        {"a line of 64 MB without its end", head + std::string(64 << 20, 'x'), 3, "MB"},
        {"a quoted field that never ends", head + "\"" + std::string(64 << 20, 'x'), 3, "MB"},
        {"a record of line breaks in quotes", head + "\"" + std::string(64 << 20, '\n'), 3, "MB"},
        {"a line of a million empty fields", head + std::string(1 << 20, ',') + "\r\n", 3, "16384"},
        {"one field too many", head + std::string(kMaxCsvFields, ',') + "\r\n", 3, "16384"},
        {"as many fields as a sheet has columns",
         head + std::string(kMaxCsvFields - 1, ',') + "\r\n", 0},
        {"a field past the limit", head + "1," + plainField + "x\r\n", 3, "字段"},
        {"a quoted field past the limit", head + "1,\"\n" + plainField + "\"\r\n", 3, "字段"},
        {"doubled quotes past the limit",
         head + "\"" + std::string(2 * kMaxCsvFieldBytes + 2, '"') + "\"\r\n", 3, "字段"},
        {"a field at the limit", head + "1," + plainField + "\r\n\"" + plainField + "\"\r\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CsvError> error = ErrorReading(c.bytes);
        EXPECT_EQ(error ? error->line : 0, c.line);
        if (error) {
            EXPECT_NE(error->message.find(c.says), std::string::npos) << error->message;
        }
    }
}

TEST(Csv, a_row_read_into_again_keeps_no_memory_of_a_wide_or_long_record) {
    // Rows are kept and read into for record after record: one that once held a wide record
    // or a long field would otherwise hold it for good.
    const auto in = TempFile(std::string(kMaxCsvFields - 1, ',') + "\r\n" +
                             std::string(1 << 20, 'x') + "\r\na,b\r\n");
    CsvReader reader(in.get(), "UTF-8");
    Row row;
    ASSERT_TRUE(reader.next(row));
    ASSERT_TRUE(reader.next(row));
    ASSERT_TRUE(reader.next(row));
    EXPECT_EQ(row.size(), 2U);
    EXPECT_LT(row.capacity() * sizeof(Cell) + row[0].text.capacity(), std::size_t{64} << 10);
}

// `lines` lines of text in `encoding` (long enough that the last are past the reader's first
// blocks), the bytes `bad` put on line `at` after its text.
std::string Lines(const char* encoding, int lines, int at, const std::string& bad) {
    const std::string text = "华联织带," + std::string(700, 'x') + '\n';
    const std::string first = Encoded("\uFEFF" + text, encoding);  // after a byte-order mark
    const std::string next = Encoded(text, encoding);
    std::string bytes;
    for (int line = 1; line <= lines; ++line) {
        bytes += line == 1 ? first : next;
        if (line == at) {
            bytes.insert(bytes.size() - (bytes.ends_with(std::string_view("\n\0", 2))   ? 2
                                         : bytes.ends_with(std::string_view("\0\n", 2)) ? 2
                                                                                        : 1),
                         bad);
        }
    }
    return bytes;
}

TEST(Csv, text_that_is_not_in_the_encoding_is_refused_at_the_line_it_is_on) {
    struct Case {
        const char* encoding;
        std::string bad;
        const char* says;
    };
    const Case cases[] = {
        {"UTF-8", "\xFF", "UTF-8"},
        {"UTF-8", "\xED\xA0\x80", "UTF-8"},  // a surrogate written as UTF-8
        {"UTF-8", "\xC0\xAF", "UTF-8"},      // an overlong slash
        {"UTF-8", std::string("\0", 1), "NUL"},
        {"GB18030", "\x81\x20", "GB18030"},
        {"GB18030", "\xFF", "GB18030"},
        {"GB18030", std::string("\0", 1), "NUL"},
        {"UTF-16LE", std::string("\x00\xD8", 2), "代理项"},  // a high surrogate alone
        {"UTF-16LE", std::string("\x00\xDC", 2), "代理项"},  // a low one
        {"UTF-16LE", std::string("\0\0", 2), "NUL"},
        {"UTF-16BE", std::string("\xD8\x00", 2), "代理项"},
        {"UTF-16BE", std::string("\0\0", 2), "NUL"},
        {"UTF-16", std::string("\x00\xD8", 2), "代理项"},  // the order told by the mark
    };
    for (const Case& c : cases) {
        if (LeftOut(c.encoding)) {
            continue;
        }
        for (const int at : {3, 1000}) {
            SCOPED_TRACE(std::string(c.encoding) + " " + Hex(c.bad) + " on " + std::to_string(at));
            const std::optional<CsvError> error =
                ErrorReading(Lines(c.encoding, 1001, at, c.bad), c.encoding);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->line, at);
            EXPECT_NE(error->message.find(c.says), std::string::npos) << error->message;
        }
    }
}

TEST(Csv, a_file_valid_in_no_encoding_is_refused_where_its_bad_bytes_are) {
    // Told apart by the encoding it keeps to for longer: Chinese text in UTF-8 is no GB18030
    // from its first line, and GB18030 no UTF-8.
    if (LeftOut("GB18030")) {
        GTEST_SKIP() << "no GB18030 here to tell the text's encoding by";
    }
    for (const char* encoding : {"UTF-8", "GB18030"}) {
        for (const std::string& bad : {std::string("\xFF"), std::string("\0", 1)}) {
            for (const int at : {3, 1000}) {
                SCOPED_TRACE(std::string(encoding) + " " + Hex(bad) + " on " + std::to_string(at));
                const std::string bytes = Lines(encoding, 1001, at, bad);
                const std::string guessed = GuessEncoding(TempFile(bytes).get());
                EXPECT_EQ(guessed, encoding);
                const std::optional<CsvError> error = ErrorReading(bytes, guessed.c_str());
                ASSERT_TRUE(error);
                EXPECT_EQ(error->line, at);
            }
        }
    }
}

TEST(Csv, a_character_the_end_of_the_file_cuts_off_is_refused) {
    const std::pair<const char*, std::string> cases[] = {
        {"UTF-8", "\xE5\x8D"},
        {"GB18030", "\xB0"},
        {"UTF-16LE", "x"},         // an odd byte
        {"UTF-16BE", "\xD8\x3D"},  // a high surrogate without its pair
    };
    for (const auto& [encoding, end] : cases) {
        SCOPED_TRACE(encoding);
        if (LeftOut(encoding)) {
            continue;
        }
        const std::optional<CsvError> error =
            ErrorReading(Lines(encoding, 5, 0, {}) + end, encoding);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->line, 6);
        EXPECT_NE(error->message.find("末尾"), std::string::npos) << error->message;
    }
}

TEST(Csv, utf16_surrogate_pairs_read_whole_across_the_reader_blocks) {
    // Pairs at every offset around the first block's end, so that one is cut by it.
    const std::string line = "😀,华\n";
    std::string text = "a,b\n";
    for (std::size_t units = Utf16Units(text); units < (1 << 20); units += Utf16Units(line)) {
        text += line;
    }
    for (const char* encoding : {"UTF-16LE", "UTF-16BE"}) {
        SCOPED_TRACE(encoding);
        const Records records = ReadRecords(Encoded(text, encoding), encoding);
        ASSERT_GT(records.size(), 1U);
        for (std::size_t r = 1; r < records.size(); ++r) {
            ASSERT_EQ(records[r], (std::vector<std::string>{"😀", "华"})) << r;
        }
    }
}

TEST(Csv, characters_of_two_and_four_bytes_read_whole_across_the_reader_blocks) {
    // The first block ends at each byte of a character in turn, as the header grows.
    const struct {
        const char* encoding;
        std::string line;
        std::vector<std::string> fields;
    } cases[] = {
        {"GB18030", "😀织x,华", {"😀织x", "华"}},
        {"GBK", "织带x,华", {"织带x", "华"}},
        {"Shift_JIS", "日本x,語", {"日本x", "語"}},
    };
    for (const auto& [encoding, line, fields] : cases) {
        if (LeftOut(encoding)) {
            continue;
        }
        const std::size_t lineBytes = Encoded(line + '\n', encoding).size();
        const std::size_t lineUnits = Utf16Units(line + '\n');
        for (std::size_t shift = 0; shift < lineBytes; ++shift) {
            SCOPED_TRACE(std::string(encoding) + " shifted by " + std::to_string(shift));
            std::string text = std::string(shift, 'h') + ",b\n";
            // Past the first block in any of them.
            for (std::size_t units = shift + 3; units < (3 << 18); units += lineUnits) {
                text += line + '\n';
            }
            const Records records = ReadRecords(Encoded(text, encoding), encoding);
            ASSERT_GT(records.size(), 1U);
            for (std::size_t r = 1; r < records.size(); ++r) {
                ASSERT_EQ(records[r], fields) << r;
            }
        }
    }
}

TEST(Csv, a_block_of_one_byte_characters_that_are_three_in_utf8_reads_whole) {
    // The euro sign is one byte in windows-1252: the reader's blocks grow threefold as UTF-8.
    const std::string line = std::string(1000, '\x80') + ",x\n";
    std::string bytes;
    while (bytes.size() < (std::size_t{3} << 20)) {
        bytes += line;
    }
    std::string euros;
    for (int i = 0; i < 1000; ++i) {
        euros += "€";
    }
    const Records records = ReadRecords(bytes, "windows-1252");
    ASSERT_EQ(records.size(), bytes.size() / line.size());
    EXPECT_EQ(records.back(), (std::vector<std::string>{euros, "x"}));
}

TEST(Headers, name_the_inputs_by_label_with_or_without_unit_or_by_key) {
    const std::pair<std::string, std::optional<Role>> rows[] = {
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
        EXPECT_EQ(RoleOfHeader(header), role) << header;
    }
}

}  // namespace
}  // namespace vantrel::plan
