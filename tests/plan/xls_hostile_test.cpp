// .xls files put together here, a few records each: what the reader makes of a sound one, and
// how it refuses a damaged one (a chain that loops, a size larger than the file, a cell outside
// the grid, a text that is not one) without following what the file claims; encrypted ones,
// read when the password nobody is asked for opens them.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "plan/read/ciphers.h"
#include "plan/read/workbooks.h"
#include "scratch_folder.h"

namespace vantrel::plan {
namespace {

void Put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>(i < 8 ? (value >> (8 * i)) & 0xFF : 0);
    }
}
void Patch32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

std::string Rec(std::uint16_t type, const std::string& data) {
    std::string out;
    Put(out, type, 2);
    Put(out, data.size(), 2);
    return out + data;
}
std::string Cell(int row, int column) {
    std::string out;
    Put(out, static_cast<std::uint64_t>(row), 2);
    Put(out, static_cast<std::uint64_t>(column), 2);
    Put(out, 0, 2);  // the cell's style
    return out;
}
std::string Number(int row, int column, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    std::string data = Cell(row, column);
    Put(data, bits, 8);
    return Rec(0x0203, data);
}
std::string Wide(const std::u16string& text) {
    std::string out;
    Put(out, text.size(), 2);
    out += '\x01';
    for (const char16_t c : text) {
        Put(out, c, 2);
    }
    return out;
}
std::string Label(int row, int column, const std::u16string& text) {
    return Rec(0x0204, Cell(row, column) + Wide(text));
}
std::string SharedLabel(int row, int column, std::uint32_t index) {
    std::string data = Cell(row, column);
    Put(data, index, 4);
    return Rec(0x00FD, data);
}
std::string Sst(const std::vector<std::u16string>& strings, std::uint32_t claimed) {
    std::string data;
    Put(data, strings.size(), 4);
    Put(data, claimed, 4);
    for (const std::u16string& s : strings) {
        data += Wide(s);
    }
    return Rec(0x00FC, data);
}
std::string Merged(const std::vector<std::array<int, 3>>& merges) {  // first, last, column
    std::string data;
    Put(data, merges.size(), 2);
    for (const auto& [first, last, column] : merges) {
        for (const int v : {first, last, column, column}) {
            Put(data, static_cast<std::uint64_t>(v), 2);
        }
    }
    return Rec(0x00E5, data);
}
std::string Bof(int kind) {
    std::string data;
    Put(data, 0x0600, 2);
    Put(data, static_cast<std::uint64_t>(kind), 2);
    Put(data, 0, 12);
    return Rec(0x0809, data);
}
const std::string kEof = Rec(0x000A, {});

struct Sheet {
    std::string name;
    std::string records;  // between its BOF and EOF
    bool eof = true;
};

// The Workbook stream: the globals, then each sheet's substream where its BOUNDSHEET says;
// padded past the size a stream needs to be kept in the big sectors. `offsetOf` may move a
// sheet's claimed start.
std::string Workbook(const std::vector<Sheet>& sheets, const std::string& globals = {},
                     const std::function<std::uint32_t(std::size_t, std::uint32_t)>& offsetOf = {},
                     bool pad = true) {
    std::size_t size = Bof(5).size() + globals.size() + kEof.size();
    for (const Sheet& sheet : sheets) {
        size += 4 + 8 + sheet.name.size();
    }
    std::string out = Bof(5) + globals;
    std::string bodies;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        std::string data;
        auto offset = static_cast<std::uint32_t>(size + bodies.size());
        if (offsetOf) {
            offset = offsetOf(i, offset);
        }
        Put(data, offset, 4);
        Put(data, 0, 2);  // visible worksheet
        Put(data, sheets[i].name.size(), 1);
        data += '\0';
        data += sheets[i].name;
        out += Rec(0x0085, data);
        bodies += Bof(0x10) + sheets[i].records + (sheets[i].eof ? kEof : std::string());
    }
    out += kEof + bodies;
    if (pad) {
        out.resize(std::max<std::size_t>(out.size(), 4096), '\0');
    }
    return out;
}

