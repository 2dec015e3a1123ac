#include "plan/read/ods.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plan/per_thread.h"
#include "plan/read/cell_values.h"
#include "plan/read/streamed_sheet.h"
#include "plan/read/xml_part.h"
#include "plan/read/zip.h"
#include "plan/text.h"
#include "plan/utf8.h"

namespace vantrel::plan {
namespace {

// A cell's text as a message quotes it: its first 40 UTF-16 units, a character they cut in two
// shown as "?".
std::string Shown(std::string_view text) {
    return Utf8(Utf16(text).substr(0, 40));
}

// What a data style shows, by its element: number:percentage-style and the rest.
CellKind KindOfDataStyle(std::string_view element) {
    if (element == "percentage-style") {
        return CellKind::Percent;
    }
    if (element == "date-style") {
        return CellKind::Date;
    }
    if (element == "time-style") {
        return CellKind::Time;
    }
    if (element == "boolean-style") {
        return CellKind::Boolean;
    }
    return CellKind::Number;
}

bool IsDataStyle(std::string_view element) {
    return element == "number-style" || element == "currency-style" ||
           element == "percentage-style" || element == "date-style" || element == "time-style" ||
           element == "boolean-style" || element == "text-style";
}

// The cell styles of a package and the data styles they name, from styles.xml and
// content.xml, token by token: what a float cell's style shows.
class CellStyles {
public:
    void read(XmlPart& xml) {
        if (xml.start("style") && xml.attribute("family") == "table-cell") {
            lastStyle_.clear();
            lastShown_ = CellKind::Number;
            cells_[std::string(xml.attribute("name"))] = {
                std::string(xml.attribute("data-style-name")),
                std::string(xml.attribute("parent-style-name"))};
        } else if (xml.xml().isStart() && IsDataStyle(xml.xml().name())) {
            dataStyle_ = xml.attribute("name");
            data_[dataStyle_] = KindOfDataStyle(xml.xml().name());
        } else if (xml.xml().isEnd() && IsDataStyle(xml.xml().name())) {
            dataStyle_.clear();
        } else if (!dataStyle_.empty() &&
                   (xml.start("hours") || xml.start("minutes") || xml.start("seconds")) &&
                   data_[dataStyle_] == CellKind::Date) {
            data_[dataStyle_] = CellKind::DateTime;  // a date style that shows the time too
        } else if (xml.start("null-date")) {
            date1904_ = xml.attribute("date-value").starts_with("1904-01-01");
        }
    }
    // What a cell of this style shows; Number for none.
    CellKind shown(std::string_view style) const {
        if (style == lastStyle_) {
            return lastShown_;  // cells of a column mostly share theirs
        }
        lastStyle_ = style;
        lastShown_ = find(style);
        return lastShown_;
    }
    // Float cells shown as dates count their days from 1904 (table:null-date).
    bool date1904() const { return date1904_; }

private:
    CellKind find(std::string_view style) const {
        std::string name(style);
        for (int depth = 0; depth < 8 && !name.empty(); ++depth) {
            const auto cell = cells_.find(name);
            if (cell == cells_.end()) {
                break;
            }
            if (!cell->second.first.empty()) {
                const auto data = data_.find(cell->second.first);
                return data != data_.end() ? data->second : CellKind::Number;
            }
            name = cell->second.second;  // the parent's
        }
        return CellKind::Number;
    }

