#include "calc/number_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>

namespace vantrel {
namespace {

// Every character the rules look at is ASCII. A UTF-16 unit or a UTF-8 byte (of a longer
// character, every one of them 0x80 or more) that is not one of these is simply not it.
template <class Char>
constexpr char32_t Code(Char c) {
    return static_cast<char32_t>(static_cast<std::make_unsigned_t<Char>>(c));
}
template <class Char>
constexpr bool IsSkipped(Char c) {
    return Code(c) == U' ' || Code(c) == U'\t' || Code(c) == U'\n';
}
template <class Char>
constexpr bool IsDigit(Char c) {
    return Code(c) >= U'0' && Code(c) <= U'9';
}
template <class Char>
constexpr bool IsSign(Char c) {
    return Code(c) == U'+' || Code(c) == U'-';
}
template <class Char>
constexpr bool IsExponentLetter(Char c) {
    return Code(c) == U'E' || Code(c) == U'e' || Code(c) == U'D' || Code(c) == U'd';
}
template <class Char>
constexpr bool Is(Char c, char ascii) {
    return Code(c) == static_cast<char32_t>(ascii);
}

// Exponents are summed with saturation; anything past this is far outside the double range
// whatever the digits, so the exact figure no longer matters.
constexpr std::int64_t kExponentCap = 1'000'000'000;

// Decimal exponents (of the first significant digit) past which a value is certainly
// infinite or certainly rounds to zero.
constexpr std::int64_t kOverflowExponent = 309;
constexpr std::int64_t kUnderflowExponent = -326;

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

// Powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kLastExactPower = 22;

// The value rounded to 15 significant digits, as its digits (trailing zeros dropped, at least
// one) and the decimal exponent of the first. The value must be finite and non-zero.
struct Decimal15 {
    bool negative;
    char digits[15];
    int count;
    int exponent;
};

// The 15 digits of a magnitude (finite, not zero), as a whole number, and the decimal exponent
// of the first, where one multiplication or division by an exact power of ten, itself rounded
// to the nearest double, brings them before the point and leaves no doubt how they round;
// nullopt where the scaled value lies within an eighth (more than its rounding error) of a
// half, or at the edge of 15 digits, for the exact rounding to decide.
struct Scaled15 {
    std::uint64_t digits;
    int exponent;
};
std::optional<Scaled15> ScaleTo15Digits(double magnitude) {
    // The decimal exponent or one less, from the binary one: log10(2) is about 78913 / 2^18.
    const int binary =
        static_cast<int>((std::bit_cast<std::uint64_t>(magnitude) >> 52) & 0x7ff) - 1023;
    for (int exponent = (binary * 78913) >> 18, attempt = 0; attempt < 2; ++exponent, ++attempt) {
        const int shift = 14 - exponent;
        if (shift > kLastExactPower || shift < -kLastExactPower) {
            return std::nullopt;
        }
        const double scaled =
            shift >= 0 ? magnitude * kExactPowers[shift] : magnitude / kExactPowers[-shift];
        if (scaled >= 1e15) {
            continue;  // the exponent was one short
        }
        if (!(scaled > 1e14 + 1 && scaled < 1e15 - 2)) {
            return std::nullopt;
        }
        const double below = std::floor(scaled);
        const double fraction = scaled - below;  // exact: the scaled value has few fraction bits
        if (std::fabs(fraction - 0.5) <= 0.125) {
            return std::nullopt;
        }
        return Scaled15{static_cast<std::uint64_t>(below) + (fraction > 0.5 ? 1 : 0), exponent};
    }
    return std::nullopt;
}

bool ScaleToDigits(double magnitude, Decimal15& d) {
    const std::optional<Scaled15> scaled = ScaleTo15Digits(magnitude);
    if (!scaled) {
        return false;
    }
    std::to_chars(d.digits, d.digits + sizeof d.digits, scaled->digits);
    d.count = 15;
    d.exponent = scaled->exponent;
    return true;
}

Decimal15 ToDecimal15(double value) {
    Decimal15 d{};
    d.negative = value < 0;
    // A whole number of at most 15 digits is its own rounding: its digits as they stand.
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer,
                                          static_cast<std::int64_t>(std::fabs(value)));
        d.count = static_cast<int>(result.ptr - buffer);
        d.exponent = d.count - 1;
        std::memcpy(d.digits, buffer, static_cast<std::size_t>(d.count));
    } else if (!ScaleToDigits(std::fabs(value), d)) {
        // "-d.ddddddddddddddde-308" fits easily.
        char buffer[40];
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
        const char* p = d.negative ? buffer + 1 : buffer;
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
    }
    while (d.count > 1 && d.digits[d.count - 1] == '0') {
        --d.count;
    }
    return d;
}

