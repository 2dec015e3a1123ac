// Text in a named encoding made UTF-8 and back, a block at a time, by whatever the system has
// for it (iconv on Linux, the code-page functions on Windows). Standard C++ only: each binding
// defines OpenTextDecoder and OpenTextEncoder, and the parts every system shares (the names,
// UTF-8 and UTF-16) are text_codec.cpp's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vantrel::platform {

// What became of the bytes given so far.
struct Decoded {
    enum class Fault {
        None,    // all of them UTF-8 now (but a character cut off at the end, kept for later)
        Bad,     // bytes that are not text in the encoding, at `at`
        CutOff,  // the last block ends inside a character, which starts at `at`
    };
    Fault fault = Fault::None;
    // Counted from the text's first byte, over all the blocks given: where the bytes at fault
    // start. The UTF-8 appended is that of every character before them.
    std::uint64_t at = 0;
};

class TextDecoder {
public:
    virtual ~TextDecoder() = default;
    // The UTF-8 of `bytes`, the next block of the text, appended to `out`. A character the
    // block's end cuts off is kept and finished by the next block; `last` says none follows.
    // After a fault the decoder is done with: it is not asked again.
    //   GB18030 "\xD6" then "\xAF,1" -> "" then "织,1"
    //   GB18030 "ab\xFF" -> "ab", Bad at 2;  GB18030 "ab\x81\x30" (last) -> "ab", CutOff at 2
    virtual Decoded decode(std::string_view bytes, std::string& out, bool last) = 0;
};

// What an encoder could not hold.
struct Encoded {
    std::size_t unheld = 0;  // characters the encoding has no bytes for, each written as '?'
    // The first of them, as the offset of its UTF-8 in the text given; where there is none,
    // the text's size.
    std::size_t firstUnheld = 0;
};

class TextEncoder {
public:
    virtual ~TextEncoder() = default;
    // `utf8` (valid UTF-8, whole characters) in the encoding appended to `out`.
    //   GBK "织,1" -> "\xD6\xAF,1";  windows-1252 "a织€" -> "a?\x80", unheld 1 at 1
    virtual Encoded encode(std::string_view utf8, std::string& out) = 0;
};

// A decoder or encoder for the encoding named, or none for a name that is no encoding the
// system has. Names are those of the common encodings, in upper or lower case, "-" and "_"
// left out or not: UTF-8, UTF-16 (by its byte-order mark; written little-endian), UTF-16LE,
// UTF-16BE, GB18030, GBK (and GB2312, CP936, which read and write as GBK), Big5 (CP950),
// Shift_JIS (SJIS, CP932, Windows-31J), EUC-KR (CP949), ISO-8859-1 (latin1) to ISO-8859-9,
// ISO-8859-13 and -15, Windows-1250 to -1258 (CP1250...), KOI8-R, KOI8-U, IBM866, Windows-874.
std::unique_ptr<TextDecoder> OpenTextDecoder(std::string_view encoding);
std::unique_ptr<TextEncoder> OpenTextEncoder(std::string_view encoding);

// Parts the bindings share.
namespace text_codec {

enum class Form { Utf8, Utf16ByMark, Utf16Le, Utf16Be, System };

struct Encoding {
    const char* name;  // as messages show it: "GBK"
    Form form;
    const char* iconvName;  // the same for iconv ("CP936"), which may spell it otherwise
    unsigned codePage;      // and for Windows (936); 0 where it has none
    // A Windows code page of one byte a character: the bytes from 0x80 to 0x9F it leaves
    // undefined stand for the C1 controls of the same number (0x81 for U+0081), as Windows
    // reads and writes them.
    bool controls = false;
};

// The encoding of a name as OpenTextDecoder takes it, or nullptr: "gb2312" and "Cp936" -> GBK.
const Encoding* Find(std::string_view name);

// Coders for the forms of Unicode, which need no system's help.
std::unique_ptr<TextDecoder> OpenUnicodeDecoder(Form form);
std::unique_ptr<TextEncoder> OpenUnicodeEncoder(Form form);

// The UTF-8 of code point `c` appended to `out`.
void AppendUtf8(std::string& out, char32_t c);
// The code point whose UTF-8 starts at `text[at]` (valid UTF-8), `at` moved past it.
char32_t NextUtf8(std::string_view text, std::size_t& at);

}  // namespace text_codec

}  // namespace vantrel::platform
