#include "plan/work/job.h"

#include "calc/number_text.h"
#include "calc/warp.h"
#include "plan/text.h"
#include "plan/utf8.h"

namespace vantrel::plan {
namespace {

// Letters in lower case, as far as the names and units of a header can tell: of the other
// letters, only the Kelvin sign becomes one of theirs, "k".
char16_t Lower(char16_t c) {
    if (c >= u'A' && c <= u'Z') {
        return static_cast<char16_t>(c - u'A' + u'a');
    }
    return c == u'\u212A' ? u'k' : c;
}

// Blanks of any width, and case, do not count in a header.
std::u16string Squeezed(std::u16string_view text) {
    std::u16string squeezed;
    for (const char16_t c : text) {
        if (!IsBlank(c)) {
            squeezed += Lower(c);
        }
    }
    return squeezed;
}

constexpr std::array<std::pair<Role, std::u16string_view>, 6> kKeys{{
    {Role::TargetLength, u"length"},
    {Role::LossPercent, u"loss"},
    {Role::ShrinkRatio, u"take_up"},
    {Role::ElasticRatio, u"elastic"},
    {Role::RollerCircumference, u"circumference"},
    {Role::BeamCount, u"beams"},
}};

// The units a header may name for each input, the window's own first.
std::vector<std::u16string> UnitsOf(const InputField& field) {
    const std::u16string unit = Squeezed(field.unit);  // as the header it is looked for in
    if (unit == u"米") {
        return {unit, u"m"};
    }
    if (unit == u"%") {
        return {unit, u"％"};
    }
    return {unit};
}

// Whether `rest`, what follows the name in a header, is one of the units written as headers
// write them: "米", "（米）", "(m)", "/米", "[m]", "【米】".
bool IsUnitSuffix(std::u16string_view rest, const std::vector<std::u16string>& units) {
    if (rest.empty()) {
        return true;
    }
    for (const std::u16string& unit : units) {
        if (rest == unit) {
            return true;
        }
        for (const auto& [open, close] : {std::pair{u'（', u'）'}, std::pair{u'(', u')'},
                                          std::pair{u'[', u']'}, std::pair{u'【', u'】'}}) {
            if (rest.size() == unit.size() + 2 && rest.front() == open && rest.back() == close &&
                rest.substr(1, unit.size()) == unit) {
                return true;
            }
        }
        if (rest.size() == unit.size() + 1 && (rest.front() == u'/' || rest.front() == u'／') &&
            rest.substr(1) == unit) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<Role> RoleOfHeader(std::string_view header) {
    const std::u16string squeezed = Squeezed(Utf16(header));
    std::u16string_view name = squeezed;
    // A mark of a required column, before or after the name.
    while (!name.empty() && (name.back() == u'*' || name.back() == u'＊')) {
        name.remove_suffix(1);
    }
    while (!name.empty() && (name.front() == u'*' || name.front() == u'＊')) {
        name.remove_prefix(1);
    }
    for (const InputField& field : kInputFields) {
        const std::vector<std::u16string> units = UnitsOf(field);
        std::u16string_view key;
        for (const auto& [role, k] : kKeys) {
            if (role == field.role) {
                key = k;
            }
        }
        for (const std::u16string_view base : {field.label, key}) {
            if (name.starts_with(base) && IsUnitSuffix(name.substr(base.size()), units)) {
                return field.role;
            }
        }
    }
    return std::nullopt;
}

// A text that is no number is quoted in its row's note up to this many characters, so that
// the note of six such inputs still fits a workbook's cell (32,767 characters).
constexpr std::size_t kQuotedInNote = 1000;

// What the notes say of each input, in UTF-8, made once: most rows' notes are among them.
struct FieldNotes {
    std::string label;
    std::string warning;  // with the label: "缩率：数据错误，只能输入1~5之间的数值。"
    std::string prompt;
};

const std::array<FieldNotes, 6>& NotesOfFields() {
    static const std::array<FieldNotes, 6> notes = [] {
        std::array<FieldNotes, 6> made;
        for (std::size_t i = 0; i < kInputFields.size(); ++i) {
            const InputField& field = kInputFields[i];
            made[i].label = Utf8(field.label);
            made[i].warning = Formatted("%1：%2", made[i].label, Utf8(field.rangeWarning));
            made[i].prompt = field.emptyPrompt ? Utf8(field.emptyPrompt->text) : std::string();
        }
        return made;
    }();
    return notes;
}

void EvaluateJob(const JobTexts& texts, JobResult& result) {
    result.error = false;
    result.notes.clear();
    result.refused.clear();
    result.defaulted.fill(false);
    const std::array<FieldNotes, 6>& said = NotesOfFields();
    std::array<double, 6> values{};
    std::array<std::u16string_view, 6> prompts;  // the first `prompted`, of these fields
    std::array<std::size_t, 6> prompting{};
    std::size_t prompted = 0;
    for (std::size_t i = 0; i < kInputFields.size(); ++i) {
        const InputField& field = kInputFields[i];
        const std::string_view given = texts[i].value_or(std::string_view());
        const bool numeric = !given.empty() && IsNumericText(given);
        if (!given.empty() && !numeric) {
            result.error = true;
            result.refused.push_back(
                Formatted("%1：“%2”不是数字", said[i].label, Quoted(given, kQuotedInNote)));
            continue;
        }
        // Each text is read once, for its range and for the calculation.
        const std::optional<double> value =
            numeric ? std::optional(ReadNumber(given)) : std::nullopt;
        // As in the window: the warning when the field's text changed to this, then, at
        // Calculate, the prompt for each empty field that has a default.
        if (const auto warning = CheckRange(field, value)) {
            result.notes.push_back(*warning == field.rangeWarning
                                       ? said[i].warning
                                       : Formatted("%1：%2", said[i].label, Utf8(*warning)));
        }
        if (value) {
            values[i] = *value;
        } else if (const auto prompt = EmptyDefault(field, std::u16string_view())) {
            prompting[prompted] = i;
            prompts[prompted++] = prompt->text;
            values[i] = ReadNumber(kDefaultText);
            result.defaulted[i] = true;
        } else {
            values[i] = ReadNumber(given);
        }
    }
    if (result.error) {
        result.notes = result.refused;
        result.defaulted.fill(false);
        for (std::string& text : result.results) {
            text.clear();
        }
        return;
    }
    for (std::size_t p = 0; p < prompted; ++p) {
        const InputField& field = kInputFields[prompting[p]];
        result.notes.push_back(field.emptyPrompt && prompts[p] == field.emptyPrompt->text
                                   ? said[prompting[p]].prompt
                                   : Utf8(prompts[p]));
    }
    auto read = [&](Role role) { return values[static_cast<std::size_t>(role)]; };
    const WarpInputs in{read(Role::TargetLength),        read(Role::LossPercent),
                        read(Role::ShrinkRatio),         read(Role::ElasticRatio),
                        read(Role::RollerCircumference), read(Role::BeamCount)};
    const WarpRaw raw = ComputeWarp(in);
    FormatWarp(in, raw.y, raw.k, result.results[0], result.results[1], result.results[2]);
}

}  // namespace vantrel::plan
