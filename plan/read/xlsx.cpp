#include "plan/read/xlsx.h"

#include <QFile>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plan/read/cell_values.h"
#include "plan/read/streamed_sheet.h"
#include "plan/read/xml_part.h"
#include "plan/read/zip.h"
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

// A cell's column (from 0) and row (from 1) in A1 notation; false for a malformed reference.
bool ParseReference(std::string_view ref, int& column, int& row) {
    column = 0;
    row = 0;
    std::size_t i = 0;
    for (; i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'));
         ++i) {
        const char c = ref[i] >= 'a' ? static_cast<char>(ref[i] - 'a' + 'A') : ref[i];
        if (column > kMaxColumns) {
            return false;
        }
        column = column * 26 + (c - 'A' + 1);
    }
    for (; i < ref.size() && ref[i] >= '0' && ref[i] <= '9'; ++i) {
        row = row * 10 + (ref[i] - '0');
        if (row > kMaxRows) {
            return false;
        }
    }
    --column;
    return i == ref.size() && column >= 0 && row >= 0;
}

// Shared strings kept in one buffer, for the memory a large sheet's table would take.
class StringTable {
public:
    void add(std::string_view text) {
        starts_.push_back(texts_.size());
        texts_ += text;
    }
    std::size_t size() const { return starts_.size(); }
    std::string_view at(std::size_t i) const {
        const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : texts_.size();
        return std::string_view(texts_).substr(starts_[i], end - starts_[i]);
    }

private:
    std::string texts_;
    std::vector<std::size_t> starts_;
};

// Office Open XML keeps characters XML cannot hold as _xHHHH_.
QString Unescaped(QString text) {
    for (qsizetype at = text.indexOf(u"_x"); at >= 0 && at + 7 <= text.size();
         at = text.indexOf(u"_x", at + 1)) {
        bool ok = false;
        const uint code = text.mid(at + 2, 4).toUInt(&ok, 16);
        if (ok && text[at + 6] == u'_') {
            text.replace(at, 7, QChar(static_cast<char16_t>(code)));
        }
    }
    return text;
}

// The same for a text in UTF-8: most have nothing escaped.
void Unescape(std::string& text) {
    if (text.find("_x") != std::string::npos) {
        text = Utf8(Unescaped(ToQString(text)));
    }
}

// The text of a string item (<si> or <is>): its <t> and its runs' <t>, but not the phonetic
// guide (<rPh>). The reader stands on the item's start.
void ItemText(XmlPart& xml, std::string_view item, std::string& text) {
    text.clear();
    int phonetic = 0;
    while (xml.next()) {
        if (xml.end(item)) {
            break;
        }
        if (xml.start("rPh")) {
            ++phonetic;
        } else if (xml.end("rPh")) {
            --phonetic;
        } else if (xml.start("t") && phonetic == 0) {
            while (xml.next() && !xml.end("t")) {
                if (xml.xml().isCharacters()) {
                    text += xml.xml().text();
                }
            }
        }
    }
    Unescape(text);
}

// The value types of an .xlsx cell (its t attribute).
enum class CellType { Number, Shared, Inline, FormulaText, Boolean, Error, Date };

// The workbook part of a package, wherever its relationships put it, and its sheets.
struct Book {
    struct Sheet {
        QString name;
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
    book.rels = RelationshipsOf(archive, workbook);
    XmlPart xml(archive, Part(archive, workbook));
    while (xml.next()) {
        if (xml.start("workbookPr")) {
            const std::string_view d = xml.attribute("date1904");
            book.date1904 = d == "1" || d == "true";
        } else if (xml.start("sheet")) {
            const auto rel = book.rels.find(std::string(xml.attribute("id")));
            const std::string_view state = xml.attribute("state");
            book.sheets.push_back({ToQString(xml.attribute("name")),
                                   rel != book.rels.end() ? rel->second.target : std::string(),
                                   state == "hidden" || state == "veryHidden",
                                   rel != book.rels.end() && rel->second.type == "worksheet"});
        }
    }
    return book;
}

class XlsxSource : public StreamedSheet {
public:
    XlsxSource(const QString& path, const QString& sheetName)
        : archive_(QFile::encodeName(path).toStdString()) {
        const Book book = ReadBook(archive_);
        date1904_ = book.date1904;
        const auto& rels = book.rels;
        const Book::Sheet* chosen = nullptr;
        for (const Book::Sheet& sheet : book.sheets) {
            if (sheetName.isEmpty() ? !sheet.hidden && sheet.worksheet : sheet.name == sheetName) {
                chosen = &sheet;
                break;
            }
        }
        if (chosen == nullptr) {
            Unreadable(sheetName.isEmpty() ? QStringLiteral("工作簿中没有可见的工作表")
                                           : QStringLiteral("没有名为“%1”的工作表").arg(sheetName));
        }
        if (!chosen->worksheet) {
            Unreadable(QStringLiteral("“%1”是图表或对话框，不是工作表，没有可以读取的行")
                           .arg(chosen->name));
        }
        sheet_ = &Part(archive_, chosen->part);
        for (const auto& [id, rel] : rels) {
            if (rel.type == "sharedStrings") {
                readStrings(rel.target);
            } else if (rel.type == "styles") {
                readStyles(rel.target);
            }
        }
        rewind();
    }

