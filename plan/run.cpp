#include "plan/run.h"

#include <QHash>

#include "calc/number_text.h"
#include "platform/text.h"

namespace vantrel::plan {
namespace {

using platform::ToQString;

// Answers kept of rows seen, by the hash of their six texts (a power of two); a row whose
// place is taken replaces the answer there, so memory stays bounded.
constexpr std::size_t kRememberedAnswers = 1 << 14;
using platform::ToView;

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
        const QString& name = header[c].text;
        if (const auto role = RoleOfHeader(name);
            role && layout.inputs[static_cast<std::size_t>(*role)] < 0) {
            layout.inputs[static_cast<std::size_t>(*role)] = static_cast<int>(c);
        }
        for (std::size_t r = 0; r < 4; ++r) {
            const std::u16string_view wanted = r < 3 ? kResultHeaders[r] : kNotesHeader;
            if (layout.outputs[r] < 0 && ToView(name) == wanted) {
                layout.outputs[r] = static_cast<int>(c);
            }
        }
    }
    for (std::size_t r = 0; r < 4; ++r) {
        if (layout.outputs[r] < 0) {
            layout.outputs[r] = static_cast<int>(header.size());
            header.push_back(Cell{ToQString(r < 3 ? kResultHeaders[r] : kNotesHeader), {}});
        }
    }
    layout.width = static_cast<int>(header.size());
    return layout;
}

bool IsOutput(const Layout& layout, std::size_t c) {
    for (const int o : layout.outputs) {
        if (o == static_cast<int>(c)) {
            return true;
        }
    }
    return false;
}

}  // namespace

RunSummary RunSheet(RowSource& in, RowSink& out, const RunOptions& options) {
    RunSummary summary;
    Row header;
    if (!in.next(header)) {
        return summary;  // an empty sheet stays empty
    }
    const Layout layout = Arrange(header);
    out.write(header);
    Row row;
    JobTexts texts;
    const QString separator = ToQString(kNoteSeparator);
    struct Answer {
        QString key;
        JobResult result;
        QString notes;  // joined
    };
    const Answer none;
    std::vector<Answer> answers(kRememberedAnswers);
    QString key;
    while (in.next(row)) {
        ++summary.rows;
        if (row.size() < static_cast<std::size_t>(layout.width)) {
            row.resize(static_cast<std::size_t>(layout.width));
        }
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const int c = layout.inputs[i];
            texts[i] = c >= 0 ? std::optional<QStringView>(row[static_cast<std::size_t>(c)].text)
                              : std::nullopt;
        }
        // A day's orders repeat a few articles: a row like one before gets its answer again.
        const Answer* answer = &none;
        if (options.calculate) {
            key.clear();
            for (const auto& text : texts) {
                if (text) {
                    key += *text;
                }
                key += QChar(0x1F);
            }
            Answer& slot = answers[qHash(key) & (kRememberedAnswers - 1)];
            if (slot.key != key) {
                slot.key = key;
                slot.result = EvaluateJob(texts);
                slot.notes = slot.result.notes.join(separator);
            }
            answer = &slot;
        }
        const JobResult& result = answer->result;
        for (std::size_t r = 0; r < 3; ++r) {
            Cell& cell = row[static_cast<std::size_t>(layout.outputs[r])];
            cell.text = result.results[r];
            cell.number.reset();
            if (out.keepsNumbers() && !cell.text.isEmpty() && ToView(cell.text) != kNoResult) {
                cell.number = ReadNumber(ToView(cell.text));  // a figure: a number in a workbook
            }
        }
        Cell& notes = row[static_cast<std::size_t>(layout.outputs[3])];
        notes.text = answer->notes;
        notes.number.reset();
        if (result.error) {
            ++summary.errors;
            if (options.onError) {
                options.onError(in.where(), result.refused);
            }
        }
        if (options.cards != nullptr) {
            CardJob card;
            for (std::size_t c = 0; c < header.size(); ++c) {
                const bool input = std::find(layout.inputs.begin(), layout.inputs.end(),
                                             static_cast<int>(c)) != layout.inputs.end();
                if (!input && !IsOutput(layout, c) && !row[c].text.isEmpty()) {
                    card.passed.emplace_back(header[c].text, row[c].text);
                }
            }
            for (std::size_t i = 0; i < texts.size(); ++i) {
                card.inputs[i] = texts[i].value_or(QStringView()).toString();
            }
            card.result = result;
            options.cards->push_back(std::move(card));
        }
        out.write(row);
    }
    return summary;
}

}  // namespace vantrel::plan
