#include "plan/read/xlsx.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plan/bytes.h"
#include "plan/per_thread.h"
#include "plan/read/cell_values.h"
#include "plan/read/streamed_sheet.h"
#include "plan/read/workbooks.h"
#include "plan/read/xml_part.h"
#include "plan/read/zip.h"
#include "plan/text.h"
#include "plan/utf8.h"

namespace vantrel::plan {
namespace {

// A part name from a relationship's target: absolute from the package's root, or relative to
// the folder of the part the relationships belong to.
std::string Resolve(const std::string& folder, std::string_view target) {
    std::string path(target);
    std::vector<std::string> parts;
    std::string joined = !path.empty() && path[0] == '/' ? path.substr(1) : folder + path;
    std::size_t from = 0;
    while (from <= joined.size()) {
        const std::size_t slash = std::min(joined.find('/', from), joined.size());
        const std::string piece = joined.substr(from, slash - from);
        if (piece == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        from = slash + 1;
    }
    std::string resolved;
    for (const std::string& piece : parts) {
        resolved += resolved.empty() ? piece : '/' + piece;
    }
    return resolved;
}

std::string FolderOf(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

struct Relationship {
    std::string type;  // the last segment of the type's URI: worksheet, sharedStrings, styles
    std::string target;
};

// The relationships of a part, by id; empty when it has none.
std::map<std::string, Relationship> RelationshipsOf(const ZipArchive& archive,
                                                    const std::string& part) {
    std::map<std::string, Relationship> found;
    const std::string folder = FolderOf(part);
    const std::string name = folder + "_rels/" + part.substr(folder.size()) + ".rels";
    const ZipArchive::Entry* entry = archive.find(name);
    if (entry == nullptr) {
        return found;
    }
    XmlPart xml(archive, *entry);
    while (xml.next()) {
        if (xml.start("Relationship") && xml.attribute("TargetMode") != "External") {
            const std::string_view type = xml.attribute("Type");
            const std::size_t slash = type.rfind('/');
            found[std::string(xml.attribute("Id"))] = {
                std::string(slash == std::string_view::npos ? type : type.substr(slash + 1)),
                Resolve(folder, xml.attribute("Target"))};
        }
    }
    return found;
}

// A cell's column (from 0) and row (from 1) in A1 notation, within the grid; `row` 0 when the
// reference names only the column. False for a malformed reference or one beyond the grid.
bool ParseReference(std::string_view ref, int& column, int& row) {
    column = 0;
    row = 0;
    std::size_t i = 0;
    for (; i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'));
         ++i) {
        const char c = ref[i] >= 'a' ? static_cast<char>(ref[i] - 'a' + 'A') : ref[i];
        column = column * 26 + (c - 'A' + 1);
        if (column > kMaxColumns) {
            return false;
        }
    }
    const std::size_t digits = i;
    for (; i < ref.size() && ref[i] >= '0' && ref[i] <= '9'; ++i) {
        row = row * 10 + (ref[i] - '0');
        if (row > kMaxRows) {
            return false;
        }
    }
    --column;
    return i == ref.size() && column >= 0 && (row > 0 || i == digits);
}

// The most text one cell may hold, and the cells of one row together: no jobs sheet comes
// near either, so more is a file made to exhaust memory.
constexpr std::size_t kMaxCellText = 1 << 20;
constexpr std::size_t kMaxTextInRow = 64 << 20;
// The most the shared strings may take together, their index with them.
constexpr std::size_t kMaxStringTable = 128 << 20;

int HexDigit(char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : -1;
}

// The code unit of the escape _xHHHH_ at `at`, or -1 where none stands there.
int EscapeAt(std::string_view text, std::size_t at) {
    if (at + 7 > text.size() || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_') {
        return -1;
    }
    int code = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0) {
            return -1;
        }
        code = code * 16 + digit;
    }
    return code;
}

// Office Open XML keeps characters XML cannot hold as _xHHHH_ (UTF-16 code units), and an
// underscore that would read as the start of one as _x005F_. Decoded in place in one pass:
// no escape is shorter than the UTF-8 it stands for. Gives the first escape that stands for
// no character a cell may hold (NUL, half of a surrogate pair alone, U+FFFE, U+FFFF) by its
// code unit, the text then left half decoded; -1 when there is none.
int Unescape(std::string& text) {
    std::size_t at = text.find("_x");
    if (at == std::string::npos) {
        return -1;
    }
    std::size_t out = at;
    while (at < text.size()) {
        const int code = EscapeAt(text, at);
        if (code < 0) {
            text[out++] = text[at++];
            continue;
        }
        auto point = static_cast<std::uint32_t>(code);
        std::size_t used = 7;
        if (code >= 0xD800 && code <= 0xDBFF) {
            const int low = EscapeAt(text, at + 7);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                point =
                    0x10000 + ((point - 0xD800) << 10) + static_cast<std::uint32_t>(low - 0xDC00);
                used = 14;
            }
        }
        if (point == 0 || (point >= 0xD800 && point <= 0xDFFF) || point == 0xFFFE ||
            point == 0xFFFF) {
            return code;
        }
        if (point < 0x80) {
            text[out++] = static_cast<char>(point);
        } else if (point < 0x800) {
            text[out++] = static_cast<char>(0xC0 | (point >> 6));
            text[out++] = static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            text[out++] = static_cast<char>(0xE0 | (point >> 12));
            text[out++] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            text[out++] = static_cast<char>(0x80 | (point & 0x3F));
        } else {
            text[out++] = static_cast<char>(0xF0 | (point >> 18));
            text[out++] = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            text[out++] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            text[out++] = static_cast<char>(0x80 | (point & 0x3F));
        }
        at += used;
    }
    text.resize(out);
    return -1;
}

// Why a cell's text cannot be taken, after "第 N 行的单元格": the escape of `code` that
// Unescape() refused, or (for -1) its length.
std::string TextRefused(int code) {
    if (code < 0) {
        return Formatted("的文字超过 %1 MB，不像是正常的表格", kMaxCellText >> 20);
    }
    // The escape as the file spells it: four hexadecimal digits or more, in capitals.
    std::string hex;
    for (unsigned rest = static_cast<unsigned>(code); rest != 0 || hex.size() < 4; rest >>= 4) {
        hex.insert(hex.begin(), "0123456789ABCDEF"[rest & 0xF]);
    }
    return Formatted("中有“_x%1_”，它代表的不是单元格可以有的字符", hex);
}

// The characters of the element the reader stands on, appended to `text` while it stays
// within `most` bytes; the reader then stands on the element's end. False when it would not.
bool AppendText(XmlPart& xml, std::string& text, std::size_t most) {
    bool fits = true;
    for (int depth = 1; depth > 0 && xml.next();) {
        if (xml.xml().isStart()) {
            ++depth;
        } else if (xml.xml().isEnd()) {
            --depth;
        } else if (xml.xml().isCharacters()) {
            const std::string_view piece = xml.xml().text();
            if (fits && piece.size() <= most - text.size()) {
                text += piece;
            } else {
                fits = false;
            }
        }
    }
    return fits;
}

constexpr int kTaken = -2;

// The text of a string item (<si> or <is>): its <t> and its runs' <t>, but not the phonetic
// guide (<rPh>). The reader stands on the item's start, and then on its end. Gives kTaken
// for a text taken, else why it cannot be, as TextRefused() tells it.
int ItemText(XmlPart& xml, std::string& text) {
    text.clear();
    bool fits = true;
    for (int depth = 0; xml.next();) {
        if (xml.xml().isEnd()) {
            if (depth == 0) {
                break;
            }
            --depth;  // a run's end
        } else if (!xml.xml().isStart()) {
            continue;
        } else if (xml.start("t")) {
            fits = AppendText(xml, text, kMaxCellText) && fits;
        } else if (xml.start("r") && depth == 0) {
            ++depth;
        } else {
            xml.skip();
        }
    }
    if (!fits) {
        text.clear();
        return -1;
    }
    const int refused = Unescape(text);
    return refused < 0 ? kTaken : refused;
}

// Shared strings kept in one buffer, for the memory a large sheet's table would take; an item
// that cannot be a cell's text is kept as why, for the cells that use it to be refused.
class StringTable {
public:
    // Throws ReadError past kMaxStringTable.
    void add(std::string_view text, const std::string& part) {
        if (text.size() + sizeof(std::uint32_t) > kMaxStringTable - used()) {
            Unreadable(Formatted("“%1”中的共享字符串超过 %2 MB，不像是正常的表格", CleanUtf8(part),
                                 kMaxStringTable >> 20));
        }
        starts_.push_back(static_cast<std::uint32_t>(texts_.size()));
        texts_ += text;
    }
    // An item that cannot be a cell's text, for TextRefused(why).
    void refuse(int why, const std::string& part) {
        refused_.emplace_back(static_cast<std::uint32_t>(size()), why);
        add({}, part);
    }
    std::size_t size() const { return starts_.size(); }
    std::string_view at(std::size_t i) const {
        const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : texts_.size();
        return std::string_view(texts_).substr(starts_[i], end - starts_[i]);
    }
    // Why item `i` cannot be a cell's text, for TextRefused(); kTaken when it can.
    int refused(std::size_t i) const {
        if (refused_.empty()) {
            return kTaken;
        }
        const auto found = std::lower_bound(refused_.begin(), refused_.end(), i,
                                            [](const std::pair<std::uint32_t, int>& r,
                                               std::size_t index) { return r.first < index; });
        return found != refused_.end() && found->first == i ? found->second : kTaken;
    }

private:
    std::size_t used() const { return texts_.size() + starts_.size() * sizeof(std::uint32_t); }

