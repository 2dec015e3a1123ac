/*
 * Streams one table of an OpenDocument package as rows, token by token. The OdsSource constructor
 * reads styles.xml into styles_, then rewind() adds content.xml's own styles and stops on the
 * start of the wanted table. From there readRow() moves forward through columns and rows, and
 * readCell() gathers each cell into a FoundCell that DecideCell() turns into the Cell kept. Styles
 * have to be read before the first cell, because a float cell may be a date or a time by its style
 * alone. Listing the sheet names is a separate pass with its own archive and reader.
 */
#include "plan/ods.h"

#include <QFile>
#include <QStringList>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plan/cell_values.h"
#include "plan/streamed_sheet.h"
#include "plan/utf8.h"
#include "plan/xml_part.h"
#include "plan/zip.h"

namespace vantrel::plan {
namespace {

[[noreturn]] void Unreadable(const QString& why) {
    throw ReadError{why};
}

// What a data style shows, by its element: number:percentage-style and the rest.
CellKind KindOfDataStyle(QStringView element) {
    if (element == u"percentage-style") {
        return CellKind::Percent;
    }
    if (element == u"date-style") {
        return CellKind::Date;
    }
    if (element == u"time-style") {
        return CellKind::Time;
    }
    if (element == u"boolean-style") {
        return CellKind::Boolean;
    }
    // Number, currency and text styles all end here.
    return CellKind::Number;
}

bool IsDataStyle(QStringView element) {
    return element == u"number-style" || element == u"currency-style" ||
           element == u"percentage-style" || element == u"date-style" || element == u"time-style" ||
           element == u"boolean-style" || element == u"text-style";
}

// The cell styles of a package and the data styles they name, from styles.xml and
// content.xml, token by token: what a float cell's style shows.
class CellStyles {
public:
    void read(XmlPart& xml) {
        if (xml.start(u"style") && xml.attribute(u"family") == u"table-cell") {
            // A new style may change the answer remembered by shown(), so the memory goes back to
            // its first state: no name, Number.
            lastStyle_.clear();
            lastShown_ = CellKind::Number;
            cells_[xml.attribute(u"name").toString()] = {
                xml.attribute(u"data-style-name").toString(),
                xml.attribute(u"parent-style-name").toString()};
        } else if (xml.xml().isStartElement() && IsDataStyle(xml.xml().name())) {
            dataStyle_ = xml.attribute(u"name").toString();
            // Assigning starts the kind afresh, so reading content.xml again on a rewind gives the
            // same result. A name found in both parts keeps the kind from the later one.
            data_[dataStyle_] = KindOfDataStyle(xml.xml().name());
        } else if (xml.xml().isEndElement() && IsDataStyle(xml.xml().name())) {
            // Outside a data style no name is held, so hours or minutes met elsewhere change
            // nothing.
            dataStyle_.clear();
        } else if (!dataStyle_.isEmpty() &&
                   (xml.start(u"hours") || xml.start(u"minutes") || xml.start(u"seconds")) &&
                   data_[dataStyle_] == CellKind::Date) {
            data_[dataStyle_] = CellKind::DateTime;  // a date style that shows the time too
        } else if (xml.start(u"null-date")) {
            // Matching the start of the value also accepts one with a time after the day, such as
            // 1904-01-01T00:00:00.
            date1904_ = xml.attribute(u"date-value").startsWith(u"1904-01-01");
        }
    }
    // What a cell of this style shows; Number for none.
    CellKind shown(const QString& style) const {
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
    // Follows parents until a style names a data style. With ce2 naming no data style but the
    // parent ce1, and ce1 naming a date-style, ce2 shows Date. The limit of eight steps also ends
    // a chain of parents that loops.
    CellKind find(const QString& style) const {
        QString name = style;
        for (int depth = 0; depth < 8 && !name.isEmpty(); ++depth) {
            const auto cell = cells_.find(name);
            if (cell == cells_.end()) {
                break;
            }
            if (!cell->second.first.isEmpty()) {
                const auto data = data_.find(cell->second.first);
                // The nearest data style named decides, even when it was not read: the result is
                // then Number, and the parents are not asked.
                return data != data_.end() ? data->second : CellKind::Number;
            }
            name = cell->second.second;  // the parent's
        }
        return CellKind::Number;
    }

    std::map<QString, std::pair<QString, QString>> cells_;  // data style, parent
    std::map<QString, CellKind> data_;
    QString dataStyle_;  // the data style being read
    bool date1904_ = false;
    // The last answer of shown(), changed from a const method. The empty name goes with Number, so
    // a cell without a style needs no lookup.
    mutable QString lastStyle_;
    mutable CellKind lastShown_ = CellKind::Number;
};

// OpenDocument: content.xml's tables, their repeated and covered cells counted as columns, a
// cell spanning rows given to each row it spans.
class OdsSource : public StreamedSheet {
public:
    OdsSource(const QString& path, const QString& sheetName)
        : archive_(QFile::encodeName(path).toStdString()), wanted_(sheetName) {
        content_ = &Part(archive_, "content.xml");
        // A package without styles.xml is accepted; its cells then have the styles of content.xml
        // alone.
        if (const ZipArchive::Entry* styles = archive_.find("styles.xml")) {
            XmlPart xml(archive_, *styles);
            while (xml.next()) {
                styles_.read(xml);
            }
        }
        // Finding the table is the same work as going back to it, so the first search is a rewind,
        // and found_ tells how it ended.
        rewind();
        if (!found_) {
            Unreadable(wanted_.isEmpty() ? QStringLiteral("工作簿中没有可见的工作表")
                                         : QStringLiteral("没有名为“%1”的工作表").arg(wanted_));
        }
    }

