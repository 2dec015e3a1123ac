#include "plan/csv.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "plan/bytes.h"
#include "plan/text.h"

namespace vantrel::plan {
namespace {

constexpr std::size_t kBlock = 1 << 20;

// The form of the encoding named, as the seam's table has it: GBK and the like are System.
platform::text_codec::Form FormOf(std::string_view encoding) {
    const platform::text_codec::Encoding* found = platform::text_codec::Find(encoding);
    return found != nullptr ? found->form : platform::text_codec::Form::System;
}

// Writes `field` at `out`, which has room for it quoted with every byte a doubled quote,
// quoted only where it must be; returns where it ends.
char* WriteField(char* out, std::string_view field) {
    // Copied as it stands until a byte shows that it must be quoted.
    char* const text = out;
    for (const char c : field) {
        if (static_cast<unsigned char>(c) <= ',' &&
            (c == ',' || c == '"' || c == '\n' || c == '\r')) {
            out = text;
            *out++ = '"';
            for (const char q : field) {
                if (q == '"') {
                    *out++ = '"';
                }
                *out++ = q;
            }
            *out++ = '"';
            break;
        }
        *out++ = c;
    }
    return out;
}

}  // namespace

CsvReader::CsvReader(std::FILE* in, std::string_view encoding, char separator)
    : in_(in), separator_(separator), encoding_(encoding) {
    for (const char c : {separator, '\n', '\r', '"'}) {
        ends_[static_cast<unsigned char>(c)] = true;
    }
    using platform::text_codec::Form;
    const Form form = FormOf(encoding);
    if (form == Form::Utf16Le) {
        utf16_ = Utf16::LittleEndian;
    } else if (form == Form::Utf16Be) {
        utf16_ = Utf16::BigEndian;
    } else if (form == Form::Utf16ByMark) {
        utf16_ = Utf16::ByMark;
    } else if (form != Form::Utf8) {
        // An encoding no system has reads as no text at all, refused at the first line.
        decoder_ = platform::OpenTextDecoder(encoding);
        known_ = decoder_ != nullptr;
    }
}

namespace {

// The first byte of `text` that is no part of valid UTF-8 or is a NUL; text.size() when there
// is none. `cut` is where a character that the text's end cuts off starts, else text.size().
std::size_t FirstBadUtf8(std::string_view text, std::size_t& cut) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    cut = n;
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    for (std::size_t i = 0; i < n;) {
        if (n - i >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, p + i, 8);
            if (((word | ((word - kOnes) & ~word)) & kHighs) == 0) {
                i += 8;  // eight ASCII bytes, none of them NUL
                continue;
            }
        }
        const unsigned c = p[i];
        if (c != 0 && c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned low = 0x80;  // the second byte's range: no overlong forms, no surrogates
        unsigned high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : low;
            high = c == 0xED ? 0x9F : high;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : low;
            high = c == 0xF4 ? 0x8F : high;
        } else {
            return i;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k == n) {
                cut = i;
                return n;
            }
            const unsigned b = p[i + k];
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) {
                return i;
            }
        }
        i += length;
    }
    return n;
}

// How many lines `text` ends: LF, CRLF and CR alone each end one.
std::int64_t LineEnds(std::string_view text) {
    std::int64_t ends = std::count(text.begin(), text.end(), '\n');
    if (FindByte(text.data(), text.size(), '\r') == nullptr) {
        return ends;
    }
    ends = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
            ++ends;
        }
    }
    return ends;
}

char* PutUtf8(char* out, char32_t c) {
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | c >> 6);
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | c >> 12);
        *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | c >> 18);
        *out++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string TooLong() {
    return Formatted("这一行超过 %1 MB，不是表格的一行（表格的一个单元格最多 32767 个字符）",
                     kMaxCsvRecordBytes >> 20);
}

std::string TooManyFields() {
    return Formatted("字段超过 %1 个，比表格能有的列还多", kMaxCsvFields);
}

std::string FieldTooLong() {
    return Formatted("有一个字段超过 %1 MB（表格的一个单元格最多 32767 个字符）",
                     kMaxCsvFieldBytes >> 20);
}

std::string Nul() {
    return "含有 NUL 字符（二进制数据，不是文字）";
}

}  // namespace

