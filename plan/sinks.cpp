#include "plan/sinks.h"

#include <xlsxwriter.h>

#include "plan/csv.h"

namespace vantrel::plan {
namespace {

class Csv : public RowSink {
public:
    Csv(std::FILE* out, const QString& encoding) : writer_(out, encoding, true) {}
    void write(const Row& row) override {
        for (const Cell& cell : row) {
            writer_.field(cell.text);
        }
        writer_.endRecord();
    }
    bool finish() override { return writer_.flush(); }
    bool keepsNumbers() const override { return false; }

private:
    CsvWriter writer_;
};

class Xlsx : public RowSink {
public:
    explicit Xlsx(const QString& path) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;  // rows go to the file as they come
        const QByteArray file = path.toUtf8();
        workbook_ = workbook_new_opt(file.constData(), &options);
        sheet_ = workbook_ != nullptr ? workbook_add_worksheet(workbook_, nullptr) : nullptr;
    }
    ~Xlsx() override {
        if (workbook_ != nullptr) {
            workbook_close(workbook_);
        }
    }
    void write(const Row& row) override {
        if (sheet_ == nullptr) {
            return;
        }
        for (std::size_t c = 0; c < row.size(); ++c) {
            const auto col = static_cast<lxw_col_t>(c);
            if (row[c].number) {
                ok_ = ok_ && worksheet_write_number(sheet_, row_, col, *row[c].number, nullptr) ==
                                 LXW_NO_ERROR;
            } else if (!row[c].text.empty()) {
                ok_ = ok_ && worksheet_write_string(sheet_, row_, col, row[c].text.c_str(),
                                                    nullptr) == LXW_NO_ERROR;
            }
        }
        ++row_;
    }
    bool finish() override {
        if (workbook_ == nullptr) {
            return false;
        }
        const lxw_error closed = workbook_close(workbook_);
        workbook_ = nullptr;
        return ok_ && closed == LXW_NO_ERROR;
    }

private:
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_row_t row_ = 0;
    bool ok_ = true;
};

}  // namespace

std::unique_ptr<RowSink> CsvSink(std::FILE* out, const QString& encoding) {
    return std::make_unique<Csv>(out, encoding);
}

std::unique_ptr<RowSink> XlsxSink(const QString& path) {
    return std::make_unique<Xlsx>(path);
}

}  // namespace vantrel::plan
