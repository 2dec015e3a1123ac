#include "calc/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

namespace vantrel {
namespace {

constexpr bool IsSkipped(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n';
}
constexpr bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
constexpr bool IsSign(char16_t c) {
    return c == u'+' || c == u'-';
}
constexpr bool IsExponentLetter(char16_t c) {
    return c == u'E' || c == u'e' || c == u'D' || c == u'd';
}

// Exponents are summed with saturation; anything past this is far outside the double range
// whatever the digits, so the exact figure no longer matters.
constexpr std::int64_t kExponentCap = 1'000'000'000;

// Decimal exponents (of the first significant digit) past which a value is certainly
// infinite or certainly rounds to zero.
constexpr std::int64_t kOverflowExponent = 309;
constexpr std::int64_t kUnderflowExponent = -326;

std::u16string Widen(std::string_view ascii) {
    return {ascii.begin(), ascii.end()};
}

// The digits of a number being read, on the stack until they outgrow it.
class DigitBuffer {
public:
    void push_back(char c) {
        if (!onHeap_ && size_ == sizeof stack_) {
            heap_.assign(stack_, size_);
            onHeap_ = true;
        }
        if (onHeap_) {
            heap_.push_back(c);
        } else {
            stack_[size_] = c;
        }
        ++size_;
    }
    void pop_back() {
        if (onHeap_) {
            heap_.pop_back();
        }
        --size_;
    }
    void append(const char* begin, const char* end) {
        for (; begin != end; ++begin) {
            push_back(*begin);
        }
    }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] const char* data() const { return onHeap_ ? heap_.data() : stack_; }
    [[nodiscard]] char back() const { return data()[size_ - 1]; }

private:
    char stack_[64];
    std::string heap_;
    std::size_t size_ = 0;
    bool onHeap_ = false;
};

// The value rounded to 15 significant digits, as its digits (trailing zeros dropped, at least
// one) and the decimal exponent of the first. The value must be finite and non-zero.
struct Decimal15 {
    bool negative;
    char digits[15];
    int count;
    int exponent;
};

Decimal15 ToDecimal15(double value) {
    // "-d.ddddddddddddddde-308" fits easily.
    char buffer[40];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    const char* p = buffer;
    Decimal15 d{};
    d.negative = *p == '-';
    if (d.negative) {
        ++p;
    }
    for (; p < result.ptr && *p != 'e'; ++p) {
        if (*p != '.') {
            d.digits[d.count++] = *p;
        }
    }
    ++p;  // 'e'
    const bool negativeExponent = *p == '-';
    ++p;
    int exponent = 0;
    std::from_chars(p, result.ptr, exponent);
    d.exponent = negativeExponent ? -exponent : exponent;
    while (d.count > 1 && d.digits[d.count - 1] == '0') {
        --d.count;
    }
    return d;
}

}  // namespace

double ReadNumber(std::u16string_view text) {
    const std::size_t size = text.size();
    std::size_t i = 0;
    auto skip = [&] {
        while (i < size && IsSkipped(text[i])) {
            ++i;
        }
    };

    skip();
    bool negative = false;
    if (i < size && IsSign(text[i])) {
        negative = text[i] == u'-';
        ++i;
    }

    // The number is digits × 10^scale, with leading zeros left out of digits.
    DigitBuffer digits;
    std::int64_t scale = 0;
    bool sawDigit = false;
    bool sawPoint = false;
    for (;; ++i) {
        skip();
        if (i >= size) {
            break;
        }
        const char16_t c = text[i];
        if (IsDigit(c)) {
            sawDigit = true;
            if (!digits.empty() || c != u'0') {
                digits.push_back(static_cast<char>(c));
            }
            if (sawPoint) {
                --scale;
            }
        } else if (c == u'.' && !sawPoint) {
            sawPoint = true;
        } else {
            break;
        }
    }

    if (sawDigit && i < size && IsExponentLetter(text[i])) {
        std::size_t j = i + 1;
        auto skipAt = [&] {
            while (j < size && IsSkipped(text[j])) {
                ++j;
            }
        };
        skipAt();
        bool negativeExponent = false;
        if (j < size && IsSign(text[j])) {
            negativeExponent = text[j] == u'-';
            ++j;
        }
        std::int64_t exponent = 0;
        for (;; ++j) {
            skipAt();
            if (j >= size || !IsDigit(text[j])) {
                break;
            }
            exponent = std::min(kExponentCap, exponent * 10 + (text[j] - u'0'));
        }
        scale += negativeExponent ? -exponent : exponent;
    }

    const double zero = negative ? -0.0 : 0.0;
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++scale;
    }
    if (digits.empty()) {
        return zero;
    }
    const double infinity = negative ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity();
    const std::int64_t leading = scale + static_cast<std::int64_t>(digits.size()) - 1;
    if (leading > kOverflowExponent) {
        return infinity;
    }
    if (leading < kUnderflowExponent) {
        return zero;
    }

    digits.push_back('e');
    char exponentText[24];
    const auto written = std::to_chars(exponentText, exponentText + sizeof exponentText, scale);
    digits.append(exponentText, written.ptr);

    double value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        return leading > 0 ? infinity : zero;
    }
    return negative ? -value : value;
}

