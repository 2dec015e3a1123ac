#include "plan/read/html_table.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "plan/failures.h"
#include "plan/read/streamed_sheet.h"
#include "plan/read/xml_stream.h"
#include "plan/text.h"
#include "plan/utf8.h"
#include "platform/plan_system.h"
#include "platform/text_codec.h"

namespace vantrel::plan {

namespace {

constexpr std::uint64_t kMaxPageBytes = std::uint64_t{128} << 20;
constexpr std::size_t kMaxCellText = 1 << 20;
constexpr std::size_t kMaxNesting = 64;
// The charset a page declares is looked for in its first bytes, as browsers look for it.
constexpr std::size_t kPrescanBytes = 16 << 10;

[[noreturn]] void Refuse(const std::string& why) {
    Unreadable(why);
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsHtmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The line (from 1) of byte `at` of the page's text, for a refusal to say where.
std::size_t LineOf(std::string_view text, std::size_t at) {
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + at, '\n'));
}

// The first byte of `text` that is no part of valid UTF-8 (shortest forms, no surrogates,
// nothing past U+10FFFF); text.size() when there is none.
std::size_t FirstBadUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t more = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return i;
        }
        if (n - i <= more || p[i + 1] < low || p[i + 1] > high) {
            return i;
        }
        for (std::size_t k = 2; k <= more; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) {
                return i;
            }
        }
        i += more + 1;
    }
    return n;
}

// The one place this reader asks the platform to decode, as the CSV reader does: text in an
// encoding other than UTF-8 appended to a string as UTF-8, a block at a time. Bytes not in the
// encoding end the text with a NUL, which the page's check finds where they stand.
class Decoder {
public:
    explicit Decoder(const std::string& encoding)
        : decoder_(platform::OpenTextDecoder(encoding)),
          utf16_(encoding == "UTF-16LE" || encoding == "UTF-16BE") {}
    bool known() const { return decoder_ != nullptr; }
    // False where the block holds a UTF-16 surrogate without its pair.
    bool decode(std::string_view block, std::string& out) {
        if (failed_) {
            return true;  // the NUL that ends the text says it
        }
        if (decoder_->decode(block, out, false).fault == platform::Decoded::Fault::None) {
            return true;
        }
        // In UTF-16 only a surrogate without its pair is no character.
        failed_ = !utf16_;
        if (failed_) {
            out += '\0';
        }
        return !utf16_;
    }
    // After the last block: false where a character is cut off by the page's end.
    bool finish() {
        std::string rest;
        return !failed_ && decoder_->decode({}, rest, true).fault == platform::Decoded::Fault::None;
    }
    bool failed() const { return failed_; }

private:
    std::unique_ptr<platform::TextDecoder> decoder_;
    bool utf16_;
    bool failed_ = false;
};

// A tag, a run of text, or what the page holds that is neither (a comment, a doctype).
struct Token {
    enum Kind { Text, Start, End, Other } kind = Other;
    std::size_t begin = 0;
    std::size_t end = 0;
    char name[12] = {};  // lower case; empty for a name too long to be one this reader knows
    std::string_view attributes;
    std::string_view text;  // of a Text token: its characters, references not yet read

    bool is(std::string_view tag) const { return tag == name; }
};

// Elements whose content is no markup: script and style are skipped whole, title and textarea
// are text.
bool IsRawText(const Token& tag) {
    for (const char* raw : {"script", "style", "xmp", "iframe", "noembed", "noframes"}) {
        if (tag.is(raw)) {
            return true;
        }
    }
    return false;
}
bool IsEscapableRawText(const Token& tag) {
    return tag.is("title") || tag.is("textarea");
}

// The page's tokens as a browser's tokenizer tells them, tag soup and all, each byte looked at
// a bounded number of times.
class Tokens {
public:
    Tokens(std::string_view text, std::size_t from, std::size_t to)
        : text_(text.substr(0, to)), at_(from) {}
    std::size_t at() const { return at_; }
    void jump(std::size_t to) { at_ = std::max(at_, std::min(to, text_.size())); }

