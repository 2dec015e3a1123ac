// The sheet's texts are UTF-8; the calculation core's are UTF-16. Most cells are ASCII, which
// passes between the two without a decoder.
#pragma once

#include <QString>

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

inline std::u16string Utf16(std::string_view utf8) {
    if (IsAscii(utf8)) {
        return std::u16string(utf8.begin(), utf8.end());
    }
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdU16String();
}

inline std::string Utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char16_t c : text) {
        if (c >= 0x80) {
            const QByteArray bytes =
                QStringView(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
            return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        }
        out += static_cast<char>(c);
    }
    return out;
}

inline QString ToQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// A text of the file in a message: enough of it to find it by, its first `shown` characters
// and "…" after them ("一千" stays "一千"), never a character cut in two.
inline QString Quoted(std::string_view text, std::size_t shown = 40) {
    std::size_t end = 0;
    for (std::size_t count = 0; end < text.size() && count < shown; ++count) {
        do {
            ++end;
        } while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
    }
    return ToQString(text.substr(0, end)) + (end < text.size() ? QStringLiteral("…") : QString());
}

inline std::string Utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace vantrel::plan
