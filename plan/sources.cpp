#include "plan/sources.h"

#include <QStringDecoder>

#include <array>

#include "plan/csv.h"
#include "plan/job.h"
#include "plan/utf8.h"

namespace vantrel::plan {
namespace {

class CsvSource : public RowSource {
public:
    CsvSource(std::FILE* in, const QString& encoding, char separator)
        : in_(in), encoding_(encoding), separator_(separator) {
        rewind();
    }

    bool next(Row& row) override {
        try {
            if (!reader_->next(fields_)) {
                return false;
            }
        } catch (const CsvError& e) {
            throw ReadError{QStringLiteral("第 %1 行：%2").arg(e.line).arg(e.message)};
        }
        row.resize(fields_.size());
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            Cell& cell = row[i];
            cell.text.swap(fields_[i]);  // each keeps the other's memory for the next row
            cell.number.reset();
            cell.kind = CellKind::Text;
        }
        return true;
    }
    QString where() const override { return QStringLiteral("第 %1 行").arg(reader_->line()); }
    void rewind() override {
        std::rewind(in_);
        reader_.emplace(in_, encoding_, separator_);
    }

private:
    std::FILE* in_;
    QString encoding_;
    char separator_;
    std::optional<CsvReader> reader_;
    std::vector<std::string> fields_;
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

QString GuessEncoding(std::FILE* in) {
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
