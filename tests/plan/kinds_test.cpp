// A file is told by its first bytes: markup by its root element wherever the prolog leaves it.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "plan/read/workbooks.h"
#include "plan/work/run.h"
#include "stored_package.h"

namespace vantrel::plan {
namespace {

Sniffed SniffBytes(const std::string& bytes) {
    std::FILE* file = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    Sniffed sniffed = SniffFile(file);
    EXPECT_EQ(std::ftell(file), 0) << "the file is given back at its start";
    std::fclose(file);
    return sniffed;
}

std::string Utf16Le(const std::string& ascii) {
    std::string wide = "\xFF\xFE";
    for (const char c : ascii) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

const char* const kFlat = "是 LibreOffice 的平面 XML 表格（.fods），请另存为 .ods 或 .xlsx";
const char* const kExcelXml = "是 Excel 2003 XML 表格，请在 Excel 中另存为 .xlsx";
const char* const kHtml = "是网页（HTML）表格，请在 Excel 中另存为 .xlsx";
const char* const kXml = "是 XML 文件，不是表格";

TEST(FileKinds, markup_is_told_by_its_root_and_text_stays_text) {
    const std::string office =
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" office:version=\"1.3\" ";
    const struct {
        const char* name;
        std::string bytes;
        FileKind kind;
        const char* said;
    } cases[] = {
        {"fods",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<office:document " + office +
             "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">",
         FileKind::Other, kFlat},
        {"fods, other prefix, root past a long tag's start",
         "<o:document xmlns:o=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"" +
             std::string(5000, ' '),
         FileKind::Other, kFlat},
        {"flat text document",
         "<office:document " + office +
             "office:mimetype=\"application/vnd.oasis.opendocument.text\">",
         FileKind::Other, "是 OpenDocument 的平面 XML 文件，但不是电子表格"},
        {"Excel XML by its instruction",
         "<?xml version=\"1.0\"?>\r\n<?mso-application progid=\"Excel.Sheet\"?>\r\n<Workbook>",
         FileKind::Other, kExcelXml},
        {"Excel XML by its namespace, prefixed",
         "<ss:Workbook xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">", FileKind::Other,
         kExcelXml},
        {"a Workbook of another namespace", "<?xml version=\"1.0\"?><Workbook xmlns=\"urn:x\">",
         FileKind::Other, kXml},
        {"HTML after a BOM, space and doctype",
         "\xEF\xBB\xBF \r\n<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.0//EN\">\n<html>",
         FileKind::Other, kHtml},
        {"a bare table, upper case", "<TABLE border=1><tr><td>1</td></tr></TABLE>", FileKind::Other,
         kHtml},
        {"HTML in UTF-16 without a doctype", Utf16Le("\r\n<html xmlns:o=\"urn:x\">"),
         FileKind::Other, kHtml},
        {"XML in UTF-16 without a mark", std::string("<\0?\0x\0m\0l\0 \0?\0>\0<\0a\0/\0>\0", 22),
         FileKind::Other, kXml},
        {"XML whose doctype holds '>' and a comment before the root",
         "<!-- made > here --><!DOCTYPE a [<!ENTITY e \"x>y\">]>\n<a/>", FileKind::Other, kXml},
        {"a declaration whose root lies beyond the bytes looked at",
         "<?xml version=\"1.0\"?><!--" + std::string(kSniffBytes, '-'), FileKind::Other, kXml},
        {"CSV", "订单号,目标织带长度\nA-1,1000\n", FileKind::Text, ""},
        {"CSV whose first cell starts with '<'", "<5 m,loss\n1,2\n", FileKind::Text, ""},
        {"UTF-16 CSV", Utf16Le("length\tloss\r\n1\t2\r\n"), FileKind::Text, ""},
        {"PDF", "%PDF-1.4\n", FileKind::Other, "不是表格文件（看起来是PDF 文档）"},
        {"binary", std::string("ab\0cd", 5), FileKind::Other, "不是表格文件（看起来是二进制文件）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Sniffed sniffed = SniffBytes(c.bytes);
        EXPECT_EQ(sniffed.kind, c.kind);
        EXPECT_EQ(sniffed.what, QString::fromUtf8(c.said));
    }
}

}  // namespace
}  // namespace vantrel::plan
