// The text encodings seam on one table, run against the binding the build has: iconv on Linux,
// the code pages on Windows (under Wine). The bytes expected are those iconv makes, so both
// bindings must give the same.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/text_codec.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vantrel::platform {
namespace {

using namespace std::string_literals;

// The encodings a system may lack: Wine, unlike Windows 7 and later, has no code page 54936.
bool MayBeMissing(std::string_view encoding) {
#ifdef _WIN32
    // Only the exact spelling "GB18030" is excused, which is how the tables below write it; any
    // other name that fails to open still fails its test. IsValidCodePage gives 0 where the code
    // page is not installed.
    return encoding == "GB18030" && IsValidCodePage(54936) == 0;
#else
    (void)encoding;
    // With iconv no encoding is excused, so a null decoder or encoder fails the test instead of
    // skipping the row.
    return false;
#endif
}

// One row is checked in both directions: `bytes` must decode to `utf8`, and `utf8` must encode
// back to exactly `bytes`. A mapping that works one way only does not belong here.
struct Text {
    const char* name;
    const char* encoding;
    // std::string carries its length, so a NUL inside counts as text. Rows with a NUL need the `s`
    // suffix, as a plain literal would be cut at the first one.
    std::string utf8;
    std::string bytes;
};

const std::vector<Text>& Texts() {
    // Built once, on the first call. Where a hex escape is followed by a letter that is itself a
    // hex digit, the literal is split in two, or the escape would swallow the letter; an `s` at
    // the end covers the joined whole.
    static const std::vector<Text> texts = {
        {"GB18030 header", "GB18030", "目标织带长度,备注\r\n",
         "\xC4\xBF\xB1\xEA\xD6\xAF\xB4\xF8\xB3\xA4\xB6\xC8,\xB1\xB8\xD7\xA2\r\n"},
        {"GB18030 two bytes and four", "GB18030", "é€😀", "\xA8\xA6\xA2\xE3\x94\x39\xFC\x36"},
        {"GB18030 four bytes at the ends of their ranges", "GB18030",
         "\u0080\uFFFF\U00010000\U0010FFFF",
         "\x81\x30\x81\x30\x84\x31\xA4\x39\x90\x30\x81\x30\xE3\x32\x9A\x35"},
        {"GBK with the euro in one byte", "GBK", "织带,€é", "\xD6\xAF\xB4\xF8,\x80\xA8\xA6"},
        {"GB2312 read as GBK", "gb2312", "织带,€é", "\xD6\xAF\xB4\xF8,\x80\xA8\xA6"},
        {"CP936 in lower case", "cp936", "华联", "\xBB\xAA\xC1\xAA"},
        {"Big5", "Big5", "中文,臺灣", "\xA4\xA4\xA4\xE5,\xBB\x4F\xC6\x57"},
        {"Shift_JIS keeps the backslash and tilde", "Shift_JIS", "日本語,ｱ\\~",
         "\x93\xFA\x96\x7B\x8C\xEA,\xB1\\~"},
        {"Shift-JIS spelt with a dash", "shift-jis", "日本", "\x93\xFA\x96\x7B"},
        {"EUC-KR", "EUC-KR", "한국어", "\xC7\xD1\xB1\xB9\xBE\xEE"},
        {"latin1", "latin1", "café ÿ\u0081", "caf\xE9 \xFF\x81"},
        {"ISO-8859-1", "ISO-8859-1", "é", "\xE9"},
        {"ISO-8859-15 has the euro", "ISO_8859-15", "€", "\xA4"},
        {"windows-1252", "Windows-1252", "€‘’é", "\x80\x91\x92\xE9"},
        {"CP1252", "CP1252", "€", "\x80"},
        {"windows-1252's undefined bytes are C1 controls", "windows-1252",
         "\u0081\u008D\u008F\u0090\u009D", "\x81\x8D\x8F\x90\x9D"},
        {"windows-1250's too", "windows-1250", "\u0081\u0083", "\x81\x83"},
        {"windows-1251", "windows-1251", "Привет", "\xCF\xF0\xE8\xE2\xE5\xF2"},
        {"windows-1250", "windows-1250", "Łódź", "\xA3\xF3\x64\x9F"},
        {"KOI8-R", "KOI8-R", "Привет", "\xF0\xD2\xC9\xD7\xC5\xD4"},
        {"KOI8-U", "KOI8-U", "Ґ", "\xBD"},
        {"IBM866", "IBM866", "Привет", "\x8F\xE0\xA8\xA2\xA5\xE2"},
        {"windows-874", "windows-874", "ไทย", "\xE4\xB7\xC2"},
        {"UTF-8", "utf8", "织😀", "织😀"},
        {"UTF-16LE", "UTF-16LE", "织😀a",
         "\xC7\x7E\x3D\xD8\x00\xDE"
         "a\0"s},
        {"UTF-16BE", "utf_16be", "织😀a", "\x7E\xC7\xD8\x3D\xDE\x00\0a"s},
        {"UTF-16 without a mark is little-endian", "UTF-16", "织a",
         "\xC7\x7E"
         "a\0"s},
        {"NUL is text", "GBK", "a\0b"s, "a\0b"s},
    };
    return texts;
}

// The UTF-8 of `bytes` given in the blocks `sizes` (the rest in a last block), and the fault.
std::string Decode(TextDecoder& decoder, std::string_view bytes, std::vector<std::size_t> sizes,
                   Decoded& fault) {
    std::string out;
    std::size_t at = 0;
    // Stands for the rest: the min below trims it to what is left. Six bytes with sizes {2, 2} go
    // in as 2, 2 and 2. If the given sizes already use everything up, the last block is empty but
    // is still sent.
    sizes.push_back(bytes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::size_t size = std::min(sizes[i], bytes.size() - at);
        // Only the final block is marked as last. Until then half a character may still be
        // completed by the next block; after it, the same bytes are CutOff.
        const bool last = i + 1 == sizes.size();
        // `out` collects the text of all blocks, so decode must append to it. `fault` is
        // overwritten by each call and ends as the result of the last one made.
        fault = decoder.decode(bytes.substr(at, size), out, last);
        at += size;
        if (fault.fault != Decoded::Fault::None || last) {
            break;
        }
    }
    return out;
}

TEST(TextCodec, every_encoding_reads_and_writes_its_texts_as_iconv_does) {
    for (const Text& text : Texts()) {
        SCOPED_TRACE(text.name);
        auto decoder = OpenTextDecoder(text.encoding);
        auto encoder = OpenTextEncoder(text.encoding);
        // Both must be null for the skip. If only one of the two opens, the row goes on and fails
        // at the assertions below.
        if (MayBeMissing(text.encoding) && decoder == nullptr && encoder == nullptr) {
            std::printf("%s: not on this system\n", text.name);
            continue;
        }
        ASSERT_TRUE(decoder);
        ASSERT_TRUE(encoder);
        Decoded fault;
        EXPECT_EQ(Decode(*decoder, text.bytes, {}, fault), text.utf8);
        EXPECT_EQ(fault.fault, Decoded::Fault::None);
        // Text already in the output shows that encode appends and does not replace.
        std::string bytes = "kept";
        const Encoded encoded = encoder->encode(text.utf8, bytes);
        EXPECT_EQ(bytes, "kept" + text.bytes);
        EXPECT_EQ(encoded.unheld, 0U);
        // When everything could be written, firstUnheld is the length of the input in UTF-8 bytes,
        // one past its end: 2 for "é".
        EXPECT_EQ(encoded.firstUnheld, text.utf8.size());
    }
}

TEST(TextCodec, a_character_split_at_any_block_boundary_reads_whole) {
    for (const Text& text : Texts()) {
        if (MayBeMissing(text.encoding) && OpenTextDecoder(text.encoding) == nullptr) {
            continue;
        }
        // Both ends are included, so the first or the last block may be empty. For "é€😀" in
        // GB18030, a cut at 5 leaves 0x94 in the first block and the other three bytes of the
        // emoji in the second.
        for (std::size_t cut = 0; cut <= text.bytes.size(); ++cut) {
            SCOPED_TRACE(std::string(text.name) + " cut at " + std::to_string(cut));
            // A decoder keeps unfinished bytes between calls, so every cut starts with a new one.
            auto decoder = OpenTextDecoder(text.encoding);
            Decoded fault;
            EXPECT_EQ(Decode(*decoder, text.bytes, {cut}, fault), text.utf8);
            EXPECT_EQ(fault.fault, Decoded::Fault::None);
        }
        SCOPED_TRACE(std::string(text.name) + " a byte at a time");
        auto decoder = OpenTextDecoder(text.encoding);
        Decoded fault;
        // One size of 1 for each byte; the block Decode adds is then empty and only announces the
        // end.
        EXPECT_EQ(
            Decode(*decoder, text.bytes, std::vector<std::size_t>(text.bytes.size(), 1), fault),
            text.utf8);
        EXPECT_EQ(fault.fault, Decoded::Fault::None);
    }
}

TEST(TextCodec, bytes_not_in_the_encoding_are_found_where_they_stand) {
    struct Case {
        const char* name;
        const char* encoding;
        std::string bytes;
        std::vector<std::size_t> blocks;
        // Bad is for bytes that cannot be a character, CutOff for input that ends inside one: in
        // GBK, 0xD6 as the last byte is CutOff, while 0x81 before a blank is Bad.
        Decoded::Fault fault;
        // Where the faulty sequence starts, not the byte that spoilt it: for D6 AF 81 20 it is 2,
        // the lead byte, not 3. It counts from the start of the input, not of the block: "counted
        // across blocks" has its 0xFF second in the third block, yet expects 5.
        std::uint64_t at;
        std::string before;  // the UTF-8 given before the fault
    };
    const Case cases[] = {
        {"GBK 0xFF",
         "GBK",
         "ab\xFF"
         "c",
         {},
         Decoded::Fault::Bad,
         2,
         "ab"},
        {"GBK lead byte before a blank", "GBK", "\xD6\xAF\x81 x", {}, Decoded::Fault::Bad, 2, "织"},
        {"GB18030 0x80", "GB18030", "\xD6\xAF\x80", {}, Decoded::Fault::Bad, 2, "织"},
        {"GB18030 four bytes with a bad third",
         "GB18030",
         "a\x81\x30\x20\x30",
         {},
         Decoded::Fault::Bad,
         1,
         "a"},
        {"Big5 lead byte before a blank", "Big5", "a\xA4 ", {}, Decoded::Fault::Bad, 1, "a"},
        {"GBK lead byte before 0x7F", "GBK", "a\x81\x7F", {}, Decoded::Fault::Bad, 1, "a"},
        {"Shift_JIS pair no character has",
         "Shift_JIS",
         "a\x85\x40",
         {},
         Decoded::Fault::Bad,
         1,
         "a"},
        {"Shift_JIS 0xA0",
         "Shift_JIS",
         "ab\xA0"
         "c",
         {},
         Decoded::Fault::Bad,
         2,
         "ab"},
        {"counted across blocks",
         "GBK",
         "abc\xD6\xAF\xFF",
         {2, 2},
         Decoded::Fault::Bad,
         5,
         "abc织"},
        {"UTF-8 0xFF", "UTF-8", "a\xFF", {}, Decoded::Fault::Bad, 1, "a"},
        {"UTF-16LE low surrogate alone",
         "UTF-16LE",
         "a\0\x00\xDC"s,
         {},
         Decoded::Fault::Bad,
         2,
         "a"},
        {"GBK cut off by the end", "GBK", "a\xD6", {}, Decoded::Fault::CutOff, 1, "a"},
        {"GB18030 four bytes cut off", "GB18030", "a\x81\x30", {1}, Decoded::Fault::CutOff, 1, "a"},
        {"UTF-16BE odd byte", "UTF-16BE", "\0a\0"s, {}, Decoded::Fault::CutOff, 2, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = OpenTextDecoder(c.encoding);
        if (MayBeMissing(c.encoding) && decoder == nullptr) {
            continue;
        }
        ASSERT_TRUE(decoder);
        Decoded fault;
        // Text decoded before the fault must still be delivered.
        EXPECT_EQ(Decode(*decoder, c.bytes, c.blocks, fault), c.before);
        EXPECT_EQ(fault.fault, c.fault);
        EXPECT_EQ(fault.at, c.at);
    }
}

TEST(TextCodec, a_character_the_encoding_cannot_hold_is_written_as_a_question_mark) {
    struct Case {
        const char* encoding;
        std::string utf8;
        std::string bytes;
        // Counts characters, not their UTF-8 bytes: "€é€" in latin1 gives 2.
        std::size_t unheld;
        // An offset into the UTF-8 input, not the output. In "日é" the é stands at 3, after a
        // character of three bytes, though its question mark is the third byte written, at 2. With
        // several unheld characters the first one counts.
        std::size_t first;
    };
    const Case cases[] = {
        {"windows-1252", "a织€", "a?\x80", 1, 1},
        {"latin1", "€é€", "?\xE9?", 2, 0},
        {"Shift_JIS", "日é", "\x93\xFA?", 1, 3},
        {"GBK", "织😀,", "\xD6\xAF?,", 1, 3},  // one mark for the pair of UTF-16 units
        {"Big5", "中é", "\xA4\xA4?", 1, 3},
        {"KOI8-R", "Пé", "\xF0?", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        auto encoder = OpenTextEncoder(c.encoding);
        ASSERT_TRUE(encoder);
        std::string bytes;
        const Encoded encoded = encoder->encode(c.utf8, bytes);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(encoded.unheld, c.unheld);
        EXPECT_EQ(encoded.firstUnheld, c.first);
    }
}

TEST(TextCodec, names_no_encoding_has_open_nothing) {
    // "GBK2" begins with a name that opens and "windows-1259" has the shape of several, so
    // matching a prefix or a pattern is not enough. UTF-7 is a real encoding, but must be refused
    // as well.
    for (const char* name : {"no-such-code", "", "UTF-7", "GBK2", "中文", "windows-1259"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(OpenTextDecoder(name));
        EXPECT_FALSE(OpenTextEncoder(name));
    }
}

}  // namespace
}  // namespace vantrel::platform