    std::string texts_;
    std::vector<std::uint32_t> starts_;
    std::vector<std::pair<std::uint32_t, int>> refused_;  // by index, in its order
};

// The value types of an .xlsx cell (its t attribute).
enum class CellType { Number, Shared, Inline, FormulaText, Boolean, Error, Date };

// The workbook part of a package, wherever its relationships put it, and its sheets.
struct Book {
    struct Sheet {
        std::string name;  // UTF-8
        std::string part;
        bool hidden = false;
        bool worksheet = false;  // not a chart sheet, a dialog or macro sheet
    };
    std::map<std::string, Relationship> rels;  // the workbook's
    std::vector<Sheet> sheets;
    bool date1904 = false;
};

Book ReadBook(const ZipArchive& archive) {
    Book book;
    std::string workbook = "xl/workbook.xml";
    for (const auto& [id, rel] : RelationshipsOf(archive, "")) {
        if (rel.type == "officeDocument") {
            workbook = rel.target;
        }
    }
    if (workbook.size() >= 4 && workbook.compare(workbook.size() - 4, 4, ".bin") == 0) {
        Unreadable(BinaryWorkbookText());
    }
    book.rels = RelationshipsOf(archive, workbook);
    XmlPart xml(archive, Part(archive, workbook));
    while (xml.next()) {
        if (xml.start("workbookPr")) {
            const std::string_view d = xml.attribute("date1904");
            book.date1904 = d == "1" || d == "true";
        } else if (xml.start("sheet")) {
            const auto rel = book.rels.find(std::string(xml.attribute("id")));
            const std::string_view state = xml.attribute("state");
            book.sheets.push_back({CleanUtf8(xml.attribute("name")),
                                   rel != book.rels.end() ? rel->second.target : std::string(),
                                   state == "hidden" || state == "veryHidden",
                                   rel != book.rels.end() && rel->second.type == "worksheet"});
        }
    }
    return book;
}

// Number formats by id, the last given for an id counting.
using FormatKinds = std::vector<std::pair<int, CellKind>>;

CellKind KindOfFormat(const FormatKinds& kinds, int id) {
    const auto after = std::upper_bound(kinds.begin(), kinds.end(), id,
                                        [](int wanted, const auto& k) { return wanted < k.first; });
    return after != kinds.begin() && std::prev(after)->first == id
               ? std::prev(after)->second
               : KindOfNumberFormat(id, std::string_view());
}

// The cell styles' kinds of value, in the order of <cellXfs>.
std::vector<CellKind> ReadStyles(const ZipArchive& archive, const std::string& part) {
    std::vector<CellKind> styles;
    const ZipArchive::Entry* entry = archive.find(part);
    if (entry == nullptr) {
        return styles;
    }
    // The style sheet's own formats, then its cell styles: one list of each is read.
    FormatKinds kinds;
    bool formatsRead = false;
    bool stylesRead = false;
    XmlPart xml(archive, *entry);
    auto children = [&](std::string_view name, auto&& each) {
        while (xml.next() && !xml.xml().isEnd()) {
            if (xml.start(name)) {
                each();
            }
            if (xml.xml().isStart()) {
                xml.skip();
            }
        }
    };
    for (int depth = 0; xml.next();) {
        if (!xml.xml().isStart()) {
            depth -= xml.xml().isEnd() ? 1 : 0;
        } else if (depth == 0) {
            ++depth;  // the style sheet
        } else if (xml.start("numFmts") && !formatsRead && !stylesRead) {
            formatsRead = true;
            children("numFmt", [&] {
                const int id = XmlInt(xml.attribute("numFmtId"));
                kinds.emplace_back(id, KindOfNumberFormat(id, xml.attribute("formatCode")));
            });
            std::stable_sort(kinds.begin(), kinds.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        } else if (xml.start("cellXfs") && !stylesRead) {
            stylesRead = true;
            children("xf", [&] {
                styles.push_back(KindOfFormat(kinds, XmlInt(xml.attribute("numFmtId"))));
            });
        } else {
            xml.skip();
        }
    }
    return styles;
}

// The shared strings of the package, in their order.
void ReadStrings(const ZipArchive& archive, const std::string& part, StringTable& strings) {
    const ZipArchive::Entry* entry = archive.find(part);
    if (entry == nullptr) {
        return;
    }
    XmlPart xml(archive, *entry);
    std::string text;
    for (int depth = 0; xml.next();) {
        if (xml.xml().isEnd()) {
            --depth;
        } else if (!xml.xml().isStart()) {
        } else if (depth == 0) {
            ++depth;  // the table; its count is not taken for anything
        } else if (xml.start("si")) {
            if (const int why = ItemText(xml, text); why == kTaken) {
                strings.add(text, part);
            } else {
                strings.refuse(why, part);
            }
        } else {
            xml.skip();
        }
    }
}

std::atomic<std::uint64_t> gPartsOpened{0};
std::atomic<std::uint64_t> gRowsRead{0};

}  // namespace

// What every sheet of a package shares, read once.
struct XlsxPackage {
    explicit XlsxPackage(const std::string& path) : archive(path), book(ReadBook(archive)) {
        for (const ZipArchive::Entry& entry : archive.entries()) {
            entries.try_emplace(Folded(entry.name), &entry);
        }
        for (std::size_t i = 0; i < book.sheets.size(); ++i) {
            if (book.sheets[i].worksheet && !book.sheets[i].hidden) {
                visible.push_back(i);
            }
        }
        for (const auto& [id, rel] : book.rels) {
            if (rel.type == "sharedStrings") {
                ReadStrings(archive, rel.target, strings);
            } else if (rel.type == "styles") {
                styles = ReadStyles(archive, rel.target);
            }
        }
    }

