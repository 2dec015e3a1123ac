#include "plan/sources.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <orcus/orcus_ods.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>

#include <ixion/address.hpp>
#include <ixion/formula_result.hpp>
#include <ixion/model_context.hpp>

#include <exception>

#include "calc/number_text.h"
#include "plan/csv.h"
#include "plan/utf8.h"

namespace vantrel::plan {
namespace {

class CsvSource : public RowSource {
public:
    CsvSource(std::FILE* in, const QString& encoding) : reader_(in, encoding) {}

    bool next(Row& row) override {
        try {
            if (!reader_.next(fields_)) {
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
        }
        return true;
    }
    QString where() const override { return QStringLiteral("第 %1 行").arg(reader_.line()); }

private:
    CsvReader reader_;
    std::vector<std::string> fields_;
};

class WorkbookSource : public RowSource {
public:
    WorkbookSource(const QString& path, const QString& sheetName)
        : document_(orcus::spreadsheet::range_size_t{1048576, 16384}) {
        orcus::spreadsheet::import_factory factory(document_);
        const QString suffix = QFileInfo(path).suffix().toLower();
        try {
            if (suffix == u"ods") {
                orcus::orcus_ods(&factory).read_file(path.toStdString());
            } else {
                orcus::orcus_xlsx(&factory).read_file(path.toStdString());
            }
        } catch (const std::exception& e) {
            throw ReadError{
                QStringLiteral("不是可以读取的工作簿（%1）").arg(QString::fromUtf8(e.what()))};
        }
        if (document_.get_sheet_count() == 0) {
            throw ReadError{QStringLiteral("工作簿中没有工作表")};
        }
        if (sheetName.isEmpty()) {
            sheet_ = 0;
        } else {
            const QByteArray name = sheetName.toUtf8();
            sheet_ = document_.get_sheet_index(
                {name.constData(), static_cast<std::size_t>(name.size())});
            if (sheet_ < 0) {
                throw ReadError{QStringLiteral("没有名为“%1”的工作表").arg(sheetName)};
            }
        }
        const ixion::abs_range_t range = document_.get_model_context().get_data_range(sheet_);
        if (range.valid()) {
            rows_ = range.last.row + 1;
            columns_ = range.last.column + 1;
        }
    }

    bool next(Row& row) override {
        if (at_ >= rows_) {
            return false;
        }
        const ixion::model_context& cells = document_.get_model_context();
        row.assign(static_cast<std::size_t>(columns_), Cell{});
        int last = -1;
        for (int c = 0; c < columns_; ++c) {
            const ixion::abs_address_t address(sheet_, at_, c);
            Cell& cell = row[static_cast<std::size_t>(c)];
            switch (cells.get_celltype(address)) {
                case ixion::celltype_t::string:
                    cell.text = cells.get_string_value(address);
                    break;
                case ixion::celltype_t::numeric:
                    cell.number = cells.get_numeric_value(address);
                    cell.kind = CellKind::Number;
                    break;
                case ixion::celltype_t::boolean:
                    cell.text = cells.get_numeric_value(address) != 0 ? "TRUE" : "FALSE";
                    break;
                case ixion::celltype_t::formula: {
                    // The value the spreadsheet program saved with the formula.
                    const ixion::formula_result result = cells.get_formula_result(address);
                    if (result.get_type() == ixion::formula_result::result_type::value) {
                        cell.number = result.get_value();
                        cell.kind = CellKind::Number;
                    } else if (result.get_type() == ixion::formula_result::result_type::string) {
                        cell.text = result.get_string();
                    }
                    break;
                }
                default:
                    break;
            }
            if (cell.number) {
                cell.text = Utf8(NumberToText(*cell.number));  // as if typed
            }
            if (!cell.text.empty()) {
                last = c;
            }
        }
        row.resize(static_cast<std::size_t>(last + 1));
        ++at_;
        return true;
    }
    QString where() const override { return QStringLiteral("第 %1 行").arg(at_); }

private:
    orcus::spreadsheet::document document_;
    ixion::sheet_t sheet_ = 0;
    int rows_ = 0;
    int columns_ = 0;
    int at_ = 0;
};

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
    return std::make_unique<CsvSource>(in, encoding);
}

std::unique_ptr<RowSource> OpenWorkbook(const QString& path, const QString& sheet) {
    return std::make_unique<WorkbookSource>(path, sheet);
}

}  // namespace vantrel::plan
