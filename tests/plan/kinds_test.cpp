// A file is told by its first bytes: markup by its root element wherever the prolog leaves it,
// and workbooks the planner does not read (binary, encrypted) refused as what they are, never
// as damage.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "plan/read/workbooks.h"
#include "plan/work/run.h"
#include "scratch_folder.h"
#include "zip_package.h"

namespace vantrel::plan {
namespace {

// Puts the bytes in a scratch file and sniffs that, then checks that the handle stands at offset 0
// again: whatever reads on through the same handle must meet the first byte, not what follows the
// bytes already looked at.
Sniffed SniffBytes(const std::string& bytes) {
    const File file = ScratchFile(bytes);
    EXPECT_NE(file, nullptr);
    Sniffed sniffed = SniffFile(file.get());
    EXPECT_EQ(std::ftell(file.get()), 0) << "the file is given back at its start";
    return sniffed;
}

// Widens byte by byte, so the text must be ASCII: "<h" becomes FF FE 3C 00 68 00, while a
// character of several UTF-8 bytes would come out as several wrong ones.
std::string Utf16Le(const std::string& ascii) {
    std::string wide = "\xFF\xFE";
    for (const char c : ascii) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

// Said of markup that is XML but no format known here. It is compared whole, so a change of the
// message's wording has to be made here too.
const char* const kXml = "是 XML 文件，不是表格";

TEST(FileKinds, markup_is_told_by_its_root_and_text_stays_text) {
    // Namespace and version common to the flat spreadsheet and the flat text document, so that
    // their mimetype has to tell them apart. Where the bytes end before a mimetype, as with the
    // 5000 spaces, the namespace is enough for FlatOds.
    const std::string office =
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" office:version=\"1.3\" ";
    // The reason in said is empty for every kind but Other. Bytes that hold zeros are given with
    // their length: "ab\0cd" taken as a C string would end after "ab" and lose the zero inside it.
    const struct {
        const char* name;
        std::string bytes;
        FileKind kind;
        const char* said;
    } cases[] = {
        {"fods",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<office:document " + office +
             "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">",
         FileKind::FlatOds, ""},
        {"fods, another prefix, its root tag running past the bytes looked at",
         "<o:document xmlns:o=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"" +
             std::string(5000, ' '),
         FileKind::FlatOds, ""},
        {"flat text document",
         "<office:document " + office +
             "office:mimetype=\"application/vnd.oasis.opendocument.text\">",
         FileKind::Other, "是 OpenDocument 的平面 XML 文件，但不是电子表格"},
        {"Excel XML by its instruction",
         "<?xml version=\"1.0\"?>\r\n<?mso-application progid=\"Excel.Sheet\"?>\r\n<Workbook>",
         FileKind::Spreadsheet2003, ""},
        {"Excel XML by its namespace, prefixed",
         "<ss:Workbook xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">",
         FileKind::Spreadsheet2003, ""},
        {"a Workbook of another namespace", "<?xml version=\"1.0\"?><Workbook xmlns=\"urn:x\">",
         FileKind::Other, kXml},
        {"HTML after a BOM, space and doctype",
         "\xEF\xBB\xBF \r\n<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.0//EN\">\n<html>",
         FileKind::Html, ""},
        {"a bare table, upper case", "<TABLE border=1><tr><td>1</td></tr></TABLE>", FileKind::Html,
         ""},
        {"HTML in UTF-16 without a doctype", Utf16Le("\r\n<html xmlns:o=\"urn:x\">"),
         FileKind::Html, ""},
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
        EXPECT_EQ(sniffed.what, c.said);
    }
}

using Parts = std::vector<std::pair<std::string, std::string>>;

// Gives the refusal's message, or "(read)" when the workbook opens, so that one comparison serves
// both outcomes. An exception of another type is not caught and fails the test.
std::string Refusal(const std::string& path) {
    try {
        // The source is dropped at once and no row is taken from it: these refusals have to come
        // from opening the workbook, before a caller could start on its rows.
        OpenWorkbook(path, {});
    } catch (const ReadError& e) {
        return e.message;
    }
    return "(read)";
}

// A linear congruential generator with a fixed start, so a given size yields the same bytes on
// every run: the first state is 3554416254, whose top byte, D3, is the first byte of noise. The
// sequence relies on unsigned arithmetic wrapping.
std::string Noise(std::size_t size) {
    std::string noise;
    unsigned state = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        // The top byte is used because the low bits of such a generator repeat quickly; the lowest
        // byte alone would come round again after 256 steps.
        noise += static_cast<char>(state >> 24);
    }
    return noise;
}

TEST(FileKinds, binary_and_encrypted_workbooks_are_refused_as_such) {
    // Shared by both xlsb cases. In the second the part it names, /xl/workbook.bin, is not in the
    // package, and the workbook must still be refused as binary, so the finding cannot hang on
    // that part name.
    const std::string types =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Override PartName=\"/xl/workbook.bin\" "
        "ContentType=\"application/vnd.ms-excel.sheet.binary.macroEnabled.main\"/></Types>";
    auto rels = [](const char* target) {
        return std::string(
                   "<Relationships "
                   "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                   "officeDocument/2006/relationships/officeDocument\" Target=\"") +
               target + "\"/></Relationships>";
    };
    // The root entry says spreadsheet in each manifest built here, so encryption has to be found
    // in the entries after it. A caller may pass c_str() of a temporary: it lives until the full
    // expression ends, and the result holds its own copy.
    auto manifest = [](const char* entries) {
        return std::string(
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest "
                   "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
                   "manifest:version=\"1.3\">"
                   "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type="
                   "\"application/vnd.oasis.opendocument.spreadsheet\"/>") +
               entries + "</manifest:manifest>";
    };
    // Goes inside a file-entry and so marks that entry as encrypted: content.xml where parts are
    // encrypted one by one, encrypted-package where the whole document is wrapped.
    const std::string encrypted =
        "<manifest:encryption-data manifest:checksum-type=\"SHA1/1K\" manifest:checksum=\"x\">"
        "<manifest:algorithm manifest:algorithm-name=\"http://www.w3.org/2001/04/"
        "xmlenc#aes256-cbc\" manifest:initialisation-vector=\"x\"/>"
        "<manifest:key-derivation manifest:key-derivation-name=\"PBKDF2\" "
        "manifest:key-size=\"32\" manifest:iteration-count=\"100000\" manifest:salt=\"x\"/>"
        "</manifest:encryption-data>";
    const std::string mimetype = "application/vnd.oasis.opendocument.spreadsheet";
    // One sheet with one cell, enough for the two cases that must open. The locked ones have noise
    // for content.xml or no such part, so a reader that skipped the manifest would find no XML
    // there.
    const std::string table =
        "<office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
        "<office:spreadsheet><table:table table:name=\"S\"><table:table-row><table:table-cell>"
        "<text:p>x</text:p></table:table-cell></table:table-row></table:table>"
        "</office:spreadsheet></office:body></office:document-content>";
    const char* const binary = "是二进制工作簿（.xlsb），请在 Excel 中另存为 .xlsx";
    const char* const locked = "工作簿已加密，请先另存为不加密的文件";
    const struct {
        const char* name;
        Parts parts;
        const char* said;
    } cases[] = {
        {"xlsb",
         {{"[Content_Types].xml", types},
          {"_rels/.rels", rels("xl/workbook.bin")},
          {"xl/workbook.bin", Noise(200)}},
         binary},
        {"xlsb whose workbook part has another name",
         {{"[Content_Types].xml", types},
          {"_rels/.rels", rels("xl/book.bin")},
          {"xl/book.bin", Noise(200)}},
         binary},
        {"ods with its parts encrypted",
         {{"mimetype", mimetype},
          {"META-INF/manifest.xml",
           manifest(("<manifest:file-entry manifest:full-path=\"content.xml\" "
                     "manifest:media-type=\"text/xml\" manifest:size=\"4000\">" +
                     encrypted + "</manifest:file-entry>")
                        .c_str())},
          {"content.xml", Noise(300)},
          {"styles.xml", Noise(300)}},
         locked},
        {"ods encrypted as one package",
         {{"mimetype", mimetype},
          {"META-INF/manifest.xml",
           manifest(("<manifest:file-entry manifest:full-path=\"encrypted-package\" "
                     "manifest:media-type=\"\">" +
                     encrypted + "</manifest:file-entry>")
                        .c_str())},
          {"encrypted-package", Noise(300)}},
         locked},
        {"ods with a plain manifest is read",
         {{"mimetype", mimetype},
          {"META-INF/manifest.xml",
           manifest("<manifest:file-entry manifest:full-path=\"content.xml\" "
                    "manifest:media-type=\"text/xml\"/>")},
          {"content.xml", table}},
         "(read)"},
        {"ods whose manifest is damaged is read all the same",
         {{"mimetype", mimetype}, {"META-INF/manifest.xml", Noise(100)}, {"content.xml", table}},
         "(read)"},
    };
    const ScratchFolder dir;
    ASSERT_TRUE(dir.valid());
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The names are book1, book2 and so on without an extension, which leaves the contents as
        // the only clue to the format.
        const std::string path = dir.filePath("book" + std::to_string(++n));
        ASSERT_TRUE(WritePackage(path, c.parts));
        EXPECT_EQ(Refusal(path), c.said);
    }
}

}  // namespace
}  // namespace vantrel::plan
