// A streaming XML reader made for the parts of workbooks: it is fed a part a block at a time
// as it inflates and gives it token by token, every name, attribute and text a view of the
// bytes read, decoded only where they hold something to decode. Nothing is allocated per
// element once the buffers have grown to the part's largest token.
//
// It reads what QXmlStreamReader reads, the same way: the five entities and character
// references decoded, entities declared in the document's own DTD expanded (those that hold
// text, not markup), line ends and attribute white space normalised, namespaces resolved,
// and whatever is not well-formed refused. A part in another encoding than UTF-8 is
// transcoded to it first. What it gives is UTF-8 of characters XML allows, whatever the
// blocks; and neither its memory nor its work grows with what the part claims: names,
// attributes, namespaces, entities and what they expand to are bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plan/bytes.h"

namespace vantrel::plan {

// The longest token (a tag, a text) read, and the deepest nesting of elements: no sheet comes
// near either, so more is a file made to exhaust memory.
inline constexpr std::size_t kMaxXmlToken = 16 << 20;
inline constexpr std::size_t kMaxXmlDepth = 4096;
// The longest name (of an element, an attribute, an entity), the most attributes one element
// may have, and the most namespace declarations in force at once with the longest name one
// may give: what open elements keep stays small however deep they nest.
inline constexpr std::size_t kMaxXmlName = 1024;
inline constexpr std::size_t kMaxXmlAttributes = 1024;
inline constexpr std::size_t kMaxXmlNamespaces = 256;
inline constexpr std::size_t kMaxXmlNamespaceUri = 4096;
// The most entities a DTD may declare, and how deep their references may nest.
inline constexpr std::size_t kMaxXmlEntities = 1024;
inline constexpr std::size_t kMaxEntityDepth = 8;
// The most one entity reference may expand to, as QXmlStreamReader's default.
inline constexpr std::size_t kMaxEntityExpansion = 4096;
// What entities may expand to in a whole document, counted in the bytes their expansions look
// through: this many times the bytes read so far, and this much besides.
inline constexpr std::uint64_t kEntityAmplification = 4;
inline constexpr std::uint64_t kEntityAllowance = 1 << 20;

struct XmlError {
    enum class Kind {
        Malformed,   // not well-formed XML: `detail` says what and where
        Incomplete,  // the document ends inside an element, or before one
        TooLong,     // a token longer than its bound
        Amplified,   // entities expand to more than the document may: `detail` says where
    };
    Kind kind = Kind::Malformed;
    std::string detail;  // for the user, in Chinese (UTF-8)
};

class XmlStream {
public:
    // Puts the next block of the document into its argument (replacing what it held); false
    // at the document's end. It may throw whatever its source throws.
    using Feed = std::function<bool(std::string&)>;

    enum class Token { None, StartElement, EndElement, Characters, EndDocument };

    // A whole document, read a block at a time.
    explicit XmlStream(Feed feed);
    // One element and what it holds, as takeElement() gave them from a stream that checked
    // their encoding; the bytes are not copied and must outlive the reading. Prefixes need not
    // be declared in them (they name no namespace here).
    explicit XmlStream(std::string_view element);
    // Reads another such element, keeping the buffers grown so far.
    void reset(std::string_view element);

    XmlStream(const XmlStream&) = delete;
    XmlStream& operator=(const XmlStream&) = delete;

    // The next token; false at the end of the document. Comments, processing instructions
    // and the DTD are passed over; so is white space outside the root element. An empty
    // element gives its start and then its end. Throws XmlError.
    bool next();

    Token token() const { return token_; }
    bool isStart() const { return token_ == Token::StartElement; }
    bool isEnd() const { return token_ == Token::EndElement; }
    bool isCharacters() const { return token_ == Token::Characters; }
    bool start(std::string_view local) const { return isStart() && SameBytes(name(), local); }
    bool end(std::string_view local) const { return isEnd() && SameBytes(name(), local); }

    // Of the element started or ended: its local name, its name as written ("table:name"),
    // its namespace's URI.
    std::string_view name() const { return qualified_.substr(localAt_); }
    std::string_view qualifiedName() const { return qualified_; }
    std::string_view namespaceUri() const;

    // The attributes of the element started, in the order written, namespace declarations
    // left out.
    std::size_t attributeCount() const { return attributes_.size(); }
    std::string_view attributeName(std::size_t i) const {
        return attributes_[i].qualified.substr(attributes_[i].localAt);
    }
    std::string_view attributeQualifiedName(std::size_t i) const {
        return attributes_[i].qualified;
    }
    // The first attribute of that local name, or of that name as written.
    std::optional<std::size_t> find(std::string_view local) const;
    std::optional<std::size_t> findQualified(std::string_view qualified) const;
    // An attribute's value, decoded; good until the next token.
    std::string_view value(std::size_t i);
    // The value of the first attribute of that local name; empty when there is none.
    std::string_view attribute(std::string_view local) {
        const auto i = find(local);
        return i ? value(*i) : std::string_view();
    }
    bool has(std::string_view local) const { return find(local).has_value(); }
    std::string_view qualified(std::string_view name) {
        const auto i = findQualified(name);
        return i ? value(*i) : std::string_view();
    }

