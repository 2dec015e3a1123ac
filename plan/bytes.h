// Looking for a byte eight at a time, for the readers' searches of every row: a line end, a
// quote, a '<'. The C runtime the Windows build links (msvcrt, as Wine has it) looks at one
// byte at a time, and the planner under Wine spent a tenth of a second in it on a sheet of a
// million rows.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

}  // namespace vantrel::plan
