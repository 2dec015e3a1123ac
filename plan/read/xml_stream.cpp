/*
 * Cuts an XML document into tokens, over a buffer filled block by block or over one element
 * already in memory. setFeed() finds the encoding and puts a transcoder before the feed when it is
 * not UTF-8; fill() adds blocks, and check() validates them and moves size_, the end of what the
 * lexers may look at. A lexer that runs out of bytes answers Lexed::More without moving at_, and
 * next() fills the buffer and has the token lexed again from its start. Names and plain values are
 * views of that buffer, so they die when it moves. References to the DTD's entities are expanded
 * under limits on size, depth and work.
 */
#include "plan/read/xml_stream.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <utility>

#include "plan/bytes.h"
#include "plan/utf8.h"
#include "platform/text_codec.h"

namespace vantrel::plan {
namespace {

// A decoded attribute value's memory kept for the next element's: beyond it, given back.
constexpr std::size_t kKeptDecoded = 64 << 10;

// What a byte may be in a name: 1 anywhere, 2 also first. Bytes from 0x80 are taken as the
// letters of other scripts (the encoding is checked apart).
constexpr std::array<unsigned char, 256> kNameBytes = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) {
        // The colon counts as a name byte, so a prefixed name is read in one piece and split at
        // its first colon afterwards.
        const bool first =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
        const bool later = first || (c >= '0' && c <= '9') || c == '-' || c == '.';
        table[static_cast<std::size_t>(c)] = first ? 2 : later ? 1 : 0;
    }
    return table;
}();

bool NameByte(char c) {
    return kNameBytes[static_cast<unsigned char>(c)] != 0;
}
bool NameStart(char c) {
    return kNameBytes[static_cast<unsigned char>(c)] == 2;
}
// XML's four white-space characters and no others: unlike isspace, it leaves out \v and \f and
// does not depend on the locale.
bool Space(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// A character XML may hold.
bool XmlChar(char32_t c) {
    // The gaps between the ranges are the other control characters below the space, the surrogates
    // D800 to DFFF, and FFFE and FFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// ASCII letters alone are changed, whatever the locale; bytes from 0x80 stay as they are.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

// The value of `name="..."` in an XML declaration's text; empty when it has none.
std::string_view Pseudo(std::string_view declaration, std::string_view name) {
    // A hit counts when "=" and a quote follow it, white space allowed around the "="; otherwise
    // the search goes on one byte further. The value ends at the same quote that opened it, so
    // `encoding = 'GBK'` gives GBK.
    for (std::size_t at = declaration.find(name); at != std::string_view::npos;
         at = declaration.find(name, at + 1)) {
        std::size_t i = at + name.size();
        while (i < declaration.size() && Space(declaration[i])) {
            ++i;
        }
        if (i >= declaration.size() || declaration[i] != '=') {
            continue;
        }
        ++i;
        while (i < declaration.size() && Space(declaration[i])) {
            ++i;
        }
        if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) {
            continue;
        }
        const std::size_t close = declaration.find(declaration[i], i + 1);
        if (close != std::string_view::npos) {
            return declaration.substr(i + 1, close - i - 1);
        }
    }
    return {};
}

// A feed in another encoding, given on as UTF-8. `first` is its first bytes, read already.
class Transcoding {
public:
    // By the system's decoder for the encoding named; ASCII is told apart here, as no byte
    // from 0x80 is a character of it.
    Transcoding(XmlStream::Feed feed, std::string first, const std::string& encoding)
        : feed_(std::move(feed)),
          pending_(std::move(first)),
          ascii_(encoding == "us-ascii" || encoding == "ascii"),
          decoder_(ascii_ ? nullptr : platform::OpenTextDecoder(encoding)) {}
    // UTF-16 is read here, so that a surrogate without its pair is refused however the blocks
    // end.
    Transcoding(XmlStream::Feed feed, std::string first, bool littleEndian)
        : feed_(std::move(feed)), pending_(std::move(first)), utf16_(true), little_(littleEndian) {}
    // Opening a decoder by name is the one thing that can fail in construction; the caller must
    // ask this before the first block is read.
    bool valid() const { return utf16_ || ascii_ || decoder_ != nullptr; }

    // The first call gives on the bytes read while the encoding was being found, later ones the
    // feed's next block. When the feed has ended, one more pass runs over no bytes, so that a
    // character cut off there is noticed and a decoder can put out what it held back. That pass
    // answers true if it put something out; after it the answer is false without asking the feed.
    bool operator()(std::string& out) {
        if (done_) {
            return false;
        }
        const bool more = first_ || feed_(pending_);
        first_ = false;
        if (utf16_) {
            out.clear();
            decodeUtf16(more ? std::string_view(pending_) : std::string_view(), out);
            // An odd byte or a high surrogate still held when the feed has ended is a character
            // cut in two.
            if (!more && (carried_.size() != 0 || high_ != 0)) {
                throw XmlError{XmlError::Kind::Malformed, "文字的编码不正确"};
            }
        } else if (ascii_) {
            const std::string_view bytes = more ? std::string_view(pending_) : std::string_view();
            if (std::any_of(bytes.begin(), bytes.end(),
                            [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
                throw XmlError{XmlError::Kind::Malformed, "文字的编码不正确"};
            }
            // ASCII is UTF-8 already, so the block goes on unchanged.
            out.assign(bytes);
        } else {
            out.clear();
            const platform::Decoded decoded = decoder_->decode(
                more ? std::string_view(pending_) : std::string_view(), out, !more);
            if (decoded.fault != platform::Decoded::Fault::None) {
                throw XmlError{XmlError::Kind::Malformed, "文字的编码不正确"};
            }
        }
        done_ = !more;
        return more || !out.empty();
    }

private:
    // The code units of `bytes` after any byte left over from the block before, as UTF-8;
    // a surrogate must be followed by its pair, however the blocks fall.
    void decodeUtf16(std::string_view bytes, std::string& out) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            // A unit is gathered from two bytes wherever they lie: a block of odd length leaves
            // its last byte here for the next block to complete. Bytes 41 00 make 0x0041 in
            // little-endian order and 0x4100 in big-endian.
            carried_ += bytes[at++];
            if (carried_.size() < 2) {
                continue;
            }
            const auto a = static_cast<unsigned char>(carried_[0]);
            const auto b = static_cast<unsigned char>(carried_[1]);
            carried_.clear();
            const char16_t unit = static_cast<char16_t>(little_ ? a | b << 8 : a << 8 | b);
            // The exchange makes this test true for the document's first unit alone; a later
            // U+FEFF is a character and is kept.
            if (std::exchange(atStart_, false) && unit == 0xFEFF) {
                continue;  // the byte-order mark
            }
            if (high_ != 0) {
                if (unit < 0xDC00 || unit > 0xDFFF) {
                    throw XmlError{XmlError::Kind::Malformed, "文字的编码不正确"};
                }
                // Ten bits come from each half. For D83D DE00: 0x3D shifted by 10 is 0xF400, and
                // 0x10000 + 0xF400 + 0x200 is U+1F600.
                AppendUtf8(out, 0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00));
                high_ = 0;
            } else if (unit >= 0xD800 && unit <= 0xDBFF) {
                high_ = unit;
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                throw XmlError{XmlError::Kind::Malformed, "文字的编码不正确"};
            } else {
                AppendUtf8(out, unit);
            }
        }
    }

    XmlStream::Feed feed_;
    std::string pending_;
    // Must stay declared before decoder_: members are initialised in the order of declaration, and
    // decoder_'s initialiser reads this one.
    bool ascii_ = false;
    std::unique_ptr<platform::TextDecoder> decoder_;
    bool utf16_ = false;
    bool little_ = true;
    std::string carried_;  // a byte of a code unit the block before ended in
    char16_t high_ = 0;    // a high surrogate waiting for its pair
    bool atStart_ = true;
    // Set while pending_ still holds the constructor's bytes, which must go out before the feed is
    // asked.
    bool first_ = true;
    bool done_ = false;
};

}  // namespace

