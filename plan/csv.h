// Comma-separated values as RFC 4180 has them: fields in double quotes may hold commas, line
// breaks and doubled quotes; records end with CRLF or LF. Read and written a block at a time,
// so a sheet of any length takes the same memory. Fields are UTF-8 whatever the file's
// encoding: a file in another is converted a block at a time on the way in and out.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "plan/table.h"
#include "platform/text_codec.h"

namespace vantrel::plan {

// The most a field and a record may hold (in UTF-8) and the most fields a record may have, as
// many as a sheet has columns. A spreadsheet cell holds at most 32,767 characters: a record past
// these is no sheet's, and is refused before its memory is taken.
inline constexpr std::size_t kMaxCsvFieldBytes = 1 << 20;
inline constexpr std::size_t kMaxCsvRecordBytes = 4 << 20;
inline constexpr std::size_t kMaxCsvFields = 16384;

// Input that is not CSV, at the line (counted from 1) where the trouble is.
struct CsvError : std::runtime_error {
    CsvError(std::int64_t atLine, const std::string& what)
        : std::runtime_error(what), line(atLine), message(what) {}
    std::int64_t line;
    std::string message;  // UTF-8
};

class CsvReader {
public:
    // Reads `in` (not closed) in the encoding named (a name platform::OpenTextDecoder knows),
    // fields parted by `separator` (a comma, or the semicolon or tab some spreadsheet programs
    // write); a byte-order mark at the start is skipped.
    CsvReader(std::FILE* in, std::string_view encoding, char separator = ',');

    // The next record into `fields` (their strings are written over, keeping their memory);
    // false at the end of the input. A line with nothing on it is no record. Throws CsvError
    // where a quoted field never ends, a quote stands where none may, a record is past the
    // limits above, or the bytes are not text in the encoding (a NUL, a UTF-16 surrogate
    // without its pair, a character cut off by the file's end).
    bool next(std::vector<std::string>& fields);
    // The same into the texts of a row's cells (their other values cleared).
    bool next(Row& row);
    // The next record as next() reads it, errors and all, but only how many fields it has up
    // to the last that is not empty; false at the end of the input.
    bool skip(std::size_t& usedWidth);
    // The bytes of the next record (all but its line end) appended to `bytes`, for split() to
    // make into fields, perhaps on another thread; false at the end of the input. What next()
    // would refuse in them, split() refuses.
    bool nextBytes(std::string& bytes);
    // A record's fields from the bytes nextBytes() gave, into the texts of a row's cells as
    // next() makes them, the record starting on line `line`. Throws CsvError as next() would.
    void split(std::string_view bytes, std::int64_t line, Row& row) const;

    // The rest of the input (or of its lines up to `lastLine`) read only for its text, checked
    // as next() checks it: throws CsvError at the line of the first that is not text in the
    // encoding.
    void checkText(std::int64_t lastLine = std::numeric_limits<std::int64_t>::max());

    // The line on which the last record read began.
    std::int64_t line() const { return recordLine_; }

private:
    bool fill();  // more bytes into the buffer, as UTF-8; false at the end of the input
    // The UTF-8 of the next block of raw UTF-16 appended at the buffer's end_.
    void decodeUtf16(std::size_t got);
    // Throws CsvError at the line of the buffer's byte `at` (whose bytes before it are those of
    // the record being read and of lines after it).
    [[noreturn]] void refuseAt(std::size_t at, const std::string& why) const;
    // The bytes of the next record, without its line end, found by its line end outside
    // quotes; the buffer holds them until the next call. Empty lines are passed over. None at
    // the end of the input.
    std::optional<std::string_view> record();

    std::FILE* in_;
    char separator_;
    std::array<bool, 256> ends_{};  // the bytes that end a plain field or a record
    enum class Utf16 { No, LittleEndian, BigEndian, ByMark };
    Utf16 utf16_ = Utf16::No;  // UTF-16 is read here, for its surrogates' sake
    std::unique_ptr<platform::TextDecoder> decoder_;  // for the other encodings but UTF-8
    std::string encoding_;
    bool known_ = true;        // whether the system has the encoding
    std::string raw_;          // a block as read, for the decoders
    std::size_t carried_ = 0;  // its first bytes: those of a UTF-16 character cut off
    std::size_t checked_ = 0;  // the buffer's bytes before it are valid UTF-8 without NUL
    std::string buffer_;       // the bytes read ahead are its first end_
    std::size_t end_ = 0;
    std::size_t at_ = 0;
    bool started_ = false;
    bool ended_ = false;
    bool plainLines_ = true;  // lines end in LF or CRLF, as far as record() has seen
    std::int64_t lineNow_ = 1;
    std::int64_t recordLine_ = 0;
};

// One field of a record appended to `bytes` as CsvWriter writes it: after a comma unless it is
// the record's first, in double quotes only where it must be. A record ends in kCsvRecordEnd.
void AppendCsvField(std::string& bytes, std::string_view field, bool first);
inline constexpr std::string_view kCsvRecordEnd = "\r\n";

class CsvWriter {
public:
    // Writes to `out` (not closed) in the encoding named (a name platform::OpenTextEncoder
    // knows), with a byte-order mark when asked (in UTF-8 only). A character the encoding
    // cannot hold is written as '?'.
    // The file is written a block at a time and by flush(); a writer given up on (its file
    // about to be removed, or already closed) drops what it still holds.
    CsvWriter(std::FILE* out, std::string_view encoding, bool byteOrderMark);

    // Each field of a record, quoted only where it must be, then the record's end (CRLF, as
    // RFC 4180 and spreadsheet programs have it).
    void field(std::string_view field);
    void endRecord();
    // Whole records as AppendCsvField and kCsvRecordEnd made them, in UTF-8.
    void records(std::string_view bytes);
    // Everything written so far handed to the file; false when the file would not take it.
    bool flush();
    // The system's error number of the first write that failed; 0 while none has.
    int error() const { return error_; }

private:
    std::FILE* out_;
    // Where `size` more bytes can be written.
    char* room(std::size_t size) {
        if (pending_.size() - used_ < size) {
            grow(size);
        }
        return pending_.data() + used_;
    }
    void grow(std::size_t size);
    void put(std::string_view bytes);

    std::unique_ptr<platform::TextEncoder> encoder_;  // none for UTF-8
    std::string encoded_;        // a block in the encoding, its memory kept for the next
    std::vector<char> pending_;  // the first used_ bytes are still to be written
    std::size_t used_ = 0;
    bool atRecordStart_ = true;
    bool failed_ = false;
    int error_ = 0;
};

}  // namespace vantrel::plan