constexpr std::uint32_t kEnd = 0xFFFFFFFE;
constexpr std::uint32_t kFree = 0xFFFFFFFF;

// A compound file holding `stream` as its Workbook: the allocation table's sectors first, then
// the directory, then (with `mini`, the mini allocation table and) the stream's sectors.
struct Compound {
    std::string bytes;
    std::size_t sector = 512;
    std::uint32_t directory = 0;
    std::uint32_t miniFat = kEnd;
    std::uint32_t streamStart = 0;  // a mini sector with `mini`

    std::size_t at(std::uint32_t s) const { return (s + 1) * sector; }
    std::size_t fatEntry(std::uint32_t s) const {
        return at(static_cast<std::uint32_t>(s / (sector / 4))) + 4 * (s % (sector / 4));
    }
};

Compound MakeCompound(const std::string& stream, int shift = 9, bool mini = false) {
    Compound c;
    c.sector = std::size_t{1} << shift;
    const std::size_t per = c.sector / 4;
    const std::size_t data = (stream.size() + c.sector - 1) / c.sector;  // sectors of it
    const std::size_t before = mini ? 2 : 1;                             // directory, mini FAT
    std::size_t fat = 1;
    while (fat * per < fat + before + data) {
        ++fat;
    }
    std::string header;
    header += "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    Put(header, 0, 16);
    Put(header, 0x3E, 2);
    Put(header, shift == 9 ? 3 : 4, 2);
    Put(header, 0xFFFE, 2);
    Put(header, static_cast<std::uint64_t>(shift), 2);
    Put(header, 6, 2);
    Put(header, 0, 10);
    Put(header, fat, 4);
    c.directory = static_cast<std::uint32_t>(fat);
    Put(header, c.directory, 4);
    Put(header, 0, 4);
    Put(header, 4096, 4);
    c.miniFat = mini ? c.directory + 1 : kEnd;
    Put(header, c.miniFat, 4);
    Put(header, mini ? 1 : 0, 4);
    Put(header, kEnd, 4);  // no DIFAT sectors
    Put(header, 0, 4);
    for (std::size_t i = 0; i < 109; ++i) {
        Put(header, i < fat ? i : kFree, 4);
    }
    header.resize(c.sector, '\0');

    std::vector<std::uint32_t> table(fat * per, kFree);
    for (std::size_t i = 0; i < fat; ++i) {
        table[i] = 0xFFFFFFFD;
    }
    table[c.directory] = kEnd;
    if (mini) {
        table[c.miniFat] = kEnd;
    }
    const auto first = static_cast<std::uint32_t>(fat + before);
    for (std::size_t i = 0; i < data; ++i) {
        table[first + i] = i + 1 < data ? static_cast<std::uint32_t>(first + i + 1) : kEnd;
    }
    std::string sectors;
    for (const std::uint32_t entry : table) {
        Put(sectors, entry, 4);
    }
    auto entry = [&](const std::u16string& name, int type, std::uint32_t start, std::size_t size) {
        std::string e;
        for (const char16_t ch : name) {
            Put(e, ch, 2);
        }
        e.resize(64, '\0');
        Put(e, (name.size() + 1) * 2, 2);
        Put(e, static_cast<std::uint64_t>(type), 1);
        Put(e, 1, 1);
        Put(e, kFree, 4);
        Put(e, kFree, 4);
        Put(e, type == 5 ? 1 : kFree, 4);
        e.resize(0x74, '\0');
        Put(e, start, 4);
        Put(e, size, 8);
        return e;
    };
    std::string directory =
        mini ? entry(u"Root Entry", 5, first, stream.size()) : entry(u"Root Entry", 5, kEnd, 0);
    c.streamStart = mini ? 0 : first;
    directory += entry(u"Workbook", 2, c.streamStart, stream.size());
    directory.resize(c.sector, '\0');
    sectors += directory;
    if (mini) {
        std::string miniTable;
        const std::size_t pieces = (stream.size() + 63) / 64;
        for (std::size_t i = 0; i < c.sector / 4; ++i) {
            Put(miniTable, i + 1 < pieces ? i + 1 : i + 1 == pieces ? kEnd : kFree, 4);
        }
        sectors += miniTable;
    }
    std::string body = stream;
    body.resize(data * c.sector, '\0');
    c.bytes = header + sectors + body;
    return c;
}

