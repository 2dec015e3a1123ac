// What the .xlsx and .ods readers share: the grid's bounds, numbers as their XML writes them,
// and a sheet given row by row as it streams.
#pragma once

#include <QStringView>

#include <cstddef>
#include <optional>
#include <vector>

#include "plan/table.h"

namespace vantrel::plan {

// The grid of .xlsx and .ods.
inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;

// A number as XML writes it ("1.5", "+2", "-3E-2"); nullopt for anything else.
std::optional<double> ReadDouble(QStringView text);

// The rows of a streamed sheet: each row with values as it is read, repeated as often as the
// sheet says, and before it the blank rows since the last. Only rows that hold values are
// read; the rows between them are given as blank rows, and there are none after the last.
class StreamedSheet : public RowSource {
public:
    bool next(Row& row) override {
        for (;;) {
            if (blanks_ > 0) {
                --blanks_;
                row.clear();
                ++shown_;
                fill(row);
                return true;
            }
            if (repeats_ > 0) {
                --repeats_;
                if (repeats_ == 0) {
                    row.swap(pending_);
                } else {
                    row = pending_;
                }
                ++shown_;
                fill(row);
                return true;
            }
            if (!readRow()) {
                // Rows below the last that a cell spanning down still covers.
                for (const Span& span : spans_) {
                    if (span.last > shown_) {
                        row.clear();
                        ++shown_;
                        fill(row);
                        return true;
                    }
                }
                return false;
            }
        }
    }
    qint64 line() const override { return shown_; }

protected:
    // Reads the next row that holds values into pending(), then give(): false at the end.
    virtual bool readRow() = 0;
    // The row read stands at sheet row `first` (from 1), `times` times over.
    void give(int first, int times) {
        blanks_ = first - shown_ - 1;
        repeats_ = times;
    }
    void restart() {
        blanks_ = 0;
        repeats_ = 0;
        shown_ = 0;
        spans_.clear();
    }
    // The cell at `column` of sheet row `first` spans down to row `last` (a vertical merge):
    // each row below it shows it too.
    void spanDown(int first, int column, int last, const Cell& cell) {
        if (last > first) {
            spans_.push_back({first, column, last, cell});
        }
    }
    Row& pending() { return pending_; }

private:
    struct Span {
        int first;
        int column;
        int last;
        Cell cell;
    };
    // Gives the row at shown_ the cells spanning down into it, where it holds none there.
    void fill(Row& row) {
        for (std::size_t i = 0; i < spans_.size();) {
            const Span& span = spans_[i];
            if (span.last < shown_) {
                spans_.erase(spans_.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            const auto column = static_cast<std::size_t>(span.column);
            if (span.first < shown_) {
                if (row.size() <= column) {
                    row.resize(column + 1);
                }
                if (row[column].text.empty()) {
                    row[column] = span.cell;
                }
            }
            ++i;
        }
    }

    Row pending_;
    int blanks_ = 0;
    int repeats_ = 0;
    int shown_ = 0;  // the sheet's row number of the row last given
    std::vector<Span> spans_;
};

}  // namespace vantrel::plan
