#include "plan/sources.h"

#include <QStringDecoder>

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "plan/csv.h"
#include "plan/job.h"
#include "plan/utf8.h"

namespace vantrel::plan {
namespace {

ReadError Unreadable(const CsvError& e) {
    return ReadError{QStringLiteral("第 %1 行：%2").arg(e.line).arg(e.message)};
}

class CsvSource : public RowSource {
public:
    CsvSource(std::FILE* in, const QString& encoding, char separator)
        : in_(in), encoding_(encoding), separator_(separator) {
        rewind();
    }

    bool next(Row& row) override {
        try {
            return reader_->next(row);
        } catch (const CsvError& e) {
            throw Unreadable(e);
        }
    }
    bool nextWidth(Row& /*scratch*/, std::size_t& width) override {
        try {
            return reader_->skip(width);
        } catch (const CsvError& e) {
            throw Unreadable(e);
        }
    }
    qint64 line() const override { return reader_->line(); }
    bool splits() const override { return true; }
    bool nextBytes(std::string& bytes) override {
        try {
            return reader_->nextBytes(bytes);
        } catch (const CsvError& e) {
            throw Unreadable(e);
        }
    }
    void split(std::string_view bytes, qint64 line, Row& row) const override {
        try {
            reader_->split(bytes, line, row);
        } catch (const CsvError& e) {
            throw Unreadable(e);
        }
    }
    void rewind() override {
        std::rewind(in_);
        reader_.emplace(in_, encoding_, separator_);
    }

private:
    std::FILE* in_;
    QString encoding_;
    char separator_;
    std::optional<CsvReader> reader_;
};

// Whether the first records, parted by `separator`, hold a header that names an input.
bool NamesInputs(std::FILE* in, const QString& encoding, char separator) {
    std::rewind(in);
    CsvReader reader(in, encoding, separator);
    std::vector<std::string> fields;
    try {
        for (int record = 0; record < kHeaderSearchRows && reader.next(fields); ++record) {
            for (const std::string& field : fields) {
                if (RoleOfHeader(ToQString(field))) {
                    return true;
                }
            }
        }
    } catch (const CsvError&) {
        // Not this separator; the comma's own errors are reported when the rows are read.
    }
    return false;
}

}  // namespace

namespace {

// Whether the file's bytes are valid UTF-8, checked a block at a time, each block cut after an
// ASCII byte so that no character is cut in two; nullopt for a file where a block cannot be cut
// so, or where a block is not valid on its own, for the decoder to decide.
std::optional<bool> IsUtf8InBlocks(std::FILE* in) {
    constexpr std::size_t kBlock = 1 << 20;
    constexpr std::size_t kLookBack = 64;  // for an ASCII byte to end a block after
    std::string block(kBlock + kLookBack, '\0');
    std::size_t carried = 0;
    for (;;) {
        const std::size_t got = std::fread(block.data() + carried, 1, kBlock, in);
        const std::size_t size = carried + got;
        std::size_t end = size;
        if (got == kBlock) {
            while (end > 0 && size - end < kLookBack &&
                   static_cast<unsigned char>(block[end - 1]) >= 0x80) {
                --end;
            }
            if (end == 0 || static_cast<unsigned char>(block[end - 1]) >= 0x80) {
                return std::nullopt;
            }
        }
        if (!QByteArrayView(block.data(), static_cast<qsizetype>(end)).isValidUtf8()) {
            return std::nullopt;
        }
        if (got < kBlock) {
            return true;
        }
        carried = size - end;
        std::memmove(block.data(), block.data() + end, carried);
    }
}

}  // namespace

QString GuessEncoding(std::FILE* in) {
    unsigned char mark[2] = {};
    const std::size_t marked = std::fread(mark, 1, sizeof mark, in);
    std::rewind(in);
    if (marked == 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
        return QStringLiteral("UTF-16LE");
    }
    if (marked == 2 && mark[0] == 0xFE && mark[1] == 0xFF) {
        return QStringLiteral("UTF-16BE");
    }
    const std::optional<bool> valid = IsUtf8InBlocks(in);
    std::rewind(in);
    if (valid) {
        return QStringLiteral("UTF-8");
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QByteArray block(1 << 20, Qt::Uninitialized);
    std::size_t got = 0;
    while ((got = std::fread(block.data(), 1, static_cast<std::size_t>(block.size()), in)) > 0) {
        // Decoding happens when the result becomes a string.
        const QString decoded =
            utf8.decode(QByteArrayView(block.constData(), static_cast<qsizetype>(got)));
        if (utf8.hasError()) {
            break;
        }
    }
    std::rewind(in);
    return utf8.hasError() ? QStringLiteral("GB18030") : QStringLiteral("UTF-8");
}

std::unique_ptr<RowSource> OpenCsv(std::FILE* in, const QString& encoding) {
    char separator = ',';
    if (!NamesInputs(in, encoding, ',')) {
        for (const char other : {';', '\t'}) {
            if (NamesInputs(in, encoding, other)) {
                separator = other;
                break;
            }
        }
    }
    std::rewind(in);
    return std::make_unique<CsvSource>(in, encoding, separator);
}

}  // namespace vantrel::plan
