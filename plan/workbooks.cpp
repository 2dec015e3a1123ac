#include "plan/workbooks.h"

#include <QFile>
#include <QXmlStreamReader>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plan/cell_values.h"
#include "plan/utf8.h"
#include "plan/xls.h"
#include "plan/zip.h"

namespace vantrel::plan {
namespace {

// The grid of .xlsx and .ods.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
// The longest stretch of a part's XML without a token (an element, a text) that is read.
constexpr std::size_t kMaxToken = 16 << 20;

QString Q(const std::string& utf8) {
    return ToQString(utf8);
}

[[noreturn]] void Unreadable(const QString& why) {
    throw ReadError{why};
}

// A part's XML, read as it inflates.
class XmlPart {
public:
    XmlPart(const ZipArchive& archive, const ZipArchive::Entry& entry) : name_(entry.name) {
        try {
            part_.emplace(archive, entry);
        } catch (const ZipError& e) {
            Unreadable(Q(e.what()));
        }
    }

    // The next token; false at the end of the document. Throws ReadError.
    bool next() {
        for (;;) {
            const QXmlStreamReader::TokenType token = xml_.readNext();
            if (xml_.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
                // The reader holds a token whole until it ends: no cell's text comes near
                // this, so more is a file made to exhaust memory.
                if (pending_ > kMaxToken) {
                    Unreadable(QStringLiteral("“%1”中有一段超过 %2 MB 的内容，不像是正常的表格")
                                   .arg(Q(name_))
                                   .arg(kMaxToken >> 20));
                }
                bool more = false;
                try {
                    more = part_->next(block_);
                } catch (const ZipError& e) {
                    Unreadable(Q(e.what()));
                }
                if (!more) {
                    Unreadable(QStringLiteral("“%1”不完整").arg(Q(name_)));
                }
                xml_.addData(QByteArray(block_.data(), static_cast<qsizetype>(block_.size())));
                pending_ += block_.size();
                continue;
            }
            pending_ = 0;
            if (xml_.hasError()) {
                Unreadable(
                    QStringLiteral("“%1”不是正确的 XML（%2）").arg(Q(name_), xml_.errorString()));
            }
            if (token == QXmlStreamReader::StartElement) {
                attributes_ = xml_.attributes();  // built anew at each call
            }
            return token != QXmlStreamReader::EndDocument;
        }
    }
    QXmlStreamReader& xml() { return xml_; }
    bool start(QStringView local) const { return xml_.isStartElement() && xml_.name() == local; }
    bool end(QStringView local) const { return xml_.isEndElement() && xml_.name() == local; }
    QStringView attribute(QStringView local) const {
        for (const QXmlStreamAttribute& a : attributes_) {
            if (a.name() == local) {
                return a.value();
            }
        }
        return {};
    }
    bool has(QStringView local) const {
        for (const QXmlStreamAttribute& a : attributes_) {
            if (a.name() == local) {
                return true;
            }
        }
        return false;
    }
    // The text of the element the reader stands on; it then stands on the element's end.
    QString text() {
        QString text;
        int depth = 1;
        while (depth > 0 && next()) {
            if (xml_.isStartElement()) {
                ++depth;
            } else if (xml_.isEndElement()) {
                --depth;
            } else if (xml_.isCharacters()) {
                text += xml_.text();
            }
        }
        return text;
    }
    // Past the end of the element the reader stands on.
    void skip() {
        int depth = 1;
        while (depth > 0 && next()) {
            depth += xml_.isStartElement() ? 1 : xml_.isEndElement() ? -1 : 0;
        }
    }
    // An attribute by its qualified name ("table:name"), for names that differ only in prefix.
    QStringView qualified(QStringView name) const {
        for (const QXmlStreamAttribute& a : attributes_) {
            if (a.qualifiedName() == name) {
                return a.value();
            }
        }
        return {};
    }

private:
    std::string name_;
    std::optional<ZipPart> part_;
    QXmlStreamReader xml_;
    std::string block_;
    std::size_t pending_ = 0;          // bytes given to the reader since its last token
    QXmlStreamAttributes attributes_;  // of the element last started
};

const ZipArchive::Entry& Part(const ZipArchive& archive, const std::string& name) {
    const ZipArchive::Entry* entry = archive.find(name);
    if (entry == nullptr) {
        Unreadable(QStringLiteral("工作簿中缺少“%1”").arg(Q(name)));
    }
    return *entry;
}

// A part name from a relationship's target: absolute from the package's root, or relative to
// the folder of the part the relationships belong to.
std::string Resolve(const std::string& folder, QStringView target) {
    std::string path = Utf8(target.toString());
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
        if (xml.start(u"Relationship") && xml.attribute(u"TargetMode") != u"External") {
            const QString type = xml.attribute(u"Type").toString();
            found[Utf8(xml.attribute(u"Id").toString())] = {
                Utf8(type.mid(type.lastIndexOf(u'/') + 1)),
                Resolve(folder, xml.attribute(u"Target"))};
        }
    }
    return found;
}

// A cell's column (from 0) and row (from 1) in A1 notation; false for a malformed reference.
bool ParseReference(QStringView ref, int& column, int& row) {
    column = 0;
    row = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i) {
        const char16_t c = ref[i].toUpper().unicode();
        if (c < u'A' || c > u'Z' || column > kMaxColumns) {
            return false;
        }
        column = column * 26 + (c - u'A' + 1);
    }
    for (; i < ref.size() && ref[i].isDigit(); ++i) {
        row = row * 10 + (ref[i].unicode() - u'0');
        if (row > kMaxRows) {
            return false;
        }
    }
    --column;
    return i == ref.size() && column >= 0 && row >= 0;
}

