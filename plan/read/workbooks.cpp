#include "plan/read/workbooks.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "plan/failures.h"
#include "plan/read/ods.h"
#include "plan/read/xls.h"
#include "plan/read/xlsx.h"
#include "plan/read/zip.h"
#include "plan/utf8.h"
#include "plan/work/run.h"

namespace vantrel::plan {

Sniffed SniffFile(std::FILE* in) {
    unsigned char head[4096];
    const std::size_t got = std::fread(head, 1, sizeof head, in);
    std::rewind(in);
    auto starts = [&](const char* magic, std::size_t size) {
        return got >= size && std::memcmp(head, magic, size) == 0;
    };
    if (starts("PK\x03\x04", 4) || starts("PK\x05\x06", 4)) {
        return {FileKind::Zip, {}};
    }
    if (starts("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
        return {FileKind::Ole2, {}};
    }
    struct Magic {
        const char* bytes;
        std::size_t size;
        const char* what;
    };
    static const Magic kKnown[] = {
        {"%PDF", 4, "PDF 文档"},
        {"\x89PNG", 4, "PNG 图片"},
        {"\xFF\xD8\xFF", 3, "JPEG 图片"},
        {"\x1F\x8B", 2, "gzip 压缩文件"},
        {"7z\xBC\xAF", 4, "7z 压缩文件"},
        {"Rar!", 4, "RAR 压缩文件"},
        {"\x7F"
         "ELF",
         4, "程序文件"},
    };
    for (const Magic& magic : kKnown) {
        if (starts(magic.bytes, magic.size)) {
            return {FileKind::Other, QString::fromUtf8(magic.what)};
        }
    }
    // UTF-16 text, as spreadsheet programs save "Unicode text", says so by its byte-order mark.
    if (starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2)) {
        return {FileKind::Text, {}};
    }
    // Other text has no NUL byte.
    if (std::memchr(head, 0, got) != nullptr) {
        return {FileKind::Other, QStringLiteral("二进制文件")};
    }
    return {FileKind::Text, {}};
}

namespace {

enum class BookKind { Xlsx, Ods, Xls };

BookKind KindOfBook(const QString& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        std::fopen(QFile::encodeName(path).constData(), "rb"), std::fclose);
    if (!file) {
        Unreadable(ReadFailureText(errno));
    }
    const Sniffed kind = SniffFile(file.get());
    file.reset();
    if (kind.kind == FileKind::Ole2) {
        return BookKind::Xls;
    }
    if (kind.kind != FileKind::Zip) {
        Unreadable(QStringLiteral("不是工作簿"));
    }
    const ZipArchive archive(QFile::encodeName(path).toStdString());
    if (const ZipArchive::Entry* mimetype = archive.find("mimetype")) {
        ZipPart part(archive, *mimetype);
        const std::string type = part.all();
        if (type.rfind("application/vnd.oasis.opendocument.spreadsheet", 0) == 0) {
            return BookKind::Ods;
        }
        Unreadable(QStringLiteral("是 OpenDocument 文件，但不是电子表格（%1）")
                       .arg(QString::fromStdString(type.substr(0, 80))));
    }
    if (archive.find("[Content_Types].xml") != nullptr &&
        (archive.find("xl/workbook.xml") != nullptr || archive.find("_rels/.rels") != nullptr)) {
        if (archive.find("word/document.xml") != nullptr) {
            Unreadable(QStringLiteral("是 Word 文档，不是工作簿"));
        }
        return BookKind::Xlsx;
    }
    Unreadable(QStringLiteral("是 ZIP 压缩文件，但不是 .xlsx 或 .ods 工作簿"));
}

// The sheets of a workbook as one is chosen among them.
class Shelf {
public:
    Shelf(BookKind kind, const QString& path) : kind_(kind), path_(path) {
        if (kind == BookKind::Xlsx) {
            xlsx_.emplace(path);
        }
    }

