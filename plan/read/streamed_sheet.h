// What the .xlsx and .ods readers share: the grid's bounds, numbers as their XML writes them,
// and a sheet given row by row as it streams.
#pragma once

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plan/table.h"

namespace vantrel::plan {

// The grid of .xlsx and .ods.
inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;

// A number as XML writes it ("1.5", "+2", "-3E-2"); nullopt for anything else.
std::optional<double> ReadDouble(std::string_view text);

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
                    copied(pending_.size() + 1, shown_ + 1, pendingText_);
                    row = pending_;
                }
                ++shown_;
                fill(row);
                return true;
            }
            if (!ended_ && readRow()) {
                continue;
            }
            ended_ = true;  // the reader is not asked again: what follows is not this sheet's
            if (reach_ < 0) {
                reach_ = spansReach();  // once: the rows read have ended
            }
            if (shown_ < reach_) {
                // A row below the last that a cell spanning down still covers.
                row.clear();
                ++shown_;
                fill(row);
                return true;
            }
            return false;
        }
    }
    std::int64_t line() const override { return shown_; }

    // The widths told apart from reading (where the reader says it measures()): a row held
    // already, a blank or a repeat, goes as its width, the others as the bytes takeRow()
    // gives for measureRow() to read. Each line of the sheet is given as next() gives it: the
    // blank rows before a row taken, each time a row stands, and the rows below the last that
    // a cell spanning down still covers.
    bool nextBytes(std::string& bytes) override {
        for (;;) {
            if (blanks_ > 0 || repeats_ > 0) {
                std::size_t width = 0;
                if (blanks_ == 0) {
                    width = heldTaken_ ? heldWidth_ : UsedWidth(pending_);
                    if (!heldTaken_ && repeats_ > 1) {
                        // as next() would make it
                        copied(pending_.size() + 1, shown_ + 1, pendingText_);
                    }
                }
                --(blanks_ > 0 ? blanks_ : repeats_);
                ++shown_;
                bytes += kHeld;
                bytes += std::to_string(width);
                return true;
            }
            if (stashed_) {
                // A row taken behind blank rows, given after them.
                stashed_ = false;
                bytes += stash_;
                shown_ = takenAt_;
                return true;
            }
            if (ended_) {
                break;
            }
            const std::size_t before = bytes.size();
            heldTaken_ = false;
            if (!takeRow(bytes)) {
                ended_ = true;
                break;
            }
            if (heldTaken_) {
                continue;  // measured as it was taken: given as held rows
            }
            if (takenAt_ > shown_ + 1) {
                stash_.assign(bytes, before);
                bytes.resize(before);
                stashed_ = true;
                blanks_ = takenAt_ - shown_ - 1;
                continue;
            }
            shown_ = takenAt_;
            return true;
        }
        if (reach_ < 0) {
            reach_ = spansReach();  // once: the rows taken, or read, have ended
        }
        if (shown_ < reach_) {
            ++shown_;  // only spanned into: no value of its own
            bytes += kHeld;
            bytes += '0';
            return true;
        }
        return false;
    }
    std::size_t measure(std::string_view bytes, std::int64_t line) const override {
        if (!bytes.empty() && bytes.front() == kHeld) {
            std::size_t width = 0;
            std::from_chars(bytes.data() + 1, bytes.data() + bytes.size(), width);
            return width;
        }
        return measureRow(bytes, line);
    }

