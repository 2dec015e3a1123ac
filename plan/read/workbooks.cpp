#include "plan/read/workbooks.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plan/failures.h"
#include "plan/read/html_table.h"
#include "plan/read/ods.h"
#include "plan/read/spreadsheet_2003.h"
#include "plan/read/xls.h"
#include "plan/read/xlsx.h"
#include "plan/read/xml_part.h"
#include "plan/read/zip.h"
#include "plan/text.h"
#include "plan/utf8.h"
#include "plan/work/run.h"
#include "platform/plan_system.h"

namespace vantrel::plan {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':';
}

bool StartsNoCase(std::string_view text, std::string_view with) {
    if (text.size() < with.size()) {
        return false;
    }
    for (std::size_t i = 0; i < with.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(text[i]) != lower(with[i])) {
            return false;
        }
    }
    return true;
}

// UTF-16 markup as one byte a character: what is not ASCII never makes a name's or a
// namespace's byte.
std::string Narrowed(const unsigned char* head, std::size_t size, bool bigEndian) {
    std::string narrow;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const unsigned high = bigEndian ? head[i] : head[i + 1];
        const unsigned low = bigEndian ? head[i + 1] : head[i];
        narrow += high == 0 && low < 0x80 ? static_cast<char>(low) : '\x80';
    }
    return narrow;
}

std::string Refusal(const char* text) {
    return text;
}

// The kind of a file whose start is markup, told by the root element after what may come
// before it (a byte-order mark, the declaration, instructions, comments, a doctype, white
// space); nothing when the start is not markup. A root beyond `head` leaves it plain XML. A
// sheet of markup that is read (a web page's tables, a sheet saved as XML) sets `sheet` and
// says nothing.
std::optional<std::string> MarkupKind(std::string_view head, FileKind& sheet) {
    std::size_t at = head.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    bool prolog = false;  // a declaration, instruction, comment or doctype seen: markup it is
    bool excelInstruction = false;
    const std::string plainXml = Refusal("是 XML 文件，不是表格");
    for (;;) {
        while (at < head.size() && IsSpace(head[at])) {
            ++at;
        }
        const std::string_view rest = head.substr(at);
        if (rest.empty()) {
            return prolog ? std::optional(plainXml) : std::nullopt;
        }
        if (rest.substr(0, 2) == "<?" || rest.substr(0, 4) == "<!--") {
            const bool comment = rest[1] == '!';
            const std::size_t close = rest.find(comment ? "-->" : "?>", comment ? 4 : 2);
            if (rest.substr(0, 5) == "<?mso" &&
                rest.substr(0, close).find("Excel.Sheet") != std::string_view::npos) {
                excelInstruction = true;
            }
            if (close == std::string_view::npos) {
                return plainXml;
            }
            at += close + (comment ? 3 : 2);
            prolog = true;
            continue;
        }
        if (StartsNoCase(rest, "<!DOCTYPE")) {
            const std::string_view doctype = rest.substr(9);
            const std::size_t named = doctype.find_first_not_of(" \t\r\n");
            if (named != std::string_view::npos && StartsNoCase(doctype.substr(named), "html")) {
                sheet = FileKind::Html;  // read as a workbook of its tables
                return std::string();
            }
            // Its internal subset may hold '>' in its declarations and quoted values.
            int depth = 0;
            char quote = 0;
            std::size_t i = 9;
            for (; i < rest.size(); ++i) {
                const char c = rest[i];
                if (quote != 0) {
                    quote = c == quote ? 0 : quote;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    ++depth;
                } else if (c == ']') {
                    --depth;
                } else if (c == '>' && depth <= 0) {
                    break;
                }
            }
            if (i >= rest.size()) {
                return plainXml;
            }
            at += i + 1;
            prolog = true;
            continue;
        }
        if (rest[0] != '<' || rest.size() < 2 || !IsNameByte(rest[1]) || rest[1] == '-' ||
            rest[1] == '.' || (rest[1] >= '0' && rest[1] <= '9')) {
            return prolog ? std::optional(plainXml) : std::nullopt;
        }
        std::size_t end = 1;
        while (end < rest.size() && IsNameByte(rest[end])) {
            ++end;
        }
        if (end < rest.size() && !IsSpace(rest[end]) && rest[end] != '>' && rest[end] != '/') {
            return prolog ? std::optional(plainXml) : std::nullopt;
        }
        const std::string_view name = rest.substr(1, end - 1);
        const std::string_view local = name.substr(name.rfind(':') + 1);
        const std::string_view tag = rest.substr(0, rest.find('>'));
        auto declares = [&](std::string_view text) {
            return tag.find(text) != std::string_view::npos;
        };
        for (const char* element : {"html", "table", "head", "body"}) {
            if (StartsNoCase(local, element) && local.size() == std::strlen(element)) {
                sheet = FileKind::Html;  // read as a workbook of its tables
                return std::string();
            }
        }
        if (local == "document" && declares("urn:oasis:names:tc:opendocument:xmlns:office:1.0")) {
            // The kind of document is said by an attribute of the root, as a rule its last.
            if (declares("application/vnd.oasis.opendocument.") &&
                !declares("application/vnd.oasis.opendocument.spreadsheet")) {
                return Refusal("是 OpenDocument 的平面 XML 文件，但不是电子表格");
            }
            sheet = FileKind::FlatOds;
            return std::string();
        }
        if (local == "Workbook" &&
            (excelInstruction || declares("urn:schemas-microsoft-com:office:spreadsheet"))) {
            sheet = FileKind::Spreadsheet2003;
            return std::string();
        }
        return plainXml;
    }
}

}  // namespace