    // The characters read, decoded; good until the next token.
    std::string_view text();
    // A CDATA section's characters, which are never decoded.
    bool isCdata() const { return cdata_; }

    // Standing on a start element: its bytes up to and with its end appended to `bytes`, for
    // the constructor from an element to read; the next token is the one after its end. Only
    // the markup's bounds are looked at here. Throws XmlError: TooLong past `most` bytes.
    void takeElement(std::string& bytes, std::size_t most);

    // Bytes of the document before the current token.
    std::uint64_t offset() const { return passed_ + tokenAt_; }

private:
    struct Attribute {
        std::string_view qualified;
        std::size_t localAt = 0;
        std::string_view raw;  // between the quotes
        bool plain = true;     // nothing in it to decode or normalise
        bool decoded = false;  // its decoded value is in decoded_
    };
    struct Binding {
        std::string prefix;
        std::string uri;
        std::size_t depth = 0;  // of the element that declared it
    };
    enum class Lexed { Token, Passed, More };

    void setFeed(Feed feed);
    void clear();
    bool fill(std::size_t wanted);
    void check();
    Lexed lex();
    Lexed lexText();
    Lexed lexStart();
    Lexed lexEnd();
    Lexed lexBang();
    Lexed lexQuestion();
    Lexed lexDoctype(std::size_t from);
    void startOpened(std::size_t depth, bool plain);
    void bind(const Attribute& a, std::string_view prefix, std::size_t depth);
    void checkPrefix(std::string_view prefix);
    [[noreturn]] void fail(std::string_view what) const;
    [[noreturn]] static void failAt(std::uint64_t at, std::string_view what);
    void decode(std::string_view raw, bool attribute, std::string& out);
    void decodeInto(std::string_view raw, bool attribute, std::string& out, std::size_t limit);
    void expand(std::string_view name, std::string_view literal, bool attribute, std::string& out,
                std::size_t limit);
    std::string_view decodedValue(std::size_t i);
    void appendTaken(std::string_view element, std::string& bytes, std::size_t most);
    void appendExpanded(std::string_view raw, bool attribute, std::string& bytes,
                        std::size_t limit);

    Feed feed_;
    bool fragment_ = false;
    bool ended_ = false;          // the feed has given its last block
    std::string buffer_;          // bytes read and not yet passed (a whole document)
    std::string block_;           // the feed's last block
    const char* data_ = nullptr;  // the bytes read: buffer_'s, or the element's
    std::size_t size_ = 0;
    std::size_t at_ = 0;       // where the next token starts
    std::size_t tokenAt_ = 0;  // where the current one started
    // Checked as UTF-8 up to here; what follows is the start of a character cut by the end
    // of the last block, which the lexer does not see (size_ ends here too).
    std::size_t checked_ = 0;
    std::uint64_t passed_ = 0;  // bytes passed before data_'s first

    Token token_ = Token::None;
    std::string_view qualified_;
    std::size_t localAt_ = 0;
    std::vector<Attribute> attributes_;
    std::vector<std::string> decoded_;   // by attribute, kept grown
    std::size_t attributesDecoded_ = 0;  // the bytes decoded into them for this element
    std::string_view rawText_;
    bool plainText_ = true;
    bool cdata_ = false;
    std::string decodedText_;

    // The open elements: their names as written, one after another, and where each starts.
    std::string openNames_;
    std::vector<std::size_t> openAt_;
    bool rootSeen_ = false;
    bool doctypeSeen_ = false;
    bool endPending_ = false;  // an empty element's start was given: its end comes next
    bool popPending_ = false;  // an end was given: its bindings go at the next token
    std::vector<Binding> bindings_;
    std::vector<std::string> knownPrefixes_;  // bound, since bindings_ last changed
    std::map<std::string, std::string, std::less<>> entities_;  // declared in the DTD
    std::vector<std::string_view> expanding_;  // the entities being expanded, outermost first
    std::uint64_t entityWork_ = 0;             // bytes looked through in expansions
    std::string expandedTaken_;                // one reference's text, in a taken element
};

// Text with the white space XML allows around it (space, tab, line ends) taken off.
std::string_view XmlTrimmed(std::string_view text);

// An attribute's or a text's integer as QString::toInt() and toULongLong() read one: white
// space around it and a sign allowed; 0, and `ok` false, for anything else or out of range.
int XmlInt(std::string_view text, bool* ok = nullptr);
unsigned long long XmlUnsigned(std::string_view text, bool* ok = nullptr);

}  // namespace vantrel::plan
