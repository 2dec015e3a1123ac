/*
 * Tells what a file is from its leading bytes and hands a workbook to the reader for its format.
 * OpenWorkbook sniffs first: OLE2 goes to the .xls reader, while a ZIP is opened again so that its
 * entries can tell .ods from .xlsx. The extension in the path plays no part. Refusals leave
 * through Unreadable as a ReadError carrying the reason.
 */
#include "plan/workbooks.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <string>

#include "plan/ods.h"
#include "plan/utf8.h"
#include "plan/xls.h"
#include "plan/xlsx.h"
#include "plan/zip.h"

namespace vantrel::plan {
namespace {

QString Q(const std::string& utf8) {
    return ToQString(utf8);
}

[[noreturn]] void Unreadable(const QString& why) {
    throw ReadError{why};
}

}  // namespace

Sniffed SniffFile(std::FILE* in) {
    unsigned char head[4096];
    // `got` bounds every comparison and the NUL search, so a short file is fine and an empty one
    // matches nothing and comes out as Text.
    const std::size_t got = std::fread(head, 1, sizeof head, in);
    std::rewind(in);
    auto starts = [&](const char* magic, std::size_t size) {
        return got >= size && std::memcmp(head, magic, size) == 0;
    };
    // The second mark is the end record, which is what an archive with no entries begins with.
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
    // Tried before the NUL search so that the answer can name the format. The ELF mark is split
    // because `\x7FE` would be read as one hex escape.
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
    // Text has no NUL byte (UTF-16 text has many: not read here either).
    if (std::memchr(head, 0, got) != nullptr) {
        return {FileKind::Other, QStringLiteral("二进制文件")};
    }
    return {FileKind::Text, {}};
}

std::unique_ptr<RowSource> OpenWorkbook(const QString& path, const QString& sheet) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        std::fopen(QFile::encodeName(path).constData(), "rb"), std::fclose);
    if (!file) {
        Unreadable(QString::fromLocal8Bit(std::strerror(errno)));
    }
    const Sniffed kind = SniffFile(file.get());
    // The readers take the path, not this handle, so it is closed before they start.
    file.reset();
    if (kind.kind == FileKind::Ole2) {
        return OpenXls(path, sheet);
    }
    if (kind.kind != FileKind::Zip) {
        Unreadable(QStringLiteral("不是工作簿"));
    }
    try {
        const ZipArchive archive(QFile::encodeName(path).toStdString());
        if (const ZipArchive::Entry* mimetype = archive.find("mimetype")) {
            ZipPart part(archive, *mimetype);
            const std::string type = part.all();
            // A prefix test: a longer type ending in `spreadsheet-template` passes too, while
            // `opendocument.text` is refused.
            if (type.rfind("application/vnd.oasis.opendocument.spreadsheet", 0) == 0) {
                return OpenOds(path, sheet);
            }
            Unreadable(QStringLiteral("是 OpenDocument 文件，但不是电子表格（%1）")
                           .arg(QString::fromStdString(type.substr(0, 80))));
        }
        if (archive.find("[Content_Types].xml") != nullptr &&
            (archive.find("xl/workbook.xml") != nullptr ||
             archive.find("_rels/.rels") != nullptr)) {
            if (archive.find("word/document.xml") != nullptr) {
                Unreadable(QStringLiteral("是 Word 文档，不是工作簿"));
            }
            return OpenXlsx(path, sheet);
        }
        Unreadable(QStringLiteral("是 ZIP 压缩文件，但不是 .xlsx 或 .ods 工作簿"));
    } catch (const ZipError& e) {
        // A ZipError that escapes OpenOds or OpenXlsx lands here as well, and reaches the caller
        // as a ReadError.
        Unreadable(QStringLiteral("不是可以读取的工作簿（%1）").arg(Q(e.what())));
    }
}

}  // namespace vantrel::plan
