#include "plan/csv.h"

namespace vantrel::plan {
namespace {

constexpr std::size_t kBlock = 1 << 20;

}  // namespace

CsvReader::CsvReader(std::FILE* in, QStringDecoder decoder)
    : in_(in), decoder_(std::move(decoder)) {}

bool CsvReader::fill() {
    if (ended_) {
        return false;
    }
    QByteArray bytes(kBlock, Qt::Uninitialized);
    const std::size_t got = std::fread(bytes.data(), 1, kBlock, in_);
    bytes.truncate(static_cast<qsizetype>(got));
    buffer_.remove(0, at_);
    at_ = 0;
    buffer_ += decoder_.decode(bytes);
    if (got < kBlock) {
        ended_ = true;
    }
    return at_ < buffer_.size() || !ended_;
}

bool CsvReader::next(QStringList& fields) {
    // The strings of the last record are written over, so their memory is used again.
    qsizetype count = 0;
    auto nextField = [&]() -> QString& {
        if (count == fields.size()) {
            fields.append(QString());
        }
        QString& field = fields[count++];
        field.resize(0);
        return field;
    };
    auto end = [&] {
        while (fields.size() > count) {
            fields.removeLast();
        }
    };
    enum class State { FieldStart, Plain, Quoted, QuoteInQuoted };
    State state = State::FieldStart;
    QString* field = &nextField();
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
        const QChar c = buffer_[at_++];
        switch (state) {
            case State::FieldStart:
            case State::Plain:
                if (c == u',') {
                    field = &nextField();
                    state = State::FieldStart;
                    any = true;
                } else if (c == u'\n' || c == u'\r') {
                    if (c == u'\r' && (at_ < buffer_.size() || fill()) && at_ < buffer_.size() &&
                        buffer_[at_] == u'\n') {
                        ++at_;
                    }
                    ++lineNow_;
                    if (!any && field->isEmpty()) {
                        recordLine_ = lineNow_;  // an empty line: no record
                        continue;
                    }
                    end();
                    return true;
                } else if (c == u'"') {
                    if (state == State::Plain) {
                        throw CsvError(lineNow_, QStringLiteral("没有加引号的字段中出现了双引号"));
                    }
                    state = State::Quoted;
                    quoteLine = lineNow_;
                    any = true;
                } else {
                    // The rest of a plain field at once, up to its end or the buffer's.
                    const auto* text = reinterpret_cast<const char16_t*>(buffer_.constData());
                    const qsizetype from = at_ - 1;
                    qsizetype to = at_;
                    while (to < buffer_.size() && text[to] != u',' && text[to] != u'\n' &&
                           text[to] != u'\r' && text[to] != u'"') {
                        ++to;
                    }
                    field->append(QStringView(text + from, to - from));
                    at_ = to;
                    state = State::Plain;
                    any = true;
                }
                break;
            case State::Quoted:
                if (c == u'"') {
                    state = State::QuoteInQuoted;
                } else {
                    if (c == u'\n') {
                        ++lineNow_;
                    }
                    field->append(c);
                }
                break;
            case State::QuoteInQuoted:
                if (c == u'"') {
                    field->append(c);  // a doubled quote stands for one
                    state = State::Quoted;
                } else if (c == u',' || c == u'\n' || c == u'\r') {
                    state = State::Plain;
                    --at_;  // ends the field as after any other character
                } else {
                    throw CsvError(lineNow_, QStringLiteral("引号结束后、逗号之前还有字符"));
                }
                break;
        }
    }
    if (state == State::Quoted) {
        throw CsvError(quoteLine, QStringLiteral("引号中的字段一直没有结束"));
    }
    if (decoder_.hasError()) {
        throw CsvError(lineNow_, QStringLiteral("文字编码有误"));
    }
    if (!any && field->isEmpty()) {
        fields.clear();
        return false;
    }
    end();
    return true;
}

CsvWriter::CsvWriter(std::FILE* out, QStringEncoder encoder, bool byteOrderMark)
    : out_(out), encoder_(std::move(encoder)) {
    pending_.reserve(static_cast<qsizetype>(kBlock / 2) + 4096);
    if (byteOrderMark) {
        pending_ += QChar(0xFEFF);
    }
}

void CsvWriter::field(QStringView field) {
    if (!atRecordStart_) {
        pending_ += u',';
    }
    atRecordStart_ = false;
    bool quote = false;
    for (const QChar c : field) {
        const char16_t u = c.unicode();
        if (u <= u',' && (u == u',' || u == u'"' || u == u'\n' || u == u'\r')) {
            quote = true;
            break;
        }
    }
    if (!quote) {
        pending_ += field;
        return;
    }
    pending_ += u'"';
    for (const QChar c : field) {
        if (c == u'"') {
            pending_ += u'"';
        }
        pending_ += c;
    }
    pending_ += u'"';
}

void CsvWriter::endRecord() {
    pending_ += u"\r\n";
    atRecordStart_ = true;
    if (pending_.size() >= static_cast<qsizetype>(kBlock / 2)) {
        flush();
    }
}

void CsvWriter::write(const QStringList& fields) {
    for (const QString& f : fields) {
        field(f);
    }
    endRecord();
}

bool CsvWriter::flush() {
    if (!pending_.isEmpty()) {
        const QByteArray bytes = encoder_.encode(pending_);
        pending_.resize(0);  // keeps its memory for the next block
        failed_ = failed_ ||
                  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out_) !=
                      static_cast<std::size_t>(bytes.size());
    }
    failed_ = failed_ || std::fflush(out_) != 0;
    return !failed_;
}

}  // namespace vantrel::plan