void CsvReader::refuseAt(std::size_t at, const std::string& why) const {
    throw CsvError(lineNow_ + LineEnds(std::string_view(buffer_.data() + at_, at - at_)), why);
}

void CsvReader::decodeUtf16(std::size_t got) {
    const auto* raw = reinterpret_cast<const unsigned char*>(raw_.data());
    if (utf16_ == Utf16::ByMark) {
        utf16_ =
            got >= 2 && raw[0] == 0xFE && raw[1] == 0xFF ? Utf16::BigEndian : Utf16::LittleEndian;
    }
    const bool little = utf16_ == Utf16::LittleEndian;
    auto unit = [&](std::size_t i) {
        return static_cast<char16_t>(little ? raw[i] | raw[i + 1] << 8 : raw[i] << 8 | raw[i + 1]);
    };
    char* out = buffer_.data() + end_;
    // Four ASCII units at a time, the high byte of each zero.
    const std::uint64_t high = little ? 0xFF80FF80FF80FF80 : 0x80FF80FF80FF80FF;
    const std::size_t low = little ? 0 : 1;
    std::size_t i = 0;
    for (; i + 1 < got; i += 2) {
        if (got - i >= 8) {
            std::uint64_t word = 0;  // in the order of a little-endian machine's
            std::memcpy(&word, raw + i, 8);
            if ((word & high) == 0) {
                for (std::size_t k = 0; k < 4; ++k) {
                    *out++ = static_cast<char>(raw[i + 2 * k + low]);
                }
                i += 6;
                continue;
            }
        }
        const char16_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 3 >= got) {
                break;  // its pair is in the next block, if anywhere
            }
            const char16_t next = unit(i + 2);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                out = PutUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00));
                i += 2;
                continue;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            end_ = static_cast<std::size_t>(out - buffer_.data());
            refuseAt(end_, "含有不成对的 UTF-16 代理项（文字编码有误）");
        }
        out = PutUtf8(out, c);
    }
    end_ = static_cast<std::size_t>(out - buffer_.data());
    carried_ = got - i;
    std::memmove(raw_.data(), raw_.data() + i, carried_);
    if (ended_ && carried_ > 0) {
        refuseAt(end_, carried_ == 1 ? "文件末尾多出一个字节（UTF-16 的文字是两个字节一个单位）"
                                     : "文件末尾的 UTF-16 代理项不成对（文字编码有误）");
    }
}