    std::map<std::string, std::pair<std::string, std::string>, std::less<>>
        cells_;  // data style, parent
    std::map<std::string, CellKind, std::less<>> data_;
    std::string dataStyle_;  // the data style being read
    bool date1904_ = false;
    mutable std::string lastStyle_;
    mutable CellKind lastShown_ = CellKind::Number;
};

// The most text one cell may hold: no jobs sheet comes near it.
constexpr std::size_t kMaxCellText = 1 << 20;

// OpenDocument: content.xml's tables, their repeated and covered cells counted as columns, a
// cell spanning rows given to each row it spans.
// What LibreOffice anchors to a cell and keeps inside it: frames, shapes, pictures.
constexpr std::string_view kDrawing = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";

// Where the document's XML is: content.xml of the package, its styles in styles.xml beside it,
// or the one file of a flat document, whose office:styles come before its tables.
class OdsDocument {
public:
    OdsDocument(const std::string& path, OdsForm form) : path_(path) {
        if (form == OdsForm::Package) {
            archive_.emplace(path_);
            content_ = &Part(*archive_, "content.xml");
            name_ = content_->name;
            size_ = archive_->size();
        } else {
            name_ = FileName(path_);
            size_ = FileBytes(path_);  // 0 if unknown: the floor bounds it then
            // The kind of document is said on its root, which may stand past what told the file.
            XmlPart root(kPlainFile, path_, name_);
            const std::string_view type =
                root.next() ? root.attribute("mimetype") : std::string_view();
            if (!type.empty() &&
                !type.starts_with("application/vnd.oasis.opendocument.spreadsheet")) {
                Unreadable("是 OpenDocument 的平面 XML 文件，但不是电子表格");
            }
        }
    }
    // The tables' XML, from its start, into `xml`.
    void open(std::optional<XmlPart>& xml) const {
        if (archive_) {
            xml.emplace(*archive_, *content_);
        } else {
            xml.emplace(kPlainFile, path_, name_);
        }
    }
    // The package's own styles, read first.
    void readStyles(const std::function<void(XmlPart&)>& read) const {
        if (const ZipArchive::Entry* styles = archive_ ? archive_->find("styles.xml") : nullptr) {
            XmlPart xml(*archive_, *styles);
            while (xml.next()) {
                read(xml);
            }
        }
    }
    const std::string& name() const { return name_; }  // of the XML, for messages
    std::uint64_t size() const { return size_; }       // of the file

private:
    std::string path_;
    std::optional<ZipArchive> archive_;
    const ZipArchive::Entry* content_ = nullptr;
    std::string name_;
    std::uint64_t size_ = 0;
};

class OdsSource : public StreamedSheet {
    using Names = std::set<std::string, std::less<>>;  // looked up once for each table

public:
    OdsSource(const std::string& path, const std::string& sheetName, OdsForm form)
        : document_(path, form), wanted_(sheetName) {
        copiesBoundBy(document_.size());
        document_.readStyles([this](XmlPart& xml) { styles_.read(xml); });
        rewind();
        if (!found_) {
            Unreadable(wanted_.empty() ? std::string("工作簿中没有可见的工作表")
                                       : Formatted("没有名为“%1”的工作表", CleanUtf8(wanted_)));
        }
    }

    // Back to the start of the chosen table.
    void rewind() override {
        document_.open(xml_);
        hiddenStyles_.clear();
        seek();
    }

    // On from the table read to the start of the next visible one, reading on from where the
    // reading stands: false after the last. Rewound, it is the first visible table again.
    bool moveOn() {
        while (found_ && toRow(*xml_)) {
            xml_->skip();  // the rest of this table's rows
        }
        wanted_.clear();
        seek();
        return found_;
    }

    static std::vector<std::string> Visible(const std::string& path, OdsForm form) {
        const OdsDocument document(path, form);
        std::optional<XmlPart> opened;
        document.open(opened);
        XmlPart& xml = *opened;
        Names hiddenStyles;
        std::vector<std::string> names;
        std::string style;
        while (xml.next()) {
            if (xml.start("style") && xml.attribute("family") == "table") {
                style = xml.attribute("name");
            } else if (xml.start("table-properties") && xml.attribute("display") == "false") {
                hiddenStyles.insert(style);
            } else if (xml.start("table") && xml.xml().namespaceUri().ends_with(":table:1.0")) {
                if (!Holds(hiddenStyles, xml.qualified("table:style-name"))) {
                    names.emplace_back(xml.qualified("table:name"));
                }
                xml.skip();
            }
        }
        return names;
    }

private:
    // Reads on to the start of the chosen table, its rows not yet read; found_ says whether
    // there is one.
    void seek() {
        restart();
        rowsRead_ = 0;
        depth_ = 0;
        tableEnded_ = false;
        found_ = false;
        columnStyles_.clear();
        XmlPart& xml = *xml_;
        while (xml.next()) {
            styles_.read(xml);
            if (xml.start("style") && xml.attribute("family") == "table") {
                style_ = xml.attribute("name");
            } else if (xml.start("table-properties") && xml.attribute("display") == "false") {
                hiddenStyles_.insert(style_);
            } else if (xml.start("table") && xml.xml().namespaceUri().ends_with(":table:1.0")) {
                const std::string_view name = xml.qualified("table:name");
                const bool hidden = Holds(hiddenStyles_, xml.qualified("table:style-name"));
                if (wanted_.empty() ? !hidden : name == wanted_) {
                    found_ = true;
                    return;
                }
                xml.skip();
            }
        }
    }