Sniffed SniffFile(std::FILE* in) {
    unsigned char head[kSniffBytes];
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
            return {FileKind::Other, Formatted("不是表格文件（看起来是%1）", magic.what)};
        }
    }
    // UTF-16 text, as spreadsheet programs save "Unicode text", says so by its byte-order mark;
    // markup in UTF-16 may start without one.
    const bool littleEndian = starts("\xFF\xFE", 2) || starts("<\0", 2);
    const bool bigEndian = starts("\xFE\xFF", 2) || starts("\0<", 2);
    const std::string text =
        littleEndian || bigEndian
            ? Narrowed(head + (head[0] == '<' || head[1] == '<' ? 0 : 2),
                       got - (head[0] == '<' || head[1] == '<' ? 0 : 2), bigEndian)
            : std::string(reinterpret_cast<const char*>(head), got);
    FileKind sheet = FileKind::Other;
    if (const std::optional<std::string> markup = MarkupKind(text, sheet)) {
        return {sheet, *markup};
    }
    if (littleEndian || bigEndian) {
        return {FileKind::Text, {}};
    }
    // Other text has no NUL byte.
    if (std::memchr(head, 0, got) != nullptr) {
        return {FileKind::Other, "不是表格文件（看起来是二进制文件）"};
    }
    return {FileKind::Text, {}};
}

namespace {

enum class BookKind { Xlsx, Ods, Xls, FlatOds, Spreadsheet2003, Html };

// An OpenDocument package opened with a password says so in its manifest, whether its parts
// are encrypted one by one or the whole package is one encrypted part. A manifest that cannot
// be read tells nothing: the parts themselves are read all the same.
bool Encrypted(const ZipArchive& archive) {
    const ZipArchive::Entry* manifest = archive.find("META-INF/manifest.xml");
    if (manifest == nullptr) {
        return false;
    }
    try {
        XmlPart xml(archive, *manifest);
        while (xml.next()) {
            if (xml.start("encryption-data")) {
                return true;
            }
        }
    } catch (const ReadError&) {
    }
    return false;
}

BookKind KindOfBook(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::OpenFile(path, "rb"),
                                                         std::fclose);
    if (!file) {
        Unreadable(ReadFailureText(errno));
    }
    const Sniffed kind = SniffFile(file.get());
    file.reset();
    if (kind.kind == FileKind::Ole2) {
        return BookKind::Xls;
    }
    if (kind.kind == FileKind::Html) {
        return BookKind::Html;
    }
    if (kind.kind == FileKind::FlatOds || kind.kind == FileKind::Spreadsheet2003) {
        return kind.kind == FileKind::FlatOds ? BookKind::FlatOds : BookKind::Spreadsheet2003;
    }
    if (kind.kind == FileKind::Other) {
        Unreadable(kind.what);
    }
    if (kind.kind != FileKind::Zip) {
        Unreadable("不是工作簿");
    }
    const ZipArchive archive(path);
    if (const ZipArchive::Entry* mimetype = archive.find("mimetype")) {
        ZipPart part(archive, *mimetype);
        const std::string type = part.all();
        if (type.rfind("application/vnd.oasis.opendocument.spreadsheet", 0) == 0) {
            if (Encrypted(archive)) {
                Unreadable(EncryptedWorkbookText());
            }
            return BookKind::Ods;
        }
        Unreadable(
            Formatted("是 OpenDocument 文件，但不是电子表格（%1）", CleanUtf8(type.substr(0, 80))));
    }
    if (archive.find("[Content_Types].xml") != nullptr &&
        (archive.find("xl/workbook.xml") != nullptr || archive.find("_rels/.rels") != nullptr)) {
        if (archive.find("xl/workbook.bin") != nullptr) {
            Unreadable(BinaryWorkbookText());
        }
        if (archive.find("word/document.xml") != nullptr) {
            Unreadable("是 Word 文档，不是工作簿");
        }
        return BookKind::Xlsx;
    }
    Unreadable("是 ZIP 压缩文件，但不是 .xlsx 或 .ods 工作簿");
}

