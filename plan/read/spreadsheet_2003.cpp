#include "plan/read/spreadsheet_2003.h"

#include <algorithm>
#include <cstdint>
#include <map>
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
    Unreadable(ToQString(why));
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

class Spreadsheet2003Source : public StreamedSheet {
public:
    Spreadsheet2003Source(const std::string& path, const std::string& wanted)
        : path_(path), name_(FileName(path)) {
        copiesBoundBy(FileBytes(path));  // 0 if unknown: the floor bounds it then
        std::optional<XmlPart> xml(std::in_place, path_, name_);
        const std::vector<Worksheet> sheets = Survey(*xml, styles_);
        const auto chosen = std::find_if(sheets.begin(), sheets.end(), [&](const Worksheet& s) {
            return wanted.empty() ? !s.hidden : s.name == wanted;
        });
        if (chosen == sheets.end()) {
            Refuse(wanted.empty() ? std::string("工作簿中没有可见的工作表")
                                  : Formatted("没有名为“%1”的工作表", wanted));
        }
        sheet_ = chosen - sheets.begin();
        rewind();
    }

    static std::vector<std::string> Visible(const std::string& path) {
        XmlPart xml(path, FileName(path));
        Styles styles;
        std::vector<std::string> names;
        for (Worksheet& sheet : Survey(xml, styles)) {
            if (!sheet.hidden) {
                names.push_back(std::move(sheet.name));
            }
        }
        return names;
    }

    // Back to the start of the chosen worksheet's table.
    void rewind() override {
        xml_.emplace(path_, name_);
        restart();
        next_ = 1;
        tableEnded_ = true;  // until its table is found
        XmlPart& xml = *xml_;
        std::ptrdiff_t sheets = 0;
        if (!xml.next()) {
            return;  // the root, or nothing
        }
        while (xml.next() && !xml.xml().isEnd()) {
            if (!xml.xml().isStart()) {
                continue;
            }
            if (!xml.start("Worksheet") || sheets++ != sheet_) {
                xml.skip();
                continue;
            }
            while (xml.next() && !xml.xml().isEnd()) {
                if (xml.start("Table")) {
                    tableEnded_ = false;
                    return;
                }
                if (xml.xml().isStart()) {
                    xml.skip();
                }
            }
            return;  // a worksheet with no table
        }
    }

private:
    // Reads on to the start of the table's next row; false at the table's end, and from then on.
    bool toRow(XmlPart& xml) {
        while (!tableEnded_ && xml.next()) {
            if (xml.xml().isEnd()) {
                tableEnded_ = true;  // the table's own: its children are passed whole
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
        found.shown = styles_.shown(xml.has("StyleID")   ? xml.attribute("StyleID")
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

    std::string path_;
    std::string name_;  // the file's, for messages
    std::ptrdiff_t sheet_ = 0;
    Styles styles_;
    std::optional<XmlPart> xml_;
    long long next_ = 1;    // the row a Row without ss:Index stands at
    std::string rowStyle_;  // the ss:StyleID of the row being read
    std::string type_;      // of the cell being read, kept grown
    std::string text_;
    bool tableEnded_ = true;
};

}  // namespace

std::unique_ptr<RowSource> OpenSpreadsheet2003(const std::string& path, const std::string& sheet) {
    return std::make_unique<Spreadsheet2003Source>(path, sheet);
}

std::vector<std::string> Spreadsheet2003Sheets(const std::string& path) {
    return Spreadsheet2003Source::Visible(path);
}

}  // namespace vantrel::plan