// The double nearest to whole × 10^scale, for a whole number of at most 15 digits: it and the
// power of ten are held exactly, so the one multiplication or division rounds to the nearest.
// nullopt where the power of ten is beyond those a double holds.
std::optional<double> ExactlyScaled(std::uint64_t whole, int scale) {
    if (scale < -kLastExactPower || scale > kLastExactPower) {
        return std::nullopt;
    }
    const auto value = static_cast<double>(whole);
    return scale < 0 ? value / kExactPowers[-scale] : value * kExactPowers[scale];
}

// The value of a text that is only a sign and digits with at most one '.', as most field texts
// are; nullopt for any other text, or where the digits are too many or the point too far left to be
// worked out directly. With at most 15 significant digits the digits are a whole
// number a double holds exactly, and so is the power of ten that scales them: the one
// multiplication or division then rounds to the nearest double, as the conversion would.
template <class Char>
std::optional<double> ReadPlain(std::basic_string_view<Char> text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && Is(text[0], '-');
    if (!text.empty() && IsSign(text[0])) {
        ++i;
    }
    bool sawPoint = false;
    bool sawDigit = false;
    std::uint64_t whole = 0;  // the significant digits, while there are at most 15
    int significant = 0;
    int scale = 0;
    for (; i < text.size(); ++i) {
        const Char c = text[i];
        if (Is(c, '.') && !sawPoint) {
            sawPoint = true;
        } else if (IsDigit(c)) {
            sawDigit = true;
            if (significant > 0 || !Is(c, '0')) {
                ++significant;
                whole = whole * 10 + (Code(c) - U'0');
            }
            if (sawPoint) {
                --scale;
            }
            if (significant > 15) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    if (!sawDigit) {
        return std::nullopt;
    }
    const std::optional<double> value = ExactlyScaled(whole, scale);
    if (!value) {
        return std::nullopt;
    }
    return negative ? -*value : *value;
}

template <class Char>
double Read(std::basic_string_view<Char> text) {
    if (const auto plain = ReadPlain(text)) {
        return *plain;
    }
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
        negative = Is(text[i], '-');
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
        const Char c = text[i];
        if (IsDigit(c)) {
            sawDigit = true;
            if (!digits.empty() || !Is(c, '0')) {
                digits.push_back(static_cast<char>(c));
            }
            if (sawPoint) {
                --scale;
            }
        } else if (Is(c, '.') && !sawPoint) {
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
            negativeExponent = Is(text[j], '-');
            ++j;
        }
        std::int64_t exponent = 0;
        for (;; ++j) {
            skipAt();
            if (j >= size || !IsDigit(text[j])) {
                break;
            }
            exponent = std::min(kExponentCap,
                                exponent * 10 + static_cast<std::int64_t>(Code(text[j]) - U'0'));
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

template <class Char>
bool IsNumeric(std::basic_string_view<Char> text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && Is(text[begin], ' ')) {
        ++begin;
    }
    while (end > begin && Is(text[end - 1], ' ')) {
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
        } else if (Is(text[i], '.') && !sawPoint) {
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

// Room for the longest text written: every integer digit of the largest double, and a sign.
constexpr std::size_t kTextRoom = 320;

char* Put(char* out, std::string_view ascii) {
    std::memcpy(out, ascii.data(), ascii.size());
    return out + ascii.size();
}

// NumberToText's text into `out` (kTextRoom long), returning its end; nullptr for a value that
// is not finite.
char* WriteNumber(double value, char* out) {
    if (!std::isfinite(value)) {
        return nullptr;
    }
    if (value == 0) {
        return Put(out, "0");
    }
    const Decimal15 d = ToDecimal15(value);
    if (d.negative) {
        *out++ = '-';
    }
    if (d.exponent >= -4 && d.exponent <= 14) {
        if (d.exponent < 0) {
            out = Put(out, "0.");
            out = std::fill_n(out, -d.exponent - 1, '0');
            out = Put(out, std::string_view(d.digits, static_cast<std::size_t>(d.count)));
        } else {
            const int integerDigits = d.exponent + 1;
            for (int i = 0; i < integerDigits; ++i) {
                *out++ = i < d.count ? d.digits[i] : '0';
            }
            if (d.count > integerDigits) {
                *out++ = '.';
                out = Put(out, std::string_view(d.digits + integerDigits,
                                                static_cast<std::size_t>(d.count - integerDigits)));
            }
        }
    } else {
        *out++ = d.digits[0];
        if (d.count > 1) {
            *out++ = '.';
            out = Put(out, std::string_view(d.digits + 1, static_cast<std::size_t>(d.count - 1)));
        }
        *out++ = 'E';
        *out++ = d.exponent < 0 ? '-' : '+';
        const int magnitude = d.exponent < 0 ? -d.exponent : d.exponent;
        if (magnitude < 10) {
            *out++ = '0';
        }
        out = std::to_chars(out, out + 4, magnitude).ptr;
    }
    return out;
}

// Half away from zero, worked out here: some C libraries' round() is wrong just below a half
// (0.49999999999999994 gives 1). The difference from the truncated value is exact.
double RoundHalfAwayFromZero(double value) {
    const double whole = std::trunc(value);
    const double rest = value - whole;
    if (rest >= 0.5) {
        return whole + 1.0;
    }
    if (rest <= -0.5) {
        return whole - 1.0;
    }
    return whole;
}

// WholeNumberText's text, as WriteNumber writes its own.
char* WriteWhole(double value, char* out) {
    if (!std::isfinite(value)) {
        return nullptr;
    }
    const double rounded = RoundHalfAwayFromZero(value);
    if (rounded == 0) {
        return Put(out, "0");
    }
    constexpr double kExactLimit = 9007199254740992.0;  // 2^53
    if (std::fabs(rounded) < kExactLimit) {
        return std::to_chars(out, out + 24, static_cast<std::int64_t>(rounded)).ptr;
    }
    const Decimal15 d = ToDecimal15(rounded);
    if (d.negative) {
        *out++ = '-';
    }
    out = Put(out, std::string_view(d.digits, static_cast<std::size_t>(d.count)));
    return std::fill_n(out, d.exponent + 1 - d.count, '0');
}

// DisplayWholeNumber's text. What ReadNumber makes of NumberToText's text is the double nearest
// to its 15 digits scaled by their exponent: worked out from the digits where ExactlyScaled
// can, else by writing the text and reading it back.
char* WriteDisplayWhole(double value, char* out) {
    if (!std::isfinite(value)) {
        return nullptr;
    }
    if (value == 0 || (std::fabs(value) < 1e15 && value == std::trunc(value))) {
        return WriteWhole(value, out);  // a whole number of 15 digits at most reads back as itself
    }
    if (const auto scaled = ScaleTo15Digits(std::fabs(value))) {
        if (const auto read = ExactlyScaled(scaled->digits, scaled->exponent - 14)) {
            return WriteWhole(value < 0 ? -*read : *read, out);
        }
    }
    const Decimal15 d = ToDecimal15(value);
    std::uint64_t whole = 0;
    for (int i = 0; i < d.count; ++i) {
        whole = whole * 10 + static_cast<std::uint64_t>(d.digits[i] - '0');
    }
    if (const auto read = ExactlyScaled(whole, d.exponent - d.count + 1)) {
        return WriteWhole(d.negative ? -*read : *read, out);
    }
    char text[kTextRoom];
    const char* end = WriteNumber(value, text);
    if (end == nullptr) {
        return nullptr;
    }
    return WriteWhole(Read(std::string_view(text, static_cast<std::size_t>(end - text))), out);
}

std::u16string Utf16Text(const char* text, const char* end) {
    return end != nullptr ? std::u16string(text, end) : std::u16string(kNoResult);
}

void AssignUtf8(std::string& out, const char* text, const char* end) {
    if (end != nullptr) {
        out.assign(text, end);
    } else {
        out.assign(kNoResultUtf8);
    }
}

}  // namespace

double ReadNumber(std::u16string_view text) {
    return Read(text);
}

double ReadNumber(std::string_view utf8) {
    return Read(utf8);
}

bool IsNumericText(std::u16string_view text) {
    return IsNumeric(text);
}

bool IsNumericText(std::string_view utf8) {
    return IsNumeric(utf8);
}

std::u16string NumberToText(double value) {
    char text[kTextRoom];
    return Utf16Text(text, WriteNumber(value, text));
}

void NumberToText(double value, std::string& utf8) {
    char text[kTextRoom];
    AssignUtf8(utf8, text, WriteNumber(value, text));
}

std::u16string WholeNumberText(double value) {
    char text[kTextRoom];
    return Utf16Text(text, WriteWhole(value, text));
}

void WholeNumberText(double value, std::string& utf8) {
    char text[kTextRoom];
    AssignUtf8(utf8, text, WriteWhole(value, text));
}

std::u16string DisplayWholeNumber(double value) {
    char text[kTextRoom];
    return Utf16Text(text, WriteDisplayWhole(value, text));
}

void DisplayWholeNumber(double value, std::string& utf8) {
    char text[kTextRoom];
    AssignUtf8(utf8, text, WriteDisplayWhole(value, text));
}

}  // namespace vantrel
