// The number rules against independent conversions from the C library, on many generated
// texts and values. Seeded, so a failure repeats.
#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "calc/number_text.h"
#include "text_helpers.h"

namespace vantrel {
namespace {

constexpr int kRounds = 200'000;

// A well-formed number text with blanks scattered through it, and the same number written
// plainly for strtod.
struct Generated {
    std::string text;
    std::string plain;
};

Generated Generate(std::mt19937_64& rng) {
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> digit(0, 9);
    Generated g;
    auto put = [&](char c, bool plainToo = true) {
        g.text.push_back(c);
        if (plainToo) {
            g.plain.push_back(c);
        }
        if (percent(rng) < 8) {
            g.text.push_back(" \t\n"[percent(rng) % 3]);
        }
    };
    if (percent(rng) < 20) {
        put(percent(rng) < 50 ? '-' : '+');
    }
    const int lengthClass = percent(rng);
    const int intDigits = lengthClass < 70 ? percent(rng) % 8 : percent(rng) % 40;
    const int fracDigits = lengthClass < 70   ? percent(rng) % 8
                           : lengthClass < 95 ? percent(rng) % 40
                                              : 400 + percent(rng) * 4;
    for (int i = 0; i < intDigits; ++i) {
        put(static_cast<char>('0' + digit(rng)));
    }
    if (fracDigits > 0 || intDigits == 0 || percent(rng) < 30) {
        put('.');
    }
    for (int i = 0; i < fracDigits; ++i) {
        put(static_cast<char>('0' + digit(rng)));
    }
    if (intDigits + fracDigits == 0) {
        put('0');
    }
    if (percent(rng) < 40) {
        const char letter = "EeDd"[percent(rng) % 4];
        g.text.push_back(letter);
        g.plain.push_back('e');
        if (percent(rng) < 60) {
            put(percent(rng) < 50 ? '-' : '+');
        }
        const int exponent = percent(rng) < 90 ? percent(rng) * 4 : percent(rng) * 100;
        for (char c : std::to_string(exponent)) {
            put(c);
        }
    }
    return g;
}

TEST(CrossCheck, read_number_matches_strtod_on_generated_texts) {
    std::setlocale(LC_NUMERIC, "C");
    std::mt19937_64 rng(20261222);
    for (int i = 0; i < kRounds; ++i) {
        const Generated g = Generate(rng);
        const double expected = std::strtod(g.plain.c_str(), nullptr);
        const double got = ReadNumber(U16(g.text));
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected))
            << "text: [" << g.text << "] plain: [" << g.plain << "]";
        const double gotUtf8 = ReadNumber(std::string_view(g.text));
        ASSERT_EQ(std::bit_cast<std::uint64_t>(gotUtf8), std::bit_cast<std::uint64_t>(expected))
            << "UTF-8 text: [" << g.text << "]";
    }
}

TEST(CrossCheck, number_to_text_matches_printf_rounding_on_generated_values) {
    std::setlocale(LC_NUMERIC, "C");
    std::mt19937_64 rng(1222);
    std::uniform_int_distribution<int> percent(0, 99);
    for (int i = 0; i < kRounds; ++i) {
        double value;
        if (percent(rng) < 50) {
            // Any finite bit pattern.
            do {
                value = std::bit_cast<double>(rng());
            } while (!std::isfinite(value));
        } else if (percent(rng) < 60) {
            // Values near the positional limits and near halves, where rounding is delicate.
            std::uniform_real_distribution<double> mantissa(1, 10);
            const int exponent = percent(rng) % 48 - 10;
            value = mantissa(rng) * std::pow(10.0, exponent);
        } else {
            // Exactly a half, or a few units of the last place from one, in the 16th digit: a
            // 17-digit whole number over a small power of two.
            std::uniform_int_distribution<std::uint64_t> whole(1'000'000'000'000'000,
                                                               9'999'999'999'999'999);
            const std::uint64_t w = whole(rng) / 10 * 10 + 5 * (percent(rng) % 2);
            value = std::ldexp(static_cast<double>(w), -(percent(rng) % 12)) *
                    (percent(rng) < 50 ? 1 : -1);
        }
        char expected[40];
        std::snprintf(expected, sizeof expected, "%.14E", value);
        const std::string got = U8(NumberToText(value));
        SCOPED_TRACE("value " + std::string(expected) + " text " + got);
        std::string gotUtf8 = "written over";
        NumberToText(value, gotUtf8);
        ASSERT_EQ(gotUtf8, got);
        ASSERT_EQ(U8(DisplayWholeNumber(value)),
                  U8(WholeNumberText(ReadNumber(NumberToText(value)))));

        // Same 15-digit value.
        ASSERT_EQ(std::strtod(got.c_str(), nullptr), std::strtod(expected, nullptr));
        // Same choice of form: positional exactly for decimal exponents -4 to 14.
        const int exponent = std::atoi(std::strchr(expected, 'E') + 1);
        const bool positional = exponent >= -4 && exponent <= 14;
        ASSERT_EQ(got.find('E') == std::string::npos, positional);
        ASSERT_LE(got.size(), 22U);
        if (!positional) {
            // Sign always written, at least two digits.
            const std::size_t e = got.find('E');
            ASSERT_TRUE(got[e + 1] == '+' || got[e + 1] == '-');
            ASSERT_GE(got.size() - e - 2, 2U);
        }
        // No trailing zeros after a point.
        const std::size_t mantissaEnd = positional ? got.size() : got.find('E');
        if (got.find('.') != std::string::npos) {
            ASSERT_NE(got[mantissaEnd - 1], '0');
            ASSERT_NE(got[mantissaEnd - 1], '.');
        }
    }
}

}  // namespace
}  // namespace vantrel