    void rewind() override {
        xml_.emplace(archive_, *sheet_);
        restart();
        nextRow_ = 1;
    }

private:
    void readStrings(const std::string& part) {
        const ZipArchive::Entry* entry = archive_.find(part);
        if (entry == nullptr) {
            return;
        }
        XmlPart xml(archive_, *entry);
        std::string text;
        while (xml.next()) {
            if (xml.start("si")) {
                ItemText(xml, "si", text);
                strings_.add(text);
            }
        }
    }

    void readStyles(const std::string& part) {
        const ZipArchive::Entry* entry = archive_.find(part);
        if (entry == nullptr) {
            return;
        }
        std::map<int, std::string> codes;
        XmlPart xml(archive_, *entry);
        bool inCellXfs = false;
        while (xml.next()) {
            if (xml.start("numFmt")) {
                codes[XmlInt(xml.attribute("numFmtId"))] = std::string(xml.attribute("formatCode"));
            } else if (xml.start("cellXfs")) {
                inCellXfs = true;
            } else if (xml.end("cellXfs")) {
                inCellXfs = false;
            } else if (inCellXfs && xml.start("xf")) {
                const int id = XmlInt(xml.attribute("numFmtId"));
                const auto code = codes.find(id);
                styles_.push_back(
                    KindOfNumberFormat(id, code != codes.end() ? code->second : std::string()));
            }
        }
    }

    // Reads on to the start of the next row; at the end of the rows, reads the merged ranges
    // after them and gives false.
    bool toRow(XmlPart& xml) {
        while (xml.next()) {
            if (xml.start("row")) {
                return true;
            }
            if (xml.end("sheetData")) {
                readMerges();
                return false;
            }
        }
        return false;
    }

    // Reads up to the next row that holds a value, and the blank rows before it.
    bool readRow() override {
        XmlPart& xml = *xml_;
        while (toRow(xml)) {
            const int number = rowNumber(xml);
            pending().clear();
            readCells(xml, number, pending(), reading_, false);
            // A row with no value (only formatting) is not there.
            std::size_t last = pending().size();
            while (last > 0 && pending()[last - 1].text.empty()) {
                --last;
            }
            pending().resize(last);
            if (const auto merged = merges_.find(number); merged != merges_.end()) {
                for (const auto& [at, down] : merged->second) {
                    const auto c = static_cast<std::size_t>(at);
                    if (c < pending().size() && !pending()[c].text.empty()) {
                        spanDown(number, at, down, pending()[c]);
                    }
                }
            }
            nextRow_ = std::max(nextRow_, number + 1);
            if (!pending().empty()) {
                give(number, 1);
                return true;
            }
        }
        return false;
    }

    // The number of the row the reader stands on, after the one before.
    int rowNumber(XmlPart& xml) {
        int number = nextRow_;
        if (xml.has("r")) {
            bool ok = false;
            number = XmlInt(xml.attribute("r"), &ok);
            if (!ok || number < nextRow_) {
                Unreadable(QStringLiteral("工作表的第 %1 行之后行号有误").arg(nextRow_ - 1));
            }
        }
        if (number > kMaxRows) {
            Unreadable(QStringLiteral("工作表超过 %1 行").arg(kMaxRows));
        }
        return number;
    }

    // Texts of the cell being read, kept grown by each thread that reads cells: no allocation
    // per cell.
    struct Reading {
        std::string value;
        std::string inlined;
    };

    // The cells of row `number`, the reader standing on its start, into `row`; with
    // `measuring`, each cell only as holding a value or not.
    void readCells(XmlPart& xml, int number, Row& row, Reading& reading, bool measuring) const {
        int column = 0;
        while (xml.next() && !xml.end("row")) {
            if (xml.start("c")) {
                if (const std::string_view ref = xml.attribute("r"); xml.has("r")) {
                    int at = 0;
                    if (!ParseReference(ref, column, at) || (at != 0 && at != number)) {
                        Unreadable(QStringLiteral("第 %1 行中单元格“%2”的位置有误")
                                       .arg(number)
                                       .arg(ToQString(ref)));
                    }
                }
                readCell(xml, number, column, row, reading, measuring);
                ++column;
            }
        }
    }

