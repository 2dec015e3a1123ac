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
    buffer_.erase(0, at_);
    at_ = 0;
    const std::size_t kept = buffer_.size();
    buffer_.resize(kept + kBlock);
    const std::size_t got = std::fread(buffer_.data() + kept, 1, kBlock, in_);
    buffer_.resize(kept + got);
    if (got < kBlock) {
        ended_ = true;
    }
    if (decoder_) {
        const QString text =
            decoder_->decode(QByteArrayView(buffer_.data() + kept, static_cast<qsizetype>(got)));
        const QByteArray utf8 = text.toUtf8();
        buffer_.resize(kept);
        buffer_.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    }
    if (!started_) {
        started_ = true;
        if (buffer_.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            at_ = 3;  // the byte-order mark
        }
    }
    return at_ < buffer_.size() || !ended_;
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
    void none() { fields_.clear(); }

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
    void none() { row_.clear(); }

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
    void none() { used_ = 0; }
    [[nodiscard]] std::size_t used() const { return used_; }

private:
    std::size_t count_ = 0;
    std::size_t used_ = 0;
    bool fieldEmpty_ = true;
};

}  // namespace

bool CsvReader::next(std::vector<std::string>& fields) {
    Texts record(fields);
    return read(record);
}

std::optional<std::string_view> CsvReader::plainLine() {
    const char* begin = buffer_.data() + at_;
    const std::size_t window = std::min<std::size_t>(buffer_.size() - at_, 1 << 12);
    const auto* lf =
        plainLines_ ? static_cast<const char*>(std::memchr(begin, '\n', window)) : nullptr;
    if (lf == nullptr) {
        // A CR with more after it, none of it LF: the lines end in CR alone.
        const auto* cr =
            plainLines_ ? static_cast<const char*>(std::memchr(begin, '\r', window)) : nullptr;
        if (cr != nullptr && cr + 1 < begin + window) {
            plainLines_ = false;
        }
        return std::nullopt;
    }
    const char* end = lf > begin && lf[-1] == '\r' ? lf - 1 : lf;
    const auto length = static_cast<std::size_t>(end - begin);
    if (std::memchr(begin, '\r', length) != nullptr) {
        plainLines_ = false;  // lines end in CR alone: no use looking for LF
        return std::nullopt;
    }
    if (length == 0 || std::memchr(begin, '"', length) != nullptr) {
        return std::nullopt;
    }
    recordLine_ = lineNow_++;
    at_ += static_cast<std::size_t>(lf + 1 - begin);
    return std::string_view(begin, length);
}

bool CsvReader::next(Row& row) {
    if (const auto line = plainLine()) {
        const char* text = line->data();
        const std::size_t size = line->size();
        std::size_t count = 0;
        for (std::size_t from = 0;;) {
            std::size_t to = from;  // fields are short: a plain loop, not a search
            while (to < size && text[to] != separator_) {
                ++to;
            }
            if (count == row.size()) {
                row.emplace_back();
            }
            Cell& cell = row[count++];
            cell.text.assign(text + from, to - from);
            cell.number.reset();
            cell.kind = CellKind::Text;
            if (to == size) {
                break;
            }
            from = to + 1;
        }
        row.resize(count);
        return true;
    }
    Cells record(row);
    return read(record);
}

bool CsvReader::skip(std::size_t& usedWidth) {
    // Most records are a line without quotes or a lone CR that the buffer holds whole: their
    // fields are found straight off the bytes (plainLine). Any other (an empty line, a quote, a
    // line the buffer ends in) is read the long way, from its start.
    if (const auto line = plainLine()) {
        const char* begin = line->data();
        const char* last = begin + line->size();  // after the last byte that is not a separator
        while (last > begin && last[-1] == separator_) {
            --last;
        }
        usedWidth =
            last == begin ? 0 : static_cast<std::size_t>(std::count(begin, last, separator_)) + 1;
        return true;
    }
    Widths record;
    const bool got = read(record);
    usedWidth = record.used();
    return got;
}

template <class Record>
bool CsvReader::read(Record& record) {
    enum class State { FieldStart, Plain, Quoted, QuoteInQuoted };
    State state = State::FieldStart;
    record.startField();
    qint64 quoteLine = 0;
    recordLine_ = lineNow_;
    bool any = false;  // anything seen on this record's line
    for (;;) {
        if (at_ >= buffer_.size() && !fill()) {
            break;
        }
        if (at_ >= buffer_.size()) {
            continue;
        }
        const char c = buffer_[at_++];
        switch (state) {
            case State::FieldStart:
            case State::Plain:
                if (c == separator_) {
                    record.startField();
                    state = State::FieldStart;
                    any = true;
                } else if (c == '\n' || c == '\r') {
                    if (c == '\r' && (at_ < buffer_.size() || fill()) && at_ < buffer_.size() &&
                        buffer_[at_] == '\n') {
                        ++at_;
                    }
                    ++lineNow_;
                    if (!any && record.fieldEmpty()) {
                        recordLine_ = lineNow_;  // an empty line: no record
                        continue;
                    }
                    record.end();
                    return true;
                } else if (c == '"') {
                    if (state == State::Plain) {
                        throw CsvError(lineNow_, QStringLiteral("没有加引号的字段中出现了双引号"));
                    }
                    state = State::Quoted;
                    quoteLine = lineNow_;
                    any = true;
                } else {
                    // The rest of a plain field at once, up to its end or the buffer's. (In
                    // UTF-8 no byte of a longer character is one of these.)
                    const std::size_t from = at_ - 1;
                    std::size_t to = at_;
                    const char* text = buffer_.data();
                    const std::size_t size = buffer_.size();
                    while (to < size && !ends_[static_cast<unsigned char>(text[to])]) {
                        ++to;
                    }
                    record.append(text + from, to - from);
                    at_ = to;
                    state = State::Plain;
                    any = true;
                }
                break;
            case State::Quoted:
                if (c == '"') {
                    state = State::QuoteInQuoted;
                } else {
                    if (c == '\n') {
                        ++lineNow_;
                    }
                    record.append(c);
                }
                break;
            case State::QuoteInQuoted:
                if (c == '"') {
                    record.append(c);  // a doubled quote stands for one
                    state = State::Quoted;
                } else if (c == separator_ || c == '\n' || c == '\r') {
                    state = State::Plain;
                    --at_;  // ends the field as after any other character
                } else {
                    throw CsvError(lineNow_, QStringLiteral("引号结束后、分隔符之前还有字符"));
                }
                break;
        }
    }
    if (state == State::Quoted) {
        throw CsvError(quoteLine, QStringLiteral("引号中的字段一直没有结束"));
    }
    if (decoder_ && decoder_->hasError()) {
        throw CsvError(lineNow_, QStringLiteral("文字编码有误"));
    }
    if (!any && record.fieldEmpty()) {
        record.none();
        return false;
    }
    record.end();
    return true;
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

void CsvWriter::field(std::string_view field) {
    // Room for the field quoted, every byte a doubled quote, and the comma before it.
    char* const start = room(field.size() * 2 + 3);
    char* out = start;
    if (!atRecordStart_) {
        *out++ = ',';
    }
    atRecordStart_ = false;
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
    used_ += static_cast<std::size_t>(out - start);
}

void CsvWriter::endRecord() {
    put("\r\n");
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