bool CsvReader::fill() {
    if (ended_) {
        return false;
    }
    // The bytes not yet read to the front; the buffer's memory is kept, not cleared again.
    const std::size_t kept = end_ - at_;
    std::memmove(buffer_.data(), buffer_.data() + at_, kept);
    checked_ -= std::min(checked_, at_);
    at_ = 0;
    // Room for a block as UTF-8, which takes no more than three bytes for two of UTF-16's.
    if (buffer_.size() < kept + kBlock + kBlock / 2 + 8) {
        buffer_.resize(kept + kBlock + kBlock / 2 + 8);
    }
    if (!known_) {
        refuseAt(at_, Formatted("不认识的编码“%1”", encoding_));
    }
    platform::Decoded decoded;
    if (utf16_ == Utf16::No && !decoder_) {
        const std::size_t got = std::fread(buffer_.data() + kept, 1, kBlock, in_);
        end_ = kept + got;
        ended_ = got < kBlock;
    } else if (utf16_ != Utf16::No) {
        raw_.resize(kBlock + 4);
        const std::size_t got = std::fread(raw_.data() + carried_, 1, kBlock, in_);
        ended_ = got < kBlock;
        end_ = kept;
        decodeUtf16(carried_ + got);
    } else {
        // The decoder keeps a character the block cuts off for the next, and stops at the
        // first bytes not in the encoding: the text before them is checked as any other.
        raw_.resize(kBlock);
        const std::size_t got = std::fread(raw_.data(), 1, kBlock, in_);
        ended_ = got < kBlock;
        buffer_.resize(kept);
        decoded = decoder_->decode(std::string_view(raw_.data(), got), buffer_, ended_);
        end_ = buffer_.size();
    }
    // What the decoders made is UTF-8 from whole characters: only a NUL can be wrong in it.
    std::size_t cut = end_ - checked_;
    const std::string_view fresh(buffer_.data() + checked_, end_ - checked_);
    std::size_t bad = checked_ + fresh.size();
    if (utf16_ == Utf16::No && !decoder_) {
        bad = checked_ + FirstBadUtf8(fresh, cut);  // which finds a NUL too
    } else if (const char* nul = FindByte(fresh.data(), fresh.size(), '\0')) {
        bad = checked_ + static_cast<std::size_t>(nul - fresh.data());
    }
    if (bad < end_) {
        refuseAt(bad,
                 buffer_[bad] != '\0' ? std::string("文字编码有误（不是有效的 UTF-8）") : Nul());
    }
    checked_ += cut;
    if (decoded.fault == platform::Decoded::Fault::Bad) {
        refuseAt(end_, Formatted("文字编码有误（不是有效的 %1）", encoding_));
    }
    if (decoded.fault == platform::Decoded::Fault::CutOff) {
        refuseAt(end_, "文件末尾的字符不完整（文字编码有误）");
    }
    if (ended_ && checked_ < end_) {
        refuseAt(checked_, "文件末尾的字符不完整（文字编码有误）");
    }
    if (ended_) {
        // Old DOS programs end a text file with Ctrl+Z after its last line (and some ERPs still
        // do): the mark alone on the last line is the file's end, no row.
        std::size_t last = end_;
        while (last > at_ && (buffer_[last - 1] == '\n' || buffer_[last - 1] == '\r')) {
            --last;
        }
        const bool alone =
            last == at_ + 1 ||
            (last >= at_ + 2 && (buffer_[last - 2] == '\n' || buffer_[last - 2] == '\r'));
        if (last > at_ && buffer_[last - 1] == '\x1A' && alone) {
            end_ = last - 1;
            checked_ = std::min(checked_, end_);
        }
    }
    if (!started_) {
        started_ = true;
        if (end_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) {
            at_ = 3;  // the byte-order mark
        }
    }
    return at_ < end_ || !ended_;
}