class XlsFiles : public ::testing::Test {
protected:
    std::string write(const std::string& bytes) {
        const std::string path = dir_.filePath("book" + std::to_string(++made_) + ".xls");
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }
    // The texts of the sheet's rows, each as wide as its last value.
    static std::vector<std::vector<std::string>> Rows(RowSource& source) {
        std::vector<std::vector<std::string>> rows;
        Row row;
        while (source.next(row)) {
            std::vector<std::string>& texts = rows.emplace_back();
            for (std::size_t i = 0; i < UsedWidth(row); ++i) {
                texts.push_back(row[i].text);
            }
        }
        return rows;
    }
    // The refusal of reading the sheet whole, or "" when it reads.
    std::string refusal(const std::string& bytes, const std::string& sheet = {}) {
        try {
            const std::unique_ptr<RowSource> source = OpenWorkbook(write(bytes), sheet);
            Rows(*source);
        } catch (const ReadError& e) {
            return e.message;
        }
        return {};
    }

private:
    ScratchFolder dir_;
    int made_ = 0;
};

using Texts = std::vector<std::vector<std::string>>;

// A sheet with a text header, numbers, a shared string, a value merged down, and a chart of
// its own (whose substream's records are not the sheet's) before its merges.
const std::vector<Sheet> kSheets = {
    {"jobs", Label(0, 0, u"名称") + Label(0, 1, u"长度") + SharedLabel(1, 0, 1) +
                 Number(1, 1, 12.5) + Number(3, 1, 7) + Bof(0x20) + Number(2, 1, 99) + kEof +
                 Merged({{1, 3, 0}})},
    {"other", Label(0, 0, u"别的") + Number(5, 0, 1)},
};
const std::string kStrings = Sst({u"", u"经线"}, 2);
const Texts kJobs = {{"名称", "长度"}, {"经线", "12.5"}, {"经线"}, {"经线", "7"}};

TEST_F(XlsFiles, a_sound_workbook_reads_the_same_whatever_its_sectors) {
    const std::string stream = Workbook(kSheets, kStrings);
    const std::string small = Workbook(kSheets, kStrings, {}, false);
    ASSERT_LT(small.size(), 4096u);
    struct Case {
        const char* name;
        Compound file;
    };
    for (const Case& c : {Case{"512-byte sectors", MakeCompound(stream)},
                          Case{"4096-byte sectors", MakeCompound(stream, 12)},
                          Case{"in the mini stream", MakeCompound(small, 9, true)}}) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.file.bytes);
        const std::unique_ptr<RowSource> jobs = OpenWorkbook(path, {});
        EXPECT_EQ(Rows(*jobs), kJobs);
        jobs->rewind();
        EXPECT_EQ(Rows(*jobs), kJobs);
        const std::unique_ptr<RowSource> other = OpenWorkbook(path, "other");
        EXPECT_EQ(Rows(*other), (Texts{{"别的"}, {}, {}, {}, {}, {"1"}}));
    }
}