XmlStream::XmlStream(Feed feed) {
    setFeed(std::move(feed));
}

XmlStream::XmlStream(std::string_view element) {
    reset(element);
}

// Puts the state of the document back to its start before another is read. It leaves the feed, the
// buffer, data_ and size_ alone, so reset() and setFeed() must call it first and then set what
// they need of these.
void XmlStream::clear() {
    ended_ = false;
    at_ = tokenAt_ = checked_ = 0;
    passed_ = 0;
    token_ = Token::None;
    qualified_ = {};
    localAt_ = 0;
    attributes_.clear();
    openNames_.clear();
    openAt_.clear();
    rootSeen_ = doctypeSeen_ = endPending_ = popPending_ = false;
    bindings_.clear();
    knownPrefixes_.clear();
    entities_.clear();
    expanding_.clear();
    entityWork_ = 0;
}

// The element's bytes are neither copied nor put through check(): checked_ starts at their end.
// They must already be UTF-8 that passed a check, and must stay in place while they are read. The
// DTD's entities are forgotten here too, which is why appendTaken() expands them beforehand.
void XmlStream::reset(std::string_view element) {
    clear();
    fragment_ = true;
    ended_ = true;
    data_ = element.data();
    size_ = checked_ = element.size();
}

void XmlStream::setFeed(Feed feed) {
    clear();
    fragment_ = false;
    // A feed that has said its document ended is not asked again.
    feed_ = [feed = std::move(feed), done = false](std::string& out) mutable {
        if (!done && feed(out)) {
            return true;
        }
        done = true;
        // Emptied because the loops below append the block without first looking at the answer.
        out.clear();
        return false;
    };
    // The encoding, by the byte-order mark or the declaration: anything but UTF-8 is
    // transcoded as it is read.
    std::string first;
    // Five bytes tell the cases below apart. A feed may hand them over in several blocks, and a
    // document may be shorter than that.
    while (first.size() < std::string_view("<?xml").size() && !ended_) {
        ended_ = !feed_(block_);
        first += block_;
    }
    std::shared_ptr<Transcoding> transcoding;
    const auto starts = [&first](std::string_view bytes) {
        return std::string_view(first).substr(0, bytes.size()) == bytes;
    };
    // The UTF-8 mark is dropped here so that an XML declaration after it still stands at offset 0,
    // where lexQuestion() wants it; the encoding that declaration names is then not looked at.
    // UTF-16 without a mark is told by the zero bytes in its "<?": 3C 00 3F 00 is little-endian,
    // 00 3C 00 3F big-endian.
    if (starts("\xEF\xBB\xBF")) {
        first.erase(0, 3);
    } else if (starts("\xFF\xFE") || starts(std::string_view("<\0?\0", 4))) {
        transcoding = std::make_shared<Transcoding>(std::move(feed_), std::move(first), true);
    } else if (starts("\xFE\xFF") || starts(std::string_view("\0<\0?", 4))) {
        transcoding = std::make_shared<Transcoding>(std::move(feed_), std::move(first), false);
    } else if (starts("<?xml")) {
        // The declaration may run over several blocks. Past 4096 bytes without its end the search
        // stops, and the encoding is looked for in what has been read.
        while (first.find("?>") == std::string::npos && first.size() < 4096 && !ended_) {
            ended_ = !feed_(block_);
            first += block_;
        }
        const std::size_t close = first.find("?>");
        const std::string encoding =
            Lower(Pseudo(std::string_view(first).substr(0, close), "encoding"));
        // No encoding named means UTF-8, so the feed stays as it is.
        if (!encoding.empty() && encoding != "utf-8" && encoding != "utf8") {
            transcoding =
                std::make_shared<Transcoding>(std::move(feed_), std::move(first), encoding);
            if (!transcoding->valid()) {
                // A name of the document's own, shown as far as it can be one (ASCII letters,
                // digits and punctuation): a message holds no bytes that are not text.
                std::string shown;
                for (const char c : std::string_view(encoding).substr(0, 40)) {
                    shown += c > ' ' && c < 0x7F ? c : '?';
                }
                fail("不认识的编码“" + shown + (encoding.size() > 40 ? "…”" : "”"));
            }
        }
    }
    if (transcoding) {
        first.clear();
        // Transcoding holds a unique_ptr and cannot be copied; behind a shared_ptr the lambda
        // still can.
        feed_ = [transcoding](std::string& out) { return (*transcoding)(out); };
        // ended_ starts anew: the raw feed may have ended already while its bytes still wait in
        // the transcoder. `first`, moved from above, now takes the first block of UTF-8.
        ended_ = !feed_(first);
    }
    // From here `first` is the buffer's beginning, and check() must run before anything is lexed,
    // since it sets data_ and size_.
    buffer_ = std::move(first);
    check();
}

void XmlStream::fail(std::string_view what) const {
    failAt(offset(), what);
}

void XmlStream::failAt(std::uint64_t at, std::string_view what) {
    // Offsets count from 0 and the message from 1. They count bytes of the UTF-8 the lexer sees,
    // so for a transcoded document they are not positions in the file.
    throw XmlError{XmlError::Kind::Malformed,
                   "在第 " + std::to_string(at + 1) + " 个字节处：" + std::string(what)};
}

// Reads blocks until `wanted` bytes from tokenAt_ are there, or the feed ends; false when
// none came. The bytes before the current token are passed.
bool XmlStream::fill(std::size_t wanted) {
    if (fragment_ || ended_) {
        return false;
    }
    // The bytes move to the front of the buffer, so views taken of it before are dead, and every
    // index must come down by the same amount. With tokenAt_ and at_ at 1000 and checked_ at 1500,
    // they become 0, 0 and 500, while passed_ grows by 1000 so that offsets stay true.
    if (tokenAt_ > 0) {
        buffer_.erase(0, tokenAt_);
        passed_ += tokenAt_;
        at_ -= tokenAt_;
        checked_ -= tokenAt_;
        tokenAt_ = 0;
    }
    bool grew = false;
    // Goes on until something has come, even when enough bytes are there: a feed may answer true
    // with an empty block, as the transcoder does when it has just half a character.
    while (buffer_.size() < wanted || !grew) {
        // A feed that ends after giving some bytes still leaves `grew` true, so the caller lexes
        // them first and learns of the end on its next call.
        if (!feed_(block_)) {
            ended_ = true;
            break;
        }
        buffer_ += block_;
        grew = grew || !block_.empty();
    }
    // Needed even when nothing came. The buffer may have moved, so data_ and size_ must be set
    // again, and with ended_ set a character cut short at the end becomes an error instead of
    // waiting.
    check();
    return grew;
}