namespace {

// A record's fields with their texts (their strings written over, keeping their memory).
class Texts {
public:
    explicit Texts(std::vector<std::string>& fields) : fields_(fields) {}
    void startField() {
        if (count_ == fields_.size()) {
            fields_.emplace_back();
        }
        field_ = &fields_[count_++];
        field_->clear();
    }
    void append(const char* text, std::size_t size) { field_->append(text, size); }
    void append(char c) { *field_ += c; }
    [[nodiscard]] bool fieldEmpty() const { return field_->empty(); }
    void end() { fields_.resize(count_); }

private:
    std::vector<std::string>& fields_;
    std::size_t count_ = 0;
    std::string* field_ = nullptr;
};

// A record's fields as the cells of a row: Text, their texts as Texts writes them. A row is
// read into again and again, and keeps its memory, but not what one long field or one wide
// record took: rows kept for many records would otherwise each hold the most any had.
class Cells {
    static constexpr std::size_t kKeptFieldCapacity = 4096;
    static constexpr std::size_t kKeptCells = 64;

public:
    explicit Cells(Row& row) : row_(row) {}
    void startField() {
        if (count_ == row_.size()) {
            row_.emplace_back();
        }
        cell_ = &row_[count_++];
        if (cell_->text.capacity() > kKeptFieldCapacity) [[unlikely]] {
            std::string().swap(cell_->text);
        }
        cell_->text.clear();
        cell_->number.reset();
        cell_->kind = CellKind::Text;
    }
    void append(const char* text, std::size_t size) { cell_->text.append(text, size); }
    void append(char c) { cell_->text += c; }
    [[nodiscard]] bool fieldEmpty() const { return cell_->text.empty(); }
    void end() {
        row_.resize(count_);
        if (row_.capacity() > 2 * count_ + kKeptCells) {
            row_.shrink_to_fit();
        }
    }

private:
    Row& row_;
    std::size_t count_ = 0;
    Cell* cell_ = nullptr;
};

// Only how many fields a record has up to the last that is not empty.
class Widths {
public:
    void startField() {
        ++count_;
        fieldEmpty_ = true;
    }
    void append(const char* /*text*/, std::size_t size) {
        if (size > 0) {
            append('\0');
        }
    }
    void append(char /*c*/) {
        fieldEmpty_ = false;
        used_ = count_;
    }
    [[nodiscard]] bool fieldEmpty() const { return fieldEmpty_; }
    void end() {}
    [[nodiscard]] std::size_t used() const { return used_; }

private:
    std::size_t count_ = 0;
    std::size_t used_ = 0;
    bool fieldEmpty_ = true;
};

// One record's fields from `bytes`, all of the record but its line end, which starts on
// sheet line `line`. Throws CsvError where a quote stands where none may or a quoted field
// never ends.
template <class Record>
void Parse(std::string_view bytes, std::int64_t line, char separator,
           const std::array<bool, 256>& ends, Record& record) {
    const char* text = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t fields = 0;
    if (FindByte(text, size, '"') == nullptr) {
        // Most records have no quotes: their fields are found straight off the bytes.
        for (std::size_t from = 0;;) {
            std::size_t to = from;  // fields are short: a plain loop, not a search
            while (to < size && text[to] != separator) {
                ++to;
            }
            if (++fields > kMaxCsvFields) {
                throw CsvError(line, TooManyFields());
            }
            if (to - from > kMaxCsvFieldBytes) {
                throw CsvError(line, FieldTooLong());
            }
            record.startField();
            record.append(text + from, to - from);
            if (to == size) {
                break;
            }
            from = to + 1;
        }
        record.end();
        return;
    }
    enum class State { FieldStart, Plain, Quoted, QuoteInQuoted };
    State state = State::FieldStart;
    std::size_t fieldBytes = 0;
    std::int64_t fieldLine = line;
    auto startField = [&] {
        if (++fields > kMaxCsvFields) {
            throw CsvError(line, TooManyFields());
        }
        fieldBytes = 0;
        fieldLine = line;
        record.startField();
    };
    auto grown = [&](std::size_t more) {
        fieldBytes += more;
        if (fieldBytes > kMaxCsvFieldBytes) {
            throw CsvError(fieldLine, FieldTooLong());
        }
    };
    startField();
    std::int64_t quoteLine = 0;
    for (std::size_t at = 0; at < size;) {
        const char c = text[at++];
        switch (state) {
            case State::FieldStart:
            case State::Plain:
                if (c == separator) {
                    startField();
                    state = State::FieldStart;
                } else if (c == '"') {
                    if (state == State::Plain) {
                        throw CsvError(line, "没有加引号的字段中出现了双引号");
                    }
                    state = State::Quoted;
                    quoteLine = line;
                } else {
                    // The rest of a plain field at once. (In UTF-8 no byte of a longer
                    // character is one of those that end it.)
                    std::size_t to = at;
                    while (to < size && !ends[static_cast<unsigned char>(text[to])]) {
                        ++to;
                    }
                    grown(to - at + 1);
                    record.append(text + at - 1, to - at + 1);
                    at = to;
                    state = State::Plain;
                }
                break;
            case State::Quoted:
                if (c == '"') {
                    state = State::QuoteInQuoted;
                } else {
                    if (c == '\n') {
                        ++line;
                    }
                    grown(1);
                    record.append(c);
                }
                break;
            case State::QuoteInQuoted:
                if (c == '"') {
                    grown(1);
                    record.append(c);  // a doubled quote stands for one
                    state = State::Quoted;
                } else if (c == separator) {
                    state = State::Plain;
                    --at;  // ends the field as after any other character
                } else {
                    throw CsvError(line, "引号结束后、分隔符之前还有字符");
                }
                break;
        }
    }
    if (state == State::Quoted) {
        throw CsvError(quoteLine, "引号中的字段一直没有结束");
    }
    record.end();
}

}  // namespace