    bool next(Token& token) {
        token = Token();
        token.begin = at_;
        if (inRaw_) {
            // The content of a raw text element runs to its end tag.
            inRaw_ = false;
            const std::size_t close = rawClose();
            if (close > at_) {
                token.kind = rawIsText_ ? Token::Text : Token::Other;
                token.text = text_.substr(at_, close - at_);
                token.end = at_ = close;
                return true;
            }
        }
        if (at_ >= text_.size()) {
            return false;
        }
        const std::string_view rest = text_.substr(at_);
        if (rest[0] != '<' || rest.size() < 2 ||
            !(IsLetter(rest[1]) || rest[1] == '!' || rest[1] == '?' || rest[1] == '/')) {
            const std::size_t lt = rest.find('<', 1);
            const std::size_t size = lt == std::string_view::npos ? rest.size() : lt;
            token.kind = Token::Text;
            token.text = rest.substr(0, size);
            token.end = at_ += size;
            return true;
        }
        if (rest.substr(0, 4) == "<!--") {
            const std::size_t close = rest.find("-->", 2);
            token.end = at_ += close == std::string_view::npos ? rest.size() : close + 3;
            return true;
        }
        if (rest[1] == '!' || rest[1] == '?' ||
            (rest[1] == '/' && (rest.size() < 3 || !IsLetter(rest[2])))) {
            const std::size_t close = rest.find('>');
            token.end = at_ += close == std::string_view::npos ? rest.size() : close + 1;
            return true;
        }
        const bool end = rest[1] == '/';
        std::size_t i = end ? 2 : 1;
        const std::size_t nameFrom = i;
        while (i < rest.size() && !IsHtmlSpace(rest[i]) && rest[i] != '/' && rest[i] != '>') {
            ++i;
        }
        const std::size_t nameSize = i - nameFrom;
        if (nameSize < sizeof token.name) {
            for (std::size_t k = 0; k < nameSize; ++k) {
                token.name[k] = Lower(rest[nameFrom + k]);
            }
        }
        const std::size_t attributesFrom = i;
        i = tagEnd(rest, i);
        token.kind = end ? Token::End : Token::Start;
        token.attributes = rest.substr(attributesFrom, i - attributesFrom);
        token.end = at_ += std::min(i + 1, rest.size());
        if (!end && (IsRawText(token) || IsEscapableRawText(token))) {
            inRaw_ = true;
            rawIsText_ = IsEscapableRawText(token);
            std::memcpy(rawName_, token.name, sizeof rawName_);
        }
        return true;
    }

private:
    // Where the tag whose attributes start at `i` ends: its '>', or the text's end. A quote
    // stands only for an attribute's value.
    static std::size_t tagEnd(std::string_view rest, std::size_t i) {
        while (i < rest.size()) {
            while (i < rest.size() && (IsHtmlSpace(rest[i]) || rest[i] == '/')) {
                ++i;
            }
            if (i >= rest.size() || rest[i] == '>') {
                return i;
            }
            ++i;  // a name's first character may be '='
            while (i < rest.size() && !IsHtmlSpace(rest[i]) && rest[i] != '/' && rest[i] != '>' &&
                   rest[i] != '=') {
                ++i;
            }
            while (i < rest.size() && IsHtmlSpace(rest[i])) {
                ++i;
            }
            if (i >= rest.size() || rest[i] != '=') {
                continue;
            }
            ++i;
            while (i < rest.size() && IsHtmlSpace(rest[i])) {
                ++i;
            }
            if (i < rest.size() && (rest[i] == '"' || rest[i] == '\'')) {
                const std::size_t close = rest.find(rest[i], i + 1);
                i = close == std::string_view::npos ? rest.size() : close + 1;
            } else {
                while (i < rest.size() && !IsHtmlSpace(rest[i]) && rest[i] != '>') {
                    ++i;
                }
            }
        }
        return i;
    }
    // Where the raw text element ends: the start of its end tag, or the text's end.
    std::size_t rawClose() const {
        const std::string_view name(rawName_);
        for (std::size_t lt = text_.find("</", at_); lt != std::string_view::npos;
             lt = text_.find("</", lt + 2)) {
            const std::string_view after = text_.substr(lt + 2);
            if (after.size() >= name.size() && SameNoCase(after.substr(0, name.size()), name) &&
                (after.size() == name.size() || IsHtmlSpace(after[name.size()]) ||
                 after[name.size()] == '/' || after[name.size()] == '>')) {
                return lt;
            }
        }
        return text_.size();
    }

    std::string_view text_;
    std::size_t at_;
    bool inRaw_ = false;  // after a raw text element's start tag
    bool rawIsText_ = false;
    char rawName_[12] = {};
};