    // The first reading: each row's bytes taken whole, for measure() to read apart.
    bool measures() const override { return true; }
    bool takeRow(std::string& bytes) override {
        XmlPart& xml = *xml_;
        while (toRow(xml)) {
            const int number = rowNumber(xml);
            nextRow_ = std::max(nextRow_, number + 1);
            standAt(number);
            xml.take(bytes);
            return true;
        }
        return false;
    }
    std::size_t measureRow(std::string_view bytes, qint64 line) const override {
        thread_local std::optional<XmlPart> xml;
        thread_local Reading reading;
        thread_local Row row;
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

    // The cells merged down more than one row, from the mergeCells after the sheet's rows:
    // learnt on the first read through the sheet, they give their value to every row they
    // span from the next one on (the sheet is read twice, first for its widest row).
    void readMerges() {
        if (mergesRead_) {
            return;
        }
        mergesRead_ = true;
        XmlPart& xml = *xml_;
        while (xml.next()) {
            if (!xml.start("mergeCell")) {
                continue;
            }
            const std::string_view ref = xml.attribute("ref");
            const std::size_t colon = std::min(ref.find(':'), ref.size());
            int firstColumn = 0;
            int firstRow = 0;
            int lastColumn = 0;
            int lastRow = 0;
            if (colon > 0 && colon < ref.size() &&
                ParseReference(ref.substr(0, colon), firstColumn, firstRow) &&
                ParseReference(ref.substr(colon + 1), lastColumn, lastRow) && lastRow > firstRow &&
                firstRow > 0) {
                merges_[firstRow].emplace_back(firstColumn, lastRow);
            }
        }
    }

    void readCell(XmlPart& xml, int row, int column, Row& into, Reading& reading,
                  bool measuring) const {
        if (column >= kMaxColumns) {
            Unreadable(QStringLiteral("第 %1 行超过 %2 列").arg(row).arg(kMaxColumns));
        }
        const std::string_view t = xml.attribute("t");
        const CellType type = t == "s"           ? CellType::Shared
                              : t == "inlineStr" ? CellType::Inline
                              : t == "str"       ? CellType::FormulaText
                              : t == "b"         ? CellType::Boolean
                              : t == "e"         ? CellType::Error
                              : t == "d"         ? CellType::Date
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
        while (xml.next() && !xml.end("c")) {
            if (xml.start("f")) {
                found.formula = true;
            } else if (xml.start("v")) {
                xml.text(value);
                valued = true;
            } else if (xml.start("is")) {
                inlined = true;
                ItemText(xml, "is", inline_);
            }
        }
        const std::string_view trimmed = XmlTrimmed(value);
        if (type == CellType::Inline) {
            if (inlined) {
                found.value = FoundCell::Value::Text;
                found.text = inline_;
            }
        } else if (type == CellType::FormulaText) {
            if (valued) {
                found.value = FoundCell::Value::Text;  // <v></v>: the formula gave ""
                found.text = value;
                Unescape(found.text);
            }
        } else if (!valued || trimmed.empty()) {
            // Nothing: formatting only, or a formula saved without its value.
        } else if (type == CellType::Shared) {
            bool ok = false;
            const unsigned long long index = XmlUnsigned(trimmed, &ok);
            if (!ok || index >= strings_.size()) {
                Unreadable(QStringLiteral("第 %1 行的单元格引用了不存在的共享字符串 %2")
                               .arg(row)
                               .arg(ToQString(trimmed)));
            }
            found.value = FoundCell::Value::Text;
            found.text = measuring ? std::string_view(strings_.at(index).empty() ? "" : "s")
                                   : strings_.at(index);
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
            if (!number) {
                Unreadable(QStringLiteral("第 %1 行有一个不是数字的数值单元格“%2”")
                               .arg(row)
                               .arg(ToQString(value).left(40)));
            }
            found.value = FoundCell::Value::Number;
            found.number = *number;
        }
        // A number always shows as something.
        Cell cell = measuring && found.value == FoundCell::Value::Number
                        ? Cell{"0", found.number}
                        : DecideCell(std::move(found));
        if (cell.text.empty()) {
            return;  // formatting only, or an empty string: no value
        }
        if (static_cast<std::size_t>(column) >= into.size()) {
            into.resize(static_cast<std::size_t>(column) + 1);
        }
        into[static_cast<std::size_t>(column)] = std::move(cell);
    }

    ZipArchive archive_;
    const ZipArchive::Entry* sheet_ = nullptr;
    StringTable strings_;
    std::vector<CellKind> styles_;
    bool date1904_ = false;
    std::optional<XmlPart> xml_;
    Reading reading_;
    int nextRow_ = 1;                                         // the first row number not yet read
    std::map<int, std::vector<std::pair<int, int>>> merges_;  // by first row: column, last row
    bool mergesRead_ = false;
};

}  // namespace

std::unique_ptr<RowSource> OpenXlsx(const QString& path, const QString& sheet) {
    return std::make_unique<XlsxSource>(path, sheet);
}

QStringList XlsxWorksheets(const QString& path) {
    const ZipArchive archive(QFile::encodeName(path).toStdString());
    QStringList names;
    for (const Book::Sheet& sheet : ReadBook(archive).sheets) {
        if (sheet.worksheet && !sheet.hidden) {
            names << sheet.name;
        }
    }
    return names;
}

}  // namespace vantrel::plan