    // Back to the start of the chosen table.
    void rewind() override {
        // The reader goes forward only, so going back means a new one at the start of the part.
        xml_.emplace(archive_, *content_);
        restart();
        rowsRead_ = 0;
        found_ = false;
        hiddenStyles_.clear();
        // The table-column elements are met again after a rewind; without clearing, their ends
        // would be counted on from the old ones.
        columnStyles_.clear();
        XmlPart& xml = *xml_;
        while (xml.next()) {
            styles_.read(xml);
            if (xml.start(u"style") && xml.attribute(u"family") == u"table") {
                style_ = xml.attribute(u"name").toString();
            } else if (xml.start(u"table-properties") && xml.attribute(u"display") == u"false") {
                // A table's visibility is in its style, not on the table itself. In content.xml
                // the automatic styles stand before the body, so the hidden ones are known by the
                // first table.
                hiddenStyles_.push_back(style_);
            } else if (xml.start(u"table") && xml.xml().namespaceUri().endsWith(u":table:1.0")) {
                const QString name = xml.qualified(u"table:name").toString();
                const bool hidden =
                    hiddenStyles_.contains(xml.qualified(u"table:style-name").toString());
                // A table asked for by name is opened even if hidden; with no name, the first
                // visible one is taken.
                if (wanted_.isEmpty() ? !hidden : name == wanted_) {
                    found_ = true;
                    // The reader is left just inside the table, where readRow() goes on.
                    return;
                }
                xml.skip();
            }
        }
    }

