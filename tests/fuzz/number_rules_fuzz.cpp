// Invariants of the four number rules on arbitrary input.
//
// The input's bytes are taken as UTF-16 code units (two bytes each) for the reading rules and,
// when eight bytes or more, also as one double for the writing rules.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calc/number_text.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    __builtin_printf("invariant broken: %s\n", what);
    std::abort();
}

bool Same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The plain conversion of a numeric text: blanks trimmed, D read as E.
double Convert(std::u16string_view text) {
    std::string ascii;
    for (char16_t c : text) {
        if (c == u' ') {
            continue;  // only at the ends of a numeric text
        }
        ascii.push_back(c == u'd' || c == u'D' ? 'e' : static_cast<char>(c));
    }
    return std::strtod(ascii.c_str(), nullptr);
}

void CheckWritten(double value) {
    const std::u16string text = vantrel::NumberToText(value);
    if (!std::isfinite(value)) {
        if (text != vantrel::kNoResult) {
            Fail("non-finite value not written as the marker");
        }
    } else {
        if (text.size() > 22) {
            Fail("NumberToText longer than 22 characters");
        }
        if (!vantrel::IsNumericText(text)) {
            Fail("NumberToText not numeric");
        }
        char digits[40];
        __builtin_snprintf(digits, sizeof digits, "%.14e", value);
        if (!Same(vantrel::ReadNumber(text), std::strtod(digits, nullptr)) &&
            !(value == 0 && vantrel::ReadNumber(text) == 0)) {
            Fail("NumberToText does not read back to the 15-digit value");
        }
    }

    std::string utf8;
    vantrel::NumberToText(value, utf8);
    if (std::u16string(utf8.begin(), utf8.end()) != text && text != vantrel::kNoResult) {
        Fail("NumberToText in UTF-8 differs");
    }
    const std::u16string chain = text == vantrel::kNoResult
                                     ? std::u16string(vantrel::kNoResult)
                                     : vantrel::WholeNumberText(vantrel::ReadNumber(text));
    if (vantrel::DisplayWholeNumber(value) != chain) {
        Fail("DisplayWholeNumber differs from its chain");
    }

    const std::u16string whole = vantrel::WholeNumberText(value);
    if (!std::isfinite(value)) {
        if (whole != vantrel::kNoResult) {
            Fail("non-finite whole number not written as the marker");
        }
        return;
    }
    if (whole.empty()) {
        Fail("WholeNumberText empty");
    }
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const char16_t c = whole[i];
        if (!(c >= u'0' && c <= u'9') && !(i == 0 && c == u'-' && whole.size() > 1)) {
            Fail("WholeNumberText not digits with at most a leading minus");
        }
    }
    if (whole == u"-0") {
        Fail("WholeNumberText wrote minus zero");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * 2);

    const double read = vantrel::ReadNumber(text);
    if (vantrel::IsNumericText(text) && !Same(read, Convert(text))) {
        Fail("ReadNumber differs from the conversion of a numeric text");
    }
    // The UTF-8 forms of the rules on the same text, each character other than ASCII written
    // as a character of three bytes (none of them ASCII either).
    std::string utf8;
    for (const char16_t c : text) {
        if (c < 0x80) {
            utf8.push_back(static_cast<char>(c));
        } else {
            utf8.append("\xE6\x97\xA0");
        }
    }
    if (!Same(vantrel::ReadNumber(std::string_view(utf8)), read) ||
        vantrel::IsNumericText(std::string_view(utf8)) != vantrel::IsNumericText(text)) {
        Fail("a rule on UTF-8 differs from the same rule on UTF-16");
    }
    CheckWritten(read);

    if (size >= 8) {
        double value;
        std::memcpy(&value, data, sizeof value);
        CheckWritten(value);
    }
    return 0;
}