    static bool Holds(const Names& names, std::string_view name) {
        return names.find(name) != names.end();
    }

    // Reads on to the start of the next row, keeping the columns' default styles on the way;
    // false at the end of the table, and from then on.
    bool toRow(XmlPart& xml) {
        while (!tableEnded_ && xml.next()) {
            if (xml.xml().isEnd()) {
                if (depth_ == 0) {
                    tableEnded_ = true;  // the table's own end: what follows is another's
                    return false;
                }
                --depth_;
            } else if (xml.start("table-row")) {
                return true;  // read to its end by the caller
            } else if (xml.xml().isStart() && xml.xml().namespaceUri() == kDrawing) {
                // Shapes over the table; in a flat document a chart's own tables and rows too.
                xml.skip();
            } else if (xml.xml().isStart()) {
                ++depth_;
                if (xml.start("table-column")) {
                    keepColumnStyle(xml);
                }
            }
        }
        return false;
    }

    // The default style of the columns a table-column stands for, as far as the grid goes.
    void keepColumnStyle(XmlPart& xml) {
        const int from = columnStyles_.empty() ? 0 : columnStyles_.back().first;
        if (from < kMaxColumns) {
            const int across = Repeats(xml.attribute("number-columns-repeated"));
            columnStyles_.emplace_back(from + std::min(across, kMaxColumns - from),
                                       std::string(xml.attribute("default-cell-style-name")));
        }
    }

    // How many times an element says it stands: 1 where it does not say, or says nonsense.
    static int Repeats(std::string_view count) { return std::max(1, XmlInt(count)); }

    // A row with values standing at sheet row `first`, `repeated` times over, must lie within
    // the grid; empty rows past it are no rows.
    static void CheckInGrid(int first, int repeated) {
        if (static_cast<std::int64_t>(first) - 1 + repeated <= kMaxRows) {
            return;
        }
        if (first > kMaxRows) {
            Unreadable(Formatted("第 %1 行之后还有数据：工作表超过 %1 行", kMaxRows));
        }
        Unreadable(Formatted("第 %1 行重复 %2 次：工作表超过 %3 行", first, repeated, kMaxRows));
    }

    // The rows read once `repeated` more are, counted no further than one past the grid.
    static int RowsAfter(int read, int repeated) {
        return static_cast<int>(
            std::min<std::int64_t>(static_cast<std::int64_t>(read) + repeated, kMaxRows + 1));
    }

    bool readRow() override {
        XmlPart& xml = *xml_;
        while (toRow(xml)) {
            const int repeated = Repeats(xml.attribute("number-rows-repeated"));
            const int first = rowsRead_ + 1;
            pending().clear();
            readCells(xml, first, pending(), reading_, false,
                      [this](int at, int column, int last, const Cell& cell) {
                          spanDown(at, column, last, cell);
                      });
            rowsRead_ = RowsAfter(rowsRead_, repeated);
            if (!pending().empty()) {
                CheckInGrid(first, repeated);
                give(first, repeated);
                return true;
            }
        }
        return false;
    }

    // Texts of the cell being read, kept grown by each thread that reads cells: no allocation
    // per cell.
    struct Reading {
        std::string type;
        std::string dateValue;
        std::string text;
    };
    // What a worker thread measures rows with, kept from one row to the next.
    struct Measuring {
        std::optional<XmlPart> xml;
        Reading reading;
        Row row;
    };
    PerThread<Measuring> measuring_;