// The sheets of a workbook as one is chosen among them.
class Shelf {
public:
    Shelf(BookKind kind, const std::string& path) : kind_(kind), path_(path) {
        if (kind == BookKind::Xlsx) {
            xlsx_.emplace(path);
        } else if (kind == BookKind::Spreadsheet2003) {
            xml2003_.emplace(path);
        } else if (kind == BookKind::Html) {
            html_.emplace(path);  // decoded once for all its tables
        }
    }

    // The sheet called `sheet`, or the first visible worksheet when it is empty. With `top`,
    // only its top rows will be read.
    std::unique_ptr<RowSource> named(const std::string& sheet, bool top) {
        if (xlsx_) {
            return xlsx_->open(sheet, top);
        }
        if (html_) {
            return html_->open(sheet);
        }
        switch (kind_) {
            case BookKind::Ods:
            case BookKind::FlatOds:
                return OpenOds(path_, sheet, Form());
            case BookKind::Spreadsheet2003:
                return xml2003_->open(sheet);
            default:
                return OpenXls(path_, sheet);
        }
    }
    // The visible worksheet `i` of visible(), the same way.
    std::unique_ptr<RowSource> visibleSheet(std::size_t i, bool top) {
        if (xlsx_) {
            return xlsx_->openVisible(i, top);
        }
        if (xml2003_) {
            return xml2003_->openVisible(i);
        }
        return named(i == 0 || i >= visible().size() ? std::string() : visible()[i], top);
    }
    const std::vector<std::string>& visible() {
        if (!names_) {
            names_ = xlsx_ ? xlsx_->worksheets() : sheets();
        }
        return *names_;
    }
    // What the top of the visible worksheet `i` holds: looked at once for each part, as
    // sheets that read one part show the same.
    SheetTop top(std::size_t i) {
        if (kind_ == BookKind::Ods || kind_ == BookKind::FlatOds) {
            // The tables one after another in one reading, however many come before one.
            if (!odsTops_) {
                odsTops_.emplace(path_, Form());
            }
            return LookAtTop(odsTops_->table(i));
        }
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
    std::unique_ptr<RowSource> chosen(std::size_t i) {
        if (const auto kept = kept_.find(i); kept != kept_.end()) {
            return std::move(kept->second);
        }
        return visibleSheet(i, false);
    }

private:
    OdsForm Form() const { return kind_ == BookKind::FlatOds ? OdsForm::Flat : OdsForm::Package; }
    std::vector<std::string> sheets() const {
        if (html_) {
            return html_->tables();
        }
        if (xml2003_) {
            return xml2003_->visible();
        }
        return kind_ == BookKind::Xls ? XlsWorksheets(path_) : OdsSheets(path_, Form());
    }

    BookKind kind_;
    std::string path_;
    std::optional<XlsxBook> xlsx_;
    std::optional<Spreadsheet2003Book> xml2003_;
    std::optional<HtmlBook> html_;
    std::optional<OdsTops> odsTops_;
    std::optional<std::vector<std::string>> names_;
    std::map<std::string, SheetTop> tops_;  // by part
    std::map<std::size_t, std::unique_ptr<RowSource>> kept_;
};

std::string Named(const std::vector<std::string>& names) {
    std::vector<std::string> quoted;
    for (const std::string& name : names) {
        quoted.push_back(Formatted("“%1”", name));
    }
    return Joined(quoted, "、");
}

// The sheets passed over are read only as far as the header is looked for, and the one
// chosen is opened again to be read whole.
std::unique_ptr<RowSource> ChooseSheet(BookKind kind, const std::string& path,
                                       const std::string& sheet,
                                       const std::function<void(const std::string&)>& onNotice) {
    Shelf shelf(kind, path);
    if (!sheet.empty()) {
        std::unique_ptr<RowSource> named = shelf.named(sheet, true);
        if (LookAtTop(*named) == SheetTop::Empty) {
            Unreadable(Formatted("工作表“%1”是空的，没有可以读取的行", CleanUtf8(sheet)));
        }
        return kind == BookKind::Xlsx ? shelf.named(sheet, false) : std::move(named);
    }
    // The first visible worksheet, as a rule the one with the jobs; looked further only when
    // it has no header.
    const SheetTop top = shelf.top(0);
    if (top == SheetTop::Header) {
        return shelf.chosen(0);
    }
    const std::vector<std::string>& names = shelf.visible();
    std::vector<std::string> empty;
    std::vector<std::string> headless;
    (top == SheetTop::Empty ? empty : headless).push_back(names.empty() ? std::string() : names[0]);
    std::ptrdiff_t firstWithRows = top == SheetTop::NoHeader ? 0 : -1;
    for (std::size_t i = 1; i < names.size(); ++i) {
        const SheetTop nextTop = shelf.top(i);
        if (nextTop == SheetTop::Header) {
            if (onNotice) {
                std::vector<std::string> passed;
                if (!empty.empty()) {
                    passed.push_back(Formatted("%1是空的", Named(empty)));
                }
                if (!headless.empty()) {
                    passed.push_back(
                        Formatted("%1的前 %2 行中没有表头", Named(headless), kHeaderSearchRows));
                }
                onNotice(
                    Formatted("读取工作表“%1”：工作表%2", names[i], Joined(passed, "，工作表")));
            }
            return shelf.chosen(i);
        }
        (nextTop == SheetTop::Empty ? empty : headless).push_back(names[i]);
        if (nextTop == SheetTop::NoHeader && firstWithRows < 0) {
            firstWithRows = static_cast<std::ptrdiff_t>(i);
        }
    }
    if (firstWithRows < 0) {
        Unreadable(empty.size() == 1 ? Formatted("工作表%1是空的，没有可以读取的行", Named(empty))
                                     : Formatted("工作簿中的工作表都是空的：%1", Named(empty)));
    }
    // No sheet has the header: the first with rows, refused for it as a sheet is.
    if (onNotice && names.size() > 1) {
        onNotice(Formatted("没有一个可见的工作表有表头，读取的是工作表“%1”",
                           names[static_cast<std::size_t>(firstWithRows)]));
    }
    return shelf.chosen(static_cast<std::size_t>(firstWithRows));
}

}  // namespace

std::vector<std::string> SheetsWithHeader(const std::string& path) {
    try {
        Shelf shelf(KindOfBook(path), path);
        const std::vector<std::string> names = shelf.visible();
        std::vector<std::string> found;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (shelf.top(i) == SheetTop::Header) {
                found.push_back(names[i]);
            }
        }
        return found;
    } catch (const ZipError& e) {
        Unreadable(Formatted("不是可以读取的工作簿（%1）", CleanUtf8(e.what())));
    }
}

std::unique_ptr<RowSource> OpenWorkbook(const std::string& path, const std::string& sheet,
                                        const std::function<void(const std::string&)>& onNotice) {
    try {
        return ChooseSheet(KindOfBook(path), path, sheet, onNotice);
    } catch (const ZipError& e) {
        Unreadable(Formatted("不是可以读取的工作簿（%1）", CleanUtf8(e.what())));
    }
}

}  // namespace vantrel::plan