    // The entry of a part, found as ZipArchive::find() finds it; the sheets look theirs up
    // here, however many there are.
    const ZipArchive::Entry* find(std::string_view part) const {
        const auto found = entries.find(Folded(part));
        return found != entries.end() ? found->second : nullptr;
    }
    static std::string Folded(std::string_view name) {
        while (!name.empty() && name.front() == '/') {
            name.remove_prefix(1);
        }
        std::string folded(name);
        for (char& c : folded) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return folded;
    }

    ZipArchive archive;
    Book book;
    std::unordered_map<std::string, const ZipArchive::Entry*> entries;  // by Folded() name
    std::vector<std::size_t> visible;  // the visible worksheets' places in book.sheets
    StringTable strings;
    std::vector<CellKind> styles;
};

namespace {

// A sheet's rows as they stream from its part, read from the start on the first row asked for.
class XlsxSource : public StreamedSheet {
public:
    XlsxSource(std::shared_ptr<const XlsxPackage> package, const Book::Sheet& sheet, bool top)
        : package_(std::move(package)),
          sheet_(package_->find(sheet.part)),
          strings_(package_->strings),
          styles_(package_->styles),
          date1904_(package_->book.date1904),
          top_(top) {
        if (sheet_ == nullptr) {
            Unreadable(Formatted("工作簿中缺少“%1”", CleanUtf8(sheet.part)));
        }
        copiesBoundBy(package_->archive.size());
        rewind();
    }

