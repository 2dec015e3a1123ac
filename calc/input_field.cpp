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

char32_t AsciiForm(char32_t code) {
    if (code >= U'０' && code <= U'９') {
        return U'0' + (code - U'０');
    }
    switch (code) {
        case U'．':
        case U'。':
            return U'.';
        case U'，':
            return U',';
        default:
            return code;
    }
}

char32_t AdmittedCharacter(char32_t code) {
    const char32_t ascii = AsciiForm(code);
    return AcceptsCharacter(ascii) ? ascii : 0;
}

namespace {

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Digits in groups of three after a first group of one to three, a comma between each two:
// how a spreadsheet shows a whole part with thousands separators. A first group starting
// with 0 is never written so.
bool IsGroupedWholePart(std::u16string_view run) {
    const std::size_t first = run.find(u',');
    if (first == std::u16string_view::npos || first > 3 || run[0] == u'0' ||
        (run.size() - first) % 4 != 0) {
        return false;
    }
    for (std::size_t comma = first; comma < run.size(); comma += 4) {
        if (run[comma] != u',' ||
            run.substr(comma + 1, 3).find(u',') != std::u16string_view::npos) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::u16string PastedText(std::u16string_view text) {
    std::u16string ascii;
    ascii.reserve(text.size());
    for (const char16_t c : text) {
        ascii += static_cast<char16_t>(AsciiForm(c));  // every form folded is in the basic plane
    }
    std::u16string folded;
    folded.reserve(ascii.size());
    for (std::size_t i = 0; i < ascii.size();) {
        if (!IsDigit(ascii[i])) {
            folded += ascii[i++];
            continue;
        }
        // A run of digits and commas from a digit; after a point it is a fraction, never grouped.
        std::size_t end = i;
        while (end < ascii.size() && (IsDigit(ascii[end]) || ascii[end] == u',')) {
            ++end;
        }
        const std::u16string_view run = std::u16string_view(ascii).substr(i, end - i);
        if ((i == 0 || ascii[i - 1] != u'.') && IsGroupedWholePart(run)) {
            for (const char16_t c : run) {
                if (c != u',') {
                    folded += c;
                }
            }
        } else {
            folded += run;
        }
        i = end;
    }
    return folded;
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
