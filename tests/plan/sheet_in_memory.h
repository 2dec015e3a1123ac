// A sheet's rows in memory, and the rows a run writes, for running sheets without files.
#pragma once

#include <cstdint>
#include <vector>

#include "plan/table.h"

namespace vantrel::plan {

class Rows : public RowSource {
public:
    explicit Rows(std::vector<Row> rows) : rows_(std::move(rows)) {}
    bool next(Row& row) override {
        if (at_ >= rows_.size()) {
            return false;
        }
        row = rows_[at_++];
        return true;
    }
    std::int64_t line() const override { return static_cast<std::int64_t>(at_); }
    void rewind() override { at_ = 0; }

private:
    std::vector<Row> rows_;
    std::size_t at_ = 0;
};

class Kept : public RowSink {
public:
    void write(const Row& row) override { rows.push_back(row); }
    bool finish() override { return true; }
    std::vector<Row> rows;
};

}  // namespace vantrel::plan
