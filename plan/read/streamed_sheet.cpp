/*
 * Turns the text of a number into a double, and gives nothing unless the whole trimmed text is one
 * number, so 2.5 passes and 2.5kg does not.
 */
#include "plan/read/streamed_sheet.h"

#include <charconv>

#include "plan/read/xml_stream.h"

namespace vantrel::plan {

std::optional<double> ReadDouble(std::string_view text) {
    text = XmlTrimmed(text);
    if (text.size() >= 64) {
        return std::nullopt;  // no number is written so long
    }
    double value = 0;
    // std::from_chars refuses a leading plus sign.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace vantrel::plan