// Checks the bytes read since the last check as UTF-8 of characters XML may hold, and gives
// the lexer what passed: a character cut by the end of what was read waits for the next
// block, unseen, so that each byte is checked once and before any token holds it.
void XmlStream::check() {
    const auto* p = reinterpret_cast<const unsigned char*>(buffer_.data());
    std::size_t i = checked_;
    const std::size_t end = buffer_.size();
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    constexpr std::uint64_t kSpaces = 0x2020202020202020ULL;
    while (i < end) {
        if (end - i >= 8) {
            std::uint64_t word = 0;
            // Copied rather than read through a cast pointer, as p + i need not be aligned. The
            // test below takes 0x20 from each byte: 0x41 leaves 0x21, while a tab, 0x09, wraps to
            // 0xE9 and shows the high bit. A borrow into the next byte comes from a byte that has
            // itself failed, so no low byte is missed; a failed word is just looked at byte by
            // byte.
            std::memcpy(&word, p + i, 8);
            // Eight bytes of ASCII from the space up pass at once.
            if ((word & kHigh) == 0 && ((word - kSpaces) & ~word & kHigh) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                failAt(passed_ + i, "有 XML 不允许的控制字符");
            }
            ++i;
            continue;
        }
        // The lead byte gives the length. 80 to BF cannot lead and give 0; C0 and C1 could lead to
        // nothing but overlong forms, and from F5 up the code would pass U+10FFFF.
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (length == 0 || c > 0xF4 || (length == 2 && c < 0xC2)) {
            failAt(passed_ + i, "文字的编码不正确");
        }
        if (i + length > end) {
            if (ended_ || fragment_) {
                failAt(passed_ + i, "文字的编码不正确");
            }
            break;  // the rest comes with the next block
        }
        // The mask keeps the lead byte's own bits: 0x1F, 0x0F or 0x07 for two, three or four
        // bytes. E4 B8 AD goes 0x4, 0x138, 0x4E2D.
        char32_t code = c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                failAt(passed_ + i, "文字的编码不正确");
            }
            code = code << 6 | (p[i + k] & 0x3F);
        }
        // A code below the least its length is for is an overlong form: E0 80 80 would be 0 in
        // three bytes. ED A0 80 decodes to D800, long enough but a surrogate, and XmlChar()
        // refuses it.
        const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < least || !XmlChar(code)) {
            failAt(passed_ + i, code < least ? "文字的编码不正确" : "有 XML 不允许的字符");
        }
        i += length;
    }
    checked_ = i;
    data_ = buffer_.data();
    size_ = checked_;
}

// The URI the element's own prefix is bound to, or the default namespace when it has none. The
// search runs from the newest binding back, so an inner declaration hides an outer one; a prefix
// without a binding gives an empty view, as can happen in an element read apart from the one that
// declared it.
std::string_view XmlStream::namespaceUri() const {
    const std::size_t colon = localAt_ > 0 ? localAt_ - 1 : std::string_view::npos;
    const std::string_view prefix =
        colon == std::string_view::npos ? std::string_view() : qualified_.substr(0, colon);
    for (auto b = bindings_.rbegin(); b != bindings_.rend(); ++b) {
        if (b->prefix == prefix) {
            return b->uri;
        }
    }
    return {};
}

