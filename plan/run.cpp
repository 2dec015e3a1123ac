#include "plan/run.h"

#include <algorithm>
#include <functional>

#include "calc/number_text.h"
#include "plan/sinks.h"
#include "plan/utf8.h"

namespace vantrel::plan {
namespace {

// Answers kept of rows seen, by the hash of their six texts (a power of two); a row whose
// place is taken replaces the answer there, so memory stays bounded.
constexpr std::size_t kRememberedAnswers = 1 << 14;

// The answers are looked up in stretches of rows while that pays: after a stretch in which
// fewer than one row in kWorthwhile was found again (an order book of rows all different),
// the next kPassedStretches stretches are worked out straight away, then the table is tried
// again. Looking up and keeping a row costs about a fifth of working it out.
constexpr int kStretch = 4096;
constexpr int kWorthwhile = 4;
constexpr int kPassedStretches = 15;

class Remembering {
public:
    // Whether to look this row up.
    bool look() {
        if (++row_ == kStretch) {
            row_ = 0;
            if (passing_ > 0) {
                --passing_;
            } else if (found_ * kWorthwhile < kStretch) {
                passing_ = kPassedStretches;
            }
            found_ = 0;
        }
        return passing_ == 0;
    }
    void found() { ++found_; }

private:
    int row_ = 0;
    int found_ = 0;
    int passing_ = 0;
};

// Where each thing goes in the rows: the inputs found by their headers, the result and notes
// columns (the sheet's own when it has them, as a sheet written by this program does, else
// after the last column that holds anything in any row).
struct Layout {
    std::array<int, 6> inputs;
    std::array<int, 4> outputs;  // three results, then the notes
    int width = 0;
};

// How many of a header's names a refusal lists.
constexpr int kHeadersListed = 30;

bool NamesAnInput(const Row& row) {
    return std::any_of(row.begin(), row.end(),
                       [](const Cell& cell) { return RoleOfHeader(ToQString(cell.text)); });
}

Layout Arrange(Row& header, std::size_t widest, const QString& where) {
    Layout layout;
    layout.inputs.fill(-1);
    layout.outputs.fill(-1);
    for (std::size_t c = 0; c < header.size(); ++c) {
        const QString name = ToQString(header[c].text);
        if (const auto role = RoleOfHeader(name);
            role && layout.inputs[static_cast<std::size_t>(*role)] < 0) {
            layout.inputs[static_cast<std::size_t>(*role)] = static_cast<int>(c);
        }
        for (std::size_t r = 0; r < 4; ++r) {
            const std::u16string_view wanted = r < 3 ? kResultHeaders[r] : kNotesHeader;
            if (layout.outputs[r] < 0 && QStringView(name) == QStringView(wanted)) {
                layout.outputs[r] = static_cast<int>(c);
            }
        }
    }
    QStringList missing;
    for (std::size_t i = 0; i < kInputFields.size(); ++i) {
        if (layout.inputs[i] < 0) {
            missing << ToQString(Utf8(kInputFields[i].label));
        }
    }
    if (!missing.isEmpty()) {
        QStringList seen;
        int named = 0;
        for (const Cell& cell : header) {
            if (!cell.text.empty() && ++named <= kHeadersListed) {
                seen << ToQString(cell.text);
            }
        }
        if (named > kHeadersListed) {
            seen << QStringLiteral("……（共 %1 列）").arg(named);
        }
        throw ReadError{QStringLiteral("找不到这些输入列：%1。%2的表头是：%3")
                            .arg(missing.join(u'、'), where, seen.join(u'、'))};
    }
    header.resize(std::max(header.size(), widest));
    for (std::size_t r = 0; r < 4; ++r) {
        if (layout.outputs[r] < 0) {
            layout.outputs[r] = static_cast<int>(header.size());
            header.push_back(Cell{Utf8(r < 3 ? kResultHeaders[r] : kNotesHeader), {}});
        }
    }
    layout.width = static_cast<int>(header.size());
    return layout;
}

// What a cell of a kind other than text or number is, for the note of its row.
QString KindName(const Cell& cell) {
    switch (cell.kind) {
        case CellKind::Percent:
            return QStringLiteral("百分数（%1）").arg(ToQString(cell.text));
        case CellKind::Date:
            return QStringLiteral("日期（%1）").arg(ToQString(cell.text));
        case CellKind::Time:
            return QStringLiteral("时间（%1）").arg(ToQString(cell.text));
        case CellKind::DateTime:
            return QStringLiteral("日期时间（%1）").arg(ToQString(cell.text));
        case CellKind::Boolean:
            return QStringLiteral("逻辑值（%1）").arg(ToQString(cell.text));
        case CellKind::Error:
            return QStringLiteral("错误值（%1）").arg(ToQString(cell.text));
        case CellKind::NoValue:
            return QStringLiteral("没有保存计算结果的公式");
        default:
            return {};
    }
}

// Whether column `c` is one of `columns`.
template <std::size_t N>
bool Holds(const std::array<int, N>& columns, std::size_t c) {
    return std::find(columns.begin(), columns.end(), static_cast<int>(c)) != columns.end();
}

// The columns of the cards' identifying lines.
std::vector<std::size_t> CardColumns(const Row& header, const Layout& layout,
                                     const QStringList& names) {
    std::vector<std::size_t> columns;
    if (names.isEmpty()) {
        for (std::size_t c = 0; c < header.size() && columns.size() < 2; ++c) {
            if (!Holds(layout.inputs, c) && !Holds(layout.outputs, c) && !header[c].text.empty()) {
                columns.push_back(c);
            }
        }
        return columns;
    }
    QStringList headers;
    for (const Cell& cell : header) {
        headers << ToQString(cell.text);
    }
    for (const QString& name : names) {
        const qsizetype c = headers.indexOf(name);
        if (c < 0) {
            throw UnknownCardColumn{name, headers};
        }
        columns.push_back(static_cast<std::size_t>(c));
    }
    return columns;
}

// Writes the row that stands at `line` of the sheet, saying where it stands when the file
// cannot hold it.
void Write(RowSink& out, const Row& row, qint64 line) {
    try {
        out.write(row);
    } catch (WriteError& e) {
        e.where = RowWhere(line);
        throw;
    }
}

}  // namespace

RunSummary RunSheet(RowSource& in, RowSink& out, const RunOptions& options) {
    RunSummary summary;
    // First through the whole sheet: the header among the first rows, and the widest row.
    Row row;
    Row header;
    int rows = 0;
    int headerAt = 0;
    std::size_t widest = 0;
    QString headerWhere;
    while (rows < kHeaderSearchRows && in.next(row)) {
        ++rows;
        widest = std::max(widest, UsedWidth(row));
        if (headerAt == 0 && NamesAnInput(row)) {
            headerAt = rows;
            header = row;
            headerWhere = in.where();
        }
    }
    // Below the top rows only the widths matter.
    for (std::size_t width = 0; rows == kHeaderSearchRows && in.nextWidth(row, width);) {
        widest = std::max(widest, width);
    }
    if (rows == 0) {
        return summary;  // an empty sheet stays empty
    }
    if (headerAt == 0) {
        QStringList labels;
        for (const InputField& field : kInputFields) {
            labels << ToQString(Utf8(field.label));
        }
        throw ReadError{QStringLiteral("前 %1 行中没有表头：找不到输入列（%2，或它们的键名）")
                            .arg(std::min(rows, kHeaderSearchRows))
                            .arg(labels.join(u'、'))};
    }
    const Layout layout = Arrange(header, widest, headerWhere);
    in.rewind();
    for (int title = 1; title < headerAt; ++title) {
        in.next(row);
        Write(out, row, in.line());  // the titles above the header pass through as they are
    }
    if (headerAt > 1 && options.onNotice) {
        options.onNotice(
            headerAt == 2
                ? QStringLiteral("第 1 行在表头之前，当作标题原样写出")
                : QStringLiteral("第 1–%1 行在表头之前，当作标题原样写出").arg(headerAt - 1));
    }
    in.next(row);                                              // the header, as found before
    std::vector<std::pair<std::size_t, QString>> cardColumns;  // column, header
    if (options.cards != nullptr) {
        for (const std::size_t c : CardColumns(header, layout, options.cardColumns)) {
            cardColumns.emplace_back(c, ToQString(header[c].text));
        }
    }
    Write(out, header, in.line());
    JobTexts texts;
    const std::string noResult = Utf8(kNoResult);
    const QString separator = QString::fromStdU16String(std::u16string(kNoteSeparator));
    struct Answer {
        bool filled = false;
        std::array<std::string, 6> kept;  // the texts this answer is for
        JobTexts texts;                   // views of them
        JobResult result;
        std::string notes;  // joined
        Answer() = default;
        Answer(const Answer&) = delete;  // the views point into the slot itself
        Answer& operator=(const Answer&) = delete;
    };
    const Answer none;
    std::vector<Answer> answers(kRememberedAnswers);
    Remembering remembering;
    Answer fresh;  // a row worked out without the table
    std::array<std::string, 6> converted;
    Answer refused;  // a row whose cells are not what an input can be
    while (in.next(row)) {
        if (UsedWidth(row) == 0) {
            row.clear();
            Write(out, row, in.line());  // a blank row stays one, and is no job
            continue;
        }
        ++summary.rows;
        if (row.size() < static_cast<std::size_t>(layout.width)) {
            row.resize(static_cast<std::size_t>(layout.width));
        }
        QStringList kindNotes;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const Cell& cell = row[static_cast<std::size_t>(layout.inputs[i])];
            texts[i] = std::string_view(cell.text);
            if (cell.kind == CellKind::Percent && kInputFields[i].role == Role::LossPercent) {
                NumberToText(*cell.number * 100, converted[i]);  // 5 % is a loss of 5
                texts[i] = std::string_view(converted[i]);
            } else if (cell.kind != CellKind::Text && cell.kind != CellKind::Number) {
                kindNotes << QStringLiteral("%1：单元格是%2，不是数字")
                                 .arg(ToQString(Utf8(kInputFields[i].label)), KindName(cell));
            }
        }
        // A day's orders repeat a few articles: a row like one before gets its answer again.
        const Answer* answer = &none;
        if (!kindNotes.isEmpty()) {
            refused.result = JobResult{};
            refused.result.error = true;
            refused.result.refused = kindNotes;
            refused.result.notes = kindNotes;
            refused.notes = Utf8(kindNotes.join(separator));
            answer = &refused;
        } else if (options.calculate && !remembering.look()) {
            fresh.result = EvaluateJob(texts);
            fresh.notes.clear();
            if (!fresh.result.notes.isEmpty()) {
                fresh.notes = Utf8(fresh.result.notes.join(separator));
            }
            answer = &fresh;
        } else if (options.calculate) {
            std::size_t hash = 0;
            for (const auto& text : texts) {
                hash = hash * 31 + std::hash<std::string_view>{}(text.value_or(std::string_view()));
            }
            Answer& slot = answers[hash & (kRememberedAnswers - 1)];
            if (!slot.filled || slot.texts != texts) {
                // The slot's own copies of the texts, and views of them to compare with.
                for (std::size_t i = 0; i < texts.size(); ++i) {
                    slot.kept[i].assign(texts[i].value_or(std::string_view()));
                    slot.texts[i] =
                        texts[i] ? std::optional<std::string_view>(slot.kept[i]) : std::nullopt;
                }
                slot.filled = true;
                slot.result = EvaluateJob(texts);
                slot.notes = Utf8(slot.result.notes.join(separator));
            } else {
                remembering.found();
            }
            answer = &slot;
        }
        const JobResult& result = answer->result;
        for (std::size_t r = 0; r < 3; ++r) {
            Cell& cell = row[static_cast<std::size_t>(layout.outputs[r])];
            cell.text = result.results[r];
            cell.number.reset();
            cell.kind = CellKind::Text;
            if (out.keepsNumbers() && !cell.text.empty() && cell.text != noResult) {
                cell.number = ReadNumber(cell.text);  // a figure: a number in a workbook
                cell.kind = CellKind::Number;
            }
        }
        for (Cell& cell : row) {
            if (cell.kind == CellKind::NoValue) {
                cell.text.clear();  // nothing to show of a formula saved without its value
            }
        }
        Cell& notes = row[static_cast<std::size_t>(layout.outputs[3])];
        notes.text = answer->notes;
        notes.number.reset();
        notes.kind = CellKind::Text;
        if (result.error) {
            ++summary.errors;
            if (options.onError) {
                options.onError(in.where(), result.refused);
            }
        }
        if (options.cards != nullptr) {
            CardJob card;
            for (const auto& [c, name] : cardColumns) {
                card.identity.emplace_back(name, ToQString(row[c].text));
            }
            for (std::size_t i = 0; i < texts.size(); ++i) {
                card.inputs[i] = ToQString(texts[i].value_or(std::string_view()));
            }
            card.result = result;
            options.cards->push_back(std::move(card));
        }
        Write(out, row, in.line());
    }
    return summary;
}

}  // namespace vantrel::plan
