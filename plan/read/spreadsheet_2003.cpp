#include "plan/read/spreadsheet_2003.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "plan/read/cell_values.h"
#include "plan/read/streamed_sheet.h"
#include "plan/read/xml_part.h"
#include "plan/text.h"
#include "plan/utf8.h"

namespace vantrel::plan {
namespace {

[[noreturn]] void Refuse(const std::string& why) {
    Unreadable(why);
}

// A cell's text as a message quotes it: its first 40 characters.
std::string Shown(std::string_view text) {
    std::size_t at = 0;
    for (int characters = 0; at < text.size() && characters < 40; ++characters) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
            ++at;  // the rest of a character's bytes
        }
    }
    return std::string(text.substr(0, at));
}

// The most text one cell may hold, as in the other workbooks.
constexpr std::size_t kMaxCellText = 1 << 20;

// An index or a count as written (ss:Index, ss:MergeAcross), whole and signed, held at a value
// far past the grid however many digits it has; nothing for what is not a whole number.
std::optional<long long> Count(std::string_view written) {
    written = XmlTrimmed(written);
    const bool negative = !written.empty() && written.front() == '-';
    if (!written.empty() && (written.front() == '-' || written.front() == '+')) {
        written.remove_prefix(1);
    }
    if (written.empty()) {
        return std::nullopt;
    }
    long long count = 0;
    for (const char c : written) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        count = std::min<long long>(count * 10 + (c - '0'), 1LL << 40);
    }
    return negative ? -count : count;
}

// What the number formats Excel names show; any other is a format code.
CellKind KindOfFormat(std::string_view format) {
    static const std::pair<std::string_view, CellKind> kNamed[] = {
        {"General", CellKind::Number},        {"General Number", CellKind::Number},
        {"Fixed", CellKind::Number},          {"Standard", CellKind::Number},
        {"Scientific", CellKind::Number},     {"Currency", CellKind::Number},
        {"Euro Currency", CellKind::Number},  {"Percent", CellKind::Percent},
        {"General Date", CellKind::DateTime}, {"Long Date", CellKind::Date},
        {"Medium Date", CellKind::Date},      {"Short Date", CellKind::Date},
        {"Long Time", CellKind::Time},        {"Medium Time", CellKind::Time},
        {"Short Time", CellKind::Time},       {"Yes/No", CellKind::Boolean},
        {"True/False", CellKind::Boolean},    {"On/Off", CellKind::Boolean},
    };
    for (const auto& [name, kind] : kNamed) {
        if (format == name) {
            return kind;
        }
    }
    return KindOfNumberFormat(0, format);
}

// The styles of the workbook by their ss:ID: what a number of each shows, itself or by the
// style it is based on (ss:Parent).
class Styles {
public:
    void add(std::string id, std::string parent) {
        current_ = &styles_[std::move(id)];
        *current_ = {std::move(parent), std::nullopt};
    }
    // The number format of the style added last.
    void format(std::string_view format) {
        if (current_ != nullptr) {
            current_->second = KindOfFormat(format);
        }
    }
    CellKind shown(std::string_view id) const {
        std::string name(id);
        for (int depth = 0; depth < 8; ++depth) {
            const auto style = styles_.find(name);
            if (style == styles_.end()) {
                break;
            }
            if (style->second.second) {
                return *style->second.second;
            }
            name = style->second.first;
        }
        return CellKind::Number;
    }

private:
    std::map<std::string, std::pair<std::string, std::optional<CellKind>>, std::less<>> styles_;
    std::pair<std::string, std::optional<CellKind>>* current_ = nullptr;
};

struct Worksheet {
    std::string name;
    bool hidden = false;
};