// The prefix is not looked at: asked for "id", it takes "id" or "r:id", whichever was written
// first. Where the two differ in meaning, findQualified() must be used. Namespace declarations are
// not found by either, as startOpened() has taken them out.
std::optional<std::size_t> XmlStream::find(std::string_view local) const {
    for (std::size_t i = 0; i < attributes_.size(); ++i) {
        if (SameBytes(attributeName(i), local)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> XmlStream::findQualified(std::string_view qualified) const {
    for (std::size_t i = 0; i < attributes_.size(); ++i) {
        if (SameBytes(attributes_[i].qualified, qualified)) {
            return i;
        }
    }
    return std::nullopt;
}

// A plain value is a view of the document's bytes; another is decoded when first asked for and
// kept by its index.
std::string_view XmlStream::value(std::size_t i) {
    const Attribute& a = attributes_[i];
    return a.plain ? a.raw : decodedValue(i);
}

std::string_view XmlStream::decodedValue(std::size_t i) {
    if (decoded_.size() <= i) {
        decoded_.resize(i + 1);
    }
    Attribute& a = attributes_[i];
    // The flag makes a value decoded and charged once, however often it is read. The charge runs
    // over the whole element and goes back to 0 at the next start tag.
    if (!a.decoded) {
        decoded_[i].clear();
        decode(a.raw, true, decoded_[i]);
        // One element's values together are bounded as one text is.
        attributesDecoded_ += decoded_[i].size();
        if (attributesDecoded_ > kMaxXmlToken) {
            throw XmlError{XmlError::Kind::Amplified,
                           "在第 " + std::to_string(offset() + 1) + " 个字节处，一段展开后超过 " +
                               std::to_string(kMaxXmlToken >> 20) + " MB"};
        }
        a.decoded = true;
    }
    return decoded_[i];
}

std::string_view XmlStream::text() {
    if (plainText_) {
        return rawText_;
    }
    return decodedText_;
}

// References decoded, line ends made \n, and in an attribute white space made spaces.
void XmlStream::decode(std::string_view raw, bool attribute, std::string& out) {
    // An empty stack means the text is the document's own, where `&#60;` is simply a "<";
    // decodeInto() refuses the same reference inside an entity. No limit is set at this level, as
    // the text is bounded by the token it came from; expand() sets one for each outermost
    // reference.
    expanding_.clear();
    decodeInto(raw, attribute, out, std::string::npos);
}

// As decode(), `out` holding at most `limit` bytes while an entity is expanded.
void XmlStream::decodeInto(std::string_view raw, bool attribute, std::string& out,
                           std::size_t limit) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Looked at before each step, so a limit passed by one reference stops the next. What the
        // last step adds is checked by expand() after this returns. A finite limit exists only
        // inside an expansion, so the stack has a front to name.
        if (out.size() > limit) {
            fail("实体“" + std::string(expanding_.front()) + "”展开后超过 " +
                 std::to_string(kMaxEntityExpansion) + " 个字节");
        }
        const char c = raw[i];
        // \r\n and a lone \r each become one character: "a\r\nb" gives "a\nb" in text and "a b" in
        // an attribute.
        if (c == '\r') {
            if (i + 1 < raw.size() && raw[i + 1] == '\n') {
                ++i;
            }
            out += attribute ? ' ' : '\n';
            continue;
        }
        if (attribute && (c == '\n' || c == '\t')) {
            out += ' ';
            continue;
        }
        if (c != '&') {
            out += c;
            continue;
        }
        const std::size_t semicolon = raw.find(';', i + 1);
        if (semicolon == std::string_view::npos) {
            fail("“&”之后没有以“;”结尾的引用");
        }
        const std::string_view name = raw.substr(i + 1, semicolon - i - 1);
        if (name.size() > kMaxXmlName) {
            fail("“&”之后不是引用");
        }
        i = semicolon;
        if (!name.empty() && name[0] == '#') {
            const bool hex = name.size() > 1 && name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            char32_t code = 0;
            // Eight digits fit 32 bits in either base, so `code` cannot wrap for a reference that
            // is let through. `&#x41;` and `&#65;` both give 0x41. After a bad digit the sum goes
            // on with 0 in its place, but `ok` stays false.
            bool ok = !digits.empty() && digits.size() <= 8;
            for (const char d : digits) {
                const int v = d >= '0' && d <= '9'          ? d - '0'
                              : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                              : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                            : -1;
                ok = ok && v >= 0;
                code = code * (hex ? 16 : 10) + static_cast<char32_t>(std::max(v, 0));
            }
            if (!ok || !XmlChar(code)) {
                fail("字符引用“&" + std::string(name) + ";”不对");
            }
            // An entity's text is kept as it was written, its character references undone here. By
            // XML's rules such a "<" or "&" would count as markup once the text is put in, so it
            // is refused just as expand() refuses a literal "<".
            if (!expanding_.empty() && (code == '<' || code == '&')) {
                fail("实体“" + std::string(expanding_.back()) + "”中有标记，这里不展开");
            }
            if (!expanding_.empty() &&
                (code == '\r' || (attribute && (code == '\t' || code == '\n')))) {
                // In an entity's text a reference stands for the character itself, whose line
                // end or white space is then normalised as the text's own.
                out += attribute ? ' ' : '\n';
            } else {
                AppendUtf8(out, code);
            }
        } else if (name == "lt") {
            // The five names XML defines itself come before the DTD's, so declaring one of them
            // again changes nothing here.
            out += '<';
        } else if (name == "gt") {
            out += '>';
        } else if (name == "amp") {
            out += '&';
        } else if (name == "apos") {
            out += '\'';
        } else if (name == "quot") {
            out += '"';
        } else if (const auto declared = entities_.find(name); declared != entities_.end()) {
            expand(declared->first, declared->second, attribute, out, limit);
        } else if (name.empty() || !NameStart(name[0]) ||
                   !std::all_of(name.begin(), name.end(), NameByte)) {
            fail("“&”之后不是引用");
        } else {
            fail("实体“" + std::string(name) + "”没有声明");
        }
    }
}

// A declared entity's text in place of its reference. Each expansion is charged the bytes it
// looks through, nested ones too, against what the document has given so far: neither the
// text nor the work can outgrow the document by more than a fixed factor.
void XmlStream::expand(std::string_view name, std::string_view literal, bool attribute,
                       std::string& out, std::size_t limit) {
    // The whole stack is searched, not just its top, so a loop through others is found too: with a
    // naming b and b naming a, the second a fails.
    if (std::find(expanding_.begin(), expanding_.end(), name) != expanding_.end()) {
        fail("实体“" + std::string(name) + "”引用了自己");
    }
    if (expanding_.size() >= kMaxEntityDepth) {
        fail("实体“" + std::string(name) + "”套得太深");
    }
    // The added 1 makes an empty entity cost something, so that repeating one cannot go on for
    // free. This count runs over the whole document, where `limit` bounds a single outermost
    // reference.
    entityWork_ += literal.size() + 1;
    if (entityWork_ > kEntityAllowance + kEntityAmplification * (passed_ + size_)) {
        throw XmlError{XmlError::Kind::Amplified, "在第 " + std::to_string(offset() + 1) +
                                                      " 个字节处，已超过读到的内容的 " +
                                                      std::to_string(kEntityAmplification) + " 倍"};
    }
    if (literal.find('<') != std::string_view::npos) {
        fail("实体“" + std::string(name) + "”中有标记，这里不展开");
    }
    // The outermost reference bounds what those inside it add.
    const bool outermost = expanding_.empty();
    if (outermost) {
        limit = out.size() + kMaxEntityExpansion;
    }
    // Pushed before the text is decoded and popped after, so that references inside it see this
    // name. decodeInto() also tells by the stack that it is in an entity.
    expanding_.push_back(name);
    decodeInto(literal, attribute, out, limit);
    if (out.size() > limit) {
        fail("实体“" + std::string(expanding_.front()) + "”展开后超过 " +
             std::to_string(kMaxEntityExpansion) + " 个字节");
    }
    expanding_.pop_back();
    // The outermost reference alone is checked, as by then its nested ones are in `out`. This
    // catches a text of many references that each stay within their own limit.
    if (outermost && out.size() > kMaxXmlToken) {
        throw XmlError{XmlError::Kind::Amplified, "在第 " + std::to_string(offset() + 1) +
                                                      " 个字节处，一段展开后超过 " +
                                                      std::to_string(kMaxXmlToken >> 20) + " MB"};
    }
}

// Gives what an earlier tag left pending first, then lexes until a token comes. Comments,
// processing instructions, the DTD and white space outside the root answer Lexed::Passed, and the
// loop goes on from the new at_. Once the document has ended, further calls keep answering false.
bool XmlStream::next() {
    // An empty element, `<a/>`, is one tag but two tokens: lexStart() gave the start, and the end
    // is given here without reading on. The name and the views stay as they were.
    if (endPending_) {
        endPending_ = false;
        token_ = Token::EndElement;
        popPending_ = true;
        return true;
    }
    // An ended element's namespaces are dropped one call late, so that namespaceUri() still
    // answers on its end token. Its own depth is one more than what is open now: with 2 left open,
    // bindings of depth 3 go. The known prefixes are forgotten with them, as one may have lost its
    // declaration.
    if (popPending_) {
        popPending_ = false;
        const std::size_t depth = openAt_.size();
        if (!bindings_.empty() && bindings_.back().depth > depth) {
            while (!bindings_.empty() && bindings_.back().depth > depth) {
                bindings_.pop_back();
            }
            knownPrefixes_.clear();
        }
    }
    if (token_ == Token::EndDocument) {
        return false;
    }
    for (;;) {
        // Marks where the token begins. fill() keeps the bytes from here on, and offset() names
        // this place in messages.
        tokenAt_ = at_;
        const Lexed lexed = lex();
        // The limit holds for a token that came whole and, below, for one still growing. Without
        // the second test an unclosed comment could fill memory before anything was refused.
        if (lexed != Lexed::More && at_ - tokenAt_ > kMaxXmlToken) {
            throw XmlError{XmlError::Kind::TooLong, {}};
        }
        if (lexed == Lexed::Token) {
            return token_ != Token::EndDocument;
        }
        if (lexed == Lexed::More) {
            const std::size_t have = size_ - tokenAt_;
            if (have > kMaxXmlToken) {
                throw XmlError{XmlError::Kind::TooLong, {}};
            }
            // Twice what the token had, so that a long one is looked through a few times only.
            if (!fill(std::max<std::size_t>(have * 2, 1))) {
                // The end: whole when the root element has ended, with only white space after.
                if (!rootSeen_ || !openAt_.empty()) {
                    throw XmlError{XmlError::Kind::Incomplete, {}};
                }
                // What is left over after the root may be a token that never closed, such as a
                // lone "<!--", so it must be white space to pass.
                if (!std::all_of(data_ + tokenAt_, data_ + size_, Space)) {
                    fail("文档结束之后还有内容");
                }
                at_ = size_;
                token_ = Token::EndDocument;
                return false;
            }
        }
    }
}

// The two first bytes decide which lexer runs. Both must be in view before it is called, since the
// lexers read past "<" without looking again.
XmlStream::Lexed XmlStream::lex() {
    if (at_ >= size_) {
        return Lexed::More;
    }
    if (data_[at_] != '<') {
        return lexText();
    }
    if (at_ + 1 >= size_) {
        return Lexed::More;
    }
    switch (data_[at_ + 1]) {
        case '/':
            return lexEnd();
        case '!':
            return lexBang();
        case '?':
            return lexQuestion();
        default:
            return lexStart();
    }
}

// Text becomes a token once the "<" after it is in view, so the blocks' edges never split it.
// Comments, CDATA sections and child elements do, and whoever wants an element's whole text must
// gather the pieces.
XmlStream::Lexed XmlStream::lexText() {
    const char* begin = data_ + at_;
    const char* lt = FindByte(begin, size_ - at_, '<');
    if (lt == nullptr) {
        return Lexed::More;  // the text goes on, or the document ends here
    }
    const std::string_view raw(begin, static_cast<std::size_t>(lt - begin));
    at_ += raw.size();
    // Outside the root no text is given as a token: white space is passed over and anything else
    // is an error.
    if (openAt_.empty()) {
        if (!std::all_of(raw.begin(), raw.end(), Space)) {
            fail(rootSeen_ ? "文档结束之后还有内容" : "文档开头不是元素");
        }
        return Lexed::Passed;
    }
    bool plain = true;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '&' || c == '\r') {
            plain = false;
        } else if (c == ']' && raw.substr(i, 3) == "]]>") {
            fail("文字中不能有“]]>”");
        }
    }
    rawText_ = raw;
    plainText_ = plain;
    cdata_ = false;
    // Decoded now, not when text() is asked for, so that a wrong reference is an error even in
    // text nobody reads. Text without "&" or \r costs no copy.
    if (!plain) {
        decodedText_.clear();
        decode(raw, false, decodedText_);
    }
    token_ = Token::Characters;
    return Lexed::Token;
}