    static QStringList Visible(const QString& path) {
        const ZipArchive archive(QFile::encodeName(path).toStdString());
        XmlPart xml(archive, Part(archive, "content.xml"));
        QStringList hiddenStyles;
        QStringList names;
        QString style;
        while (xml.next()) {
            if (xml.start(u"style") && xml.attribute(u"family") == u"table") {
                style = xml.attribute(u"name").toString();
            } else if (xml.start(u"table-properties") && xml.attribute(u"display") == u"false") {
                hiddenStyles.push_back(style);
            } else if (xml.start(u"table") && xml.xml().namespaceUri().endsWith(u":table:1.0")) {
                if (!hiddenStyles.contains(xml.qualified(u"table:style-name").toString())) {
                    names << xml.qualified(u"table:name").toString();
                }
                xml.skip();
            }
        }
        return names;
    }

private:
    // Gives the next row that holds something. Empty rows are passed over but still counted in
    // rowsRead_, so the rows after them keep their sheet numbers.
    bool readRow() override {
        XmlPart& xml = *xml_;
        while (xml.next()) {
            if (xml.end(u"table")) {
                return false;
            }
            if (xml.start(u"table-column")) {
                // A missing or unreadable count converts to 0 and is taken as 1, here and for
                // cells and rows.
                const int across = std::max(1, xml.attribute(u"number-columns-repeated").toInt());
                const int from = columnStyles_.empty() ? 0 : columnStyles_.back().first;
                // Each entry keeps the column after its last. Repeats of 3 and then 2 give the
                // ends 3 and 5, so column 3 takes the second style.
                columnStyles_.emplace_back(std::min(from + across, kMaxColumns),
                                           xml.attribute(u"default-cell-style-name").toString());
                continue;
            }
            if (!xml.start(u"table-row")) {
                // Elements that wrap rows, such as header rows and row groups, are passed through
                // here, and the rows inside them are still met.
                continue;
            }
            const int repeated = std::max(1, xml.attribute(u"number-rows-repeated").toInt());
            // Sheet rows count from 1. With 4 rows read and a repeat of 3, the row is given as 5
            // with 3 repeats, and rowsRead_ becomes 7.
            const int first = rowsRead_ + 1;
            pending().clear();
            int column = 0;
            while (xml.next() && !xml.end(u"table-row")) {
                if (xml.start(u"table-cell") || xml.start(u"covered-table-cell")) {
                    const int across =
                        std::max(1, xml.attribute(u"number-columns-repeated").toInt());
                    const int down = xml.attribute(u"number-rows-spanned").toInt();
                    // The repeat and span are taken before this call, which moves the reader to
                    // the cell's end.
                    const Cell cell = readCell(xml, column);
                    if (!cell.text.empty()) {
                        if (column + across > kMaxColumns) {
                            Unreadable(QStringLiteral("第 %1 行超过 %2 列")
                                           .arg(rowsRead_ + 1)
                                           .arg(kMaxColumns));
                        }
                        // The row grows only for a cell with text: blanks before it are filled in,
                        // and blanks at the end add no width.
                        pending().resize(static_cast<std::size_t>(column + across));
                        for (int i = 0; i < across; ++i) {
                            pending()[static_cast<std::size_t>(column + i)] = cell;
                        }
                        if (down > 1) {
                            // The last row is counted from this one: a cell in row 5 spanning 3
                            // rows reaches row 7.
                            spanDown(first, column, std::min(first + down - 1, kMaxRows), cell);
                        }
                    }
                    // A long run of blanks up to the sheet's edge is no error; it holds the column
                    // at the limit, where a later cell with text is refused.
                    column = std::min(column + across, kMaxColumns);
                }
            }
            // One past the limit is enough to mark the sheet as too long. Empty rows may run past
            // it, and a row with content there is refused below.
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

    // The style of a cell that names none: its column's default.
    QString columnStyle(int column) const {
        // The ends never decrease, so the first one beyond the column is its own.
        for (const auto& [end, style] : columnStyles_) {
            if (column < end) {
                return style;
            }
        }
        return {};
    }

    // A cell's value and text; the reader stands on its start and ends on its end.
    Cell readCell(XmlPart& xml, int column) {
        const QString type = xml.attribute(u"value-type").toString();
        const QString calcType = xml.qualified(u"calcext:value-type").toString();
        // Covered and ordinary cells end with different names, and the loop below has to stop at
        // the matching one.
        const QString elementName = xml.xml().name().toString();
        FoundCell found;
        found.formula = xml.has(u"formula");
        found.date1904 = styles_.date1904();
        found.shown = styles_.shown(xml.has(u"style-name") ? xml.attribute(u"style-name").toString()
                                                           : columnStyle(column));
        std::optional<double> value;
        if (type == u"float" || type == u"percentage" || type == u"currency") {
            // A value that cannot be read is reported after the loop, when the cell's text is
            // there to quote.
            value = ReadDouble(xml.attribute(u"value"));
        } else if (type == u"time") {
            value = TimeValue(xml.attribute(u"time-value"));
        }
        const QString dateValue = xml.attribute(u"date-value").toString();
        const bool boolean = xml.attribute(u"boolean-value") == u"true";
        QString text;
        int paragraphs = 0;
        int inParagraph = 0;
        int annotation = 0;
        while (xml.next() && !xml.end(elementName)) {
            // A note inside a cell has paragraphs of its own; they are neither text of the cell
            // nor counted in paragraphs.
            if (xml.start(u"annotation")) {
                ++annotation;
            } else if (xml.end(u"annotation")) {
                --annotation;
            } else if (annotation > 0) {
                continue;
            } else if (xml.start(u"p")) {
                ++inParagraph;
                // Paragraphs are joined by line breaks, with none before the first: a and b give
                // two lines.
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
        found.text = Utf8(text);
        // Asked before the office type, since an error cell can carry an ordinary type such as
        // string beside it.
        if (calcType == u"error") {
            found.value = FoundCell::Value::Error;
        } else if (type == u"boolean") {
            found.value = FoundCell::Value::Boolean;
            found.number = boolean ? 1 : 0;
        } else if (type == u"date") {
            found.value = FoundCell::Value::Iso;
            // The ISO value replaces the displayed text, which depends on the format; the
            // displayed text serves for the message alone.
            found.text = Utf8(dateValue);
            if (!SerialOfIso(found.text)) {
                Unreadable(QStringLiteral("第 %1 行有一个数值不对的单元格“%2”")
                               .arg(rowsRead_ + 1)
                               .arg(text.left(40)));
            }
        } else if (type == u"float" || type == u"currency" || type == u"percentage" ||
                   type == u"time") {
            if (!value) {
                Unreadable(QStringLiteral("第 %1 行有一个数值不对的单元格“%2”")
                               .arg(rowsRead_ + 1)
                               .arg(text.left(40)));
            }
            found.value = FoundCell::Value::Number;
            found.number = *value;
            // Percentage, time and currency cells state their kind themselves; a plain float keeps
            // what its style shows, which is how it becomes a date.
            found.shown = type == u"percentage" ? CellKind::Percent
                          : type == u"time"     ? CellKind::Time
                          : type == u"currency" ? CellKind::Number
                                                : found.shown;
        } else if (found.formula && type.isEmpty() && paragraphs == 0) {
            found.value = FoundCell::Value::None;  // saved without its value
        } else {
            found.value = FoundCell::Value::Text;  // a formula's empty text is no value
        }
        return DecideCell(std::move(found));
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
    // Declared after archive_, which it reads from, so it is destroyed first.
    std::optional<XmlPart> xml_;
    CellStyles styles_;
    std::vector<std::pair<int, QString>> columnStyles_;  // the column each ends before, style
    QString style_;
    QStringList hiddenStyles_;
    bool found_ = false;
    // Sheet rows passed so far, with repeats and empty rows counted, at most kMaxRows + 1.
    int rowsRead_ = 0;
};

}  // namespace

std::unique_ptr<RowSource> OpenOds(const QString& path, const QString& sheet) {
    return std::make_unique<OdsSource>(path, sheet);
}

QStringList OdsSheets(const QString& path) {
    return OdsSource::Visible(path);
}

}  // namespace vantrel::plan