TEST_F(XlsFiles, a_damaged_compound_file_is_refused_naming_what_is_damaged) {
    // Large enough that the allocation table takes more sectors than the header lists.
    const std::string big = Workbook(kSheets, kStrings + std::string(300 * 512, '\0'));
    struct Case {
        const char* name;
        Compound file;
        std::function<void(Compound&)> damage;
        const char* refusal;
    };
    const Case cases[] = {
        {"a DIFAT sector naming itself", MakeCompound(big),
         [](Compound& c) {
             const auto last = static_cast<std::uint32_t>(c.bytes.size() / c.sector - 2);
             Patch32(c.bytes, 0x2C, 250);
             Patch32(c.bytes, 0x44, last);
             Patch32(c.bytes, 0x48, 0xFFFFFFFF);
             Patch32(c.bytes, c.at(last) + c.sector - 4, last);
         },
         "主分配表（DIFAT）的扇区链成环"},
        {"more FAT sectors than the file has", MakeCompound(big),
         [](Compound& c) { Patch32(c.bytes, 0x2C, 100000); }, "分配表（FAT）声称有 100000 个扇区"},
        {"a FAT sector listed twice", MakeCompound(big),
         [](Compound& c) { Patch32(c.bytes, 0x4C + 4, 0); }, "分配表（FAT）的扇区链成环，扇区 0"},
        {"the stream's chain looping", MakeCompound(big),
         [](Compound& c) { Patch32(c.bytes, c.fatEntry(c.streamStart + 3), c.streamStart + 1); },
         "“Workbook”流的扇区链成环"},
        {"a FAT loop in 4096-byte sectors", MakeCompound(Workbook(kSheets, kStrings), 12),
         [](Compound& c) {
             Patch32(c.bytes, c.fatEntry(c.streamStart), c.streamStart);
             Patch32(c.bytes, c.at(c.directory) + 128 + 0x78, 8192);
         },
         "“Workbook”流的扇区链成环"},
        {"the directory's chain looping", MakeCompound(big),
         [](Compound& c) { Patch32(c.bytes, c.fatEntry(c.directory), c.directory); },
         "目录的扇区链成环"},
        {"a stream claiming more than the file", MakeCompound(Workbook(kSheets, kStrings), 12),
         [](Compound& c) { Patch32(c.bytes, c.at(c.directory) + 128 + 0x78, 527u << 20); },
         "“Workbook”流声称有 552599552 字节，比整个文件还大"},
        {"a size past 4 GB in 4096-byte sectors", MakeCompound(Workbook(kSheets, kStrings), 12),
         [](Compound& c) { Patch32(c.bytes, c.at(c.directory) + 128 + 0x7C, 1); },
         "“Workbook”流声称有 4294971392 字节，比整个文件还大"},
        {"a stream's chain ending early", MakeCompound(big),
         [](Compound& c) { Patch32(c.bytes, c.fatEntry(c.streamStart), kEnd); },
         "“Workbook”流在 512 字节处就断了"},
        {"a chain leaving the file", MakeCompound(big),
         [](Compound& c) { Patch32(c.bytes, c.fatEntry(c.streamStart), 0x7FFFFFFF); },
         "“Workbook”流指向文件之外的扇区 2147483647"},
        {"a mini chain looping", MakeCompound(Workbook(kSheets, kStrings, {}, false), 9, true),
         [](Compound& c) { Patch32(c.bytes, c.at(c.miniFat) + 4, 0); }, "“Workbook”流的扇区链成环"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Compound file = c.file;
        c.damage(file);
        EXPECT_NE(refusal(file.bytes).find(c.refusal), std::string::npos) << refusal(file.bytes);
    }
}

TEST_F(XlsFiles, cells_and_merges_stay_in_the_grid) {
    // A value at the last column a record can name, merged down: refused, never made a row.
    EXPECT_NE(
        refusal(
            MakeCompound(Workbook({{"s", Number(0, 65535, 1) + Merged({{0, 100, 65535}})}})).bytes)
            .find("第 1 行的单元格在第 65536 列，超出了 Excel 97–2003 工作表的 256 列"),
        std::string::npos);
    std::string rk;  // ten numbers from column 250 on
    Put(rk, 0, 2);
    Put(rk, 250, 2);
    for (int i = 0; i < 10; ++i) {
        Put(rk, 0, 2);
        Put(rk, 2 | (static_cast<std::uint32_t>(i) << 2), 4);
    }
    Put(rk, 259, 2);
    EXPECT_NE(refusal(MakeCompound(Workbook({{"s", Rec(0x00BD, rk)}})).bytes)
                  .find("第 1 行的单元格在第 260 列"),
              std::string::npos);

    // A merge past the grid holds nothing; one down to the last row shows its value in each.
    const std::string path = write(
        MakeCompound(Workbook({{"s", Label(0, 0, u"头") +
                                         Merged({{0, 65535, 0}, {0, 65535, 300}, {5, 2, 0}})}}))
            .bytes);
    const Texts rows = Rows(*OpenWorkbook(path, {}));
    ASSERT_EQ(rows.size(), 65536u);
    EXPECT_EQ(rows.back(), (std::vector<std::string>{"头"}));
}

TEST_F(XlsFiles, many_merges_cost_what_they_show) {
    // A hundred thousand merges, most the same or reaching the same rows: each row shows the
    // value above it once, and a top with a value of its own takes over below it.
    std::string records = Label(0, 0, u"a") + Label(0, 1, u"b") + Label(30000, 0, u"c");
    for (int i = 0; i < 100000; ++i) {
        records += Merged({{i % 3 == 0 ? 0 : i % 65000, 65535, i % 2}});
    }
    records += Merged({{30000, 65535, 0}});
    const Texts rows =
        Rows(*OpenWorkbook(write(MakeCompound(Workbook({{"s", records}})).bytes), {}));
    ASSERT_EQ(rows.size(), 65536u);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(rows[29999], (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(rows[30001], (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(rows[65535], (std::vector<std::string>{"c", "b"}));
}

TEST_F(XlsFiles, a_sheet_shows_no_more_text_than_its_file_could_hold) {
    // One long shared string in every column, merged down every row: some kilobytes that
    // would show as hundreds of gigabytes.
    const std::u16string note(30000, u'x');
    std::string records;
    std::vector<std::array<int, 3>> merges;
    for (int column = 0; column < 256; ++column) {
        records += SharedLabel(0, column, 0);
        merges.push_back({0, 65535, column});
    }
    const std::string message =
        refusal(MakeCompound(Workbook({{"s", records + Merged(merges)}}, Sst({note}, 1))).bytes);
    EXPECT_NE(message.find("工作表“s”第 "), std::string::npos) << message;
    EXPECT_NE(message.find("超过了 64 MB"), std::string::npos) << message;

    // The same note in a few thousand rows is a sheet like any other.
    std::string rows;
    for (int row = 0; row < 2000; ++row) {
        rows += SharedLabel(row, 0, 0);
    }
    const std::unique_ptr<RowSource> notes =
        OpenWorkbook(write(MakeCompound(Workbook({{"s", rows}}, Sst({note}, 1))).bytes), {});
    EXPECT_EQ(Rows(*notes).size(), 2000u);
}

TEST_F(XlsFiles, texts_are_utf8_without_nul_or_refused_naming_the_cell) {
    struct Case {
        const char* name;
        std::string globals;
        std::string records;
        const char* refusal;  // "" when the sheet reads
    };
    const Case cases[] = {
        {"a NUL in a cell's own string",
         {},
         Label(0, 0, u"名称") + Label(1, 1, std::u16string(u"a\0b", 3)),
         "工作表“s”第 2 行 B 列的文字含有 NUL 字符"},
        {"a lone surrogate",
         {},
         Label(0, 0, u"名称") + Label(2, 0, u"x\xD800y"),
         "工作表“s”第 3 行 A 列的文字含有不成对的 UTF-16 代理项 0xd800"},
        {"a shared string with a NUL", Sst({u"名称", std::u16string(u"\0", 1)}, 2),
         SharedLabel(0, 0, 0) + SharedLabel(4, 2, 1),
         "工作表“s”第 5 行 C 列的文字（共享字符串 1）含有 NUL 字符"},
        {"a faulty shared string no cell shows", Sst({u"名称", u"\xDC00"}, 2), SharedLabel(0, 0, 0),
         ""},
        {"a string longer than its record",
         {},
         Label(0, 0, u"名称") + Rec(0x0204, Cell(1, 0) + Wide(u"ab").replace(0, 2, "\xFF\xFF")),
         "工作表“s”第 2 行 A 列：不是可以读取的 Excel 97–2003 工作簿（第 "},
        {"a pair of surrogates", {}, Label(0, 0, u"\xD83D\xDE00"), ""},
        {"a string table claiming more strings than it holds", Sst({u"名称"}, 0xFFFFFFFF),
         SharedLabel(0, 0, 0), "共享字符串表（SST 记录）声称有 4294967295 个字符串，只有 1 个"},
        {"a shared string that is not there", Sst({u"名称"}, 1), SharedLabel(0, 0, 7),
         "第 1 行的单元格引用了不存在的共享字符串 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message =
            refusal(MakeCompound(Workbook({{"s", c.records}}, c.globals)).bytes);
        if (*c.refusal == '\0') {
            EXPECT_EQ(message, "");
        } else {
            EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
        }
    }
    const std::unique_ptr<RowSource> shown = OpenWorkbook(
        write(MakeCompound(Workbook({{"s", Label(0, 0, u"\xD83D\xDE00") + SharedLabel(0, 1, 1) +
                                               SharedLabel(0, 2, 2)}},
                                    Sst({u"名称", u"café", u"经线"}, 3)))
                  .bytes),
        {});
    EXPECT_EQ(Rows(*shown), (Texts{{"\xF0\x9F\x98\x80", "caf\xC3\xA9", "经线"}}));
    // A sheet's name is shown: one holding a NUL is refused.
    EXPECT_NE(refusal(MakeCompound(Workbook({{std::string("a\0b", 3), Label(0, 0, u"x")}})).bytes)
                  .find("第 1 个工作表的名称（BOUNDSHEET 记录）含有 NUL 字符"),
              std::string::npos);
}

TEST_F(XlsFiles, a_sheet_ends_at_its_own_eof_and_nowhere_else) {
    const Sheet first{"first", Label(0, 0, u"名称") + Number(1, 0, 1)};
    const Sheet second{"second", Label(0, 0, u"名称") + Number(1, 0, 2) + Number(9, 0, 3)};
    struct Case {
        const char* name;
        std::string stream;
        const char* refusal;
    };
    const Case cases[] = {
        {"no EOF before the next sheet", Workbook({{first.name, first.records, false}, second}),
         "工作表“first”在下一个工作表开始之前没有结尾（缺少 EOF 记录）"},
        {"no EOF in the last sheet", Workbook({{first.name, first.records, false}}),
         "工作表“first”没有结尾（缺少 EOF 记录）"},
        {"a sheet starting in the globals",
         Workbook({first}, {}, [](std::size_t, std::uint32_t) { return 0u; }),
         "工作表“first”的位置 0（BOUNDSHEET 记录）处不是工作表的开头"},
        {"a sheet starting past the stream",
         Workbook({first}, {}, [](std::size_t, std::uint32_t) { return 0x7FFFFFF0u; }),
         "不是工作表的开头"},
        // The first sheet's end is where the next starts: never past the stream's end.
        {"the sheet after it starting past the stream",
         Workbook(
             {{first.name, first.records, false}, second}, {},
             [](std::size_t i, std::uint32_t offset) { return i == 1 ? 0x7FFFFFF0u : offset; }),
         "第 4095 字节处的记录不完整"},
        {"a record longer than the sheet",
         Workbook({{first.name,
                    first.records + Rec(0x0203, std::string(6, '\0')).substr(0, 2) + "\xFF\xFF"}}),
         "越过了Workbook 流的结尾"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = refusal(MakeCompound(c.stream).bytes, "first");
        EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
    }
    // With its EOF, the first sheet's rows are its own, whatever follows.
    const std::string path = write(MakeCompound(Workbook({first, second})).bytes);
    EXPECT_EQ(Rows(*OpenWorkbook(path, "first")), (Texts{{"名称"}, {"1"}}));
}

// Encryption as the file format describes it, made with this tree's MD5, SHA-1 and RC4 (each
// checked against the published vectors): the keys of each 1024-byte block from a password.
struct Encryption {
    const char* name;
    bool cryptoApi = false;
    std::uint32_t keyBits = 128;  // of an RC4 CryptoAPI key
    std::u16string password = u"VelvetSweatshop";

    static std::string Le32(std::uint32_t value) {
        std::string out;
        Put(out, value, 4);
        return out;
    }
    std::string key(const std::string& salt, std::uint32_t block) const {
        std::string utf16;
        for (const char16_t c : password) {
            Put(utf16, c, 2);
        }
        if (cryptoApi) {
            std::string key = Sha1(Sha1(salt + utf16) + Le32(block)).substr(0, keyBits / 8);
            if (keyBits == 40) {
                key.resize(16, '\0');
            }
            return key;
        }
        const std::string once = Md5(utf16).substr(0, 5);
        std::string mixed;
        for (int i = 0; i < 16; ++i) {
            mixed += once + salt;
        }
        return Md5(Md5(mixed).substr(0, 5) + Le32(block));
    }
};
const std::string kSalt = "salt of sixteen.";
const std::string kVerifier = "random verifier!";

// The FILEPASS record of `e`: the verifier and its digest encrypted with block 0's key.
std::string FilePass(const Encryption& e) {
    std::string sealed = kVerifier + (e.cryptoApi ? Sha1(kVerifier) : Md5(kVerifier));
    Rc4(e.key(kSalt, 0)).apply(reinterpret_cast<unsigned char*>(sealed.data()), sealed.size());
    std::string data;
    Put(data, 1, 2);  // RC4
    if (!e.cryptoApi) {
        Put(data, 1, 2);
        Put(data, 1, 2);
        return Rec(0x002F, data + kSalt + sealed);
    }
    Put(data, 4, 2);
    Put(data, 2, 2);
    Put(data, 0x04, 4);
    std::string header;
    for (const std::uint32_t field : {0x04u, 0u, 0x6801u, 0x8004u, e.keyBits, 1u, 0u, 0u}) {
        Put(header, field, 4);
    }
    for (const char16_t c : std::u16string(u"Microsoft Enhanced Cryptographic Provider v1.0")) {
        Put(header, c, 2);
    }
    Put(header, 0, 2);
    Put(data, header.size(), 4);
    data += header;
    Put(data, 16, 4);
    data += kSalt + sealed.substr(0, 16);
    Put(data, 20, 4);
    return Rec(0x002F, data + sealed.substr(16));
}

// `stream` encrypted after its FILEPASS record: each byte of the records' data with the
// keystream at its place in the stream, but for the records and the sheets' starts kept in the
// clear.
std::string Encrypted(std::string stream, const Encryption& e) {
    std::map<std::uint32_t, std::string> blocks;
    const auto keystream = [&](std::size_t at) {
        std::string& block = blocks[static_cast<std::uint32_t>(at / 1024)];
        if (block.empty()) {
            block.assign(1024, '\0');
            Rc4(e.key(kSalt, static_cast<std::uint32_t>(at / 1024)))
                .apply(reinterpret_cast<unsigned char*>(block.data()), block.size());
        }
        return block[at % 1024];
    };
    bool after = false;
    for (std::size_t at = 0; at + 4 <= stream.size();) {
        const auto* p = reinterpret_cast<const unsigned char*>(stream.data() + at);
        const unsigned type = p[0] | p[1] << 8;
        const std::size_t data = at + 4;
        const std::size_t end = data + (p[2] | p[3] << 8);
        if (after && type != 0x0809 && type != 0x002F && type != 0x00E1) {
            for (std::size_t i = type == 0x0085 ? data + 4 : data; i < end; ++i) {
                stream[i] = static_cast<char>(stream[i] ^ keystream(i));
            }
        }
        after = after || type == 0x002F;
        at = end;
    }
    return stream;
}

// The sample workbook, its records running over several blocks of the keystream: the shared
// strings and sheets' starts past the first, the first sheet's cells past the second.
std::string EncryptedWorkbook(
    const Encryption& e, const std::string& filePass,
    const std::function<std::uint32_t(std::size_t, std::uint32_t)>& offsetOf = {}) {
    std::vector<Sheet> sheets = kSheets;
    sheets[0].records = Rec(0x0092, std::string(1100, 'p')) + sheets[0].records;
    return Encrypted(Workbook(sheets,
                              filePass + Rec(0x00E1, "\xB0\x04") +
                                  Rec(0x0092, std::string(1500, 'p')) + kStrings,
                              offsetOf),
                     e);
}

const Encryption kEncryptions[] = {
    {"RC4 with MD5 (1.1)"},
    {"RC4 CryptoAPI, 40 bits", true, 40},
    {"RC4 CryptoAPI, 128 bits", true, 128},
};

TEST_F(XlsFiles, a_workbook_encrypted_with_the_password_nobody_is_asked_for_reads) {
    for (const Encryption& e : kEncryptions) {
        SCOPED_TRACE(e.name);
        const std::string stream = EncryptedWorkbook(e, FilePass(e));
        ASSERT_EQ(stream.find("\x0D\x54\xF0\x79"), std::string::npos) << "“名称” in the clear";
        const std::string path = write(MakeCompound(stream).bytes);
        EXPECT_EQ(Rows(*OpenWorkbook(path, {})), kJobs);
        EXPECT_EQ(Rows(*OpenWorkbook(path, "other")), (Texts{{"别的"}, {}, {}, {}, {}, {"1"}}));

        // The decrypted records are checked as any others.
        const std::string astray = EncryptedWorkbook(
            e, FilePass(e), [](std::size_t, std::uint32_t) { return 0x7FFFFFF0u; });
        EXPECT_NE(refusal(MakeCompound(astray).bytes).find("不是工作表的开头"), std::string::npos)
            << refusal(MakeCompound(astray).bytes);
    }
}

TEST_F(XlsFiles, a_workbook_whose_password_is_asked_for_is_refused_as_encrypted) {
    const std::string encrypted = EncryptedWorkbookText();
    for (Encryption e : kEncryptions) {
        SCOPED_TRACE(e.name);
        const std::string filePass = FilePass(e);
        // The verifier's digest, its last bytes, not what the verifier decrypts to.
        std::string unverified = filePass;
        unverified.back() = static_cast<char>(unverified.back() ^ 1);
        EXPECT_EQ(refusal(MakeCompound(EncryptedWorkbook(e, unverified)).bytes), encrypted);
        e.password = u"geheim";
        EXPECT_EQ(refusal(MakeCompound(EncryptedWorkbook(e, FilePass(e))).bytes), encrypted);
    }
    // XOR obfuscation, and RC4 of a version not known.
    for (const std::string& filePass :
         {Rec(0x002F, std::string("\0\0\x12\x34\x56\x78", 6)),
          Rec(0x002F, std::string("\x01\0\x05\0\x02\0", 6) + std::string(100, '\0'))}) {
        EXPECT_EQ(refusal(MakeCompound(Workbook(kSheets, filePass + kStrings)).bytes), encrypted);
    }
}

TEST_F(XlsFiles, a_damaged_filepass_record_is_refused_naming_it) {
    const Encryption& md5 = kEncryptions[0];
    const Encryption& cryptoApi = kEncryptions[2];
    const auto cut = [](const std::string& record, std::size_t size) {
        std::string data = record.substr(4, size);
        return Rec(0x002F, data);
    };
    const auto patched = [](std::string record, std::size_t at, std::uint32_t value) {
        Patch32(record, 4 + at, value);
        return record;
    };
    const std::string api = FilePass(cryptoApi);
    const std::uint32_t headerSize = static_cast<std::uint32_t>(api.size() - 4 - 14 - 60);
    struct Case {
        const char* name;
        std::string filePass;
        const char* refusal;
    };
    const Case cases[] = {
        {"no encryption type", cut(FilePass(md5), 1), "加密记录（FILEPASS）只有 1 字节，不完整"},
        {"RC4 without its verifier", cut(FilePass(md5), 40),
         "加密记录（FILEPASS）只有 40 字节，不完整"},
        {"CryptoAPI without its header's size", cut(api, 12),
         "加密记录（FILEPASS）只有 12 字节，不完整"},
        {"CryptoAPI with a header past the record", patched(api, 10, 0xFFFFFFF0),
         "加密记录（FILEPASS）只有"},
        {"CryptoAPI with a header too short", patched(api, 10, 16), "加密记录（FILEPASS）只有"},
        {"CryptoAPI with a salt of 8 bytes", patched(api, 14 + headerSize, 8),
         "加密记录（FILEPASS）的密钥长度（128 位）、盐（8 字节）或校验值（20 字节）不对"},
        {"CryptoAPI with a key of 20 bits", patched(api, 14 + 16, 20),
         "加密记录（FILEPASS）的密钥长度（20 位）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message =
            refusal(MakeCompound(Workbook(kSheets, c.filePass + kStrings)).bytes);
        EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace vantrel::plan