// The value of the attribute `name` of a tag, as it stands between its quotes.
std::optional<std::string_view> Attribute(std::string_view attributes, std::string_view name) {
    std::size_t i = 0;
    const std::size_t n = attributes.size();
    while (i < n) {
        while (i < n && (IsHtmlSpace(attributes[i]) || attributes[i] == '/')) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        const std::size_t from = i++;
        while (i < n && !IsHtmlSpace(attributes[i]) && attributes[i] != '/' &&
               attributes[i] != '=') {
            ++i;
        }
        const std::string_view found = attributes.substr(from, i - from);
        while (i < n && IsHtmlSpace(attributes[i])) {
            ++i;
        }
        std::string_view value;
        if (i < n && attributes[i] == '=') {
            ++i;
            while (i < n && IsHtmlSpace(attributes[i])) {
                ++i;
            }
            if (i < n && (attributes[i] == '"' || attributes[i] == '\'')) {
                const std::size_t close = attributes.find(attributes[i], i + 1);
                const std::size_t stop = close == std::string_view::npos ? n : close;
                value = attributes.substr(i + 1, stop - i - 1);
                i = std::min(stop + 1, n);
            } else {
                const std::size_t valueFrom = i;
                while (i < n && !IsHtmlSpace(attributes[i])) {
                    ++i;
                }
                value = attributes.substr(valueFrom, i - valueFrom);
            }
        }
        if (SameNoCase(found, name)) {
            return value;
        }
    }
    return std::nullopt;
}

// A span as browsers read it: its leading digits, 1 where there are none or they say 0, at
// most `most`.
int SpanOf(std::string_view attributes, std::string_view name, int most) {
    const std::optional<std::string_view> value = Attribute(attributes, name);
    if (!value) {
        return 1;
    }
    std::size_t i = 0;
    while (i < value->size() && IsHtmlSpace((*value)[i])) {
        ++i;
    }
    std::int64_t span = 0;
    for (; i < value->size() && (*value)[i] >= '0' && (*value)[i] <= '9'; ++i) {
        span = std::min<std::int64_t>(span * 10 + ((*value)[i] - '0'), most);
    }
    return span < 1 ? 1 : static_cast<int>(span);
}

// The named character references a page of figures may hold. The Latin-1 ones, with amp, lt,
// gt and quot, are read without their ';' too, as browsers read them.
constexpr const char* kLatin1Names[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};
struct Named {
    const char* name;
    char32_t code;
};
constexpr Named kLegacyNames[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}};
constexpr Named kOtherNames[] = {
    {"apos", '\''},     {"euro", 0x20AC},    {"ndash", 0x2013},  {"mdash", 0x2014},
    {"lsquo", 0x2018},  {"rsquo", 0x2019},   {"sbquo", 0x201A},  {"ldquo", 0x201C},
    {"rdquo", 0x201D},  {"bdquo", 0x201E},   {"hellip", 0x2026}, {"bull", 0x2022},
    {"permil", 0x2030}, {"prime", 0x2032},   {"Prime", 0x2033},  {"lsaquo", 0x2039},
    {"rsaquo", 0x203A}, {"trade", 0x2122},   {"larr", 0x2190},   {"uarr", 0x2191},
    {"rarr", 0x2192},   {"darr", 0x2193},    {"harr", 0x2194},   {"minus", 0x2212},
    {"lowast", 0x2217}, {"radic", 0x221A},   {"infin", 0x221E},  {"asymp", 0x2248},
    {"ne", 0x2260},     {"le", 0x2264},      {"ge", 0x2265},     {"sum", 0x2211},
    {"prod", 0x220F},   {"ensp", 0x2002},    {"emsp", 0x2003},   {"thinsp", 0x2009},
    {"zwnj", 0x200C},   {"zwj", 0x200D},     {"lrm", 0x200E},    {"rlm", 0x200F},
    {"dagger", 0x2020}, {"Dagger", 0x2021},  {"OElig", 0x0152},  {"oelig", 0x0153},
    {"Scaron", 0x0160}, {"scaron", 0x0161},  {"Yuml", 0x0178},   {"fnof", 0x0192},
    {"circ", 0x02C6},   {"tilde", 0x02DC},   {"loz", 0x25CA},    {"spades", 0x2660},
    {"clubs", 0x2663},  {"hearts", 0x2665},  {"diams", 0x2666},  {"oline", 0x203E},
    {"frasl", 0x2044},  {"alefsym", 0x2135}, {"sigmaf", 0x03C2}, {"thetasym", 0x03D1},
    {"upsih", 0x03D2},  {"piv", 0x03D6},
};
// The Greek letters in the order of their code points, capitals from U+0391, small from U+03B1.
constexpr const char* kGreek[25] = {
    "alpha", "beta",   "gamma",   "delta", "epsilon", "zeta",    "eta",  "theta", "iota",
    "kappa", "lambda", "mu",      "nu",    "xi",      "omicron", "pi",   "rho",   nullptr,
    "sigma", "tau",    "upsilon", "phi",   "chi",     "psi",     "omega"};