// The worksheets of the whole file, and its styles wherever they stand: one reading, each
// worksheet's table passed over.
std::vector<Worksheet> Survey(XmlPart& xml, Styles& styles) {
    std::vector<Worksheet> sheets;
    int depth = 0;  // of the element the reader stands in: 1 in the root
    bool inStyles = false;
    bool inOptions = false;  // a worksheet's WorksheetOptions
    while (xml.next()) {
        if (xml.xml().isEnd()) {
            --depth;
            inStyles = inStyles && depth >= 2;
            inOptions = inOptions && depth >= 3;
            continue;
        }
        if (!xml.xml().isStart()) {
            continue;
        }
        ++depth;
        if (depth == 1) {
            continue;  // the Workbook
        }
        if (depth == 2 && xml.start("Styles")) {
            inStyles = true;
        } else if (depth == 2 && xml.start("Worksheet")) {
            sheets.push_back({std::string(xml.attribute("Name")), false});
        } else if (depth == 3 && inStyles && xml.start("Style")) {
            std::string id(xml.attribute("ID"));
            styles.add(std::move(id), std::string(xml.attribute("Parent")));
        } else if (depth == 4 && inStyles && xml.start("NumberFormat")) {
            styles.format(xml.attribute("Format"));
        } else if (depth == 3 && !sheets.empty() && xml.start("WorksheetOptions")) {
            inOptions = true;
        } else if (depth == 4 && inOptions && xml.start("Visible")) {
            const std::string visible = xml.text();
            const std::string_view state = XmlTrimmed(visible);
            sheets.back().hidden = state == "SheetHidden" || state == "SheetVeryHidden";
            --depth;  // the reader stands on its end
        } else {
            xml.skip();  // a table, and all else the sheets do not need
            --depth;
        }
    }
    return sheets;
}

}  // namespace

// What the sources of one file share: what the survey found, and the file read once forward
// for the tops of the sheets looked at in turn, so that looking through many sheets for the
// header reads the file once, not once for each.
struct Spreadsheet2003File {
    std::string path;
    std::string name;  // the file's, for messages
    std::uint64_t size = 0;
    std::vector<Worksheet> sheets;
    Styles styles;
    std::optional<XmlPart> ahead;  // the file read forward
    std::ptrdiff_t aheadNext = 0;  // the worksheet it has not reached yet
    int aheadDepth = 0;            // below the root it stands: 1 in a worksheet, 2 in its table
    const void* aheadReader = nullptr;  // the source reading it
};

namespace {

// From among the root's children, on to the start of the table of worksheet `sheet`, the
// worksheets before it passed and counted in `passed`; false where it has none (the reader
// then stands past the worksheet, or at the end). `depth` is kept as where the reader stands.
bool ToTable(XmlPart& xml, std::ptrdiff_t sheet, std::ptrdiff_t& passed, int& depth) {
    while (xml.next() && !xml.xml().isEnd()) {
        if (!xml.xml().isStart()) {
            continue;
        }
        if (!xml.start("Worksheet") || passed++ != sheet) {
            xml.skip();
            continue;
        }
        depth = 1;
        while (xml.next() && !xml.xml().isEnd()) {
            if (xml.start("Table")) {
                depth = 2;
                return true;
            }
            if (xml.xml().isStart()) {
                xml.skip();
            }
        }
        depth = 0;
        return false;  // a worksheet with no table
    }
    return false;
}

class Spreadsheet2003Source : public StreamedSheet {
public:
    Spreadsheet2003Source(std::shared_ptr<Spreadsheet2003File> book, std::ptrdiff_t sheet)
        : book_(std::move(book)), sheet_(sheet) {
        copiesBoundBy(book_->size);
        Spreadsheet2003File& b = *book_;
        // The first reading goes on from where the file read forward stands, when it has not
        // passed this sheet; any other from the start of a reading of its own.
        if (b.ahead && b.aheadNext <= sheet_) {
            for (; b.aheadDepth > 0; --b.aheadDepth) {
                b.ahead->skip();  // out of the sheet read before
            }
            b.aheadReader = this;
            tableEnded_ = !ToTable(*b.ahead, sheet_, b.aheadNext, b.aheadDepth);
            xml_ = &*b.ahead;
        } else {
            reopen();
        }
    }
    ~Spreadsheet2003Source() override { release(); }
    Spreadsheet2003Source(const Spreadsheet2003Source&) = delete;
    Spreadsheet2003Source& operator=(const Spreadsheet2003Source&) = delete;

    // Back to the start of the sheet's table, which is found again only when a row is asked
    // for: a sheet looked at and passed over is not read again.
    void rewind() override {
        release();
        restart();
        next_ = 1;
        xml_ = nullptr;
    }

private:
    void release() {
        if (book_->aheadReader == this) {
            book_->aheadReader = nullptr;
        }
    }
    void reopen() {
        own_.emplace(kPlainFile, book_->path, book_->name);
        xml_ = &*own_;
        std::ptrdiff_t passed = 0;
        int depth = 0;
        tableEnded_ = !own_->next() || !ToTable(*own_, sheet_, passed, depth);
    }

