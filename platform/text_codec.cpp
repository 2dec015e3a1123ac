#include "platform/text_codec.h"

#include <array>
#include <initializer_list>

namespace vantrel::platform::text_codec {
namespace {

// Each name an encoding goes by, as Key makes them, and the encoding.
struct Alias {
    std::string_view key;
    Encoding encoding;
};

// The Chinese code pages first: they are the ones sheets come in.
constexpr Encoding kUtf8{"UTF-8", Form::Utf8, "UTF-8", 0};
constexpr Encoding kUtf16{"UTF-16", Form::Utf16ByMark, "", 0};
constexpr Encoding kUtf16Le{"UTF-16LE", Form::Utf16Le, "", 0};
constexpr Encoding kUtf16Be{"UTF-16BE", Form::Utf16Be, "", 0};
constexpr Encoding kGb18030{"GB18030", Form::System, "GB18030", 54936};
constexpr Encoding kGbk{"GBK", Form::System, "CP936", 936};
constexpr Encoding kBig5{"Big5", Form::System, "CP950", 950};
constexpr Encoding kShiftJis{"Shift_JIS", Form::System, "CP932", 932};
constexpr Encoding kEucKr{"EUC-KR", Form::System, "CP949", 949};
constexpr Encoding kLatin1{"ISO-8859-1", Form::System, "ISO-8859-1", 28591};

constexpr Alias kAliases[] = {
    {"utf8", kUtf8},
    {"utf16", kUtf16},
    {"utf16le", kUtf16Le},
    {"utf16be", kUtf16Be},
    {"gb18030", kGb18030},
    {"gbk", kGbk},
    {"gb2312", kGbk},
    {"cp936", kGbk},
    {"windows936", kGbk},
    {"big5", kBig5},
    {"cp950", kBig5},
    {"windows950", kBig5},
    {"shiftjis", kShiftJis},
    {"sjis", kShiftJis},
    {"cp932", kShiftJis},
    {"windows31j", kShiftJis},
    {"euckr", kEucKr},
    {"cp949", kEucKr},
    {"uhc", kEucKr},
    {"latin1", kLatin1},
    {"iso88591", kLatin1},
    {"iso88592", {"ISO-8859-2", Form::System, "ISO-8859-2", 28592}},
    {"iso88593", {"ISO-8859-3", Form::System, "ISO-8859-3", 28593}},
    {"iso88594", {"ISO-8859-4", Form::System, "ISO-8859-4", 28594}},
    {"iso88595", {"ISO-8859-5", Form::System, "ISO-8859-5", 28595}},
    {"iso88596", {"ISO-8859-6", Form::System, "ISO-8859-6", 28596}},
    {"iso88597", {"ISO-8859-7", Form::System, "ISO-8859-7", 28597}},
    {"iso88598", {"ISO-8859-8", Form::System, "ISO-8859-8", 28598}},
    {"iso88599", {"ISO-8859-9", Form::System, "ISO-8859-9", 28599}},
    {"iso885913", {"ISO-8859-13", Form::System, "ISO-8859-13", 28603}},
    {"iso885915", {"ISO-8859-15", Form::System, "ISO-8859-15", 28605}},
    {"windows1250", {"windows-1250", Form::System, "CP1250", 1250, true}},
    {"windows1251", {"windows-1251", Form::System, "CP1251", 1251, true}},
    {"windows1252", {"windows-1252", Form::System, "CP1252", 1252, true}},
    {"windows1253", {"windows-1253", Form::System, "CP1253", 1253, true}},
    {"windows1254", {"windows-1254", Form::System, "CP1254", 1254, true}},
    {"windows1255", {"windows-1255", Form::System, "CP1255", 1255, true}},
    {"windows1256", {"windows-1256", Form::System, "CP1256", 1256, true}},
    {"windows1257", {"windows-1257", Form::System, "CP1257", 1257, true}},
    {"windows1258", {"windows-1258", Form::System, "CP1258", 1258, true}},
    {"windows874", {"windows-874", Form::System, "CP874", 874, true}},
    {"koi8r", {"KOI8-R", Form::System, "KOI8-R", 20866}},
    {"koi8u", {"KOI8-U", Form::System, "KOI8-U", 21866}},
    {"ibm866", {"IBM866", Form::System, "IBM866", 866}},
};

// A name as the table has it: lower case, without "-", "_" or blanks; CP1252 as
// windows1252. Empty for a name no encoding has (too long, or not ASCII).
std::string Key(std::string_view name) {
    std::string key;
    for (const char c : name) {
        if (c == '-' || c == '_' || c == ' ') {
            continue;
        }
        if (static_cast<unsigned char>(c) >= 0x80 || key.size() > 20) {
            return {};
        }
        key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (key.size() == 6 && key.starts_with("cp125")) {
        key = "windows" + key.substr(2);
    } else if (key == "cp874") {
        key = "windows874";
    } else if (key == "cp866") {
        key = "ibm866";
    }
    return key;
}

// A code point is one of Unicode's: not a surrogate, not past U+10FFFF.
bool IsScalar(char32_t c) {
    return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF);
}

// UTF-8 checked and passed on, a character the block cuts off kept for the next.
class Utf8Decoder : public TextDecoder {
public:
    Decoded decode(std::string_view bytes, std::string& out, bool last) override {
        std::string text = carried_ + std::string(bytes);
        const std::uint64_t first = seen_ - carried_.size();
        seen_ += bytes.size();
        carried_.clear();
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        std::size_t i = 0;
        while (i < text.size()) {
            const unsigned c = p[i];
            std::size_t length = c < 0x80                 ? 1
                                 : c >= 0xC2 && c <= 0xDF ? 2
                                 : c >= 0xE0 && c <= 0xEF ? 3
                                 : c >= 0xF0 && c <= 0xF4 ? 4
                                                          : 0;
            if (length == 0) {
                out.append(text, 0, i);
                return {Decoded::Fault::Bad, first + i};
            }
            const unsigned low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
            const unsigned high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
            for (std::size_t k = 1; k < length; ++k) {
                if (i + k == text.size()) {
                    out.append(text, 0, i);
                    if (last) {
                        return {Decoded::Fault::CutOff, first + i};
                    }
                    carried_ = text.substr(i);
                    return {};
                }
                const unsigned b = p[i + k];
                if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) {
                    out.append(text, 0, i);
                    return {Decoded::Fault::Bad, first + i};
                }
            }
            i += length;
        }
        out += text;
        return {};
    }

private:
    std::string carried_;
    std::uint64_t seen_ = 0;
};

class Utf16Decoder : public TextDecoder {
public:
    explicit Utf16Decoder(Form form) : form_(form) {}