// The numbers 0x80 to 0x9F as the Windows code page browsers read them as.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::optional<char32_t> NamedReference(std::string_view name, bool withSemicolon) {
    for (std::size_t i = 0; i < std::size(kLatin1Names); ++i) {
        if (name == kLatin1Names[i]) {
            return static_cast<char32_t>(0xA0 + i);
        }
    }
    for (const Named& named : kLegacyNames) {
        if (name == named.name) {
            return named.code;
        }
    }
    if (!withSemicolon) {
        return std::nullopt;
    }
    for (const Named& named : kOtherNames) {
        if (name == named.name) {
            return named.code;
        }
    }
    for (std::size_t i = 0; i < std::size(kGreek); ++i) {
        if (kGreek[i] == nullptr || name.size() < 2 || name.substr(1) != kGreek[i] + 1) {
            continue;
        }
        if (name[0] == kGreek[i][0]) {
            return static_cast<char32_t>(0x3B1 + i);
        }
        if (name[0] == kGreek[i][0] - 'a' + 'A') {
            return static_cast<char32_t>(0x391 + i);
        }
    }
    return std::nullopt;
}

// The character reference at the start of `text` (after its '&'), and how many bytes it takes;
// nothing where it is none, and the '&' stands as it is.
std::optional<char32_t> Reference(std::string_view text, std::size_t& taken) {
    if (!text.empty() && text[0] == '#') {
        const bool hex = text.size() > 1 && (text[1] == 'x' || text[1] == 'X');
        std::size_t i = hex ? 2 : 1;
        const std::size_t from = i;
        std::uint32_t code = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            const int digit = c >= '0' && c <= '9'          ? c - '0'
                              : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                            : -1;
            if (digit < 0) {
                break;
            }
            code = std::min<std::uint32_t>(
                code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit), 0x110000);
        }
        if (i == from) {
            return std::nullopt;
        }
        taken = i + (i < text.size() && text[i] == ';' ? 1 : 0);
        if (code >= 0x80 && code <= 0x9F) {
            return kWindows1252[code - 0x80];
        }
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return U'\uFFFD';
        }
        return static_cast<char32_t>(code);
    }
    std::size_t i = 0;
    while (i < text.size() && i < 10 &&
           (IsLetter(text[i]) || (i > 0 && text[i] >= '0' && text[i] <= '9'))) {
        ++i;
    }
    if (i == 0) {
        return std::nullopt;
    }
    const bool semicolon = i < text.size() && text[i] == ';';
    const std::optional<char32_t> code = NamedReference(text.substr(0, i), semicolon);
    if (code) {
        taken = i + (semicolon ? 1 : 0);
    }
    return code;
}

// A label as pages write it, as the decoders name it: the Chinese national sets are all read
// as GB18030, which holds GBK and GB2312 whole; the Latin ones as the code page browsers use.
std::string EncodingOfLabel(std::string_view label) {
    std::string name;
    for (const char c : label) {
        if (!IsHtmlSpace(c) && c != '"' && c != '\'') {
            name += Lower(c);
        }
    }
    for (const char* chinese :
         {"gbk", "gb2312", "gb18030", "x-gbk", "cp936", "windows-936", "ms936", "gb_2312",
          "gb_2312-80", "csgb2312", "chinese", "iso-ir-58", "euc-cn", "x-euc-cn"}) {
        if (name == chinese) {
            return "GB18030";
        }
    }
    for (const char* latin : {"iso-8859-1", "iso8859-1", "latin1", "l1", "us-ascii", "ascii",
                              "cp1252", "windows-1252", "x-cp1252"}) {
        if (name == latin) {
            return "windows-1252";
        }
    }
    // A page in UTF-16 says so by its byte-order mark; one that says it without one is not.
    if (name == "utf8" || name == "utf-8" || name == "unicode-1-1-utf-8" ||
        name.rfind("utf-16", 0) == 0 || name == "unicode") {
        return "UTF-8";
    }
    return name;
}