    // Reads on to the start of the table's next row; false at the table's end, and from then on.
    bool toRow(XmlPart& xml) {
        while (!tableEnded_ && xml.next()) {
            if (xml.xml().isEnd()) {
                tableEnded_ = true;  // the table's own: its children are passed whole
                if (book_->aheadReader == this) {
                    book_->aheadDepth = 1;
                }
                return false;
            }
            if (xml.start("Row")) {
                return true;
            }
            if (xml.xml().isStart()) {
                xml.skip();  // the columns, and whatever else
            }
        }
        return false;
    }

    bool readRow() override {
        if (xml_ == nullptr) {
            reopen();
        }
        XmlPart& xml = *xml_;
        while (toRow(xml)) {
            long long row = next_;
            if (const std::optional<long long> index = Count(xml.attribute("Index"))) {
                if (*index < next_) {
                    Refuse(Formatted("第 %1 行之后的一行写的是第 %2 行（ss:Index），行的次序不对",
                                     next_ - 1, *index));
                }
                row = *index;
            }
            if (row > kMaxRows) {
                Refuse(Formatted("第 %1 行（ss:Index）超过工作表的 %2 行", row, kMaxRows));
            }
            // The rows said to be like this one (ss:Span) are not written again: they show its
            // cells too, as LibreOffice opens them.
            const long long span = std::max(0LL, Count(xml.attribute("Span")).value_or(0));
            rowStyle_ = xml.attribute("StyleID");
            const int first = static_cast<int>(row);
            pending().clear();
            readCells(xml, first);
            next_ = std::min<long long>(row + 1 + span, kMaxRows + 1LL);
            if (!pending().empty()) {
                if (row + span > kMaxRows) {
                    Refuse(Formatted("第 %1 行重复 %2 次：工作表超过 %3 行", first, span + 1,
                                     kMaxRows));
                }
                give(first, static_cast<int>(span + 1));
                return true;
            }
        }
        return false;
    }

    // The cells of the row at sheet row `first`, the reader on its start, into pending().
    void readCells(XmlPart& xml, int first) {
        Row& row = pending();
        long long column = 0;  // where the next cell stands, from 0
        std::size_t text = 0;  // the bytes of the row's texts
        while (xml.next() && !xml.xml().isEnd()) {
            if (!xml.start("Cell")) {
                if (xml.xml().isStart()) {
                    xml.skip();  // a row holds only cells
                }
                continue;
            }
            if (const std::optional<long long> index = Count(xml.attribute("Index"))) {
                if (*index <= column) {
                    Refuse(Formatted(
                        "第 %1 行第 %2 列之后的单元格写的是第 %3 列（ss:Index），列的次序不对",
                        first, column, *index));
                }
                column = *index - 1;
            }
            const long long across = std::max(0LL, Count(xml.attribute("MergeAcross")).value_or(0));
            const long long down = std::max(0LL, Count(xml.attribute("MergeDown")).value_or(0));
            if (column + across >= kMaxColumns) {
                Refuse(Formatted("第 %1 行超过 %2 列", first, kMaxColumns));
            }
            if (down > kMaxRows - first) {
                Refuse(Formatted("第 %1 行有一个单元格向下合并 %2 行，超过工作表的 %3 行", first,
                                 down, kMaxRows));
            }
            const Cell cell = readCell(xml, first);
            if (!cell.text.empty()) {
                text += cell.text.size();
                if (text > kMaxRowText) {
                    Refuse(Formatted("第 %1 行的文字超过 %2 MB，不像是正常的表格", first,
                                     kMaxRowText >> 20));
                }
                const auto at = static_cast<std::size_t>(column);
                row.resize(at + 1);
                row[at] = cell;
                if (down > 0) {
                    spanDown(first, static_cast<int>(column), first + static_cast<int>(down), cell);
                }
            }
            column += across + 1;  // the cells merged across are empty, as in the other books
        }
    }

