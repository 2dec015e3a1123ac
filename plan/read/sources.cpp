#include "plan/read/sources.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "plan/csv.h"
#include "plan/text.h"
#include "plan/utf8.h"
#include "plan/work/job.h"
#include "platform/text_codec.h"

namespace vantrel::plan {
namespace {

ReadError Unreadable(const CsvError& e) {
    return ReadError{Formatted("第 %1 行：%2", e.line, e.message)};
}

class CsvSource : public RowSource {
public:
    CsvSource(std::FILE* in, std::string_view encoding, char separator)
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
    std::int64_t line() const override { return reader_->line(); }
    bool splits() const override { return true; }
    bool nextBytes(std::string& bytes) override {
        try {
            return reader_->nextBytes(bytes);
        } catch (const CsvError& e) {
            throw Unreadable(e);
        }
    }
    void split(std::string_view bytes, std::int64_t line, Row& row) const override {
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
    std::string encoding_;
    char separator_;
    std::optional<CsvReader> reader_;
};

// Whether the first records, parted by `separator`, hold a header that names an input.
bool NamesInputs(std::FILE* in, std::string_view encoding, char separator) {
    std::rewind(in);
    CsvReader reader(in, encoding, separator);
    std::vector<std::string> fields;
    try {
        for (int record = 0; record < kHeaderSearchRows && reader.next(fields); ++record) {
            for (const std::string& field : fields) {
                if (RoleOfHeader(field)) {
                    return true;
                }
            }
        }
    } catch (const CsvError&) {
        // Not this separator; the comma's own errors are reported when the rows are read.
    }
    return false;
}

// The line of the file's first text that is not in `encoding`, up to `lastLine`; 0 when there
// is none.
std::int64_t FirstBadLine(std::FILE* in, std::string_view encoding,
                          std::int64_t lastLine = std::numeric_limits<std::int64_t>::max()) {
    std::rewind(in);
    CsvReader reader(in, encoding);
    try {
        reader.checkText(lastLine);
    } catch (const CsvError& e) {
        return e.line;
    }
    return 0;
}

}  // namespace

std::string GuessEncoding(std::FILE* in) {
    unsigned char mark[2] = {};
    const std::size_t marked = std::fread(mark, 1, sizeof mark, in);
    std::rewind(in);
    if (marked == 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
        return "UTF-16LE";
    }
    if (marked == 2 && mark[0] == 0xFE && mark[1] == 0xFF) {
        return "UTF-16BE";
    }
    const std::int64_t notUtf8 = FirstBadLine(in, "UTF-8");
    // Text that is in neither is read in the one it keeps to longer, for the error to stand at
    // the bytes that are wrong and not where the other's first character is.
    if (notUtf8 != 0 && platform::OpenTextDecoder("GB18030") == nullptr) {
        // A system without it (Wine has no code page 54936) cannot tell: the reader then
        // refuses the file naming the encoding it lacks, not as text that is not UTF-8.
        std::rewind(in);
        return "GB18030";
    }
    const std::int64_t notGb18030 = notUtf8 == 0 ? 0 : FirstBadLine(in, "GB18030", notUtf8);
    std::rewind(in);
    return notUtf8 == 0 || (notGb18030 != 0 && notGb18030 <= notUtf8) ? "UTF-8" : "GB18030";
}

std::unique_ptr<RowSource> OpenCsv(std::FILE* in, std::string_view encoding) {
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
