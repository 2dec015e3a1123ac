/*
 * Turns rows into CSV through one CsvWriter, and system error numbers into words for the messages.
 * Rows reach the file through write(), a cell at a time, or through encode() into a buffer that
 * writeEncoded() hands on whole. Both ways check the writer's error after the call and throw it as
 * a WriteError. finish() flushes, and when it returns false, failure() takes the reason from the
 * same writer.
 */
#include "plan/write/sinks.h"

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

class Csv : public OutputSink {
public:
    Csv(std::FILE* out, const QString& encoding) : writer_(out, encoding, true) {}
    void write(const Row& row) override {
        for (const Cell& cell : row) {
            writer_.field(cell.text);
        }
        writer_.endRecord();
        if (writer_.error() != 0) {
            throw WriteError{SystemErrorText(writer_.error())};
        }
    }
    bool finish() override { return writer_.flush(); }
    bool keepsNumbers() const override { return false; }
    bool encodes() const override { return true; }
    // Works on the caller's buffer alone and leaves writer_ untouched; c == 0 marks the field that
    // begins the record.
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
    QString failure() const override { return SystemErrorText(writer_.error()); }

private:
    CsvWriter writer_;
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
    // newlocale() gives null when the environment names a locale that is not installed; strerror()
    // then answers in the program's current one. The text is copied into a QString before
    // freelocale(), since the string from strerror_l() may belong to the locale.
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

}  // namespace vantrel::plan
