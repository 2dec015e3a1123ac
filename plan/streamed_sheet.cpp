#include "plan/streamed_sheet.h"

#include <charconv>

namespace vantrel::plan {

std::optional<double> ReadDouble(QStringView text) {
    text = text.trimmed();
    char ascii[64];
    if (text.size() >= static_cast<qsizetype>(sizeof ascii)) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() >= 0x80) {
            return std::nullopt;
        }
        ascii[i] = static_cast<char>(text[i].unicode());
    }
    double value = 0;
    const char* begin = ascii;
    const char* end = ascii + text.size();
    if (begin != end && *begin == '+') {
        ++begin;
    }
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || begin == end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace vantrel::plan