    void rewind() override {
        xml_.reset();
        restart();
        nextRow_ = 1;
        inWorksheet_ = false;
        inSheetData_ = false;
        rowsEnded_ = false;
        nextMerge_ = 0;
        reading_.shared = 0;
    }

private:
    // The sheet's part, opened on the first row asked for after the start.
    XmlPart& stream() {
        if (!xml_) {
            xml_.emplace(package_->archive, *sheet_);
            ++gPartsOpened;
        }
        return *xml_;
    }

    // Reads on to the start of the next row of the sheet's <sheetData>; at its end, reads the
    // merged ranges after it and gives false, then and every time after until rewind(). What
    // is not a row there, or stands outside it, is passed over whole.
    bool toRow() {
        if (rowsEnded_) {
            return false;
        }
        XmlPart& xml = stream();
        while (xml.next()) {
            if (xml.xml().isStart()) {
                if (inSheetData_ && xml.start("row")) {
                    ++gRowsRead;
                    return true;
                }
                if (!inWorksheet_) {
                    inWorksheet_ = true;
                } else if (!inSheetData_ && xml.start("sheetData")) {
                    inSheetData_ = true;
                } else {
                    xml.skip();
                }
            } else if (xml.xml().isEnd()) {
                if (inSheetData_) {
                    break;
                }
                inWorksheet_ = false;  // the worksheet's end, with no rows in it
            }
        }
        rowsEnded_ = true;
        if (inSheetData_ && !top_) {
            readMerges(xml);
        }
        if (top_) {
            xml_.reset();
        }
        return false;
    }