    Decoded decode(std::string_view bytes, std::string& out, bool last) override {
        std::string text = carried_ + std::string(bytes);
        const std::uint64_t first = seen_ - carried_.size();
        seen_ += bytes.size();
        carried_.clear();
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        if (form_ == Form::Utf16ByMark && text.size() >= 2) {
            form_ = p[0] == 0xFE && p[1] == 0xFF ? Form::Utf16Be : Form::Utf16Le;
        }
        const bool little = form_ != Form::Utf16Be;
        auto unit = [&](std::size_t i) {
            return static_cast<char32_t>(little ? p[i] | p[i + 1] << 8 : p[i] << 8 | p[i + 1]);
        };
        std::size_t i = 0;
        for (; i + 1 < text.size(); i += 2) {
            const char32_t c = unit(i);
            if (c >= 0xD800 && c <= 0xDBFF) {
                if (i + 3 >= text.size()) {
                    break;  // its pair is in the next block, if anywhere
                }
                const char32_t next = unit(i + 2);
                if (next < 0xDC00 || next > 0xDFFF) {
                    return {Decoded::Fault::Bad, first + i};
                }
                AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00));
                i += 2;
            } else if (c >= 0xDC00 && c <= 0xDFFF) {
                return {Decoded::Fault::Bad, first + i};
            } else {
                AppendUtf8(out, c);
            }
        }
        if (i < text.size()) {
            if (last) {
                return {Decoded::Fault::CutOff, first + i};
            }
            carried_ = text.substr(i);
        }
        return {};
    }

private:
    Form form_;
    std::string carried_;
    std::uint64_t seen_ = 0;
};

class Utf8Encoder : public TextEncoder {
public:
    Encoded encode(std::string_view utf8, std::string& out) override {
        out += utf8;
        return {0, utf8.size()};
    }
};

class Utf16Encoder : public TextEncoder {
public:
    explicit Utf16Encoder(bool little) : little_(little) {}

    Encoded encode(std::string_view utf8, std::string& out) override {
        auto put = [&](char32_t unit) {
            const char high = static_cast<char>(unit >> 8);
            const char low = static_cast<char>(unit & 0xFF);
            out += little_ ? low : high;
            out += little_ ? high : low;
        };
        for (std::size_t at = 0; at < utf8.size();) {
            const char32_t c = NextUtf8(utf8, at);
            if (c >= 0x10000) {
                put(0xD800 + ((c - 0x10000) >> 10));
                put(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                put(c);
            }
        }
        return {0, utf8.size()};
    }

private:
    bool little_;
};

}  // namespace

const Encoding* Find(std::string_view name) {
    const std::string key = Key(name);
    for (const Alias& alias : kAliases) {
        if (alias.key == key) {
            return &alias.encoding;
        }
    }
    return nullptr;
}

std::unique_ptr<TextDecoder> OpenUnicodeDecoder(Form form) {
    switch (form) {
        case Form::Utf8:
            return std::make_unique<Utf8Decoder>();
        case Form::Utf16ByMark:
        case Form::Utf16Le:
        case Form::Utf16Be:
            return std::make_unique<Utf16Decoder>(form);
        case Form::System:
            break;
    }
    return nullptr;
}

std::unique_ptr<TextEncoder> OpenUnicodeEncoder(Form form) {
    switch (form) {
        case Form::Utf8:
            return std::make_unique<Utf8Encoder>();
        case Form::Utf16ByMark:
        case Form::Utf16Le:
            return std::make_unique<Utf16Encoder>(true);
        case Form::Utf16Be:
            return std::make_unique<Utf16Encoder>(false);
        case Form::System:
            break;
    }
    return nullptr;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (!IsScalar(c)) {
        c = 0xFFFD;
    }
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char32_t NextUtf8(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80) {
        return lead;
    }
    const std::size_t more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    char32_t c = lead & (0x3F >> more);
    for (std::size_t k = 0; k < more && at < text.size(); ++k) {
        c = c << 6 | (static_cast<unsigned char>(text[at++]) & 0x3F);
    }
    return c;
}

}  // namespace vantrel::platform::text_codec
