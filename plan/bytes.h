// Bytes looked for and compared as the readers do it in every row: a line end, a quote or a
// '<' looked for eight bytes at a time, names of a few bytes compared in place. The C runtime
// the Windows build links (msvcrt, as Wine has it) does both a byte at a time behind a call:
// the planner under Wine spent a tenth of a second in its memchr on a sheet of a million rows,
// and called its memcmp some 300 times a row of a workbook.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vantrel::plan {

// Where `c` first stands among the `size` bytes at `text`, or nullptr: as std::memchr.
inline const char* FindByte(const char* text, std::size_t size, char c) {
    constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7F;
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    const std::uint64_t pattern = kOnes * static_cast<unsigned char>(c);
    std::size_t i = 0;
    for (; size - i >= 8; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text + i, 8);
        word ^= pattern;  // a zero byte where `c` stands
        // The high bit of each byte that is zero, and of no other.
        const std::uint64_t zeros = ~(((word & kLows) + kLows) | word | kLows);
        if (zeros != 0) {
            const int bit = std::endian::native == std::endian::little ? std::countr_zero(zeros)
                                                                       : std::countl_zero(zeros);
            return text + i + static_cast<std::size_t>(bit / 8);
        }
    }
    for (; i < size; ++i) {
        if (text[i] == c) {
            return text + i;
        }
    }
    return nullptr;
}

// Where `c` first stands in `text` from `from` on, or std::string_view::npos: as text.find(c,
// from).
inline std::size_t FindByte(std::string_view text, char c, std::size_t from = 0) {
    if (from >= text.size()) {
        return std::string_view::npos;
    }
    const char* found = FindByte(text.data() + from, text.size() - from, c);
    return found == nullptr ? std::string_view::npos
                            : static_cast<std::size_t>(found - text.data());
}

// Whether `a` and `b` hold the same bytes: as a == b, without a call for names a few bytes long.
inline bool SameBytes(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

// Whether `text` starts with `prefix`: as text.starts_with(prefix), compared as SameBytes does.
inline bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameBytes(text.substr(0, prefix.size()), prefix);
}

}  // namespace vantrel::plan