// Reads a whole start tag or asks for more. The name and attributes are built again from nothing
// on each try, and at_, the open names and the bindings change once the tag's end has been seen,
// so a try that ends in Lexed::More leaves nothing behind that counts.
XmlStream::Lexed XmlStream::lexStart() {
    if (rootSeen_ && openAt_.empty()) {
        fail("文档结束之后还有元素");
    }
    const char* p = data_ + at_ + 1;
    const char* const end = data_ + size_;
    if (!NameStart(*p)) {
        fail("“<”之后不是元素的名字");
    }
    const char* name = p;
    while (p < end && NameByte(*p)) {
        ++p;
    }
    if (static_cast<std::size_t>(p - name) > kMaxXmlName) {
        fail("元素的名字超过 " + std::to_string(kMaxXmlName) + " 个字节");
    }
    // A name that touches the end of the buffer may go on in the next block, so it is not taken
    // yet.
    if (p == end) {
        return Lexed::More;
    }
    qualified_ = std::string_view(name, static_cast<std::size_t>(p - name));
    const std::size_t colon = FindByte(qualified_, ':');
    localAt_ = colon == std::string_view::npos ? 0 : colon + 1;
    // A value decoded long for the element before gives its memory back.
    for (std::size_t i = 0; i < std::min(attributes_.size(), decoded_.size()); ++i) {
        if (decoded_[i].capacity() > kKeptDecoded) {
            std::string().swap(decoded_[i]);
        }
    }
    attributes_.clear();
    attributesDecoded_ = 0;
    bool empty = false;
    bool plain = true;  // no namespace declared, no prefix, nothing to decode
    for (;;) {
        const char* before = p;
        while (p < end && Space(*p)) {
            ++p;
        }
        if (p == end) {
            return Lexed::More;
        }
        if (*p == '>') {
            ++p;
            break;
        }
        // The byte after "/" may not have been read yet; more is asked for before judging it.
        if (*p == '/') {
            if (p + 1 == end) {
                return Lexed::More;
            }
            if (p[1] != '>') {
                fail("“/”之后应是“>”");
            }
            p += 2;
            empty = true;
            break;
        }
        // p still at `before` means no white space was passed, so `a="1"b="2"` is refused at the
        // b.
        if (p == before || !NameStart(*p)) {
            fail("元素“" + std::string(qualified_) + "”的属性写得不对");
        }
        if (attributes_.size() >= kMaxXmlAttributes) {
            fail("元素“" + std::string(qualified_) + "”的属性超过 " +
                 std::to_string(kMaxXmlAttributes) + " 个");
        }
        const char* attributeName = p;
        // The first colon splits prefix from local name; a later one stays in the local part.
        std::size_t attributeColon = std::string_view::npos;
        while (p < end && NameByte(*p)) {
            if (*p == ':' && attributeColon == std::string_view::npos) {
                attributeColon = static_cast<std::size_t>(p - attributeName);
            }
            ++p;
        }
        if (static_cast<std::size_t>(p - attributeName) > kMaxXmlName) {
            fail("元素“" + std::string(qualified_) + "”的属性名超过 " +
                 std::to_string(kMaxXmlName) + " 个字节");
        }
        Attribute a;
        a.qualified = std::string_view(attributeName, static_cast<std::size_t>(p - attributeName));
        while (p < end && Space(*p)) {
            ++p;
        }
        if (p == end) {
            return Lexed::More;
        }
        if (*p != '=') {
            fail("属性“" + std::string(a.qualified) + "”之后应是“=”");
        }
        ++p;
        while (p < end && Space(*p)) {
            ++p;
        }
        if (p == end) {
            return Lexed::More;
        }
        const char quote = *p;
        if (quote != '"' && quote != '\'') {
            fail("属性“" + std::string(a.qualified) + "”的值应在引号中");
        }
        ++p;
        const char* close = FindByte(p, static_cast<std::size_t>(end - p), quote);
        if (close == nullptr) {
            return Lexed::More;
        }
        a.raw = std::string_view(p, static_cast<std::size_t>(close - p));
        // Values are looked through once, here. Those with a reference, tab or line end are marked
        // as not plain and decoded later; the others are used as they lie in the buffer.
        for (const char c : a.raw) {
            if (c == '<') {
                fail("属性“" + std::string(a.qualified) + "”的值中不能有“<”");
            }
            if (c == '&' || c == '\t' || c == '\n' || c == '\r') {
                a.plain = false;
            }
        }
        p = close + 1;
        a.localAt = attributeColon == std::string_view::npos ? 0 : attributeColon + 1;
        plain = plain && a.localAt == 0 && a.plain && !StartsWith(a.qualified, "xmlns");
        attributes_.push_back(a);
    }
    at_ = static_cast<std::size_t>(p - data_);
    // Whole: now the checks that need all of it.
    if (openAt_.size() >= kMaxXmlDepth) {
        fail("元素套了超过 " + std::to_string(kMaxXmlDepth) + " 层");
    }
    // A tag with no prefix, no declaration, nothing to decode and at most one attribute has
    // nothing left to check. Two plain attributes still go through, as they may share a name.
    if (!plain || localAt_ > 0 || attributes_.size() > 1) {
        startOpened(openAt_.size() + 1, plain);
    }
    rootSeen_ = true;
    // The names of the open elements lie end to end in one string, with openAt_ holding where each
    // begins. Inside `<a><bc>` the string is "abc" and the places are 0 and 1, so closing an
    // element just cuts the string at its place.
    openAt_.push_back(openNames_.size());
    openNames_ += qualified_;
    token_ = Token::StartElement;
    endPending_ = empty;
    // An empty element is closed at once, as no end tag will come for lexEnd() to close it with.
    // next() gives its end token from endPending_.
    if (empty) {
        openNames_.resize(openAt_.back());
        openAt_.pop_back();
    }
    return Lexed::Token;
}

