#include "plan/csv.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vantrel::plan {
namespace {

constexpr std::size_t kBlock = 1 << 20;

bool IsUtf8(const QString& encoding) {
    return encoding.compare(u"UTF-8", Qt::CaseInsensitive) == 0 ||
           encoding.compare(u"UTF8", Qt::CaseInsensitive) == 0;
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

CsvReader::CsvReader(std::FILE* in, const QString& encoding, char separator)
    : in_(in), separator_(separator) {
    for (const char c : {separator, '\n', '\r', '"'}) {
        ends_[static_cast<unsigned char>(c)] = true;
    }
    if (!IsUtf8(encoding)) {
        decoder_.emplace(encoding.toLatin1().constData());
    }
}

bool CsvReader::fill() {
    if (ended_) {
        return false;
    }
    // The bytes not yet read to the front; the buffer's memory is kept, not cleared again.
    const std::size_t kept = end_ - at_;
    std::memmove(buffer_.data(), buffer_.data() + at_, kept);
    at_ = 0;
    if (buffer_.size() < kept + kBlock) {
        buffer_.resize(kept + kBlock);
    }
    const std::size_t got = std::fread(buffer_.data() + kept, 1, kBlock, in_);
    end_ = kept + got;
    if (got < kBlock) {
        ended_ = true;
    }
    if (decoder_) {
        const QString text =
            decoder_->decode(QByteArrayView(buffer_.data() + kept, static_cast<qsizetype>(got)));
        const QByteArray utf8 = text.toUtf8();
        end_ = kept + static_cast<std::size_t>(utf8.size());
        if (buffer_.size() < end_) {
            buffer_.resize(end_);
        }
        std::memcpy(buffer_.data() + kept, utf8.constData(), static_cast<std::size_t>(utf8.size()));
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

// A record's fields as the cells of a row: Text, their texts as Texts writes them.
class Cells {
public:
    explicit Cells(Row& row) : row_(row) {}
    void startField() {
        if (count_ == row_.size()) {
            row_.emplace_back();
        }
        cell_ = &row_[count_++];
        cell_->text.clear();
        cell_->number.reset();
        cell_->kind = CellKind::Text;
    }
    void append(const char* text, std::size_t size) { cell_->text.append(text, size); }
    void append(char c) { cell_->text += c; }
    [[nodiscard]] bool fieldEmpty() const { return cell_->text.empty(); }
    void end() { row_.resize(count_); }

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
void Parse(std::string_view bytes, qint64 line, char separator, const std::array<bool, 256>& ends,
           Record& record) {
    const char* text = bytes.data();
    const std::size_t size = bytes.size();
    if (std::memchr(text, '"', size) == nullptr) {
        // Most records have no quotes: their fields are found straight off the bytes.
        for (std::size_t from = 0;;) {
            std::size_t to = from;  // fields are short: a plain loop, not a search
            while (to < size && text[to] != separator) {
                ++to;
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
    record.startField();
    qint64 quoteLine = 0;
    for (std::size_t at = 0; at < size;) {
        const char c = text[at++];
        switch (state) {
            case State::FieldStart:
            case State::Plain:
                if (c == separator) {
                    record.startField();
                    state = State::FieldStart;
                } else if (c == '"') {
                    if (state == State::Plain) {
                        throw CsvError(line, QStringLiteral("没有加引号的字段中出现了双引号"));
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
                    record.append(c);
                }
                break;
            case State::QuoteInQuoted:
                if (c == '"') {
                    record.append(c);  // a doubled quote stands for one
                    state = State::Quoted;
                } else if (c == separator) {
                    state = State::Plain;
                    --at;  // ends the field as after any other character
                } else {
                    throw CsvError(line, QStringLiteral("引号结束后、分隔符之前还有字符"));
                }
                break;
        }
    }
    if (state == State::Quoted) {
        throw CsvError(quoteLine, QStringLiteral("引号中的字段一直没有结束"));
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
        if (const auto* lf =
                plainLines_ ? static_cast<const char*>(std::memchr(begin, '\n', window)) : nullptr;
            lf != nullptr && lf != begin) {
            const char* end = lf[-1] == '\r' ? lf - 1 : lf;
            const auto length = static_cast<std::size_t>(end - begin);
            if (length > 0 && std::memchr(begin, '"', length) == nullptr &&
                std::memchr(begin, '\r', length) == nullptr) {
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
                if (!fill()) {
                    if (decoder_ && decoder_->hasError()) {
                        throw CsvError(lineNow_, QStringLiteral("文字编码有误"));
                    }
                    end = next = i;  // the last record has no line end, or there is none
                    break;
                }
                continue;
            }
            const char* bytes = buffer_.data() + at_;
            const std::size_t size = end_ - at_;
            if (quoted) {
                const auto* quote = static_cast<const char*>(std::memchr(bytes + i, '"', size - i));
                if (quote == nullptr) {
                    i = size;
                    continue;
                }
                const auto q = static_cast<std::size_t>(quote - bytes);
                if (q + 1 >= size) {
                    if (fill() || at_ + q + 1 < end_) {
                        continue;  // i stays before the quote, to look at it again
                    }
                    if (decoder_ && decoder_->hasError()) {
                        throw CsvError(lineNow_, QStringLiteral("文字编码有误"));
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
        const std::string_view bytes(buffer_.data() + at_, end);
        recordLine_ = lineNow_;
        lineNow_ += 1 + (quotes ? std::count(bytes.begin(), bytes.end(), '\n') : 0);
        at_ += next;
        return bytes;
    }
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
    if (std::memchr(bytes->data(), '"', bytes->size()) == nullptr) {
        // Without quotes, the fields are the separators' count up to the last that ends one.
        const char* begin = bytes->data();
        const char* last = begin + bytes->size();
        while (last > begin && last[-1] == separator_) {
            --last;
        }
        usedWidth =
            last == begin ? 0 : static_cast<std::size_t>(std::count(begin, last, separator_)) + 1;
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

void CsvReader::split(std::string_view bytes, qint64 line, Row& row) const {
    Cells record(row);
    Parse(bytes, line, separator_, ends_, record);
}

CsvWriter::CsvWriter(std::FILE* out, const QString& encoding, bool byteOrderMark) : out_(out) {
    if (!IsUtf8(encoding)) {
        encoder_.emplace(encoding.toLatin1().constData());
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
        QByteArray converted;
        std::string_view bytes(pending_.data(), used_);
        if (encoder_) {
            converted =
                encoder_->encode(QString::fromUtf8(pending_.data(), static_cast<qsizetype>(used_)));
            bytes =
                std::string_view(converted.constData(), static_cast<std::size_t>(converted.size()));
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