    // Reads up to the next row that holds a value, and the blank rows before it.
    bool readRow() override {
        while (toRow()) {
            XmlPart& xml = *xml_;
            const int number = rowNumber(xml);
            pending().clear();
            if (top_ && number > kHeaderSearchRows) {
                // Below the rows the header is looked for in: the part is read no further.
                rowsEnded_ = true;
                xml_.reset();
                give(kHeaderSearchRows + 1, 1);
                return true;
            }
            readCells(xml, number, pending(), reading_, false);
            // A row with no value (only formatting) is not there.
            std::size_t last = pending().size();
            while (last > 0 && pending()[last - 1].text.empty()) {
                --last;
            }
            pending().resize(last);
            for (; nextMerge_ < merges_.size() && merges_[nextMerge_].row <= number; ++nextMerge_) {
                const Merge& merge = merges_[nextMerge_];
                const auto c = static_cast<std::size_t>(merge.column);
                if (merge.row == number && c < pending().size() && !pending()[c].text.empty()) {
                    spanDown(number, merge.column, merge.last, pending()[c]);
                }
            }
            nextRow_ = number + 1;
            if (!pending().empty()) {
                give(number, 1);
                return true;
            }
        }
        return false;
    }

    // The number of the row the reader stands on, after the one before.
    int rowNumber(XmlPart& xml) const {
        int number = nextRow_;
        if (xml.has("r")) {
            bool ok = false;
            number = XmlInt(xml.attribute("r"), &ok);
            if (!ok || number < nextRow_) {
                Unreadable(Formatted("工作表的第 %1 行之后行号“%2”有误", nextRow_ - 1,
                                     Quoted(xml.attribute("r"))));
            }
        }
        if (number > kMaxRows) {
            Unreadable(Formatted("工作表的第 %1 行之后的行超过 %2 行", nextRow_ - 1, kMaxRows));
        }
        return number;
    }

    // Texts of the cell being read, kept grown by each thread that reads cells: no allocation
    // per cell.
    struct Reading {
        std::string value;
        std::string inlined;
        std::size_t rowText = 0;   // of the row's cells so far
        std::uint64_t shared = 0;  // the shared strings' bytes given to cells since the start
    };
    // What a worker thread measures rows with, kept from one row to the next.
    struct Measuring {
        std::optional<XmlPart> xml;
        Reading reading;
        Row row;
    };
    PerThread<Measuring> measuring_;

    // The cells of row `number`, the reader standing on its start, into `row`; with
    // `measuring`, each cell only as holding a value or not. The reader then stands on the
    // row's end.
    void readCells(XmlPart& xml, int number, Row& row, Reading& reading, bool measuring) const {
        int column = 0;
        reading.rowText = 0;
        while (xml.next() && !xml.xml().isEnd()) {
            if (!xml.xml().isStart()) {
                continue;
            }
            if (!xml.start("c")) {
                xml.skip();
                continue;
            }
            if (const std::string_view ref = xml.attribute("r"); xml.has("r")) {
                int at = 0;
                const int before = column;
                if (!ParseReference(ref, column, at) || (at != 0 && at != number) ||
                    column < before) {
                    Unreadable(Formatted("第 %1 行中单元格“%2”的位置有误", number, Quoted(ref)));
                }
            }
            readCell(xml, number, column, row, reading, measuring);
            ++column;
        }
    }

    // The first reading: each row's bytes taken whole, for measure() to read apart.
    bool measures() const override { return !top_; }
    bool takeRow(std::string& bytes) override {
        if (!toRow()) {
            return false;
        }
        const int number = rowNumber(*xml_);
        nextRow_ = number + 1;
        standAt(number);
        xml_->take(bytes);
        return true;
    }
    std::size_t measureRow(std::string_view bytes, std::int64_t line) const override {
        Measuring& scratch = measuring_.get();
        std::optional<XmlPart>& xml = scratch.xml;
        Reading& reading = scratch.reading;
        Row& row = scratch.row;
        if (!xml) {
            xml.emplace(bytes, sheet_->name);
        } else {
            xml->reset(bytes, sheet_->name);
        }
        row.clear();
        if (xml->next()) {
            readCells(*xml, static_cast<int>(line), row, reading, true);
        }
        return UsedWidth(row);
    }

