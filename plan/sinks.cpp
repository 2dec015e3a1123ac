/*
 * Turns rows of cells into CSV bytes or a one-sheet workbook, behind one sink interface. A caller
 * writes rows in sheet order and then calls finish(); when that returns false, failure() gives the
 * reason, while an error met during a row is thrown as WriteError. The CSV sink uses only the text
 * of a cell, whereas the workbook sink picks a cell type and number format from its kind and
 * number. The workbook is assembled only in finish(), its rows waiting in a temporary file until
 * then. System error numbers from both go through SystemErrorText.
 */
#include "plan/sinks.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include "plan/csv.h"

namespace vantrel::plan {
namespace {

// Numbers and kinds are ignored here: the text of a cell is all that reaches the file. Rows arrive
// either one by one through write(), or as bytes made by encode() and handed over in
// writeEncoded().
class Csv : public OutputSink {
public:
    Csv(std::FILE* out, const QString& encoding) : writer_(out, encoding, true) {}
    void write(const Row& row) override {
        for (const Cell& cell : row) {
            writer_.field(cell.text);
        }
        writer_.endRecord();
        // Checked once per record, so an error in any of its fields surfaces here.
        if (writer_.error() != 0) {
            throw WriteError{SystemErrorText(writer_.error())};
        }
    }
    bool finish() override { return writer_.flush(); }
    bool keepsNumbers() const override { return false; }
    bool encodes() const override { return true; }
    // Appends one whole record to `bytes` without touching the writer, so encoding can be done
    // apart from the writing. Its output has to stay equivalent to what write() produces.
    void encode(const Row& row, std::string& bytes) const override {
        for (std::size_t c = 0; c < row.size(); ++c) {
            AppendCsvField(bytes, row[c].text, c == 0);
        }
        bytes += kCsvRecordEnd;
    }
    void writeEncoded(std::string_view bytes) override {
        writer_.records(bytes);
        if (writer_.error() != 0) {
            throw WriteError{SystemErrorText(writer_.error())};
        }
    }
    // Means something only after an error: the text is looked up even when the error number is 0.
    QString failure() const override { return SystemErrorText(writer_.error()); }

private:
    CsvWriter writer_;
};

// Standard error sent to /dev/null while the workbook library runs: it prints English lines
// of its own, with the temporary file's name, for failures this program reports itself.
class Muted {
public:
    // The redirection covers the whole process, so anything printed to standard error meanwhile is
    // lost too; keep the scope short. The flush first lets text already buffered reach the real
    // stream.
    Muted() {
        std::fflush(stderr);
        saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // Without a saved copy standard error could not be put back, so it is then left alone.
        if (saved_ >= 0 && null >= 0) {
            ::dup2(null, STDERR_FILENO);
        }
        if (null >= 0) {
            ::close(null);
        }
    }
    ~Muted() {
        // Flushed while still pointing at /dev/null, or the library's buffered lines would appear
        // after the restore.
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    Muted(const Muted&) = delete;
    Muted& operator=(const Muted&) = delete;

private:
    int saved_ = -1;
};

// The library's reason, in Chinese; `error` is the system's error number when it had one.
QString XlsxErrorText(lxw_error code, int error) {
    const QString system = error != 0 ? u'（' + SystemErrorText(error) + u'）' : QString();
    switch (code) {
        case LXW_ERROR_MEMORY_MALLOC_FAILED:
            return QStringLiteral("内存不足");
        case LXW_ERROR_CREATING_XLSX_FILE:
            return QStringLiteral("无法创建工作簿文件") + system;
        case LXW_ERROR_CREATING_TMPFILE:
            return QStringLiteral("无法在临时文件夹中创建临时文件") + system;
        case LXW_ERROR_READING_TMPFILE:
            return QStringLiteral("无法读回临时文件") + system;
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_PARAMETER_ERROR:
        case LXW_ERROR_ZIP_BAD_ZIP_FILE:
        case LXW_ERROR_ZIP_INTERNAL_ERROR:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE:
            // For the zip errors the system's reason, such as a full disk, says more than the
            // library's code, which is shown only when there is none.
            return error != 0 ? SystemErrorText(error)
                              : QStringLiteral("压缩写入工作簿时出错（错误 %1）").arg(int(code));
        case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
            return QStringLiteral("单元格中的文字超过 .xlsx 允许的 32767 个字符");
        case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
            return QStringLiteral(".xlsx 最多只能有 1048576 行、16384 列");
        default:
            return QStringLiteral("工作簿写入出错（错误 %1）").arg(int(code));
    }
}

class Xlsx : public OutputSink {
public:
    // Does not throw when the workbook cannot be set up: the reason is kept in failure_ and
    // write() throws it.
    explicit Xlsx(const QString& path) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;  // rows go to the file as they come
        const QByteArray file = path.toUtf8();
        const Muted muted;
        // Cleared after Muted has made its own system calls, because successful calls do not reset
        // errno and an old value would be reported as the cause.
        errno = 0;
        workbook_ = workbook_new_opt(file.constData(), &options);
        sheet_ = workbook_ != nullptr ? workbook_add_worksheet(workbook_, nullptr) : nullptr;
        if (sheet_ == nullptr) {
            failure_ = XlsxErrorText(LXW_ERROR_CREATING_TMPFILE, errno);
            return;
        }
        // The formats belong to the workbook and are freed with it.
        auto format = [&](const char* pattern) {
            lxw_format* made = workbook_add_format(workbook_);
            format_set_num_format(made, pattern);
            return made;
        };
        date_ = format("yyyy-mm-dd");
        time_ = format("hh:mm:ss");
        dateTime_ = format("yyyy-mm-dd hh:mm:ss");
        percent_ = format("0%");
        finePercent_ = format("0.00%");
    }
    ~Xlsx() override {
        if (workbook_ != nullptr) {
            const Muted muted;
            lxw_workbook_free(workbook_);  // given up on: nothing is written
        }
    }
    void write(const Row& row) override {
        if (sheet_ == nullptr) {
            throw WriteError{failure_};
        }
        // row_ counts from 0, so this refuses the row after the last one allowed.
        if (row_ >= LXW_ROW_MAX) {
            throw WriteError{QStringLiteral(".xlsx 最多只能有 %1 行").arg(LXW_ROW_MAX), true};
        }
        // Trailing cells with neither text nor number are not counted, so a row padded with blanks
        // past the column limit still fits. With 12 cells of which the last two are empty, `used`
        // is 10.
        std::size_t used = row.size();
        while (used > 0 && row[used - 1].text.empty() && !row[used - 1].number) {
            --used;
        }
        if (used > LXW_COL_MAX) {
            throw WriteError{QStringLiteral("这一行有 %1 列，超过 16384 列（到 XFD 列）的单元格"
                                            "无法写入 .xlsx；请改写为 .csv")
                                 .arg(used),
                             true};
        }
        for (std::size_t c = 0; c < used; ++c) {
            check(put(static_cast<lxw_col_t>(c), row[c]));
        }
        // Counted for a blank row as well, so the rows below keep their places.
        ++row_;
        // True after every 4096th row, which keeps the check cheap.
        if ((row_ & 0xFFF) == 0) {
            checkSpool();
        }
    }
    bool finish() override {
        if (workbook_ == nullptr) {
            return false;
        }
        try {
            checkSpool();
        } catch (const WriteError& e) {
            failure_ = e.reason;
            return false;
        }
        const Muted muted;
        errno = 0;
        const lxw_error closed = workbook_close(workbook_);
        const int error = errno;
        // workbook_close frees the workbook even when it fails; clearing the pointers keeps the
        // destructor from freeing it again.
        workbook_ = nullptr;
        sheet_ = nullptr;
        if (closed != LXW_NO_ERROR) {
            failure_ = XlsxErrorText(closed, error);
            return false;
        }
        return true;
    }
    QString failure() const override { return failure_; }

private:
    // Writes one cell at row_. Without a number, a date or percentage falls back to its text, and
    // an empty cell is skipped.
    lxw_error put(lxw_col_t col, const Cell& cell) {
        const char* text = cell.text.c_str();
        if (!cell.number) {
            if (cell.kind == CellKind::Boolean) {
                return worksheet_write_boolean(sheet_, row_, col, cell.text == "TRUE", nullptr);
            }
            return cell.text.empty() ? LXW_NO_ERROR
                                     : worksheet_write_string(sheet_, row_, col, text, nullptr);
        }
        const double value = *cell.number;
        switch (cell.kind) {
            case CellKind::Date:
                widen(col, 11);
                return worksheet_write_number(sheet_, row_, col, value, date_);
            case CellKind::Time:
                widen(col, 9);
                return worksheet_write_number(sheet_, row_, col, value, time_);
            case CellKind::DateTime:
                widen(col, 20);
                return worksheet_write_number(sheet_, row_, col, value, dateTime_);
            case CellKind::Percent: {
                // 5 % as 5%, 12.5 % as 12.50%: the value itself is kept whole either way.
                const double points = value * 100;
                // The tolerance absorbs binary rounding: 0.07 * 100 comes out slightly above 7 and
                // still counts as whole, while 0.125 gives 12.5 and takes two decimals.
                const bool whole = std::abs(points - std::round(points)) < 1e-9;
                return worksheet_write_number(sheet_, row_, col, value,
                                              whole ? percent_ : finePercent_);
            }
            case CellKind::Boolean:
                return worksheet_write_boolean(sheet_, row_, col, value != 0, nullptr);
            case CellKind::Error:
            case CellKind::NoValue:
                return cell.text.empty() ? LXW_NO_ERROR
                                         : worksheet_write_string(sheet_, row_, col, text, nullptr);
            // A cell that holds a number is written as one even when its kind is Text, so a caller
            // wanting text must reset the number, as RunSheet does for the notes.
            case CellKind::Text:
            case CellKind::Number:
                break;
        }
        return worksheet_write_number(sheet_, row_, col, value, nullptr);
    }