    // The sheet called `sheet`, or the first visible worksheet when it is empty. With `top`,
    // only its top rows will be read.
    std::unique_ptr<RowSource> named(const QString& sheet, bool top) {
        if (xlsx_) {
            return xlsx_->open(sheet, top);
        }
        return kind_ == BookKind::Ods ? OpenOds(path_, sheet) : OpenXls(path_, sheet);
    }
    // The visible worksheet `i` of visible(), the same way.
    std::unique_ptr<RowSource> visibleSheet(qsizetype i, bool top) {
        if (xlsx_) {
            return xlsx_->openVisible(i, top);
        }
        return named(i == 0 ? QString() : visible().value(i), top);
    }
    const QStringList& visible() {
        if (!names_) {
            names_ = xlsx_                    ? xlsx_->worksheets()
                     : kind_ == BookKind::Ods ? OdsSheets(path_)
                                              : XlsWorksheets(path_);
        }
        return *names_;
    }
    // What the top of the visible worksheet `i` holds: looked at once for each part, as
    // sheets that read one part show the same.
    SheetTop top(qsizetype i) {
        std::string part;
        if (xlsx_) {
            part = xlsx_->partOfVisible(i);
            if (const auto seen = tops_.find(part); seen != tops_.end()) {
                return seen->second;
            }
        }
        std::unique_ptr<RowSource> source = visibleSheet(i, true);
        const SheetTop top = LookAtTop(*source);
        if (xlsx_) {
            tops_.emplace(part, top);
        } else if (top == SheetTop::Header || (top == SheetTop::NoHeader && kept_.empty())) {
            kept_.emplace(i, std::move(source));  // read whole as it is, if chosen
        }
        return top;
    }
    // The visible worksheet `i`, looked at already, to be read whole.
    std::unique_ptr<RowSource> chosen(qsizetype i) {
        if (const auto kept = kept_.find(i); kept != kept_.end()) {
            return std::move(kept->second);
        }
        return visibleSheet(i, false);
    }

private:
    BookKind kind_;
    QString path_;
    std::optional<XlsxBook> xlsx_;
    std::optional<QStringList> names_;
    std::map<std::string, SheetTop> tops_;  // by part
    std::map<qsizetype, std::unique_ptr<RowSource>> kept_;
};

QString Named(const QStringList& names) {
    QStringList quoted;
    for (const QString& name : names) {
        quoted << QStringLiteral("“%1”").arg(name);
    }
    return quoted.join(u'、');
}

// The sheets passed over are read only as far as the header is looked for, and the one
// chosen is opened again to be read whole.
std::unique_ptr<RowSource> ChooseSheet(BookKind kind, const QString& path, const QString& sheet,
                                       const std::function<void(const QString&)>& onNotice) {
    Shelf shelf(kind, path);
    if (!sheet.isEmpty()) {
        std::unique_ptr<RowSource> named = shelf.named(sheet, true);
        if (LookAtTop(*named) == SheetTop::Empty) {
            Unreadable(QStringLiteral("工作表“%1”是空的，没有可以读取的行").arg(sheet));
        }
        return kind == BookKind::Xlsx ? shelf.named(sheet, false) : std::move(named);
    }
    // The first visible worksheet, as a rule the one with the jobs; looked further only when
    // it has no header.
    const SheetTop top = shelf.top(0);
    if (top == SheetTop::Header) {
        return shelf.chosen(0);
    }
    const QStringList& names = shelf.visible();
    QStringList empty;
    QStringList headless;
    (top == SheetTop::Empty ? empty : headless) << names.value(0);
    qsizetype firstWithRows = top == SheetTop::NoHeader ? 0 : -1;
    for (qsizetype i = 1; i < names.size(); ++i) {
        const SheetTop nextTop = shelf.top(i);
        if (nextTop == SheetTop::Header) {
            if (onNotice) {
                QStringList passed;
                if (!empty.isEmpty()) {
                    passed << QStringLiteral("%1是空的").arg(Named(empty));
                }
                if (!headless.isEmpty()) {
                    passed << QStringLiteral("%1的前 %2 行中没有表头")
                                  .arg(Named(headless))
                                  .arg(kHeaderSearchRows);
                }
                onNotice(QStringLiteral("读取工作表“%1”：工作表%2")
                             .arg(names[i], passed.join(QStringLiteral("，工作表"))));
            }
            return shelf.chosen(i);
        }
        (nextTop == SheetTop::Empty ? empty : headless) << names[i];
        if (nextTop == SheetTop::NoHeader && firstWithRows < 0) {
            firstWithRows = i;
        }
    }
    if (firstWithRows < 0) {
        Unreadable(empty.size() == 1
                       ? QStringLiteral("工作表%1是空的，没有可以读取的行").arg(Named(empty))
                       : QStringLiteral("工作簿中的工作表都是空的：%1").arg(Named(empty)));
    }
    // No sheet has the header: the first with rows, refused for it as a sheet is.
    if (onNotice && names.size() > 1) {
        onNotice(QStringLiteral("没有一个可见的工作表有表头，读取的是工作表“%1”")
                     .arg(names[firstWithRows]));
    }
    return shelf.chosen(firstWithRows);
}

}  // namespace

std::unique_ptr<RowSource> OpenWorkbook(const QString& path, const QString& sheet,
                                        const std::function<void(const QString&)>& onNotice) {
    try {
        return ChooseSheet(KindOfBook(path), path, sheet, onNotice);
    } catch (const ZipError& e) {
        Unreadable(QStringLiteral("不是可以读取的工作簿（%1）").arg(ToQString(e.what())));
    }
}

}  // namespace vantrel::plan
