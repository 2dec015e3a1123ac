/*
 * Converts test texts between UTF-8 and UTF-16 one character at a time, choosing one to three
 * bytes by the size of the code, and supplies names for table rows. U16 needs complete sequences,
 * because a lead byte makes it read the next one or two bytes.
 */
#pragma once

#include <string>
#include <string_view>

// Test tables are written in UTF-8; the core speaks UTF-16. Only ASCII and the BMP occur.
inline std::u16string U16(std::string_view utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        // Where char is signed, a byte from 0x80 up would be negative and pass the ASCII test
        // below.
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out.push_back(b);
            i += 1;
        } else if ((b & 0xE0) == 0xC0) {
            out.push_back(static_cast<char16_t>(((b & 0x1F) << 6) | (utf8[i + 1] & 0x3F)));
            i += 2;
        } else {
            // For example E6 97 A0 gives 0x6000 | 0x05C0 | 0x20 = 0x65E0.
            out.push_back(static_cast<char16_t>(((b & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) |
                                                (utf8[i + 2] & 0x3F)));
            i += 3;
        }
    }
    return out;
}

inline std::string U8(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Names each row of a parameterised table after its `name` column.
struct RowName {
    template <class Param>
    std::string operator()(const Param& row) const {
        return row.param.name;
    }
};
