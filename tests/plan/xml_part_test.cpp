// A package's part read as XML: a large one in the blocks it inflates in on a thread of its
// own, the refusals naming the part and saying why.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "plan/read/xml_part.h"
#include "plan/read/zip.h"
#include "plan/table.h"
#include "scratch_folder.h"

namespace vantrel::plan {
namespace {

constexpr const char* kPart = "xl/worksheets/sheet1.xml";

void Put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>(i < 8 ? (value >> (8 * i)) & 0xFF : 0);
    }
}

// A package of one stored part: stored, it inflates in blocks of exactly kBlock bytes.
std::string Package(const ScratchFolder& dir, const std::string& data) {
    const std::string name = kPart;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    std::string file;
    std::string directory;
    for (const bool central : {false, true}) {
        std::string& out = central ? directory : file;
        Put(out, central ? 0x02014b50 : 0x04034b50, 4);
        Put(out, 20, central ? 4 : 2);  // versions
        Put(out, 0, 8);                 // flags, stored, time and date
        Put(out, crc, 4);
        Put(out, static_cast<std::uint32_t>(data.size()), 4);
        Put(out, static_cast<std::uint32_t>(data.size()), 4);
        Put(out, static_cast<std::uint32_t>(name.size()), 2);
        Put(out, 0, central ? 12 : 2);  // lengths of extras and comment, disk, attributes
        if (central) {
            Put(out, 0, 4);  // the local header's offset
        }
        out += name;
    }
    file += data;
    const auto at = static_cast<std::uint32_t>(file.size());
    file += directory;
    Put(file, 0x06054b50, 4);
    Put(file, 0, 4);
    Put(file, 1, 2);
    Put(file, 1, 2);
    Put(file, static_cast<std::uint32_t>(directory.size()), 4);
    Put(file, at, 4);
    Put(file, 0, 2);
    const std::string path = dir.filePath("book.xlsx");
    WriteBytes(path, file);
    return path;
}

constexpr std::size_t kBlock = 1 << 18;  // what a part inflates in

// The part's texts, or the refusal's message.
std::vector<std::string> Texts(const std::string& part) {
    const ScratchFolder dir;
    const ZipArchive archive(Package(dir, part));
    std::vector<std::string> texts;
    try {
        XmlPart xml(archive, *archive.find(kPart));
        while (xml.next()) {
            if (xml.start("v")) {
                texts.push_back(xml.text());
            }
        }
    } catch (const ReadError& e) {
        texts.push_back("refused: " + e.message);
    }
    return texts;
}

// A sheet past the size read ahead, with `bytes` in a cell so placed that the first block
// ends `cut` bytes into them, and cells after.
std::string Sheet(const std::string& bytes, std::size_t cut) {
    std::string sheet = "<worksheet><sheetData><row>";
    const std::string open = "<c><v>";
    sheet += std::string(kBlock - sheet.size() - open.size() - cut, ' ');
    sheet += open + bytes + "</v></c>";
    for (int i = 0; sheet.size() < (kInflatedAheadFrom + kBlock); ++i) {
        sheet += "<c><v>" + std::to_string(i) + "</v></c>";
    }
    return sheet + "<c><v>\x01</v></c></row></sheetData></worksheet>";
}

TEST(XmlPart, a_block_that_ends_in_a_character_leaves_no_byte_unchecked) {
    // A character whole, cut by the block's end: read as it is.
    for (std::size_t cut = 1; cut < 3; ++cut) {
        const std::vector<std::string> texts = Texts(Sheet("中", cut));
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[0], "中");
        EXPECT_EQ(texts[1], "0");
        EXPECT_EQ(texts.back(), "refused: “xl/worksheets/sheet1.xml”不是正确的 XML（在第 " +
                                    std::to_string(Sheet("中", cut).find('\x01') + 1) +
                                    " 个字节处：有 XML 不允许的控制字符）");
    }
    // The first byte of one with a tag after it, the block ending after it or in the tag.
    for (std::size_t cut = 1; cut <= 2; ++cut) {
        EXPECT_EQ(Texts(Sheet("\xE4", cut)),
                  std::vector<std::string>{
                      "refused: “xl/worksheets/sheet1.xml”不是正确的 XML（在第 " +
                      std::to_string(kBlock - cut + 1) + " 个字节处：文字的编码不正确）"});
    }
}

TEST(XmlPart, entities_expanded_past_the_part_are_refused_naming_it) {
    std::string sheet = "<!DOCTYPE worksheet [<!ENTITY e \"" + std::string(4096, '9') +
                        "\">]><worksheet><sheetData><row>";
    for (int i = 0; i < 5000; ++i) {
        sheet += "<c><v>&e;</v></c>";
    }
    sheet += "</row></sheetData></worksheet>";
    const std::vector<std::string> texts = Texts(sheet);
    ASSERT_FALSE(texts.empty());
    EXPECT_TRUE(texts.back().starts_with("refused: “xl/worksheets/sheet1.xml”中的实体展开过多"))
        << texts.back();
    EXPECT_LT(texts.size(), 500u);
}

TEST(XmlPart, a_text_gathered_from_pieces_is_bounded) {
    const std::string cell(32767 * 3, 'x');
    std::string pieces;
    while (pieces.size() <= kMaxXmlText) {
        pieces += cell + "<!-- -->";
    }
    const struct {
        std::string element;
        bool read;
    } cases[] = {
        {"<v>" + cell + "</v>", true},
        {"<v>" + std::string(kMaxXmlText, 'x') + "</v>", true},
        {"<v>" + std::string(kMaxXmlText + 1, 'x') + "</v>", false},
        {"<v>" + pieces + "</v>", false},
    };
    for (const auto& c : cases) {
        XmlPart xml(c.element, kPart);
        ASSERT_TRUE(xml.next());
        std::string text;
        if (c.read) {
            xml.text(text);
            EXPECT_EQ(text.size() + 7, c.element.size());
            continue;
        }
        try {
            xml.text(text);
            ADD_FAILURE() << "read " << text.size() << " bytes";
        } catch (const ReadError& e) {
            EXPECT_EQ(e.message,
                      "“xl/worksheets/sheet1.xml”中有一段超过 1 MB 的文字，不像是正常的表格");
        }
    }
}

}  // namespace
}  // namespace vantrel::plan
