// Messages for the user, in UTF-8 in standard strings: a pattern's "%1" to "%9" replaced by
// the values given, as the planner says what it read and why it stopped.
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::plan {

namespace text_detail {

inline void Append(std::string& out, std::string_view value) {
    out += value;
}
inline void Append(std::string& out, const char* value) {
    out += value;
}
inline void Append(std::string& out, char value) {
    out += value;
}
template <std::integral Integer>
requires(!std::same_as<Integer, char> && !std::same_as<Integer, bool>) void Append(std::string& out,
                                                                                   Integer value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

}  // namespace text_detail

// "第 %1 行超过 %2 列" with 3 and 16384 -> "第 3 行超过 16384 列". A "%" not followed by a
// digit naming a value given stays as it is; each value's text is put in as it is, never
// looked at for "%" again.
template <typename... Values>
std::string Formatted(std::string_view pattern, const Values&... values) {
    std::vector<std::string> texts;
    texts.reserve(sizeof...(values));
    (
        [&] {
            std::string text;
            text_detail::Append(text, values);
            texts.push_back(std::move(text));
        }(),
        ...);
    std::string out;
    out.reserve(pattern.size() + 16 * sizeof...(values));
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' &&
            pattern[i + 1] <= '9' &&
            static_cast<std::size_t>(pattern[i + 1] - '1') < texts.size()) {
            out += texts[static_cast<std::size_t>(pattern[i + 1] - '1')];
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// The texts one after the other with `separator` between them: {"“一”", "“二”"} and "、" ->
// "“一”、“二”".
inline std::string Joined(const std::vector<std::string>& texts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += texts[i];
    }
    return out;
}

}  // namespace vantrel::plan