    // A range of cells merged down more than one row, by its first cell.
    struct Merge {
        int row;
        int column;
        int last;  // the last row it spans
        bool operator<(const Merge& other) const {
            return row != other.row ? row < other.row : column < other.column;
        }
    };
    // The most ranges merged down one sheet may have, each counted once.
    static constexpr std::size_t kMaxMerges = 1 << 20;

    // The same range given more than once is kept once; over the same first cell, the longest.
    void compactMerges() {
        std::sort(merges_.begin(), merges_.end(), [](const Merge& a, const Merge& b) {
            return a < b || (!(b < a) && a.last > b.last);
        });
        merges_.erase(std::unique(merges_.begin(), merges_.end(),
                                  [](const Merge& a, const Merge& b) { return !(a < b || b < a); }),
                      merges_.end());
        if (merges_.size() > kMaxMerges) {
            Unreadable(Formatted("“%1”中向下合并的单元格区域超过 %2 个，不像是正常的表格",
                                 sheet_->name, kMaxMerges));
        }
    }

    // The cells merged down more than one row, from the <mergeCells> after the sheet's rows:
    // learnt on the first read through the sheet, they give their value to every row they
    // span from the next one on (the sheet is read twice, first for its widest row). The
    // reader stands past </sheetData>; it reads on to the part's end.
    void readMerges(XmlPart& xml) {
        if (mergesRead_) {
            return;
        }
        mergesRead_ = true;
        for (int depth = 1; xml.next();) {
            if (xml.xml().isEnd()) {
                --depth;
            } else if (!xml.xml().isStart()) {
            } else if (depth == 1 && xml.start("mergeCells")) {
                ++depth;
            } else if (depth == 2 && xml.start("mergeCell")) {
                addMerge(xml.attribute("ref"));
                xml.skip();
            } else {
                xml.skip();
            }
        }
        compactMerges();
        spanPastEnd();
    }

    // The merges are learnt after the rows they span: where one reaches below the sheet's
    // last row, the rows it shows in there are given in this first reading as in those after
    // it. Whether it shows there is told by its first cell's value and by the merges below it
    // in its column, the one beginning last showing: the rows where merges begin are read
    // again for their values, in one more reading of the part.
    void spanPastEnd() {
        const int lastRow = nextRow_ - 1;
        if (std::none_of(merges_.begin(), merges_.end(), [lastRow](const Merge& merge) {
                return merge.row <= lastRow && merge.last > lastRow;
            })) {
            return;
        }
        XmlPart xml(package_->archive, *sheet_);
        ++gPartsOpened;
        Reading reading;
        Row row;
        std::size_t next = 0;  // the first merge beginning in the row read or below it
        int number = 0;
        bool inWorksheet = false;
        bool inSheetData = false;
        while (next < merges_.size() && merges_[next].row <= lastRow && xml.next()) {
            if (xml.xml().isEnd() && inSheetData) {
                break;
            }
            if (!xml.xml().isStart()) {
                continue;
            }
            if (!inWorksheet || (!inSheetData && xml.start("sheetData"))) {
                inSheetData = inWorksheet;
                inWorksheet = true;
                continue;
            }
            if (!inSheetData || !xml.start("row")) {
                xml.skip();
                continue;
            }
            number = xml.has("r") ? XmlInt(xml.attribute("r")) : number + 1;
            while (next < merges_.size() && merges_[next].row < number) {
                ++next;
            }
            if (next == merges_.size() || merges_[next].row != number) {
                xml.skip();
                continue;
            }
            row.clear();
            readCells(xml, number, row, reading, false);
            for (; next < merges_.size() && merges_[next].row == number; ++next) {
                const Merge& merge = merges_[next];
                const auto c = static_cast<std::size_t>(merge.column);
                if (c < row.size() && !row[c].text.empty()) {
                    reaches(number, merge.column, merge.last);
                }
            }
        }
    }