std::optional<std::string_view> CsvReader::record() {
    for (;;) {
        // Most records are a line without quotes that the buffer holds whole, ending in LF or
        // CRLF: three searches find it.
        const char* begin = buffer_.data() + at_;
        const std::size_t window = std::min<std::size_t>(end_ - at_, 1 << 12);
        if (const auto* lf = plainLines_ ? FindByte(begin, window, '\n') : nullptr;
            lf != nullptr && lf != begin) {
            const char* end = lf[-1] == '\r' ? lf - 1 : lf;
            const auto length = static_cast<std::size_t>(end - begin);
            if (length > 0 && FindByte(begin, length, '"') == nullptr &&
                FindByte(begin, length, '\r') == nullptr) {
                recordLine_ = lineNow_++;
                at_ += static_cast<std::size_t>(lf + 1 - begin);
                return std::string_view(begin, length);
            }
        }
        // Any other (an empty line, quotes, a line the buffer ends in, lines ending in CR
        // alone) is found byte by byte.
        // Offsets from at_, which stay right when fill() moves the bytes.
        std::size_t i = 0;
        std::size_t end = 0;   // of the record
        std::size_t next = 0;  // where the next one starts
        bool quoted = false;
        bool fieldStart = true;
        bool quotes = false;  // whether it has a quoted field
        for (;;) {
            if (at_ + i >= end_) {
                if (i > kMaxCsvRecordBytes) {
                    throw CsvError(lineNow_, TooLong());
                }
                if (!fill()) {
                    end = next = i;  // the last record has no line end, or there is none
                    break;
                }
                continue;
            }
            const char* bytes = buffer_.data() + at_;
            const std::size_t size = end_ - at_;
            if (quoted) {
                const char* quote = FindByte(bytes + i, size - i, '"');
                if (quote == nullptr) {
                    i = size;
                    continue;
                }
                const auto q = static_cast<std::size_t>(quote - bytes);
                if (q + 1 >= size) {
                    if (fill() || at_ + q + 1 < end_) {
                        continue;  // i stays before the quote, to look at it again
                    }
                    end = next = q + 1;  // the closing quote is the input's last byte
                    break;
                }
                if (bytes[q + 1] == '"') {
                    i = q + 2;  // a doubled quote
                } else {
                    quoted = false;
                    fieldStart = false;
                    i = q + 1;
                }
                continue;
            }
            while (i < size && !ends_[static_cast<unsigned char>(bytes[i])]) {
                ++i;
                fieldStart = false;
            }
            if (i == size) {
                continue;
            }
            const char c = bytes[i];
            if (c == separator_) {
                fieldStart = true;
                ++i;
            } else if (c == '"') {
                // Only a quote at a field's start opens one; any other is Parse's to refuse.
                quoted = fieldStart;
                quotes = quotes || quoted;
                fieldStart = false;
                ++i;
            } else {  // LF, or CR alone or before LF
                end = i;
                next = i + 1;
                if (c == '\r') {
                    if (at_ + next >= end_) {
                        fill();
                    }
                    if (at_ + next < end_ && buffer_[at_ + next] == '\n') {
                        ++next;
                    } else if (at_ + next < end_) {
                        plainLines_ = false;  // lines end in CR alone: no use looking for LF
                    }
                }
                break;
            }
        }
        if (end == 0) {
            if (next == 0) {
                return std::nullopt;  // the end of the input
            }
            at_ += next;
            ++lineNow_;  // an empty line: no record
            continue;
        }
        if (end > kMaxCsvRecordBytes) {
            throw CsvError(lineNow_, TooLong());
        }
        const std::string_view bytes(buffer_.data() + at_, end);
        recordLine_ = lineNow_;
        lineNow_ += 1 + (quotes ? std::count(bytes.begin(), bytes.end(), '\n') : 0);
        at_ += next;
        return bytes;
    }
}

void CsvReader::checkText(std::int64_t lastLine) {
    do {
        // A character the block cuts off is kept for the next, and so is a CR at the end: the
        // LF that may follow it is the same line end.
        std::size_t upTo = std::max(at_, checked_);
        if (upTo > at_ && buffer_[upTo - 1] == '\r') {
            --upTo;
        }
        lineNow_ += LineEnds(std::string_view(buffer_.data() + at_, upTo - at_));
        at_ = upTo;
    } while (lineNow_ <= lastLine && fill());
}

bool CsvReader::next(std::vector<std::string>& fields) {
    const auto bytes = record();
    if (!bytes) {
        fields.clear();
        return false;
    }
    Texts record(fields);
    Parse(*bytes, recordLine_, separator_, ends_, record);
    return true;
}

bool CsvReader::next(Row& row) {
    const auto bytes = record();
    if (!bytes) {
        row.clear();
        return false;
    }
    split(*bytes, recordLine_, row);
    return true;
}