// The charset the page's first bytes declare: a <meta charset>, a <meta http-equiv> whose
// content names one, or the XML declaration's encoding.
std::optional<std::string> DeclaredEncoding(std::string_view head) {
    if (head.substr(0, 5) == "<?xml") {
        const std::string_view declaration = head.substr(0, head.find('>'));
        if (const auto encoding = Attribute(declaration.substr(5), "encoding")) {
            return std::string(*encoding);
        }
    }
    Tokens tokens(head, 0, head.size());
    Token token;
    while (tokens.next(token)) {
        if (token.kind != Token::Start || !token.is("meta")) {
            continue;
        }
        if (const auto charset = Attribute(token.attributes, "charset")) {
            return std::string(*charset);
        }
        const auto content = Attribute(token.attributes, "content");
        if (!content) {
            continue;
        }
        std::string lower;
        for (const char c : *content) {
            lower += Lower(c);
        }
        std::size_t at = lower.find("charset");
        if (at == std::string::npos) {
            continue;
        }
        at += 7;
        while (at < lower.size() && IsHtmlSpace(lower[at])) {
            ++at;
        }
        if (at >= lower.size() || lower[at] != '=') {
            continue;
        }
        ++at;
        while (at < lower.size() &&
               (IsHtmlSpace(lower[at]) || lower[at] == '"' || lower[at] == '\'')) {
            ++at;
        }
        std::size_t end = at;
        while (end < lower.size() && !IsHtmlSpace(lower[end]) && lower[end] != ';' &&
               lower[end] != '"' && lower[end] != '\'') {
            ++end;
        }
        if (end > at) {
            return std::string(content->substr(at, end - at));
        }
    }
    return std::nullopt;
}

// The page's text in UTF-8, read from `in` a block at a time in the encoding it tells.
std::string ReadPage(std::FILE* in) {
    std::string head(kPrescanBytes, '\0');
    head.resize(std::fread(head.data(), 1, head.size(), in));
    std::rewind(in);
    std::string encoding;
    std::size_t skip = 0;
    if (head.rfind("\xEF\xBB\xBF", 0) == 0) {
        encoding = "UTF-8";
        skip = 3;
    } else if (head.rfind("\xFF\xFE", 0) == 0 || head.rfind(std::string_view("<\0", 2), 0) == 0) {
        encoding = "UTF-16LE";
        skip = head[0] == '<' ? 0 : 2;
    } else if (head.rfind("\xFE\xFF", 0) == 0 || head.rfind(std::string_view("\0<", 2), 0) == 0) {
        encoding = "UTF-16BE";
        skip = head[1] == '<' ? 0 : 2;
    } else if (const auto declared = DeclaredEncoding(head)) {
        encoding = EncodingOfLabel(*declared);
        if (encoding.empty() || (encoding != "UTF-8" && !Decoder(encoding).known())) {
            Refuse(Formatted("网页声明的文字编码“%1”无法识别", Quoted(*declared)));
        }
    }
    const bool guessed = encoding.empty();
    std::string text;
    std::string block(1 << 20, '\0');
    std::uint64_t read = 0;
    std::optional<Decoder> decoder;
    if (!guessed && encoding != "UTF-8") {
        decoder.emplace(encoding);
    }
    bool paired = true;
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), in);
        read += got;
        if (read > kMaxPageBytes) {
            Refuse(Formatted("网页文件大于 %1 MB，无法读取，请另存为 .xlsx", kMaxPageBytes >> 20));
        }
        std::string_view bytes(block.data(), got);
        bytes.remove_prefix(std::min(skip, bytes.size()));
        skip -= std::min(skip, got);
        if (decoder) {
            paired = paired && decoder->decode(bytes, text);
            if (!paired) {
                Refuse(Formatted("文件的第 %1 行含有不成对的 UTF-16 代理项（文字编码有误）",
                                 LineOf(text, text.size())));
            }
        } else {
            text.append(bytes);
        }
        if (got < block.size()) {
            break;
        }
    }
    if (std::ferror(in)) {
        Unreadable(ReadFailureText(errno));
    }
    if (!decoder) {
        const std::size_t bad = FirstBadUtf8(text);
        if (bad < text.size() && guessed) {
            // A page that says nothing of its encoding and is not UTF-8 is, from a Chinese ERP,
            // in the national set, as the CSV reader reads such text.
            Decoder national("GB18030");
            std::string raw = std::move(text);
            text.clear();
            for (std::size_t at = 0; at < raw.size(); at += block.size()) {
                national.decode(std::string_view(raw).substr(at, block.size()), text);
            }
            if (text.find('\0') == std::string::npos && national.finish() && !national.failed()) {
                encoding = "GB18030";
            } else {
                text = std::move(raw);
            }
        }
        if (encoding != "GB18030" && bad < text.size()) {
            Refuse(Formatted("文件的第 %1 行文字编码有误（不是有效的 UTF-8）", LineOf(text, bad)));
        }
    }
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) {
        if (decoder && decoder->failed()) {
            Refuse(Formatted("文件的第 %1 行文字编码有误（不是有效的 %2）", LineOf(text, nul),
                             encoding));
        }
        Refuse(Formatted("文件的第 %1 行含有 NUL 字符（二进制数据，不是文字）", LineOf(text, nul)));
    }
    if (decoder && !decoder->finish()) {
        Refuse("文件末尾的字符不完整（文字编码有误）");
    }
    return text;
}

}  // namespace