    // A range "A2:B5", or one cell alone, whose corners are in the grid and in order.
    void addMerge(std::string_view ref) {
        const std::size_t colon = std::min(ref.find(':'), ref.size());
        const std::string_view last = colon < ref.size() ? ref.substr(colon + 1) : ref;
        int firstColumn = 0;
        int firstRow = 0;
        int lastColumn = 0;
        int lastRow = 0;
        if (!ParseReference(ref.substr(0, colon), firstColumn, firstRow) ||
            !ParseReference(last, lastColumn, lastRow) || firstRow == 0 || lastRow < firstRow ||
            lastColumn < firstColumn) {
            Unreadable(
                Formatted("“%1”中合并单元格的区域“%2”有误或超出表格", sheet_->name, Quoted(ref)));
        }
        if (lastRow > firstRow) {
            merges_.push_back({firstRow, firstColumn, lastRow});
            if (merges_.size() >= 2 * kMaxMerges) {
                compactMerges();
            }
        }
    }

    // A cell of a few bytes may hold a long shared string, and cell after cell the same: what
    // the cells are given of them is bounded by what the sheet's part has held so far. Rows
    // are copied as they are read, so this is what bounds their memory, not a row's bound.
    static constexpr std::uint64_t kSharedFloor = 64 << 20;
    static constexpr std::uint64_t kSharedRatio = 8;
    static void share(XmlPart& xml, int row, Reading& reading, std::size_t bytes) {
        reading.shared += bytes;
        if (reading.shared > kSharedFloor &&
            reading.shared - kSharedFloor > kSharedRatio * xml.xml().offset()) {
            Unreadable(
                Formatted("第 %1 行：单元格引用的共享字符串累计已有 %2 MB，远超工作表本身，"
                          "不像是正常的表格",
                          row, reading.shared >> 20));
        }
    }

    [[noreturn]] static void Refuse(int row, int why) {
        Unreadable(Formatted("第 %1 行的单元格%2", row, TextRefused(why)));
    }

    void readCell(XmlPart& xml, int row, int column, Row& into, Reading& reading,
                  bool measuring) const {
        if (column >= kMaxColumns) {
            Unreadable(Formatted("第 %1 行超过 %2 列", row, kMaxColumns));
        }
        const std::string_view t = xml.attribute("t");
        const CellType type = SameBytes(t, "s")           ? CellType::Shared
                              : SameBytes(t, "inlineStr") ? CellType::Inline
                              : SameBytes(t, "str")       ? CellType::FormulaText
                              : SameBytes(t, "b")         ? CellType::Boolean
                              : SameBytes(t, "e")         ? CellType::Error
                              : SameBytes(t, "d")         ? CellType::Date
                                                          : CellType::Number;
        const int style = XmlInt(xml.attribute("s"));
        FoundCell found;
        found.date1904 = date1904_;
        found.shown = style >= 0 && static_cast<std::size_t>(style) < styles_.size()
                          ? styles_[static_cast<std::size_t>(style)]
                          : CellKind::Number;
        bool valued = false;  // a <v>, maybe empty (a formula's empty text, or no result kept)
        bool inlined = false;
        std::string& value = reading.value;
        std::string& inline_ = reading.inlined;
        value.clear();
        while (xml.next() && !xml.xml().isEnd()) {
            if (!xml.xml().isStart()) {
                continue;
            }
            if (xml.start("f")) {
                found.formula = true;
                xml.skip();
            } else if (xml.start("v")) {
                value.clear();
                if (!AppendText(xml, value, kMaxCellText)) {
                    Refuse(row, -1);
                }
                valued = true;
            } else if (xml.start("is")) {
                inlined = true;
                if (const int why = ItemText(xml, inline_); why != kTaken) {
                    Refuse(row, why);
                }
            } else {
                xml.skip();
            }
        }
        const std::string_view trimmed = XmlTrimmed(value);
        std::size_t bytes = 0;  // of a shared string's text
        if (type == CellType::Inline) {
            if (inlined) {
                found.value = FoundCell::Value::Text;
                found.text = inline_;
            }
        } else if (type == CellType::FormulaText) {
            if (valued) {
                found.value = FoundCell::Value::Text;  // <v></v>: the formula gave ""
                found.text = value;
                if (const int why = Unescape(found.text); why >= 0) {
                    Refuse(row, why);
                }
            }
        } else if (!valued || trimmed.empty()) {
            // Nothing: formatting only, or a formula saved without its value.
        } else if (type == CellType::Shared) {
            bool ok = false;
            const unsigned long long index = XmlUnsigned(trimmed, &ok);
            if (!ok || index >= strings_.size()) {
                Unreadable(Formatted("第 %1 行的单元格引用了不存在的共享字符串 %2（共有 %3 个）",
                                     row, Quoted(trimmed), strings_.size()));
            }
            const auto at = static_cast<std::size_t>(index);  // below the strings' count
            if (const int why = strings_.refused(at); why != kTaken) {
                Refuse(row, why);
            }
            const std::string_view text = strings_.at(at);
            bytes = text.size();
            if (!measuring) {
                share(xml, row, reading, bytes);
            }
            found.value = FoundCell::Value::Text;
            found.text = measuring ? std::string_view(text.empty() ? "" : "s") : text;
        } else if (type == CellType::Boolean) {
            found.value = FoundCell::Value::Boolean;
            found.number = trimmed == "1" || trimmed == "true" ? 1 : 0;
        } else if (type == CellType::Error) {
            found.value = FoundCell::Value::Error;
            found.text = trimmed;
        } else if (type == CellType::Date) {
            found.value = FoundCell::Value::Iso;
            found.text = trimmed;
        } else {
            const std::optional<double> number = ReadDouble(value);
            if (!number || !std::isfinite(*number)) {
                Unreadable(Formatted("第 %1 行有一个不是数字的数值单元格“%2”", row, Quoted(value)));
            }
            found.value = FoundCell::Value::Number;
            found.number = *number;
        }
        // Texts count toward the row's bound as the file holds them, the same whether measured
        // or read; numbers and logical values, short whatever they are, do not.
        if (type != CellType::Shared) {
            bytes = found.text.size();
        }
        // A number always shows as something.
        Cell cell = measuring && found.value == FoundCell::Value::Number
                        ? Cell{"0", found.number}
                        : DecideCell(std::move(found));
        if (cell.text.empty()) {
            return;  // formatting only, or an empty string: no value
        }
        reading.rowText += bytes;
        if (reading.rowText > kMaxTextInRow) {
            Unreadable(
                Formatted("第 %1 行的文字超过 %2 MB，不像是正常的表格", row, kMaxTextInRow >> 20));
        }
        if (static_cast<std::size_t>(column) >= into.size()) {
            into.resize(static_cast<std::size_t>(column) + 1);
        }
        into[static_cast<std::size_t>(column)] = std::move(cell);
    }