bool CsvReader::skip(std::size_t& usedWidth) {
    const auto bytes = record();
    if (!bytes) {
        usedWidth = 0;
        return false;
    }
    if (FindByte(bytes->data(), bytes->size(), '"') == nullptr) {
        // Without quotes, the fields are the separators' count up to the last that ends one.
        const char* begin = bytes->data();
        const char* last = begin + bytes->size();
        // Only a record longer than a field may be has its fields looked at one by one.
        const std::size_t separators =
            static_cast<std::size_t>(std::count(begin, last, separator_));
        if (separators >= kMaxCsvFields) {
            throw CsvError(recordLine_, TooManyFields());
        }
        for (const char* from = begin; bytes->size() > kMaxCsvFieldBytes;) {
            const char* to = FindByte(from, static_cast<std::size_t>(last - from), separator_);
            if ((to == nullptr ? last : to) - from >
                static_cast<std::ptrdiff_t>(kMaxCsvFieldBytes)) {
                throw CsvError(recordLine_, FieldTooLong());
            }
            if (to == nullptr) {
                break;
            }
            from = to + 1;
        }
        std::size_t trailing = 0;
        while (last > begin && last[-1] == separator_) {
            --last;
            ++trailing;
        }
        usedWidth = last == begin ? 0 : separators - trailing + 1;
        return true;
    }
    Widths record;
    Parse(*bytes, recordLine_, separator_, ends_, record);
    usedWidth = record.used();
    return true;
}

bool CsvReader::nextBytes(std::string& bytes) {
    const auto record = this->record();
    if (record) {
        bytes.append(*record);
    }
    return record.has_value();
}

void CsvReader::split(std::string_view bytes, std::int64_t line, Row& row) const {
    Cells record(row);
    Parse(bytes, line, separator_, ends_, record);
}

CsvWriter::CsvWriter(std::FILE* out, std::string_view encoding, bool byteOrderMark) : out_(out) {
    if (FormOf(encoding) != platform::text_codec::Form::Utf8) {
        // An encoding no system has takes no bytes: the first flush fails.
        encoder_ = platform::OpenTextEncoder(encoding);
        failed_ = encoder_ == nullptr;
        error_ = failed_ ? EINVAL : 0;
    }
    pending_.resize(kBlock / 2 + 4096);
    if (byteOrderMark && !encoder_) {
        put("\xEF\xBB\xBF");
    }
}

void CsvWriter::grow(std::size_t size) {
    pending_.resize(std::max(pending_.size() * 2, used_ + size));
}

void CsvWriter::put(std::string_view bytes) {
    std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
    used_ += bytes.size();
}

void AppendCsvField(std::string& bytes, std::string_view field, bool first) {
    const std::size_t start = bytes.size();
    bytes.resize(start + field.size() * 2 + 3);
    char* out = bytes.data() + start;
    if (!first) {
        *out++ = ',';
    }
    bytes.resize(static_cast<std::size_t>(WriteField(out, field) - bytes.data()));
}

void CsvWriter::field(std::string_view field) {
    // Room for the field quoted, every byte a doubled quote, and the comma before it.
    char* const start = room(field.size() * 2 + 3);
    char* out = start;
    if (!atRecordStart_) {
        *out++ = ',';
    }
    atRecordStart_ = false;
    used_ += static_cast<std::size_t>(WriteField(out, field) - start);
}

void CsvWriter::records(std::string_view bytes) {
    put(bytes);
    if (used_ >= kBlock / 2) {
        flush();
    }
}

void CsvWriter::endRecord() {
    put(kCsvRecordEnd);
    atRecordStart_ = true;
    if (used_ >= kBlock / 2) {
        flush();
    }
}

bool CsvWriter::flush() {
    if (used_ > 0) {
        std::string_view bytes(pending_.data(), used_);
        if (encoder_) {
            // A character the encoding cannot hold is written as '?', and the rest as it is.
            encoded_.clear();
            encoder_->encode(bytes, encoded_);
            bytes = encoded_;
        }
        errno = 0;
        if (!failed_ && std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) {
            failed_ = true;
            error_ = errno != 0 ? errno : EIO;
        }
        used_ = 0;  // the memory is kept for the next block
    }
    errno = 0;
    if (!failed_ && std::fflush(out_) != 0) {
        failed_ = true;
        error_ = errno != 0 ? errno : EIO;
    }
    return !failed_;
}

}  // namespace vantrel::plan