bool IsNumericText(std::u16string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && text[begin] == u' ') {
        ++begin;
    }
    while (end > begin && text[end - 1] == u' ') {
        --end;
    }

    std::size_t i = begin;
    if (i < end && IsSign(text[i])) {
        ++i;
    }
    bool sawDigit = false;
    bool sawPoint = false;
    for (; i < end; ++i) {
        if (IsDigit(text[i])) {
            sawDigit = true;
        } else if (text[i] == u'.' && !sawPoint) {
            sawPoint = true;
        } else {
            break;
        }
    }
    if (!sawDigit) {
        return false;
    }
    if (i < end && IsExponentLetter(text[i])) {
        ++i;
        if (i < end && IsSign(text[i])) {
            ++i;
        }
        const std::size_t exponentStart = i;
        while (i < end && IsDigit(text[i])) {
            ++i;
        }
        if (i == exponentStart) {
            return false;
        }
    }
    return i == end;
}

std::u16string NumberToText(double value) {
    if (!std::isfinite(value)) {
        return std::u16string(kNoResult);
    }
    if (value == 0) {
        return u"0";
    }
    const Decimal15 d = ToDecimal15(value);
    std::string out;
    if (d.negative) {
        out.push_back('-');
    }
    if (d.exponent >= -4 && d.exponent <= 14) {
        if (d.exponent < 0) {
            out.append("0.");
            out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
            out.append(d.digits, static_cast<std::size_t>(d.count));
        } else {
            const int integerDigits = d.exponent + 1;
            for (int i = 0; i < integerDigits; ++i) {
                out.push_back(i < d.count ? d.digits[i] : '0');
            }
            if (d.count > integerDigits) {
                out.push_back('.');
                out.append(d.digits + integerDigits,
                           static_cast<std::size_t>(d.count - integerDigits));
            }
        }
    } else {
        out.push_back(d.digits[0]);
        if (d.count > 1) {
            out.push_back('.');
            out.append(d.digits + 1, static_cast<std::size_t>(d.count - 1));
        }
        out.push_back('E');
        out.push_back(d.exponent < 0 ? '-' : '+');
        const int magnitude = d.exponent < 0 ? -d.exponent : d.exponent;
        if (magnitude < 10) {
            out.push_back('0');
        }
        out.append(std::to_string(magnitude));
    }
    return Widen(out);
}

std::u16string WholeNumberText(double value) {
    if (!std::isfinite(value)) {
        return std::u16string(kNoResult);
    }
    const double rounded = std::round(value);
    if (rounded == 0) {
        return u"0";
    }
    constexpr double kExactLimit = 9007199254740992.0;  // 2^53
    if (std::fabs(rounded) < kExactLimit) {
        char buffer[24];
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(rounded));
        return Widen(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
    }
    const Decimal15 d = ToDecimal15(rounded);
    std::string out;
    if (d.negative) {
        out.push_back('-');
    }
    out.append(d.digits, static_cast<std::size_t>(d.count));
    out.append(static_cast<std::size_t>(d.exponent + 1 - d.count), '0');
    return Widen(out);
}

std::u16string DisplayWholeNumber(double value) {
    const std::u16string text = NumberToText(value);
    if (text == kNoResult) {
        return text;
    }
    return WholeNumberText(ReadNumber(text));
}

}  // namespace vantrel