// The attributes of the start just read: namespaces declared and checked, references decoded,
// no attribute given twice.
void XmlStream::startOpened(std::size_t depth, bool plain) {
    const std::size_t count = attributes_.size();
    std::size_t kept = count;
    if (!plain) {
        kept = 0;
        for (std::size_t i = 0; i < count; ++i) {
            Attribute& a = attributes_[i];
            const std::string_view prefix =
                a.localAt > 0 ? a.qualified.substr(0, a.localAt - 1) : std::string_view();
            if (a.qualified == "xmlns" || prefix == "xmlns") {
                // The 6 steps over "xmlns:", so "xmlns:r" binds r, and plain "xmlns" binds the
                // empty prefix, the default namespace.
                bind(a, a.qualified == "xmlns" ? std::string_view() : a.qualified.substr(6), depth);
                continue;
            }
            // Moves the real attributes down over the declarations, in their order. `kept` never
            // passes i, so nothing is overwritten before it is read.
            attributes_[kept++] = a;
        }
        attributes_.resize(kept);
    }
    if (count > 1) {
        // Up to 16 attributes are compared pair by pair, 120 comparisons at most and no memory
        // taken. Beyond that the names are sorted, so that equal ones stand side by side and a tag
        // with very many attributes does not cost the square of their number.
        if (kept <= 16) {
            for (std::size_t i = 1; i < kept; ++i) {
                for (std::size_t j = 0; j < i; ++j) {
                    if (SameBytes(attributes_[i].qualified, attributes_[j].qualified)) {
                        fail("属性“" + std::string(attributes_[i].qualified) + "”写了两次");
                    }
                }
            }
        } else {
            std::vector<std::string_view> names;
            for (const Attribute& a : attributes_) {
                names.push_back(a.qualified);
            }
            std::sort(names.begin(), names.end());
            const auto twice = std::adjacent_find(names.begin(), names.end());
            if (twice != names.end()) {
                fail("属性“" + std::string(*twice) + "”写了两次");
            }
        }
    }
    // An element read apart may use prefixes declared on elements around it, which it does not
    // hold, so they are not checked there.
    if (!fragment_) {
        if (localAt_ > 0) {
            checkPrefix(qualified_.substr(0, localAt_ - 1));
        }
        for (const Attribute& a : attributes_) {
            if (a.localAt > 0) {
                checkPrefix(a.qualified.substr(0, a.localAt - 1));
            }
        }
    }
    if (plain) {
        return;
    }
    for (std::size_t i = 0; i < attributes_.size(); ++i) {
        if (!attributes_[i].plain && attributes_[i].raw.find('&') != std::string_view::npos) {
            decodedValue(i);  // a reference that is not right is an error now, used or not
        }
    }
}

void XmlStream::bind(const Attribute& a, std::string_view prefix, std::size_t depth) {
    std::string uri;
    if (a.plain) {
        uri.assign(a.raw);
    } else {
        decode(a.raw, true, uri);
    }
    // `xmlns=""` is allowed and takes the default namespace away; a prefix cannot be undeclared
    // so.
    if (!prefix.empty() && uri.empty()) {
        fail("前缀“" + std::string(prefix) + "”的命名空间声明是空的");
    }
    if (uri.size() > kMaxXmlNamespaceUri) {
        fail("命名空间的名字超过 " + std::to_string(kMaxXmlNamespaceUri) + " 个字节");
    }
    // Counts the declarations in effect, not those of the whole document: next() drops an
    // element's own after its end.
    if (bindings_.size() >= kMaxXmlNamespaces) {
        fail("同时有效的命名空间声明超过 " + std::to_string(kMaxXmlNamespaces) + " 个");
    }
    bindings_.push_back({std::string(prefix), std::move(uri), depth});
    knownPrefixes_.clear();
}

// Prefixes found before are kept in knownPrefixes_, so that the same few, used on element after
// element, do not cost a walk through the bindings each time. The list holds good while the
// bindings stand, so both adding and dropping one clear it.
void XmlStream::checkPrefix(std::string_view prefix) {
    if (prefix == "xml") {
        return;
    }
    for (const std::string& known : knownPrefixes_) {
        if (known == prefix) {
            return;
        }
    }
    for (const Binding& b : bindings_) {
        if (b.prefix == prefix) {
            knownPrefixes_.emplace_back(prefix);
            return;
        }
    }
    fail("命名空间前缀“" + std::string(prefix) + "”没有声明");
}

XmlStream::Lexed XmlStream::lexEnd() {
    const char* p = data_ + at_ + 2;
    const char* const end = data_ + size_;
    const char* gt = FindByte(p, static_cast<std::size_t>(end - p), '>');
    if (gt == nullptr) {
        return Lexed::More;
    }
    // White space may follow the name but not come before it: `</a >` is right, while `</ a>`
    // leaves an a after the empty name and fails.
    const char* nameEnd = p;
    while (nameEnd < gt && NameByte(*nameEnd)) {
        ++nameEnd;
    }
    for (const char* q = nameEnd; q < gt; ++q) {
        if (!Space(*q)) {
            fail("结束标签写得不对");
        }
    }
    const std::string_view name(p, static_cast<std::size_t>(nameEnd - p));
    // An end tag must close the element opened last. Its name is the tail of openNames_ from the
    // last place kept.
    if (openAt_.empty() || !SameBytes(std::string_view(openNames_).substr(openAt_.back()), name)) {
        fail(openAt_.empty() ? "结束标签“" + std::string(name) + "”没有开始标签"
                             : "结束标签“" + std::string(name) + "”与开始标签“" +
                                   openNames_.substr(openAt_.back()) + "”不一致");
    }
    // The end token has a name of its own, so that end() and namespaceUri() work on it as on the
    // start.
    qualified_ = name;
    const std::size_t colon = FindByte(name, ':');
    localAt_ = colon == std::string_view::npos ? 0 : colon + 1;
    openNames_.resize(openAt_.back());
    openAt_.pop_back();
    at_ = static_cast<std::size_t>(gt + 1 - data_);
    token_ = Token::EndElement;
    popPending_ = true;
    return Lexed::Token;
}

XmlStream::Lexed XmlStream::lexBang() {
    const std::string_view rest(data_ + at_, size_ - at_);
    // Nine bytes are the length of "<![CDATA[" and of "<!DOCTYPE". With fewer, the kind may be
    // open still, unless a ">" among them shows that nothing more belongs to it.
    if (rest.size() < 9 && rest.find('>') == std::string_view::npos) {
        return Lexed::More;  // too short to tell what it is
    }
    if (rest.starts_with("<!--")) {
        // The first "--" after the opening must be the end, so the byte after it decides: `<!-- a
        // -- b -->` is refused at its middle. When that byte is not there yet, more is asked for.
        const std::size_t close = rest.find("--", 4);
        if (close == std::string_view::npos) {
            return Lexed::More;
        }
        if (close + 2 >= rest.size()) {
            return Lexed::More;
        }
        if (rest[close + 2] != '>') {
            fail("注释中不能有“--”");
        }
        at_ += close + 3;
        return Lexed::Passed;
    }
    if (rest.starts_with("<![CDATA[")) {
        if (openAt_.empty()) {
            fail("CDATA 段不在元素中");
        }
        const std::size_t close = rest.find("]]>", 9);
        if (close == std::string_view::npos) {
            return Lexed::More;
        }
        // The 9 is the length of "<![CDATA[". References in a section are plain characters, so
        // `&amp;` stays five of them; hence the text counts as plain.
        rawText_ = rest.substr(9, close - 9);
        plainText_ = true;
        cdata_ = true;
        at_ += close + 3;
        token_ = Token::Characters;
        return Lexed::Token;
    }
    if (rest.starts_with("<!DOCTYPE")) {
        if (rootSeen_ || doctypeSeen_ || fragment_) {
            fail("DTD 不在文档开头");
        }
        return lexDoctype(9);
    }
    fail("“<!”之后不是注释、CDATA 段或 DTD");
}