    // A cell's value and text; the reader stands on its start and ends on its end. Only its
    // Data is its text: a comment, a name or a phonetic guide beside it is not.
    Cell readCell(XmlPart& xml, int first) {
        FoundCell found;
        found.formula = xml.has("Formula");
        found.shown = book_->styles.shown(xml.has("StyleID")   ? xml.attribute("StyleID")
                                          : !rowStyle_.empty() ? std::string_view(rowStyle_)
                                                               : std::string_view("Default"));
        bool data = false;
        std::string& type = type_;
        std::string& text = text_;
        type.clear();
        text.clear();
        while (xml.next() && !xml.xml().isEnd()) {
            if (!xml.xml().isStart()) {
                continue;
            }
            if (data || !xml.start("Data")) {
                xml.skip();
                continue;
            }
            data = true;
            type = xml.attribute("Type");
            // Rich text: the characters of its markup, one after another.
            int depth = 1;
            while (depth > 0 && xml.next()) {
                if (xml.xml().isStart()) {
                    ++depth;
                } else if (xml.xml().isEnd()) {
                    --depth;
                } else if (xml.xml().isCharacters()) {
                    const std::string_view characters = xml.xml().text();
                    if (characters.size() > kMaxCellText - text.size()) {
                        Refuse(Formatted("第 %1 行有一个单元格的文字超过 %2 MB，不像是正常的表格",
                                         first, kMaxCellText >> 20));
                    }
                    text += characters;
                }
            }
        }
        const std::string_view value = XmlTrimmed(text);
        auto wrong = [&] {
            Refuse(Formatted("第 %1 行有一个数值不对的单元格“%2”", first, Shown(value)));
        };
        if (!data) {
            found.value = FoundCell::Value::None;  // with a formula, saved without its value
        } else if (type == "Number") {
            const std::optional<double> number = ReadDouble(value);
            if (!number) {
                wrong();
            }
            found.value = FoundCell::Value::Number;
            found.number = *number;
        } else if (type == "DateTime") {
            if (!SerialOfIso(value)) {
                wrong();
            }
            found.value = FoundCell::Value::Iso;
            found.text = value;
        } else if (type == "Boolean") {
            const std::optional<double> number = ReadDouble(value);
            found.value = FoundCell::Value::Boolean;
            found.number = (number && *number != 0) || value == "TRUE" || value == "true" ? 1 : 0;
        } else if (type == "Error") {
            found.value = FoundCell::Value::Error;
            found.text = value;
        } else {
            found.value = FoundCell::Value::Text;  // String, and what no writer says
            found.text = text;
        }
        return DecideCell(std::move(found));
    }

    std::shared_ptr<Spreadsheet2003File> book_;
    std::ptrdiff_t sheet_ = 0;
    std::optional<XmlPart> own_;
    XmlPart* xml_ = nullptr;  // the file read forward, or own_; none until a row is asked for
    long long next_ = 1;      // the row a Row without ss:Index stands at
    std::string rowStyle_;    // the ss:StyleID of the row being read
    std::string type_;        // of the cell being read, kept grown
    std::string text_;
    bool tableEnded_ = true;
};

}  // namespace

Spreadsheet2003Book::Spreadsheet2003Book(const std::string& path)
    : book_(std::make_shared<Spreadsheet2003File>()) {
    book_->path = path;
    book_->name = FileName(path);
    book_->size = FileBytes(path);  // 0 if unknown: the floor bounds the copies then
    XmlPart xml(kPlainFile, path, book_->name);
    book_->sheets = Survey(xml, book_->styles);
    for (std::size_t at = 0; at < book_->sheets.size(); ++at) {
        if (!book_->sheets[at].hidden) {
            visible_.push_back(static_cast<std::ptrdiff_t>(at));
        }
    }
    book_->ahead.emplace(kPlainFile, path, book_->name);
    book_->ahead->next();  // the root
}

std::unique_ptr<RowSource> Spreadsheet2003Book::open(const std::string& sheet) {
    const std::vector<Worksheet>& sheets = book_->sheets;
    const auto chosen = std::find_if(sheets.begin(), sheets.end(), [&](const Worksheet& s) {
        return sheet.empty() ? !s.hidden : s.name == sheet;
    });
    if (chosen == sheets.end()) {
        Refuse(sheet.empty() ? std::string("工作簿中没有可见的工作表")
                             : Formatted("没有名为“%1”的工作表", sheet));
    }
    return std::make_unique<Spreadsheet2003Source>(book_, chosen - sheets.begin());
}

std::unique_ptr<RowSource> Spreadsheet2003Book::openVisible(std::size_t i) {
    if (i >= visible_.size()) {
        return open({});  // refused as having none
    }
    return std::make_unique<Spreadsheet2003Source>(book_, visible_[i]);
}

std::vector<std::string> Spreadsheet2003Book::visible() const {
    std::vector<std::string> names;
    for (const Worksheet& sheet : book_->sheets) {
        if (!sheet.hidden) {
            names.push_back(sheet.name);
        }
    }
    return names;
}

}  // namespace vantrel::plan
