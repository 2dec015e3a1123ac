// UTF-8 text made into the bytes of another encoding, through the system's own encodings, for
// files as other programs write them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/text_codec.h"

namespace vantrel::plan {

// Whether this system has the encoding at all (Wine, unlike Windows, has no GB18030).
inline bool SystemHas(std::string_view encoding) {
    return platform::OpenTextDecoder(encoding) != nullptr;
}

// `utf8` in `encoding`; with `mark`, UTF-16 begins with its byte-order mark.
inline std::string Encoded(std::string_view utf8, std::string_view encoding, bool mark = false) {
    std::string out;
    if (mark) {
        out = encoding == "UTF-16BE" ? "\xFE\xFF" : "\xFF\xFE";
    }
    const auto encoder = platform::OpenTextEncoder(encoding);
    if (encoder == nullptr) {
        ADD_FAILURE() << "no encoding " << encoding << " here";
        return out;
    }
    EXPECT_EQ(encoder->encode(utf8, out).unheld, 0U);
    return out;
}

}  // namespace vantrel::plan