    std::shared_ptr<const XlsxPackage> package_;
    const ZipArchive::Entry* sheet_;
    const StringTable& strings_;
    const std::vector<CellKind>& styles_;
    bool date1904_;
    bool top_;  // only the rows the header is looked for in are read
    std::optional<XmlPart> xml_;
    Reading reading_;
    int nextRow_ = 1;  // the first row number not yet read
    bool inWorksheet_ = false;
    bool inSheetData_ = false;
    bool rowsEnded_ = false;     // past </sheetData>, or the part's end
    std::vector<Merge> merges_;  // in the order of their first cells
    std::size_t nextMerge_ = 0;  // the first whose row is not yet read
    bool mergesRead_ = false;
};

}  // namespace

XlsxBook::XlsxBook(const std::string& path) : package_(std::make_shared<const XlsxPackage>(path)) {}

XlsxBook::~XlsxBook() = default;

std::vector<std::string> XlsxBook::worksheets() const {
    std::vector<std::string> names;
    for (const std::size_t i : package_->visible) {
        names.push_back(package_->book.sheets[i].name);
    }
    return names;
}

std::unique_ptr<RowSource> XlsxBook::open(const std::string& sheetName, bool top) const {
    if (sheetName.empty()) {
        return openVisible(0, top);
    }
    for (const Book::Sheet& sheet : package_->book.sheets) {
        if (sheet.name == sheetName) {
            if (!sheet.worksheet) {
                Unreadable(
                    Formatted("“%1”是图表或对话框，不是工作表，没有可以读取的行", sheet.name));
            }
            return std::make_unique<XlsxSource>(package_, sheet, top);
        }
    }
    Unreadable(Formatted("没有名为“%1”的工作表", CleanUtf8(sheetName)));
}

std::unique_ptr<RowSource> XlsxBook::openVisible(std::size_t visible, bool top) const {
    if (visible >= package_->visible.size()) {
        Unreadable("工作簿中没有可见的工作表");
    }
    return std::make_unique<XlsxSource>(package_, package_->book.sheets[package_->visible[visible]],
                                        top);
}

std::string XlsxBook::partOfVisible(std::size_t visible) const {
    if (visible >= package_->visible.size()) {
        Unreadable("工作簿中没有可见的工作表");
    }
    const std::string& part = package_->book.sheets[package_->visible[visible]].part;
    const ZipArchive::Entry* entry = package_->find(part);
    return entry != nullptr ? entry->name : part;
}

XlsxWork XlsxWorkDone() {
    return {gPartsOpened.load(), gRowsRead.load()};
}

}  // namespace vantrel::plan