protected:
    // The next row's bytes, appended, the row's number given to standAt(); or, for a row it
    // measured itself, no bytes and the row given to hold(). False after the last, and then
    // not called again until restart(). Only for a reader that measures().
    virtual bool takeRow(std::string& /*bytes*/) { return false; }
    // The UsedWidth of the row the bytes make, on any thread; throws ReadError as reading it
    // would.
    virtual std::size_t measureRow(std::string_view /*bytes*/, std::int64_t /*line*/) const {
        return 0;
    }
    void standAt(int line) { takenAt_ = line; }
    // The row takeRow() measured as it took it stands at sheet row `first`, `times` times
    // over, `width` wide; its copies counted already.
    void hold(int first, int times, std::size_t width) {
        blanks_ = first - shown_ - 1;
        repeats_ = times;
        heldWidth_ = width;
        heldTaken_ = true;
    }
    // A cell at `column` of sheet row `first` spans down to row `last`, learnt apart from the
    // rows read (a row takeRow() measured itself, a merge known only after the rows): the rows
    // below the last that it covers are given too.
    void reaches(int first, int column, int last) {
        Latest(measuredSpans_, first, column, std::min(last, kMaxRows));
    }
    // Reads the next row that holds values into pending(), then give(): false at the end.
    // Once it has said false it is not called again until restart().
    virtual bool readRow() = 0;
    // The row read stands at sheet row `first` (from 1), `times` times over.
    void give(int first, int times) {
        blanks_ = first - shown_ - 1;
        repeats_ = times;
        pendingText_ = 0;
        if (times > 1) {
            for (const Cell& cell : pending_) {
                pendingText_ += cell.text.size();
            }
        }
    }
    // The file's real size in bytes, which bounds the cells that rows given again and cells
    // spanning down may make: a few bytes saying "a million times" make no more than that.
    void copiesBoundBy(std::uint64_t fileBytes) {
        const std::uint64_t bytes = std::min<std::uint64_t>(fileBytes, 1ULL << 40);
        copiesAllowed_ = kFreeCopies + kCopiesPerByte * bytes;
        textCopiesAllowed_ = kFreeTextCopies + kTextCopiesPerByte * bytes;
    }
    void restart() {
        copiesMade_.store(0, std::memory_order_relaxed);
        textCopiesMade_.store(0, std::memory_order_relaxed);
        blanks_ = 0;
        repeats_ = 0;
        shown_ = 0;
        ended_ = false;
        stashed_ = false;
        heldTaken_ = false;
        measuredSpans_.clear();
        reach_ = -1;
        waiting_.clear();
        active_.clear();
        activeText_ = 0;
    }
    // The cell at `column` of sheet row `first` spans down to row `last` (a vertical merge):
    // each row below it shows it too.
    void spanDown(int first, int column, int last, const Cell& cell) {
        last = std::min(last, kMaxRows);
        if (last <= first || column < 0 || column >= kMaxColumns || cell.text.empty()) {
            return;
        }
        // The same span told again (a merge listed twice) is kept once, as its longest.
        const auto [at, added] =
            waiting_.try_emplace({first, column}, Span{first, column, last, cell});
        if (added) {
            const auto rows = static_cast<std::uint64_t>(last - first);
            copied(rows, first, rows * cell.text.size());
        } else if (last > at->second.last) {
            const auto rows = static_cast<std::uint64_t>(last - at->second.last);
            copied(rows, first, rows * cell.text.size());
            at->second.last = last;
        }
    }
    Row& pending() { return pending_; }
    // Counts `cells` made again of cells read once (a row given again, a cell spanning down)
    // at sheet row `line`, and the bytes of `text` they hold, on any thread; throws ReadError
    // past what the file's size allows: a cell of a megabyte spanning a million rows would be
    // a terabyte to write.
    void copied(std::uint64_t cells, std::int64_t line, std::uint64_t text = 0) const {
        const std::uint64_t made = copiesMade_.fetch_add(cells, std::memory_order_relaxed) + cells;
        if (made > copiesAllowed_) {
            Unreadable(
                Formatted("第 %1 行：重复的行和向下合并的单元格展开后超过 %2 个单元格，"
                          "不像是正常的表格",
                          line, copiesAllowed_));
        }
        const std::uint64_t written =
            textCopiesMade_.fetch_add(text, std::memory_order_relaxed) + text;
        if (written > textCopiesAllowed_) {
            Unreadable(
                Formatted("第 %1 行：重复的行和向下合并的单元格展开后的文字超过 %2 MB，"
                          "不像是正常的表格",
                          line, textCopiesAllowed_ >> 20));
        }
    }

    // The most text the cells of one row may hold together, spanned into it or repeated
    // across: a larger row is a file made to exhaust memory.
    static constexpr std::size_t kMaxRowText = 16 << 20;