    // The cells of the row that stands at sheet row `first`, the reader on its start, into
    // `row`, each cell spanning rows told to `spans`; with `measuring`, each cell only as
    // holding a value or not.
    template <typename Spans>
    void readCells(XmlPart& xml, int first, Row& row, Reading& reading, bool measuring,
                   const Spans& spans) const {
        int column = 0;
        std::size_t text = 0;  // the bytes of the row's texts, each cell as often as it stands
        while (xml.next() && !xml.end("table-row")) {
            if (!xml.start("table-cell") && !xml.start("covered-table-cell")) {
                if (xml.xml().isStart()) {
                    xml.skip();  // a row holds only cells
                }
                continue;
            }
            const int across = Repeats(xml.attribute("number-columns-repeated"));
            const int down = XmlInt(xml.attribute("number-rows-spanned"));
            const Cell cell = readCell(xml, column, first, reading, measuring);
            // Empty cells, however often repeated, only move the column on, at most past the
            // grid's last.
            const int room = kMaxColumns - column;
            if (!cell.text.empty()) {
                if (across > room) {
                    Unreadable(Formatted("第 %1 行超过 %2 列", first, kMaxColumns));
                }
                text += cell.text.size() * static_cast<std::size_t>(across);
                if (text > kMaxRowText) {
                    Unreadable(Formatted("第 %1 行的文字超过 %2 MB，不像是正常的表格", first,
                                         kMaxRowText >> 20));
                }
                row.resize(static_cast<std::size_t>(column + across));
                for (int i = 0; i < across; ++i) {
                    row[static_cast<std::size_t>(column + i)] = cell;
                }
                if (down > 1) {
                    spans(first, column,
                          static_cast<int>(std::min<std::int64_t>(
                              static_cast<std::int64_t>(first) + down - 1, kMaxRows)),
                          cell);
                }
            }
            column += std::min(across, room);
        }
    }

    // The first reading: each row's bytes taken whole, after how many times it stands, for
    // measure() to read apart. A row standing more than once, one with a cell spanning down,
    // and one past the grid are measured here instead: how many rows it gives and how far its
    // spans reach decide the rows that follow, as they do when the rows are read. Empty, they
    // give blank rows only before a later row, as there.
    bool measures() const override { return true; }
    bool takeRow(std::string& bytes) override {
        XmlPart& xml = *xml_;
        while (toRow(xml)) {
            const int repeated = Repeats(xml.attribute("number-rows-repeated"));
            const int first = rowsRead_ + 1;
            rowsRead_ = RowsAfter(rowsRead_, repeated);
            const std::size_t before = bytes.size();
            bytes += std::to_string(repeated);
            bytes += ' ';
            const std::size_t element = bytes.size();
            xml.take(bytes);
            if (repeated == 1 && first <= kMaxRows &&
                std::string_view(bytes).substr(element).find("rows-spanned") ==
                    std::string_view::npos) {
                standAt(first);
                return true;
            }
            const std::size_t width =
                measureElement(std::string_view(bytes).substr(element), first, repeated,
                               [this](int at, int column, int last) { reaches(at, column, last); });
            bytes.resize(before);
            if (width > 0) {
                hold(first, repeated, width);
                return true;
            }
        }
        return false;
    }
    std::size_t measureRow(std::string_view bytes, std::int64_t line) const override {
        int repeated = 1;
        const auto [element, error] =
            std::from_chars(bytes.data(), bytes.data() + bytes.size(), repeated);
        bytes.remove_prefix(static_cast<std::size_t>(element - bytes.data()) + 1);
        return measureElement(bytes, static_cast<int>(line), repeated, [](int, int, int) {});
    }
    // The UsedWidth of the row an element taken whole makes, standing at sheet row `first`,
    // `repeated` times over, its copies counted; each cell spanning down told to `spans`.
    template <typename Spans>
    std::size_t measureElement(std::string_view bytes, int first, int repeated,
                               const Spans& spans) const {
        Measuring& scratch = measuring_.get();
        std::optional<XmlPart>& xml = scratch.xml;
        Reading& reading = scratch.reading;
        Row& row = scratch.row;
        if (!xml) {
            xml.emplace(bytes, document_.name());
        } else {
            xml->reset(bytes, document_.name());
        }
        row.clear();
        if (xml->next()) {
            readCells(*xml, first, row, reading, true,
                      [this, &spans](int at, int column, int last, const Cell& cell) {
                          const auto rows = static_cast<std::uint64_t>(last - at);
                          copied(rows, at, rows * cell.text.size());
                          spans(at, column, last);
                      });
        }
        const std::size_t width = UsedWidth(row);
        if (width > 0) {
            CheckInGrid(first, repeated);
            std::uint64_t text = 0;
            for (const Cell& cell : row) {
                text += cell.text.size();
            }
            const auto again = static_cast<std::uint64_t>(repeated - 1);
            copied(again * (row.size() + 1), first, again * text);
        }
        return width;
    }

