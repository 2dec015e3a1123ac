#include "plan/csv.h"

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

bool CsvReader::next(std::vector<std::string>& fields) {
    std::size_t count = 0;
    auto nextField = [&]() -> std::string& {
        if (count == fields.size()) {
            fields.emplace_back();
        }
        std::string& field = fields[count++];
        field.clear();
        return field;
    };
    enum class State { FieldStart, Plain, Quoted, QuoteInQuoted };
    State state = State::FieldStart;
    std::string* field = &nextField();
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
                    field = &nextField();
                    state = State::FieldStart;
                    any = true;
                } else if (c == '\n' || c == '\r') {
                    if (c == '\r' && (at_ < buffer_.size() || fill()) && at_ < buffer_.size() &&
                        buffer_[at_] == '\n') {
                        ++at_;
                    }
                    ++lineNow_;
                    if (!any && field->empty()) {
                        recordLine_ = lineNow_;  // an empty line: no record
                        continue;
                    }
                    fields.resize(count);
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
                    const char separator = separator_;
                    while (to < size && text[to] != separator && text[to] != '\n' &&
                           text[to] != '\r' && text[to] != '"') {
                        ++to;
                    }
                    field->append(text + from, to - from);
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
                    *field += c;
                }
                break;
            case State::QuoteInQuoted:
                if (c == '"') {
                    *field += c;  // a doubled quote stands for one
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
    if (!any && field->empty()) {
        fields.clear();
        return false;
    }
    fields.resize(count);
    return true;
}

CsvWriter::CsvWriter(std::FILE* out, const QString& encoding, bool byteOrderMark) : out_(out) {
    if (!IsUtf8(encoding)) {
        encoder_.emplace(encoding.toLatin1().constData());
    }
    pending_.reserve(kBlock / 2 + 4096);
    if (byteOrderMark && !encoder_) {
        pending_ += "\xEF\xBB\xBF";
    }
}

void CsvWriter::field(std::string_view field) {
    if (!atRecordStart_) {
        pending_ += ',';
    }
    atRecordStart_ = false;
    bool quote = false;
    for (const char c : field) {
        if (static_cast<unsigned char>(c) <= ',' &&
            (c == ',' || c == '"' || c == '\n' || c == '\r')) {
            quote = true;
            break;
        }
    }
    if (!quote) {
        pending_ += field;
        return;
    }
    pending_ += '"';
    for (const char c : field) {
        if (c == '"') {
            pending_ += '"';
        }
        pending_ += c;
    }
    pending_ += '"';
}

void CsvWriter::endRecord() {
    pending_ += "\r\n";
    atRecordStart_ = true;
    if (pending_.size() >= kBlock / 2) {
        flush();
    }
}

bool CsvWriter::flush() {
    if (!pending_.empty()) {
        QByteArray converted;
        std::string_view bytes = pending_;
        if (encoder_) {
            converted = encoder_->encode(
                QString::fromUtf8(pending_.data(), static_cast<qsizetype>(pending_.size())));
            bytes =
                std::string_view(converted.constData(), static_cast<std::size_t>(converted.size()));
        }
        errno = 0;
        if (!failed_ && std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) {
            failed_ = true;
            error_ = errno != 0 ? errno : EIO;
        }
        pending_.clear();  // keeps its memory for the next block
    }
    errno = 0;
    if (!failed_ && std::fflush(out_) != 0) {
        failed_ = true;
        error_ = errno != 0 ? errno : EIO;
    }
    return !failed_;
}

}  // namespace vantrel::plan