std::optional<double> ReadDouble(QStringView text) {
    text = text.trimmed();
    char ascii[64];
    if (text.size() >= static_cast<qsizetype>(sizeof ascii)) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() >= 0x80) {
            return std::nullopt;
        }
        ascii[i] = static_cast<char>(text[i].unicode());
    }
    double value = 0;
    const char* begin = ascii;
    const char* end = ascii + text.size();
    if (begin != end && *begin == '+') {
        ++begin;
    }
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || begin == end) {
        return std::nullopt;
    }
    return value;
}

// Shared strings kept in one buffer, for the memory a large sheet's table would take.
class StringTable {
public:
    void add(const QString& text) {
        const std::string utf8 = Utf8(text);
        starts_.push_back(texts_.size());
        texts_ += utf8;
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

// The text of a string item (<si> or <is>): its <t> and its runs' <t>, but not the phonetic
// guide (<rPh>). The reader stands on the item's start.
QString ItemText(XmlPart& xml, QStringView item) {
    QString text;
    int phonetic = 0;
    while (xml.next()) {
        if (xml.end(item)) {
            break;
        }
        if (xml.start(u"rPh")) {
            ++phonetic;
        } else if (xml.end(u"rPh")) {
            --phonetic;
        } else if (xml.start(u"t") && phonetic == 0) {
            while (xml.next() && !xml.end(u"t")) {
                if (xml.xml().isCharacters()) {
                    text += xml.xml().text();
                }
            }
        }
    }
    return Unescaped(text);
}

// The value types of an .xlsx cell (its t attribute).
enum class CellType { Number, Shared, Inline, FormulaText, Boolean, Error, Date };

// The rows of a streamed sheet: each row with values as it is read, repeated as often as the
// sheet says, and before it the blank rows since the last. Only rows that hold values are
// read; the rows between them are given as blank rows, and there are none after the last.
class StreamedSheet : public RowSource {
public:
    bool next(Row& row) override {
        for (;;) {
            if (blanks_ > 0) {
                --blanks_;
                row.clear();
                ++shown_;
                return true;
            }
            if (repeats_ > 0) {
                --repeats_;
                if (repeats_ == 0) {
                    row.swap(pending_);
                } else {
                    row = pending_;
                }
                ++shown_;
                return true;
            }
            if (!readRow()) {
                return false;
            }
        }
    }
    qint64 line() const override { return shown_; }

protected:
    // Reads the next row that holds values into pending(), then give(): false at the end.
    virtual bool readRow() = 0;
    // The row read stands at sheet row `first` (from 1), `times` times over.
    void give(int first, int times) {
        blanks_ = first - shown_ - 1;
        repeats_ = times;
    }
    void restart() {
        blanks_ = 0;
        repeats_ = 0;
        shown_ = 0;
    }
    Row& pending() { return pending_; }

private:
    Row pending_;
    int blanks_ = 0;
    int repeats_ = 0;
    int shown_ = 0;  // the sheet's row number of the row last given
};

class XlsxSource : public StreamedSheet {
public:
    XlsxSource(const QString& path, const QString& sheetName)
        : archive_(QFile::encodeName(path).toStdString()) {
        // The workbook, wherever the package's relationships put it.
        std::string workbook = "xl/workbook.xml";
        for (const auto& [id, rel] : RelationshipsOf(archive_, "")) {
            if (rel.type == "officeDocument") {
                workbook = rel.target;
            }
        }
        const auto rels = RelationshipsOf(archive_, workbook);
        struct Sheet {
            QString name;
            std::string part;
            bool hidden = false;
        };
        std::vector<Sheet> sheets;
        {
            XmlPart xml(archive_, Part(archive_, workbook));
            while (xml.next()) {
                if (xml.start(u"workbookPr")) {
                    const QStringView d = xml.attribute(u"date1904");
                    date1904_ = d == u"1" || d == u"true";
                } else if (xml.start(u"sheet")) {
                    const auto rel = rels.find(Utf8(xml.attribute(u"id").toString()));
                    const QStringView state = xml.attribute(u"state");
                    sheets.push_back({xml.attribute(u"name").toString(),
                                      rel != rels.end() ? rel->second.target : std::string(),
                                      state == u"hidden" || state == u"veryHidden"});
                }
            }
        }
        const Sheet* chosen = nullptr;
        for (const Sheet& sheet : sheets) {
            if (sheetName.isEmpty() ? !sheet.hidden : sheet.name == sheetName) {
                chosen = &sheet;
                break;
            }
        }
        if (chosen == nullptr) {
            Unreadable(sheetName.isEmpty() ? QStringLiteral("工作簿中没有可见的工作表")
                                           : QStringLiteral("没有名为“%1”的工作表").arg(sheetName));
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
        while (xml.next()) {
            if (xml.start(u"si")) {
                strings_.add(ItemText(xml, u"si"));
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
            if (xml.start(u"numFmt")) {
                codes[xml.attribute(u"numFmtId").toInt()] =
                    Utf8(xml.attribute(u"formatCode").toString());
            } else if (xml.start(u"cellXfs")) {
                inCellXfs = true;
            } else if (xml.end(u"cellXfs")) {
                inCellXfs = false;
            } else if (inCellXfs && xml.start(u"xf")) {
                const int id = xml.attribute(u"numFmtId").toInt();
                const auto code = codes.find(id);
                styles_.push_back(
                    KindOfNumberFormat(id, code != codes.end() ? code->second : std::string()));
            }
        }
    }

    // Reads up to the next row that holds a value, and the blank rows before it.
    bool readRow() override {
        XmlPart& xml = *xml_;
        while (xml.next()) {
            if (!xml.start(u"row")) {
                if (xml.end(u"sheetData")) {
                    return false;
                }
                continue;
            }
            int number = nextRow_;
            if (xml.has(u"r")) {
                bool ok = false;
                number = xml.attribute(u"r").toInt(&ok);
                if (!ok || number < nextRow_) {
                    Unreadable(QStringLiteral("工作表的第 %1 行之后行号有误").arg(nextRow_ - 1));
                }
            }
            if (number > kMaxRows) {
                Unreadable(QStringLiteral("工作表超过 %1 行").arg(kMaxRows));
            }
            pending().clear();
            int column = 0;
            while (xml.next() && !xml.end(u"row")) {
                if (xml.start(u"c")) {
                    if (xml.has(u"r")) {
                        int row = 0;
                        if (!ParseReference(xml.attribute(u"r"), column, row) ||
                            (row != 0 && row != number)) {
                            Unreadable(QStringLiteral("第 %1 行中单元格“%2”的位置有误")
                                           .arg(number)
                                           .arg(xml.attribute(u"r").toString()));
                        }
                    }
                    readCell(xml, number, column);
                    ++column;
                }
            }
            // A row with no value (only formatting) is not there.
            std::size_t last = pending().size();
            while (last > 0 && pending()[last - 1].text.empty()) {
                --last;
            }
            pending().resize(last);
            nextRow_ = std::max(nextRow_, number + 1);
            if (!pending().empty()) {
                give(number, 1);
                return true;
            }
        }
        return false;
    }

    void readCell(XmlPart& xml, int row, int column) {
        if (column >= kMaxColumns) {
            Unreadable(QStringLiteral("第 %1 行超过 %2 列").arg(row).arg(kMaxColumns));
        }
        const QStringView t = xml.attribute(u"t");
        const CellType type = t == u"s"           ? CellType::Shared
                              : t == u"inlineStr" ? CellType::Inline
                              : t == u"str"       ? CellType::FormulaText
                              : t == u"b"         ? CellType::Boolean
                              : t == u"e"         ? CellType::Error
                              : t == u"d"         ? CellType::Date
                                                  : CellType::Number;
        const int style = xml.attribute(u"s").toInt();
        bool formula = false;
        bool valued = false;
        QString value;
        QString inline_;
        while (xml.next() && !xml.end(u"c")) {
            if (xml.start(u"f")) {
                formula = true;
            } else if (xml.start(u"v")) {
                value = xml.text();
                valued = !value.isEmpty();  // some writers leave a formula's value empty
            } else if (xml.start(u"is")) {
                valued = true;
                inline_ = ItemText(xml, u"is");
            }
        }
        if (!valued && !formula) {
            return;  // formatting only
        }
        Cell cell;
        if (!valued) {
            cell.kind = CellKind::NoValue;
        } else if (type == CellType::Shared) {
            bool ok = false;
            const qulonglong index = value.trimmed().toULongLong(&ok);
            if (!ok || index >= strings_.size()) {
                Unreadable(QStringLiteral("第 %1 行的单元格引用了不存在的共享字符串 %2")
                               .arg(row)
                               .arg(value.trimmed()));
            }
            cell.text = std::string(strings_.at(index));
        } else if (type == CellType::Inline) {
            cell.text = Utf8(inline_);
        } else if (type == CellType::FormulaText) {
            cell.text = Utf8(Unescaped(value));
        } else if (type == CellType::Boolean) {
            cell.kind = CellKind::Boolean;
            cell.text = value.trimmed() == u"1" || value.trimmed() == u"true" ? "TRUE" : "FALSE";
        } else if (type == CellType::Error) {
            cell.kind = CellKind::Error;
            cell.text = Utf8(value.trimmed());
        } else if (type == CellType::Date) {
            const std::string iso = Utf8(value.trimmed());
            cell.number = SerialOfIso(iso);
            cell.kind = iso.size() <= 10                     ? CellKind::Date
                        : iso.find('-') == std::string::npos ? CellKind::Time
                                                             : CellKind::DateTime;
            cell.text = cell.number ? SerialText(*cell.number, cell.kind) : iso;
        } else {
            cell.number = ReadDouble(value);
            if (!cell.number) {
                Unreadable(QStringLiteral("第 %1 行有一个不是数字的数值单元格“%2”")
                               .arg(row)
                               .arg(value.left(40)));
            }
            cell.kind = style >= 0 && static_cast<std::size_t>(style) < styles_.size()
                            ? styles_[static_cast<std::size_t>(style)]
                            : CellKind::Number;
            cell.text = NumberCellText(*cell.number, cell.kind, date1904_);
        }
        if (cell.text.empty() && cell.kind == CellKind::Text) {
            return;  // an empty string is no value
        }
        if (cell.kind == CellKind::NoValue) {
            cell.text = "=";  // holds something: the row is not blank
        }
        if (static_cast<std::size_t>(column) >= pending().size()) {
            pending().resize(static_cast<std::size_t>(column) + 1);
        }
        pending()[static_cast<std::size_t>(column)] = std::move(cell);
    }

    ZipArchive archive_;
    const ZipArchive::Entry* sheet_ = nullptr;
    StringTable strings_;
    std::vector<CellKind> styles_;
    bool date1904_ = false;
    std::optional<XmlPart> xml_;
    int nextRow_ = 1;  // the first row number not yet read
};

// OpenDocument: content.xml's tables, their repeated and covered cells counted as columns.
class OdsSource : public StreamedSheet {
public:
    OdsSource(const QString& path, const QString& sheetName)
        : archive_(QFile::encodeName(path).toStdString()), wanted_(sheetName) {
        content_ = &Part(archive_, "content.xml");
        rewind();
        if (!found_) {
            Unreadable(wanted_.isEmpty() ? QStringLiteral("工作簿中没有可见的工作表")
                                         : QStringLiteral("没有名为“%1”的工作表").arg(wanted_));
        }
    }

    // Back to the start of the chosen table.
    void rewind() override {
        xml_.emplace(archive_, *content_);
        restart();
        rowsRead_ = 0;
        found_ = false;
        hiddenStyles_.clear();
        XmlPart& xml = *xml_;
        while (xml.next()) {
            if (xml.start(u"style") && xml.attribute(u"family") == u"table") {
                style_ = xml.attribute(u"name").toString();
            } else if (xml.start(u"table-properties") && xml.attribute(u"display") == u"false") {
                hiddenStyles_.push_back(style_);
            } else if (xml.start(u"table") && xml.xml().namespaceUri().endsWith(u":table:1.0")) {
                const QString name = xml.qualified(u"table:name").toString();
                const bool hidden =
                    hiddenStyles_.contains(xml.qualified(u"table:style-name").toString());
                if (wanted_.isEmpty() ? !hidden : name == wanted_) {
                    found_ = true;
                    return;
                }
                xml.skip();
            }
        }
    }

private:
    bool readRow() override {
        XmlPart& xml = *xml_;
        while (xml.next()) {
            if (xml.end(u"table")) {
                return false;
            }
            if (!xml.start(u"table-row")) {
                continue;
            }
            const int repeated = std::max(1, xml.attribute(u"number-rows-repeated").toInt());
            pending().clear();
            int column = 0;
            while (xml.next() && !xml.end(u"table-row")) {
                if (xml.start(u"table-cell") || xml.start(u"covered-table-cell")) {
                    const int across =
                        std::max(1, xml.attribute(u"number-columns-repeated").toInt());
                    const Cell cell = readCell(xml);
                    if (!cell.text.empty()) {
                        if (column + across > kMaxColumns) {
                            Unreadable(QStringLiteral("第 %1 行超过 %2 列")
                                           .arg(rowsRead_ + 1)
                                           .arg(kMaxColumns));
                        }
                        pending().resize(static_cast<std::size_t>(column + across));
                        for (int i = 0; i < across; ++i) {
                            pending()[static_cast<std::size_t>(column + i)] = cell;
                        }
                    }
                    column = std::min(column + across, kMaxColumns);
                }
            }
            const int first = rowsRead_ + 1;
            rowsRead_ = std::min(rowsRead_ + repeated, kMaxRows + 1);
            if (!pending().empty()) {
                if (rowsRead_ > kMaxRows) {
                    Unreadable(QStringLiteral("工作表超过 %1 行").arg(kMaxRows));
                }
                give(first, repeated);
                return true;
            }
        }
        return false;
    }

    // A cell's value and text; the reader stands on its start and ends on its end.
    Cell readCell(XmlPart& xml) {
        Cell cell;
        const QString type = xml.attribute(u"value-type").toString();
        const QString calcType = xml.qualified(u"calcext:value-type").toString();
        const bool formula = xml.has(u"formula");
        const QString elementName = xml.xml().name().toString();
        std::optional<double> value;
        if (type == u"float" || type == u"percentage" || type == u"currency") {
            value = ReadDouble(xml.attribute(u"value"));
        } else if (type == u"date") {
            value = SerialOfIso(Utf8(xml.attribute(u"date-value").toString()));
        } else if (type == u"time") {
            value = TimeValue(xml.attribute(u"time-value"));
        }
        const QString boolean = xml.attribute(u"boolean-value").toString();
        QString text;
        int paragraphs = 0;
        int inParagraph = 0;
        int annotation = 0;
        while (xml.next() && !xml.end(elementName)) {
            if (xml.start(u"annotation")) {
                ++annotation;
            } else if (xml.end(u"annotation")) {
                --annotation;
            } else if (annotation > 0) {
                continue;
            } else if (xml.start(u"p")) {
                ++inParagraph;
                if (paragraphs++ > 0) {
                    text += u'\n';
                }
            } else if (xml.end(u"p")) {
                --inParagraph;
            } else if (xml.start(u"s")) {
                text += QString(std::max(1, xml.attribute(u"c").toInt()), u' ');
            } else if (xml.start(u"tab")) {
                text += u'\t';
            } else if (xml.start(u"line-break")) {
                text += u'\n';
            } else if (inParagraph > 0 && xml.xml().isCharacters()) {
                text += xml.xml().text();
            }
        }
        if (calcType == u"error") {
            cell.kind = CellKind::Error;
            cell.text = Utf8(text.isEmpty() ? QStringLiteral("#VALUE!") : text);
        } else if (type == u"boolean") {
            cell.kind = CellKind::Boolean;
            cell.text = boolean == u"true" ? "TRUE" : "FALSE";
        } else if (type == u"float" && value && (*value == 0 || *value == 1) &&
                   IsBooleanText(text)) {
            // A logical value kept as a number in a boolean format, as LibreOffice saves one
            // it read from another workbook: it shows what it is.
            cell.kind = CellKind::Boolean;
            cell.text = *value == 1 ? "TRUE" : "FALSE";
        } else if (type == u"float" || type == u"currency" || type == u"percentage" ||
                   type == u"date" || type == u"time") {
            if (!value) {
                Unreadable(QStringLiteral("第 %1 行有一个数值不对的单元格“%2”")
                               .arg(rowsRead_ + 1)
                               .arg(text.left(40)));
            }
            cell.number = value;
            cell.kind = type == u"percentage" ? CellKind::Percent
                        : type == u"date"
                            ? (xml.attribute(u"date-value").contains(u'T') ? CellKind::DateTime
                                                                           : CellKind::Date)
                        : type == u"time" ? CellKind::Time
                                          : CellKind::Number;
            cell.text = NumberCellText(*value, cell.kind);
        } else if (formula && type.isEmpty()) {
            cell.kind = CellKind::NoValue;
            cell.text = "=";
        } else {
            cell.text = Utf8(text);
        }
        return cell;
    }

    static bool IsBooleanText(const QString& text) {
        for (const char16_t* shown : {u"TRUE", u"FALSE", u"真", u"假"}) {
            if (text.compare(QStringView(shown), Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
        return false;
    }

    // An ISO 8601 duration of a day's time, PT13H30M00S, as a fraction of a day.
    static std::optional<double> TimeValue(QStringView duration) {
        if (!duration.startsWith(u"PT")) {
            return std::nullopt;
        }
        double seconds = 0;
        QString number;
        for (const QChar c : duration.mid(2)) {
            if (c.isDigit() || c == u'.') {
                number += c;
                continue;
            }
            const double n = number.toDouble();
            number.clear();
            seconds += c == u'H' ? n * 3600 : c == u'M' ? n * 60 : c == u'S' ? n : 0;
        }
        return seconds / 86400;
    }

    ZipArchive archive_;
    QString wanted_;
    const ZipArchive::Entry* content_ = nullptr;
    std::optional<XmlPart> xml_;
    QString style_;
    QStringList hiddenStyles_;
    bool found_ = false;
    int rowsRead_ = 0;
};

}  // namespace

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
            if (type.rfind("application/vnd.oasis.opendocument.spreadsheet", 0) == 0) {
                return std::make_unique<OdsSource>(path, sheet);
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
            return std::make_unique<XlsxSource>(path, sheet);
        }
        Unreadable(QStringLiteral("是 ZIP 压缩文件，但不是 .xlsx 或 .ods 工作簿"));
    } catch (const ZipError& e) {
        Unreadable(QStringLiteral("不是可以读取的工作簿（%1）").arg(Q(e.what())));
    }
}

}  // namespace vantrel::plan