private:
    static constexpr char kHeld = 'w';  // before the width of a row held already

    struct Span {
        int first;
        int column;
        int last;
        Cell cell;
    };
    // Gives the row at shown_ the cells spanning down into it, where it holds none there. Each
    // span is visited only in the rows it covers: the work is the cells it puts there.
    void fill(Row& row) {
        while (!waiting_.empty() && waiting_.begin()->first.first < shown_) {
            activate(std::move(waiting_.begin()->second));
            waiting_.erase(waiting_.begin());
        }
        std::size_t kept = 0;
        for (Span& span : active_) {
            if (span.last < shown_) {
                activeText_ -= span.cell.text.size();
                continue;  // ended above this row
            }
            const auto column = static_cast<std::size_t>(span.column);
            if (row.size() <= column) {
                row.resize(column + 1);
            }
            if (row[column].text.empty()) {
                row[column] = span.cell;
            }
            if (&active_[kept] != &span) {
                active_[kept] = std::move(span);
            }
            ++kept;
        }
        active_.resize(kept);
    }
    // The last row a span shows in once the rows have ended: in each column the one that
    // begins last, as fill() leaves it, whether the rows were read or measured apart.
    int spansReach() const {
        std::map<int, std::pair<int, int>> latest;  // by column: the first row, the last
        for (const Span& span : active_) {
            Latest(latest, span.first, span.column, span.last);
        }
        for (const auto& [at, span] : waiting_) {
            Latest(latest, span.first, span.column, span.last);
        }
        for (const auto& [column, span] : measuredSpans_) {
            Latest(latest, span.first, column, span.second);
        }
        int reach = 0;
        for (const auto& [column, span] : latest) {
            reach = std::max(reach, span.second);
        }
        return reach;
    }
    // Keeps by its column the span that begins last; of those beginning in the same row, the
    // longest.
    static void Latest(std::map<int, std::pair<int, int>>& spans, int first, int column, int last) {
        if (last <= first || column < 0 || column >= kMaxColumns) {
            return;
        }
        const auto [at, added] = spans.try_emplace(column, first, last);
        if (!added && first > at->second.first) {
            at->second = {first, last};
        } else if (!added && first == at->second.first) {
            at->second.second = std::max(at->second.second, last);
        }
    }
    // A span begins to show, in the order of columns; over the column of one still showing it
    // takes its place, the value nearer above being the one the rows below it show. Throws
    // ReadError where the cells spanning down into a row would hold more text than a row may.
    void activate(Span span) {
        const auto at =
            std::lower_bound(active_.begin(), active_.end(), span.column,
                             [](const Span& active, int column) { return active.column < column; });
        if (at != active_.end() && at->column == span.column) {
            activeText_ -= at->cell.text.size();
            activeText_ += span.cell.text.size();
            *at = std::move(span);
        } else {
            activeText_ += span.cell.text.size();
            active_.insert(at, std::move(span));
        }
        if (activeText_ > kMaxRowText) {
            Unreadable(Formatted("第 %1 行中向下合并的单元格的文字超过 %2 MB，不像是正常的表格",
                                 shown_, kMaxRowText >> 20));
        }
    }

    // Cells as many as a sheet of a million jobs makes of its repeats and spans, and per byte
    // of the file as many as the most a byte can say, and more.
    static constexpr std::uint64_t kFreeCopies = 4 << 20;
    static constexpr std::uint64_t kCopiesPerByte = 256;
    // And the text those copies hold: what a million rows of long notes repeated make, and
    // per byte of the file as much as a short note merged down a thousand rows.
    static constexpr std::uint64_t kFreeTextCopies = 512ULL << 20;
    static constexpr std::uint64_t kTextCopiesPerByte = 1024;

    Row pending_;
    std::uint64_t copiesAllowed_ = kFreeCopies;
    mutable std::atomic<std::uint64_t> copiesMade_ = 0;
    std::uint64_t textCopiesAllowed_ = kFreeTextCopies;
    mutable std::atomic<std::uint64_t> textCopiesMade_ = 0;
    std::uint64_t pendingText_ = 0;  // the text of the row given, when it stands more than once
    int blanks_ = 0;
    int repeats_ = 0;
    int shown_ = 0;       // the sheet's row number of the row last given
    bool ended_ = false;  // readRow() or takeRow() has said false
    int takenAt_ = 0;     // the sheet's row number of the row takeRow() took last
    std::string stash_;   // its bytes, while the blank rows before it are given
    bool stashed_ = false;
    bool heldTaken_ = false;  // the rows held are one takeRow() measured, each heldWidth_ wide
    std::size_t heldWidth_ = 0;
    // The spans learnt apart from the rows read (reaches()), by column: the first row, the last.
    std::map<int, std::pair<int, int>> measuredSpans_;
    int reach_ = -1;  // once the rows have ended, the last row a span shows in
    // Spans not yet showing, by their first row and column; those showing, by column.
    std::map<std::pair<int, int>, Span> waiting_;
    std::vector<Span> active_;
    std::size_t activeText_ = 0;  // the bytes of the texts of active_'s cells
};

}  // namespace vantrel::plan
