// CSV on any bytes: the encoding guessed as the planner guesses it, the rows read through its
// row protocol, and the reader on its own in every encoding it is given, with each separator.
// Every field accepted is clean UTF-8; a CsvError or ReadError is a refusal.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_checks.h"
#include "plan/csv.h"
#include "plan/read/sources.h"

namespace {

using vantrel::fuzz::Broken;
using namespace vantrel::plan;

// Every record of `in` read by a reader of its own; none more than the bytes could hold.
void ReadRecords(std::FILE* in, const char* encoding, char separator, std::size_t size) {
    std::rewind(in);
    CsvReader reader(in, encoding, separator);
    std::vector<std::string> fields;
    std::size_t records = 0;
    try {
        while (reader.next(fields)) {
            if (++records > size || fields.size() > size + 1) {
                Broken("more records or fields than the bytes hold");
            }
            for (const std::string& field : fields) {
                vantrel::fuzz::CheckText(field, "a field");
            }
        }
    } catch (const CsvError& e) {
        if (e.message.empty()) {
            Broken("a refusal that says nothing");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (in == nullptr) {
        return 0;  // an empty input, on a C library that opens none
    }
    const std::string encoding = GuessEncoding(in);
    if (encoding != "UTF-8" && encoding != "GB18030" && encoding != "UTF-16LE" &&
        encoding != "UTF-16BE") {
        Broken("an encoding guessed that is none of the four");
    }
    try {
        const auto rows = OpenCsv(in, encoding);
        vantrel::fuzz::ReadAll(*rows, size + 1, size + 1);
    } catch (const ReadError& e) {
        if (e.message.empty()) {
            Broken("a refusal that says nothing");
        }
    }
    // The first byte's low bits choose the encoding the reader is told, the next the separator.
    static const char* const kEncodings[] = {"UTF-8", "GB18030",   "UTF-16LE",     "UTF-16BE",
                                             "GBK",   "Shift_JIS", "windows-1252", "UTF-16"};
    static const char kSeparators[] = {',', ';', '\t'};
    const unsigned choice = size > 0 ? data[0] : 0;
    ReadRecords(in, kEncodings[choice % 8], kSeparators[choice / 8 % 3], size);
    std::fclose(in);
    return 0;
}
