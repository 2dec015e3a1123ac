// Rows as the program reads and writes them, whatever the file: each cell its text in UTF-8
// and, where the sheet holds it as a number, that number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plan/text.h"

namespace vantrel::plan {

// What a workbook's cell holds, beyond its text. A CSV field is always Text.
enum class CellKind {
    Text,      // a string, or an empty cell
    Number,    // a number in General (or any plain number) format
    Percent,   // a number shown as a percentage: `number` is the fraction (0.05 for 5 %)
    Date,      // `number` is the spreadsheet's day serial, `text` the ISO date 2026-05-01
    Time,      // `number` the fraction of a day, `text` 13:30:00
    DateTime,  // `text` 2026-05-01 13:30:00
    Boolean,   // `text` TRUE or FALSE
    Error,     // an error value: `text` as the sheet shows it, #DIV/0!
    NoValue,   // a formula saved without its value
};

struct Cell {
    std::string text;                             // UTF-8
    std::optional<double> number = std::nullopt;  // a spreadsheet's number cell
    CellKind kind = CellKind::Text;
};
using Row = std::vector<Cell>;

// Columns up to the last that holds a value.
inline std::size_t UsedWidth(const Row& row) {
    std::size_t width = row.size();
    while (width > 0 && row[width - 1].text.empty()) {
        --width;
    }
    return width;
}

// A row of the sheet as messages name it: "第 12 行".
inline std::string RowWhere(std::int64_t line) {
    return Formatted("第 %1 行", line);
}

class RowSource {
public:
    virtual ~RowSource() = default;
    // The next row; false after the last. Throws ReadError for input that cannot be read.
    virtual bool next(Row& row) = 0;
    // The UsedWidth of the next row, `scratch` to read it into; false after the last. A source
    // that can tell it without making the cells does so.
    virtual bool nextWidth(Row& scratch, std::size_t& width) {
        if (!next(scratch)) {
            return false;
        }
        width = UsedWidth(scratch);
        return true;
    }
    // The sheet's row number (from 1) of the row last read, for messages.
    virtual std::int64_t line() const = 0;
    // The same as messages say it: "第 12 行".
    std::string where() const { return RowWhere(line()); }
    // Back to the first row: a sheet is read twice, first for its widest row.
    virtual void rewind() = 0;

    // A source whose rows can be made from their bytes apart from reading says so, and then
    // nextBytes() appends the next row's bytes to `bytes` (false after the last), and split()
    // makes the row's cells of them, as next() would have, the row standing at `line`. split()
    // may run on several threads at once, beside nextBytes(); it throws ReadError where next()
    // would.
    virtual bool splits() const { return false; }
    virtual bool nextBytes(std::string& /*bytes*/) { return false; }
    virtual void split(std::string_view /*bytes*/, std::int64_t /*line*/, Row& /*row*/) const {}

    // A source that can tell the widths of its rows apart from reading them says so. Then, in
    // the first reading, once the top rows are read with next(), nextBytes() gives the bytes
    // of each row left, and measure() tells the UsedWidth of the row they make, the row
    // standing at `line`; it may run on several threads at once, beside nextBytes(), and
    // throws ReadError where next() would. After rewind() the rows are read with next().
    virtual bool measures() const { return false; }
    virtual std::size_t measure(std::string_view /*bytes*/, std::int64_t /*line*/) const {
        return 0;
    }
};

class RowSink {
public:
    virtual ~RowSink() = default;
    virtual void write(const Row& row) = 0;
    // Completes the output; false when it could not be written.
    virtual bool finish() = 0;
    // Whether cells' numbers are written as such (a workbook) or only their texts.
    virtual bool keepsNumbers() const { return true; }

    // A sink whose rows become bytes apart from the file says so, and then encode() appends a
    // row's bytes to `bytes`. It may run on several threads at once, each with its `bytes`,
    // while writeEncoded() takes the bytes of the rows in their order; together they do what
    // write() does.
    virtual bool encodes() const { return false; }
    virtual void encode(const Row& /*row*/, std::string& /*bytes*/) const {}
    // The same for the output's row `index` (from 0: the rows written before it), for a sink
    // whose bytes say where a row stands.
    virtual void encodeAt(const Row& row, std::size_t /*index*/, std::string& bytes) const {
        encode(row, bytes);
    }
    // The bytes of a batch of `rows` rows, each encoded after the one before, made into what
    // writeEncoded() takes (a sink may pack them here), on the thread that encoded them.
    virtual void seal(std::string& /*bytes*/, std::size_t /*rows*/) const {}
    virtual void writeEncoded(std::string_view /*bytes*/) {}
};

// The header is looked for among this many rows at the top of a sheet.
inline constexpr int kHeaderSearchRows = 10;

// Input that cannot be read, said in the user's terms.
struct ReadError {
    std::string message;  // UTF-8
};

// Gives up on input that cannot be read, saying why.
[[noreturn]] inline void Unreadable(const std::string& why) {
    throw ReadError{why};
}

}  // namespace vantrel::plan