struct HtmlBook::Page {
    struct Table {
        std::size_t from = 0;  // after its start tag
        std::size_t to = 0;    // its end tag, or the page's end
        std::size_t after = 0;
        std::size_t opened = 0;             // its start tag
        std::vector<std::size_t> children;  // the tables directly inside it, in order
    };
    std::string text;
    std::vector<Table> tables;

    explicit Page(std::string utf8) : text(std::move(utf8)) {
        // Each </table> ends the innermost table open; what is open at the page's end ends
        // there.
        std::vector<std::size_t> open;
        Tokens tokens(text, 0, text.size());
        Token token;
        while (tokens.next(token)) {
            if (token.kind == Token::Start && token.is("table")) {
                if (open.size() >= kMaxNesting) {
                    Refuse(Formatted("网页中的表格嵌套超过 %1 层，不像是正常的表格", kMaxNesting));
                }
                if (!open.empty()) {
                    tables[open.back()].children.push_back(tables.size());
                }
                open.push_back(tables.size());
                tables.push_back(Table{token.end, text.size(), text.size(), token.begin, {}});
            } else if (token.kind == Token::End && token.is("table") && !open.empty()) {
                tables[open.back()].to = token.begin;
                tables[open.back()].after = token.end;
                open.pop_back();
            }
        }
    }
};

namespace {

// Tags that make a line of their own in a cell, as browsers show them.
bool BreaksLine(const Token& tag) {
    for (const char* block : {"p", "div", "li", "ul", "ol", "dl", "dt", "dd", "h1", "h2", "h3",
                              "h4", "h5", "h6", "blockquote", "pre", "hr", "address", "center"}) {
        if (tag.is(block)) {
            return true;
        }
    }
    return false;
}

// The rows of one table of a page, read from its text as they are asked for.
class HtmlTable : public StreamedSheet {
public:
    HtmlTable(std::shared_ptr<const HtmlBook::Page> page, std::size_t index)
        : page_(std::move(page)), table_(page_->tables[index]), tokens_(page_->text, 0, 0) {
        copiesBoundBy(page_->text.size());
        rewind();
    }
    void rewind() override {
        restart();
        tokens_ = Tokens(page_->text, table_.from, table_.to);
        child_ = 0;
        line_ = 0;
        inRow_ = false;
        rowAhead_ = false;
        inCell_ = false;
        occupied_.clear();
        spannedText_ = 0;
    }

protected:
    bool readRow() override {
        if (rowAhead_) {
            rowAhead_ = false;
            startRow();  // the one whose <tr> ended the row given last
        }
        Token token;
        while (tokens_.next(token)) {
            if (token.kind == Token::Text) {
                if (inCell_) {
                    append(token.text);
                }
                continue;
            }
            if (token.kind == Token::Start && token.is("table")) {
                // A table inside is a sheet of its own, not this cell's text.
                while (child_ < table_.children.size() &&
                       page_->tables[table_.children[child_]].opened < token.begin) {
                    ++child_;
                }
                if (child_ < table_.children.size() &&
                    page_->tables[table_.children[child_]].opened == token.begin) {
                    tokens_.jump(page_->tables[table_.children[child_++]].after);
                }
                continue;
            }
            const bool start = token.kind == Token::Start;
            if (token.kind != Token::Start && token.kind != Token::End) {
                continue;
            }
            if (token.is("td") || token.is("th")) {
                closeCell();
                if (start) {
                    if (!inRow_) {
                        startRow();
                    }
                    openCell(token.attributes);
                }
            } else if (token.is("tr") || token.is("thead") || token.is("tbody") ||
                       token.is("tfoot") || token.is("caption")) {
                const bool ready = finishRow();
                if (start && token.is("tr")) {
                    if (ready) {
                        rowAhead_ = true;  // once the row ended is given
                        return true;
                    }
                    startRow();
                }
                if (ready) {
                    return true;
                }
            } else if (inCell_ && token.is("br")) {
                text_ += '\n';
                space_ = false;
            } else if (inCell_ && BreaksLine(token) && !text_.empty() && text_.back() != '\n') {
                text_ += '\n';
                space_ = false;
            }
        }
        return finishRow();
    }

private:
    struct Occupied {
        int from;  // the columns [from, to) of the rows down to `last` are the cell's
        int to;
        std::int64_t last;
        std::string text;  // shown in column `from` of each of them
    };

    void startRow() {
        ++line_;
        inRow_ = true;
        column_ = 0;
        nextOccupied_ = 0;
        rowText_ = 0;
        hasValue_ = false;
        pending().clear();
        added_.clear();
    }