    // The style of a cell that names none: its column's default.
    std::string_view columnStyle(int column) const {
        const auto at = std::upper_bound(columnStyles_.begin(), columnStyles_.end(), column,
                                         [](int wanted, const std::pair<int, std::string>& style) {
                                             return wanted < style.first;
                                         });
        return at != columnStyles_.end() ? std::string_view(at->second) : std::string_view();
    }

    // A cell's value and text; the reader stands on its start and ends on its end.
    // (Measuring, the style is not looked up: it changes what a number shows, not whether the
    // cell holds one.)
    Cell readCell(XmlPart& xml, int column, int first, Reading& reading, bool measuring) const {
        // What the cell's start says, kept: the views go with the next token.
        std::string& type = reading.type;
        type = xml.attribute("value-type");
        const bool error = xml.qualified("calcext:value-type") == "error";
        FoundCell found;
        found.formula = xml.has("formula");
        found.date1904 = styles_.date1904();
        found.shown = measuring ? CellKind::Number
                                : styles_.shown(xml.has("style-name") ? xml.attribute("style-name")
                                                                      : columnStyle(column));
        std::optional<double> value;
        if (type == "float" || type == "percentage" || type == "currency") {
            value = ReadDouble(xml.attribute("value"));
        } else if (type == "time") {
            value = TimeValue(xml.attribute("time-value"));
        }
        std::string& dateValue = reading.dateValue;
        dateValue = xml.attribute("date-value");
        const bool boolean = xml.attribute("boolean-value") == "true";
        std::string& text = reading.text;
        text.clear();
        // A cell's text is refused past its bound before it is made: a few bytes may claim
        // any number of spaces.
        auto add = [&](std::size_t bytes) {
            if (bytes > kMaxCellText - text.size()) {
                Unreadable(Formatted("第 %1 行有一个单元格的文字超过 %2 MB，不像是正常的表格",
                                     first, kMaxCellText >> 20));
            }
        };
        int paragraphs = 0;
        int inParagraph = 0;
        int annotation = 0;
        int depth = 0;  // of what the cell holds: a table within it ends no cell
        while (xml.next()) {
            if (xml.xml().isEnd() && depth-- == 0) {
                break;  // the cell's end
            }
            if (xml.xml().isStart() && xml.xml().namespaceUri() == kDrawing) {
                // A text box, shape or picture anchored to the cell stands over the sheet, not in
                // the cell: none of its paragraphs is the cell's text.
                xml.skip();
                continue;
            }
            if (xml.xml().isStart()) {
                ++depth;
            }
            if (xml.start("annotation")) {
                ++annotation;
            } else if (xml.end("annotation")) {
                --annotation;
            } else if (annotation > 0) {
                continue;
            } else if (xml.start("p")) {
                ++inParagraph;
                if (paragraphs++ > 0) {
                    add(1);
                    text += '\n';
                }
            } else if (xml.end("p")) {
                --inParagraph;
            } else if (xml.start("s")) {
                const auto spaces =
                    static_cast<std::size_t>(std::max(1, XmlInt(xml.attribute("c"))));
                add(spaces);
                text.append(spaces, ' ');
            } else if (xml.start("tab")) {
                add(1);
                text += '\t';
            } else if (xml.start("line-break")) {
                add(1);
                text += '\n';
            } else if (inParagraph > 0 && xml.xml().isCharacters()) {
                const std::string_view characters = xml.xml().text();
                add(characters.size());
                text += characters;
            }
        }
        found.text = text;
        if (error) {
            found.value = FoundCell::Value::Error;
        } else if (type == "boolean") {
            found.value = FoundCell::Value::Boolean;
            found.number = boolean ? 1 : 0;
        } else if (type == "date") {
            found.value = FoundCell::Value::Iso;
            found.text = dateValue;
            if (!SerialOfIso(found.text)) {
                Unreadable(Formatted("第 %1 行有一个数值不对的单元格“%2”", first, Shown(text)));
            }
        } else if (type == "float" || type == "currency" || type == "percentage" ||
                   type == "time") {
            if (!value) {
                Unreadable(Formatted("第 %1 行有一个数值不对的单元格“%2”", first, Shown(text)));
            }
            found.value = FoundCell::Value::Number;
            found.number = *value;
            found.shown = type == "percentage" ? CellKind::Percent
                          : type == "time"     ? CellKind::Time
                          : type == "currency" ? CellKind::Number
                                               : found.shown;
            if (measuring) {
                return Cell{"0", found.number};  // a number always shows as something
            }
        } else if (found.formula && type.empty() && paragraphs == 0) {
            found.value = FoundCell::Value::None;  // saved without its value
        } else {
            found.value = FoundCell::Value::Text;  // a formula's empty text is no value
        }
        return DecideCell(std::move(found));
    }

