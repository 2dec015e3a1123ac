/*
 * Turns rows into CSV records through one CsvWriter, by two ways in: a row written cell by cell,
 * or bytes that the const encoder made beforehand from the same cell texts. Both ways end by
 * checking the writer's error and throwing WriteError, so a failure surfaces at the row or batch
 * that meets it.
 */
#include "plan/write/sinks.h"

#include <cerrno>
#include <cmath>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "plan/csv.h"
#include "plan/failures.h"

namespace vantrel::plan {
namespace {

class Csv : public OutputSink {
public:
    Csv(std::FILE* out, std::string_view encoding) : writer_(out, encoding, true) {}
    void write(const Row& row) override {
        for (const Cell& cell : row) {
            writer_.field(cell.text);
        }
        writer_.endRecord();
        if (writer_.error() != 0) {
            throw WriteError{WriteFailureText(writer_.error())};
        }
    }
    bool finish() override { return writer_.flush(); }
    // Both write() and encode() read a cell's text alone, so its number has no effect on the
    // output.
    bool keepsNumbers() const override { return false; }
    bool encodes() const override { return true; }
    void encode(const Row& row, std::string& bytes) const override {
        for (std::size_t c = 0; c < row.size(); ++c) {
            AppendCsvField(bytes, row[c].text, c == 0);
        }
        bytes += kCsvRecordEnd;
    }
    void writeEncoded(std::string_view bytes) override {
        writer_.records(bytes);
        if (writer_.error() != 0) {
            throw WriteError{WriteFailureText(writer_.error())};
        }
    }
    std::string failure() const override { return WriteFailureText(writer_.error()); }

private:
    CsvWriter writer_;
};

}  // namespace

std::unique_ptr<OutputSink> CsvSink(std::FILE* out, std::string_view encoding) {
    return std::make_unique<Csv>(out, encoding);
}

}  // namespace vantrel::plan