XmlStream::Lexed XmlStream::lexQuestion() {
    const std::string_view rest(data_ + at_, size_ - at_);
    const std::size_t close = rest.find("?>", 2);
    if (close == std::string_view::npos) {
        return Lexed::More;
    }
    std::size_t targetEnd = 2;
    while (targetEnd < close && NameByte(rest[targetEnd])) {
        ++targetEnd;
    }
    const std::string_view target = rest.substr(2, targetEnd - 2);
    if (target.empty()) {
        fail("处理指令没有名字");
    }
    // The target is compared without regard to case. The declaration itself gives no token, as
    // setFeed() has already taken the encoding from it.
    if (Lower(target) == "xml" && offset() != 0) {
        fail("XML 声明不在文档开头");
    }
    at_ += close + 2;
    return Lexed::Passed;
}

// The DTD: only its entity declarations count, those of text expanded where referenced.
XmlStream::Lexed XmlStream::lexDoctype(std::size_t from) {
    const std::string_view rest(data_ + at_, size_ - at_);
    std::size_t i = from;
    std::size_t subsetBegin = std::string_view::npos;
    std::size_t subsetEnd = std::string_view::npos;
    char quote = 0;
    // Looks for the ">" that ends the DTD, past those in quotes and those between "[" and "]",
    // where the declarations have their own. Comments inside the brackets are stepped over whole,
    // as an apostrophe in one would otherwise open a quote and hide the end.
    for (; i < rest.size(); ++i) {
        const char c = rest[i];
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (subsetBegin != std::string_view::npos && subsetEnd == std::string_view::npos) {
            if (c == ']') {
                subsetEnd = i;
            } else if (rest.substr(i, 4) == "<!--") {
                const std::size_t close = rest.find("-->", i + 4);
                if (close == std::string_view::npos) {
                    return Lexed::More;
                }
                // Stops on the comment's ">", which the loop's own step then passes.
                i = close + 2;
            }
        } else if (c == '[' && subsetBegin == std::string_view::npos) {
            subsetBegin = i + 1;
        } else if (c == '>') {
            break;
        }
    }
    if (i >= rest.size()) {
        return Lexed::More;
    }
    if (subsetBegin != std::string_view::npos && subsetEnd != std::string_view::npos) {
        const std::string_view subset = rest.substr(subsetBegin, subsetEnd - subsetBegin);
        std::size_t after = 0;
        // Runs once the DTD is whole, so a DTD met in pieces does not declare its entities twice
        // over. For `<!ENTITY n "42">` the name is n and the text 42, kept as written; references
        // in it are read when n is expanded.
        for (std::size_t at; (at = subset.find("<!ENTITY", after)) != std::string_view::npos;) {
            after = at + 8;
            std::size_t k = after;
            while (k < subset.size() && Space(subset[k])) {
                ++k;
            }
            if (k < subset.size() && subset[k] == '%') {
                continue;  // a parameter entity: the DTD's own business
            }
            const std::size_t nameBegin = k;
            while (k < subset.size() && NameByte(subset[k])) {
                ++k;
            }
            if (k - nameBegin > kMaxXmlName) {
                fail("实体的名字超过 " + std::to_string(kMaxXmlName) + " 个字节");
            }
            const std::string name(subset.substr(nameBegin, k - nameBegin));
            while (k < subset.size() && Space(subset[k])) {
                ++k;
            }
            if (name.empty() || k >= subset.size() || (subset[k] != '"' && subset[k] != '\'')) {
                continue;  // an external entity, which is not read
            }
            const std::size_t close = subset.find(subset[k], k + 1);
            if (close == std::string_view::npos) {
                fail("实体“" + name + "”的声明写得不对");
            }
            // A name already declared is let through at the limit, as it takes no new place.
            if (entities_.size() >= kMaxXmlEntities && !entities_.contains(name)) {
                fail("DTD 声明了超过 " + std::to_string(kMaxXmlEntities) + " 个实体");
            }
            // The first declaration of a name stands and later ones change nothing, as XML has it;
            // try_emplace leaves an existing entry alone.
            entities_.try_emplace(name, subset.substr(k + 1, close - k - 1));
            after = close + 1;  // the next declaration is looked for past this one's text
        }
    }
    doctypeSeen_ = true;
    at_ += i + 1;
    return Lexed::Passed;
}

// Must be called while the reader stands on a start token. It looks for the matching end by
// counting tags, without building tokens, and leaves the reader as if the end token had just been
// given, so that next() goes on after the element. Names of end tags inside are not compared here.
void XmlStream::takeElement(std::string& bytes, std::size_t most) {
    // An empty element was closed by lexStart() and its one tag is all there is. The pending end
    // is taken back, as the element counts as passed.
    if (endPending_) {
        endPending_ = false;
        popPending_ = true;
        appendTaken(std::string_view(data_ + tokenAt_, at_ - tokenAt_), bytes, most);
        return;
    }
    // tokenAt_ stays on the element's start while blocks are added: `scan` is how far it is
    // looked through, from there.
    std::size_t scan = at_ - tokenAt_;
    std::size_t depth = 1;
    for (;;) {
        // Taken anew each round, since fill() may have moved the buffer; `scan` is counted from
        // the element's start and stays right.
        const char* const begin = data_ + tokenAt_;
        const std::size_t size = size_ - tokenAt_;
        bool more = false;
        while (depth > 0) {
            const char* lt = FindByte(begin + scan, size - scan, '<');
            if (lt == nullptr) {
                scan = size;
                more = true;
                break;
            }
            const std::size_t at = static_cast<std::size_t>(lt - begin);
            const std::string_view rest(lt, size - at);
            std::size_t close = std::string_view::npos;
            // The same nine bytes as in lexBang(). A short tag such as `</c>` at the end of the
            // buffer is still recognised, because its ">" is in view.
            if (rest.size() < 9) {
                // Too short to tell what it is unless it ends here.
                close = FindByte(rest, '>');
                if (close == std::string_view::npos) {
                    more = true;
                    break;
                }
            }
            if (StartsWith(rest, "<!--")) {
                // From here `close` is the place of the construct's last byte: "-->" and "]]>" end
                // 2 past where they are found, "?>" 1 past. Tags inside a comment or CDATA section
                // are thus stepped over and do not count.
                close = rest.find("-->", 4);
                close = close == std::string_view::npos ? close : close + 2;
            } else if (StartsWith(rest, "<![CDATA[")) {
                close = rest.find("]]>", 9);
                close = close == std::string_view::npos ? close : close + 2;
            } else if (StartsWith(rest, "<?")) {
                close = rest.find("?>", 2);
                close = close == std::string_view::npos ? close : close + 1;
            } else if (StartsWith(rest, "</")) {
                close = FindByte(rest, '>', 2);
                if (close != std::string_view::npos) {
                    --depth;
                }
            } else {
                // A start tag: its end is the first '>' outside its attributes' quotes.
                char quote = 0;
                close = std::string_view::npos;
                for (std::size_t k = 1; k < rest.size(); ++k) {
                    const char c = rest[k];
                    if (quote != 0) {
                        quote = c == quote ? 0 : quote;
                    } else if (c == '"' || c == '\'') {
                        quote = c;
                    } else if (c == '>') {
                        close = k;
                        break;
                    } else if (c == '<') {
                        fail("标签中不能有“<”");
                    }
                }
                // The byte before ">" tells an empty element, which opens nothing. In
                // `<row><c/><c>1</c></row>` the depth stays 1 at the first c, goes to 2 and back
                // at the second, and reaches 0 at the end of row.
                if (close != std::string_view::npos && rest[close - 1] != '/') {
                    if (++depth > kMaxXmlDepth) {
                        fail("元素套了超过 " + std::to_string(kMaxXmlDepth) + " 层");
                    }
                }
            }
            // The construct is cut off, so the next round starts again at its "<". Its effect on
            // the depth has not been counted, as that waits for the end to be found.
            if (close == std::string_view::npos) {
                more = true;
                scan = at;
                break;
            }
            scan = at + close + 1;
        }
        if (!more) {
            // Copied before anything else changes, as `begin` looks into the buffer. Then the
            // element is closed as lexEnd() would do it.
            appendTaken(std::string_view(begin, scan), bytes, most);
            at_ = tokenAt_ + scan;
            openNames_.resize(openAt_.back());
            openAt_.pop_back();
            popPending_ = true;
            token_ = Token::EndElement;
            return;
        }
        if (size > most) {
            throw XmlError{XmlError::Kind::TooLong, {}};
        }
        // Asks for twice what is there, so that a long element takes few rounds. The feed ending
        // inside the element means the document is cut off.
        if (!fill(std::max<std::size_t>(size * 2, 1))) {
            throw XmlError{XmlError::Kind::Incomplete, {}};
        }
    }
}

