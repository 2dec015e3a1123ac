// The sheet's texts are UTF-8; the calculation core's are UTF-16. Most cells are ASCII, which
// passes between the two without a decoder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::plan {

inline bool IsAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

namespace utf8_detail {

inline bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The character whose sequence starts at `text[at]`, its length in `length`; -1 where no
// whole character of UTF-8 starts there (a stray continuation byte, a lead byte without its
// continuations, an overlong form, a surrogate, beyond U+10FFFF).
inline long Decoded(std::string_view text, std::size_t at, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    char32_t least = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    if (lead < 0xC2) {
        return -1;  // a continuation byte, or the lead of an overlong pair
    }
    if (lead < 0xE0) {
        length = 2;
        least = 0x80;
        c = lead & 0x1F;
    } else if (lead < 0xF0) {
        length = 3;
        least = 0x800;
        c = lead & 0x0F;
    } else if (lead < 0xF5) {
        length = 4;
        least = 0x10000;
        c = lead & 0x07;
    } else {
        return -1;
    }
    if (text.size() - at < length) {
        return -1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (!IsContinuation(byte)) {
            return -1;
        }
        c = (c << 6) | (byte & 0x3F);
    }
    if (c < least || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        return -1;
    }
    return static_cast<long>(c);
}

}  // namespace utf8_detail

// Bytes that are not UTF-8 become U+FFFD, one for each byte that starts no whole character:
// "\xE4\xB8" (a character cut short) -> u"\uFFFD\uFFFD", "\xC0\xAF" (overlong) -> two too,
// "\xED\xA0\x80" (a surrogate) -> three; the characters after them are read as they are. A
// byte-order mark at the very start is dropped. All as Qt reads UTF-8, so that a text says
// the same on either side of the parts still on Qt.
inline std::u16string Utf16(std::string_view utf8) {
    if (IsAscii(utf8)) {
        return std::u16string(utf8.begin(), utf8.end());
    }
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t at = utf8.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (at < utf8.size()) {
        std::size_t length = 1;
        const long c = utf8_detail::Decoded(utf8, at, length);
        if (c < 0) {
            out += u'\uFFFD';
            ++at;
            continue;
        }
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        at += length;
    }
    return out;
}

// A surrogate without its other half becomes "?".
inline std::string Utf8(std::u16string_view text) {
    std::size_t ascii = 0;
    while (ascii < text.size() && text[ascii] < 0x80) {
        ++ascii;
    }
    if (ascii == text.size()) {
        return std::string(text.begin(), text.end());
    }
    auto paired = [&](std::size_t i) {
        return text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
               text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    };
    // Measured first, then written in place.
    std::size_t size = ascii;
    for (std::size_t i = ascii; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            size += 1;
        } else if (c < 0x800) {
            size += 2;
        } else if (paired(i)) {
            size += 4;
            ++i;
        } else {
            size += c >= 0xD800 && c <= 0xDFFF ? 1 : 3;
        }
    }
    std::string out(size, '\0');
    char* to = out.data();
    for (std::size_t i = 0; i < ascii; ++i) {
        *to++ = static_cast<char>(text[i]);
    }
    for (std::size_t i = ascii; i < text.size(); ++i) {
        char32_t c = text[i];
        if (paired(i)) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            *to++ = '?';
            continue;
        }
        if (c < 0x80) {
            *to++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *to++ = static_cast<char>(0xC0 | (c >> 6));
            *to++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *to++ = static_cast<char>(0xE0 | (c >> 12));
            *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *to++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *to++ = static_cast<char>(0xF0 | (c >> 18));
            *to++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *to++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Blanks of any width: the ASCII ones (tab to carriage return, space), next line, the
// no-break and the other Unicode spaces, line and paragraph separators.
inline bool IsBlank(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// `text` without the blanks at its start and end: " 订单号\u3000" -> "订单号".
inline std::string Trimmed(std::string_view text) {
    std::size_t length = 0;
    while (!text.empty()) {
        const long c = utf8_detail::Decoded(text, 0, length);
        if (c < 0 || !IsBlank(static_cast<char32_t>(c))) {
            break;
        }
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        std::size_t last = text.size() - 1;
        while (last > 0 && text.size() - last < 4 &&
               utf8_detail::IsContinuation(static_cast<unsigned char>(text[last]))) {
            --last;
        }
        const long c = utf8_detail::Decoded(text, last, length);
        if (c < 0 || last + length != text.size() || !IsBlank(static_cast<char32_t>(c))) {
            break;
        }
        text.remove_suffix(length);
    }
    return std::string(text);
}

// The UTF-8 of `c` (a scalar value: no surrogate, at most U+10FFFF) appended to `out`.
inline void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The same text with every byte that starts no whole character of UTF-8 made U+FFFD, as
// Utf16 reads it.
inline std::string CleanUtf8(std::string_view text) {
    return IsAscii(text) ? std::string(text) : Utf8(Utf16(text));
}

// A text of the file in a message: enough of it to find it by, its first `shown` characters
// and "…" after them ("一千" stays "一千"), never a character cut in two; bytes that are not
// UTF-8 shown as U+FFFD.
inline std::string Quoted(std::string_view text, std::size_t shown = 40) {
    std::size_t end = 0;
    for (std::size_t count = 0; end < text.size() && count < shown; ++count) {
        do {
            ++end;
        } while (end < text.size() &&
                 utf8_detail::IsContinuation(static_cast<unsigned char>(text[end])));
    }
    return CleanUtf8(text.substr(0, end)) + (end < text.size() ? "…" : "");
}

}  // namespace vantrel::plan