    // The first column from `column` that no cell above spans down into.
    int freeColumn(int column) {
        while (nextOccupied_ < occupied_.size()) {
            const Occupied& above = occupied_[nextOccupied_];
            if (above.last < line_ || above.to <= column) {
                ++nextOccupied_;
            } else if (above.from <= column) {
                column = above.to;
                ++nextOccupied_;
            } else {
                break;
            }
        }
        return column;
    }

    void openCell(std::string_view attributes) {
        across_ = SpanOf(attributes, "colspan", kMaxColumns);
        down_ = SpanOf(attributes, "rowspan", kMaxRows);
        cellColumn_ = std::min(freeColumn(column_), kMaxColumns);
        column_ = std::min(cellColumn_ + across_, kMaxColumns);
        inCell_ = true;
        space_ = false;
        text_.clear();
    }

    // The cell's characters, references read and white space collapsed as a browser shows it.
    void append(std::string_view raw) {
        std::size_t i = 0;
        while (i < raw.size()) {
            const char c = raw[i];
            if (IsHtmlSpace(c)) {
                space_ = true;
                ++i;
                continue;
            }
            if (c == '\xC2' && i + 1 < raw.size() && raw[i + 1] == '\xA0') {
                space_ = true;  // a no-break space, as its reference below
                i += 2;
                continue;
            }
            if (c == '&') {
                std::size_t taken = 0;
                const std::optional<char32_t> code = Reference(raw.substr(i + 1), taken);
                if (code) {
                    i += 1 + taken;
                    // A space written as a reference collapses as one written plainly; so
                    // does the no-break space, which pages put in empty cells.
                    if (*code < 0x80 && IsHtmlSpace(static_cast<char>(*code))) {
                        space_ = true;
                    } else if (*code == 0xA0) {
                        space_ = true;
                    } else {
                        put({});
                        AppendUtf8(text_, *code);
                    }
                    check();
                    continue;
                }
            }
            std::size_t run = i + 1;
            while (run < raw.size() && raw[run] != '&' && raw[run] != '\xC2' &&
                   !IsHtmlSpace(raw[run])) {
                ++run;
            }
            put(raw.substr(i, run - i));
            i = run;
            check();
        }
    }
    void put(std::string_view bytes) {
        if (space_ && !text_.empty() && text_.back() != '\n') {
            text_ += ' ';
        }
        space_ = false;
        text_ += bytes;
    }
    void check() const {
        if (text_.size() > kMaxCellText) {
            Refuse(Formatted("第 %1 行有一个单元格的文字超过 %2 MB，不像是正常的表格", line_,
                             kMaxCellText >> 20));
        }
    }

    void closeCell() {
        if (!inCell_) {
            return;
        }
        inCell_ = false;
        // Line breaks at a cell's ends make no line a browser shows.
        std::size_t first = 0;
        while (first < text_.size() && text_[first] == '\n') {
            ++first;
        }
        std::size_t last = text_.size();
        while (last > first && text_[last - 1] == '\n') {
            --last;
        }
        const std::string_view text = std::string_view(text_).substr(first, last - first);
        if (!text.empty()) {
            if (cellColumn_ + across_ > kMaxColumns) {
                Refuse(Formatted("第 %1 行超过 %2 列", line_, kMaxColumns));
            }
            rowText_ += text.size();
            if (rowText_ > kMaxRowText) {
                Refuse(Formatted("第 %1 行的文字超过 %2 MB，不像是正常的表格", line_,
                                 kMaxRowText >> 20));
            }
            Row& row = pending();
            const auto at = static_cast<std::size_t>(cellColumn_);
            if (row.size() <= at) {
                row.resize(at + 1);
            }
            row[at] = Cell{std::string(text)};
            hasValue_ = true;
        }
        if (down_ > 1 && cellColumn_ < kMaxColumns) {
            added_.push_back(Occupied{cellColumn_, std::max(column_, cellColumn_ + 1),
                                      line_ + down_ - 1, std::string(text)});
        }
    }