    // An ISO 8601 duration of a day's time, PT13H30M00S, as a fraction of a day.
    static std::optional<double> TimeValue(std::string_view duration) {
        if (!duration.starts_with("PT")) {
            return std::nullopt;
        }
        double seconds = 0;
        std::string_view number;
        const char* start = nullptr;
        for (const char& c : duration.substr(2)) {
            if ((c >= '0' && c <= '9') || c == '.') {
                start = start != nullptr ? start : &c;
                number = std::string_view(start, static_cast<std::size_t>(&c - start + 1));
                continue;
            }
            double n = 0;
            std::from_chars(number.data(), number.data() + number.size(), n);  // 0 if none
            number = {};
            start = nullptr;
            seconds += c == 'H' ? n * 3600 : c == 'M' ? n * 60 : c == 'S' ? n : 0;
        }
        return seconds / 86400;
    }

    OdsDocument document_;
    std::string wanted_;  // UTF-8
    std::optional<XmlPart> xml_;
    CellStyles styles_;
    std::vector<std::pair<int, std::string>> columnStyles_;  // the column each ends before, style
    std::string style_;
    Names hiddenStyles_;
    Reading reading_;
    bool found_ = false;
    int rowsRead_ = 0;
    int depth_ = 0;  // of the element toRow() stands in, below the table's
    bool tableEnded_ = false;
};

}  // namespace

// The walk through the visible tables: one source moved on from each to the next, which
// LookAtTop() reads through a view whose rewind() reads nothing again.
class OdsTops::Walk : public RowSource {
public:
    Walk(const std::string& path, OdsForm form) : source_(path, std::string(), form) {}

    bool next(Row& row) override { return found_ && source_.next(row); }
    std::int64_t line() const override { return source_.line(); }
    void rewind() override {}

    void moveTo(std::size_t i) {
        for (; at_ < i && found_; ++at_) {
            found_ = source_.moveOn();
        }
    }

private:
    OdsSource source_;
    std::size_t at_ = 0;
    bool found_ = true;
};

OdsTops::OdsTops(const std::string& path, OdsForm form)
    : walk_(std::make_unique<Walk>(path, form)) {}

OdsTops::~OdsTops() = default;

RowSource& OdsTops::table(std::size_t i) {
    walk_->moveTo(i);
    return *walk_;
}

std::unique_ptr<RowSource> OpenOds(const std::string& path, const std::string& sheet,
                                   OdsForm form) {
    return std::make_unique<OdsSource>(path, sheet, form);
}

std::vector<std::string> OdsSheets(const std::string& path, OdsForm form) {
    return OdsSource::Visible(path, form);
}

}  // namespace vantrel::plan