    static void check(lxw_error code) {
        if (code != LXW_NO_ERROR) {
            throw WriteError{XlsxErrorText(code, 0), true};
        }
    }

    // A column of dates or times wide enough to show them, not "###".
    void widen(lxw_col_t col, double width) {
        // The first date or time in a column settles its width; a later, wider kind does not
        // change it.
        if (widened_.size() <= col) {
            widened_.resize(col + 1u, false);
        }
        if (!widened_[col]) {
            widened_[col] = true;
            worksheet_set_column(sheet_, col, col, width, nullptr);
        }
    }

    // The library keeps the rows in a temporary file until the end and does not check its
    // writes: a full temporary folder would lose rows.
    void checkSpool() const {
        // The stream's error flag stays set once a write has failed, so an occasional check still
        // finds an earlier failure.
        if (sheet_ != nullptr && sheet_->optimize_tmpfile != nullptr &&
            std::ferror(sheet_->optimize_tmpfile) != 0) {
            throw WriteError{QStringLiteral("无法写入临时文件夹中的临时文件（磁盘可能已满）")};
        }
    }

    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* date_ = nullptr;
    lxw_format* time_ = nullptr;
    lxw_format* dateTime_ = nullptr;
    lxw_format* percent_ = nullptr;
    lxw_format* finePercent_ = nullptr;
    std::vector<bool> widened_;
    // Index of the next row to write, from 0.
    lxw_row_t row_ = 0;
    QString failure_;
};

}  // namespace

QString SystemErrorText(int error) {
    switch (error) {
        case ENOSPC:
            return QStringLiteral("磁盘空间不足");
        case EDQUOT:
            return QStringLiteral("超出磁盘配额");
        case EACCES:
        case EPERM:
            return QStringLiteral("没有写入权限");
        case EROFS:
            return QStringLiteral("文件系统是只读的");
        case ENOENT:
            return QStringLiteral("文件夹不存在");
        case EIO:
            return QStringLiteral("存储设备读写出错");
        case EFBIG:
            return QStringLiteral("文件太大");
        default:
            break;
    }
    // In the user's language where the system has it, without changing the program's locale.
    const locale_t user = ::newlocale(LC_CTYPE_MASK | LC_MESSAGES_MASK, "", nullptr);
    // Copied into a QString before the locale is freed, since the message may belong to it.
    const QString text =
        QString::fromLocal8Bit(user != nullptr ? ::strerror_l(error, user) : std::strerror(error));
    if (user != nullptr) {
        ::freelocale(user);
    }
    return text;
}

std::unique_ptr<OutputSink> CsvSink(std::FILE* out, const QString& encoding) {
    return std::make_unique<Csv>(out, encoding);
}

// Returns a sink even when the workbook could not be set up; the error comes out when a row is
// written.
std::unique_ptr<OutputSink> XlsxSink(const QString& path) {
    return std::make_unique<Xlsx>(path);
}

}  // namespace vantrel::plan