    // Ends the row open: the cells spanning down into it shown, those it starts kept for the
    // rows below. True when it holds a value, given then as the row read.
    bool finishRow() {
        closeCell();
        if (!inRow_) {
            return false;
        }
        inRow_ = false;
        Row& row = pending();
        std::vector<Occupied> kept;
        kept.reserve(occupied_.size() + added_.size());
        std::uint64_t copies = 0;
        auto keep = [&](Occupied&& span) {
            if (span.last > line_) {
                kept.push_back(std::move(span));
            } else {
                spannedText_ -= span.text.size();
            }
        };
        std::size_t a = 0;
        for (Occupied& above : occupied_) {
            if (above.last < line_) {
                spannedText_ -= above.text.size();
                continue;
            }
            // Its text's bytes count, as cells would: copied into rows a few bytes make, it is
            // the work they cost.
            copies += 1 + above.text.size();
            if (!above.text.empty()) {
                rowText_ += above.text.size();
                const auto at = static_cast<std::size_t>(above.from);
                if (row.size() <= at) {
                    row.resize(at + 1);
                }
                row[at] = Cell{above.text};
                hasValue_ = true;
            }
            while (a < added_.size() && added_[a].from < above.from) {
                spannedText_ += added_[a].text.size();
                keep(std::move(added_[a++]));
            }
            keep(std::move(above));
        }
        for (; a < added_.size(); ++a) {
            spannedText_ += added_[a].text.size();
            keep(std::move(added_[a]));
        }
        occupied_.swap(kept);
        if (copies > 0) {
            copied(copies, line_);
        }
        if (rowText_ > kMaxRowText) {
            Refuse(
                Formatted("第 %1 行的文字超过 %2 MB，不像是正常的表格", line_, kMaxRowText >> 20));
        }
        if (spannedText_ > kMaxRowText) {
            Refuse(Formatted("第 %1 行中向下合并的单元格的文字超过 %2 MB，不像是正常的表格", line_,
                             kMaxRowText >> 20));
        }
        if (!hasValue_) {
            return false;
        }
        if (line_ > kMaxRows) {
            Refuse(Formatted("第 %1 行之后还有数据：表格超过 %1 行", kMaxRows));
        }
        give(static_cast<int>(line_), 1);
        return true;
    }

    std::shared_ptr<const HtmlBook::Page> page_;
    const HtmlBook::Page::Table& table_;
    Tokens tokens_;
    std::size_t child_ = 0;  // the next table inside, to be passed over
    std::int64_t line_ = 0;  // the table's rows so far, the one open among them
    bool inRow_ = false;
    bool rowAhead_ = false;  // a row has begun while the one before it waits to be given
    bool inCell_ = false;
    int column_ = 0;  // the next cell's column, unless one above spans into it
    std::size_t nextOccupied_ = 0;
    std::size_t rowText_ = 0;
    bool hasValue_ = false;
    // The open cell: where it stands, what it spans, its text so far.
    int cellColumn_ = 0;
    int across_ = 1;
    int down_ = 1;
    std::string text_;
    bool space_ = false;  // white space since the last character, shown only before another
    // The cells spanning down from rows above, by column; those the open row starts.
    std::vector<Occupied> occupied_;
    std::vector<Occupied> added_;
    std::size_t spannedText_ = 0;
};

}  // namespace

HtmlBook::HtmlBook(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::OpenFile(path, "rb"),
                                                         std::fclose);
    if (!file) {
        Unreadable(ReadFailureText(errno));
    }
    page_ = std::make_shared<const Page>(ReadPage(file.get()));
}

HtmlBook HtmlBook::FromBytes(std::string bytes) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        Unreadable(ReadFailureText(errno));
    }
    std::rewind(file.get());
    return HtmlBook(std::make_shared<const Page>(ReadPage(file.get())));
}

std::vector<std::string> HtmlBook::tables() const {
    std::vector<std::string> names;
    for (std::size_t i = 1; i <= page_->tables.size(); ++i) {
        names.push_back(Formatted("表格%1", i));
    }
    return names;
}

std::size_t HtmlBook::size() const {
    return page_->tables.size();
}

std::unique_ptr<RowSource> HtmlBook::open(const std::string& sheet) const {
    if (page_->tables.empty()) {
        Refuse("网页中没有表格");
    }
    if (sheet.empty()) {
        return table(0);
    }
    // The number as a spreadsheet's name reads: blanks of any width around it, and a sign.
    std::string number = Trimmed(sheet);
    if (number.starts_with("表格")) {
        number.erase(0, std::string_view("表格").size());
    }
    bool isNumber = false;
    const unsigned long long index = XmlUnsigned(Trimmed(number), &isNumber);
    if (!isNumber || index < 1 || index > page_->tables.size()) {
        const std::string named = Quoted(sheet);
        Refuse(page_->tables.size() == 1
                   ? Formatted("网页中没有表格“%1”（它只有一个表格：“表格1”）", named)
                   : Formatted("网页中没有表格“%1”（它有 %2 个表格：“表格1”到“表格%2”）", named,
                               page_->tables.size()));
    }
    return table(static_cast<std::size_t>(index - 1));
}

std::unique_ptr<RowSource> HtmlBook::table(std::size_t index) const {
    return std::make_unique<HtmlTable>(page_, index);
}

}  // namespace vantrel::plan
