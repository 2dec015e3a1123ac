/*
 * Looks up a field's row in kInputFields and applies that row's rules to its text; the text form
 * of CheckRange only reads the number, and the value form decides.
 */
#include "calc/input_field.h"

#include "calc/number_text.h"

namespace vantrel {

const InputField& FieldFor(Role role) {
    for (const InputField& field : kInputFields) {
        if (field.role == role) {
            return field;
        }
    }
    return kInputFields.front();  // unreachable: every role has its row
}

bool AcceptsCharacter(char32_t code) {
    return (code >= U'0' && code <= U'9') || code == U'.' || code == 8;
}

std::optional<std::u16string_view> CheckRange(const InputField& field, std::u16string_view text) {
    if (!field.range) {
        return std::nullopt;
    }
    // The numeric test must gate the reading: an empty text reads as 0, which the 0 to 100 range
    // of LossPercent would accept.
    return CheckRange(field, IsNumericText(text) ? std::optional(ReadNumber(text)) : std::nullopt);
}

std::optional<std::u16string_view> CheckRange(const InputField& field,
                                              std::optional<double> value) {
    if (!field.range) {
        return std::nullopt;
    }
    if (!value) {
        return field.rangeWarning;
    }
    // A text too large for a double, such as "1e999", reads as infinity and fails the upper bound.
    if (*value > field.range->high || *value < field.range->low) {
        return field.rangeWarning;
    }
    return std::nullopt;
}

std::optional<Prompt> EmptyDefault(const InputField& field, std::u16string_view text) {
    // TargetLength and LossPercent have no prompt, so they yield nothing even when empty.
    if (!field.emptyPrompt || !text.empty()) {
        return std::nullopt;
    }
    return field.emptyPrompt;
}

}  // namespace vantrel