// An element taken whole, the references to the DTD's entities in it expanded: the reader it
// goes to knows no DTD. Only references are looked at; the rest is for that reader to judge.
void XmlStream::appendTaken(std::string_view element, std::string& bytes, std::size_t most) {
    if (entities_.empty()) {
        bytes.append(element);
        return;
    }
    // What `bytes` held before is not this element's.
    const std::size_t limit = bytes.size() + most;
    std::size_t i = 0;
    while (i < element.size()) {
        const std::size_t lt = std::min(element.find('<', i), element.size());
        appendExpanded(element.substr(i, lt - i), false, bytes, limit);
        if (lt == element.size()) {
            break;
        }
        const std::string_view rest = element.substr(lt);
        std::size_t close = std::string_view::npos;
        if (rest.starts_with("<!--") || rest.starts_with("<![CDATA[") || rest.starts_with("<?") ||
            rest.starts_with("</")) {
            // The third byte tells "<!--" from "<![CDATA[". These constructs are copied unchanged,
            // since references in them are not expanded.
            const std::string_view end = rest[1] == '!'   ? (rest[2] == '-' ? "-->" : "]]>")
                                         : rest[1] == '?' ? "?>"
                                                          : ">";
            close = rest.find(end, 2);
            close = close == std::string_view::npos ? rest.size() : close + end.size();
            bytes.append(rest.substr(0, close));
        } else {
            // A start tag: its values expanded, the rest as it is.
            bytes += '<';
            std::size_t k = 1;
            // Quotes are followed so that a ">" inside a value does not end the tag.
            while (k < rest.size() && rest[k] != '>') {
                const char c = rest[k];
                if (c != '"' && c != '\'') {
                    bytes += c;
                    ++k;
                    continue;
                }
                const std::size_t quote = std::min(rest.find(c, k + 1), rest.size());
                bytes += c;
                appendExpanded(rest.substr(k + 1, quote - k - 1), true, bytes, limit);
                bytes.append(rest.substr(quote, 1));
                k = std::min(quote + 1, rest.size());  // a value the element's end cuts off
            }
            close = std::min(k + 1, rest.size());
            bytes.append(rest.substr(k, close - k));
        }
        i = lt + close;
    }
    // Bytes copied without any reference are not measured on the way, so the whole is measured
    // once more here.
    if (bytes.size() > limit) {
        throw XmlError{XmlError::Kind::TooLong, {}};
    }
}

// Text or a value with the references to the DTD's entities in it expanded, escaped again so
// that it reads back as it would have in place; TooLong when `bytes` grows past `limit`.
void XmlStream::appendExpanded(std::string_view raw, bool attribute, std::string& bytes,
                               std::size_t limit) {
    for (std::size_t i = 0; i < raw.size();) {
        // With n declared as `a&lt;b`, the text `x&n;y` comes out as `xa&lt;by`: the entity is
        // decoded to "a<b" and its "<" escaped again.
        const std::size_t amp = std::min(raw.find('&', i), raw.size());
        bytes.append(raw.substr(i, amp - i));
        if (amp == raw.size()) {
            break;
        }
        std::size_t nameEnd = amp + 1;
        while (nameEnd < raw.size() && nameEnd - amp <= kMaxXmlName && NameByte(raw[nameEnd])) {
            ++nameEnd;
        }
        const std::string_view name = raw.substr(amp + 1, nameEnd - amp - 1);
        // Not an entity of the DTD: the "&" alone is copied and the rest follows as ordinary
        // bytes. Thus `&amp;` and `&#10;` pass unchanged, and a wrong reference is left for the
        // next reader to refuse.
        if (nameEnd == raw.size() || raw[nameEnd] != ';' || !entities_.contains(name)) {
            bytes += '&';
            i = amp + 1;
            continue;
        }
        expandedTaken_.clear();
        // The reference goes through decode() alone, so the limits on depth, size and work hold
        // here as they do for text read in place.
        decode(raw.substr(amp, nameEnd + 1 - amp), attribute, expandedTaken_);
        for (const char c : expandedTaken_) {
            // The result will be parsed again, so a character that came out of an entity must not
            // turn into markup there. Quotes are escaped in values, where one of them would end
            // the value.
            switch (c) {
                case '&':
                    bytes += "&amp;";
                    break;
                case '<':
                    bytes += "&lt;";
                    break;
                case '>':
                    bytes += "&gt;";
                    break;
                case '"':
                    bytes += attribute ? "&quot;" : "\"";
                    break;
                case '\'':
                    bytes += attribute ? "&apos;" : "'";
                    break;
                case '\t':
                    bytes += attribute ? "&#9;" : "\t";
                    break;
                case '\n':
                    bytes += attribute ? "&#10;" : "\n";
                    break;
                case '\r':
                    bytes += "&#13;";
                    break;
                default:
                    bytes += c;
            }
        }
        // Measured after each reference, so that many expansions in one long text stop soon after
        // the limit and not at the end of the text.
        if (bytes.size() > limit) {
            throw XmlError{XmlError::Kind::TooLong, {}};
        }
        i = nameEnd + 1;
    }
}

// The result is a view into the text given, and is empty when that is all white space.
std::string_view XmlTrimmed(std::string_view text) {
    while (!text.empty() && Space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && Space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

namespace {

// The whole trimmed text must be the number: "12a", an empty text and a value out of the type's
// range give 0 with `ok` false. Since a real 0 looks the same, a caller that must tell them apart
// has to pass `ok`.
template <typename Integer>
Integer ReadInteger(std::string_view text, bool* ok) {
    text = XmlTrimmed(text);
    // from_chars takes no "+", so one is removed. Before a "-" it is left in place, so that "+-5"
    // fails instead of reading as -5.
    if (!text.empty() && text.front() == '+' && (text.size() < 2 || text[1] != '-')) {
        text.remove_prefix(1);
    }
    Integer value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    const bool read = !text.empty() && error == std::errc() && end == text.data() + text.size();
    if (ok != nullptr) {
        *ok = read;
    }
    return read ? value : 0;
}

}  // namespace

int XmlInt(std::string_view text, bool* ok) {
    return ReadInteger<int>(text, ok);
}

// A minus sign is not accepted for this type: "-1" fails and gives 0 rather than wrapping to a
// huge value.
unsigned long long XmlUnsigned(std::string_view text, bool* ok) {
    return ReadInteger<unsigned long long>(text, ok);
}

}  // namespace vantrel::plan
