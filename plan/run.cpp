#include "plan/run.h"

#include <algorithm>
#include <functional>

#include "calc/number_text.h"
#include "plan/utf8.h"

namespace vantrel::plan {
namespace {

// Answers kept of rows seen, by the hash of their six texts (a power of two); a row whose
// place is taken replaces the answer there, so memory stays bounded.
constexpr std::size_t kRememberedAnswers = 1 << 14;

// Where each thing goes in the rows: the inputs found by their headers, the result and notes
// columns (the sheet's own when it has them, as a sheet written by this program does).
struct Layout {
    std::array<int, 6> inputs;
    std::array<int, 4> outputs;  // three results, then the notes
    int width = 0;
};

Layout Arrange(Row& header) {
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
    for (std::size_t r = 0; r < 4; ++r) {
        if (layout.outputs[r] < 0) {
            layout.outputs[r] = static_cast<int>(header.size());
            header.push_back(Cell{Utf8(r < 3 ? kResultHeaders[r] : kNotesHeader), {}});
        }
    }
    layout.width = static_cast<int>(header.size());
    return layout;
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

}  // namespace

RunSummary RunSheet(RowSource& in, RowSink& out, const RunOptions& options) {
    RunSummary summary;
    Row header;
    if (!in.next(header)) {
        return summary;  // an empty sheet stays empty
    }
    const Layout layout = Arrange(header);
    std::vector<std::pair<std::size_t, QString>> cardColumns;  // column, header
    if (options.cards != nullptr) {
        for (const std::size_t c : CardColumns(header, layout, options.cardColumns)) {
            cardColumns.emplace_back(c, ToQString(header[c].text));
        }
    }
    out.write(header);
    Row row;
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
    while (in.next(row)) {
        ++summary.rows;
        if (row.size() < static_cast<std::size_t>(layout.width)) {
            row.resize(static_cast<std::size_t>(layout.width));
        }
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const int c = layout.inputs[i];
            texts[i] = c >= 0
                           ? std::optional<std::string_view>(row[static_cast<std::size_t>(c)].text)
                           : std::nullopt;
        }
        // A day's orders repeat a few articles: a row like one before gets its answer again.
        const Answer* answer = &none;
        if (options.calculate) {
            std::size_t hash = 0;
            for (const auto& text : texts) {
                hash = hash * 31 + std::hash<std::string_view>{}(text.value_or(std::string_view()));
            }
            Answer& slot = answers[hash & (kRememberedAnswers - 1)];
            if (!slot.filled || slot.texts != texts) {
                // The slot's own copies of the texts, and views of them to compare with.
                for (std::size_t i = 0; i < texts.size(); ++i) {
                    slot.kept[i] = std::string(texts[i].value_or(std::string_view()));
                    slot.texts[i] =
                        texts[i] ? std::optional<std::string_view>(slot.kept[i]) : std::nullopt;
                }
                slot.filled = true;
                slot.result = EvaluateJob(texts);
                slot.notes = Utf8(slot.result.notes.join(separator));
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
                cell.number = ReadNumber(Utf16(cell.text));  // a figure: a number in a workbook
                cell.kind = CellKind::Number;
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
        out.write(row);
    }
    return summary;
}

}  // namespace vantrel::plan
