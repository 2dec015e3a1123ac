#include "plan/ods.h"

#include <QFile>
#include <QStringList>

#include <optional>
#include <string>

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
            cell.text = std::string(1, '=');  // not a literal: GCC 12 -Wrestrict at -O3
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

std::unique_ptr<RowSource> OpenOds(const QString& path, const QString& sheet) {
    return std::make_unique<OdsSource>(path, sheet);
}

}  // namespace vantrel::plan
