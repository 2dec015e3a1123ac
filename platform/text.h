// Between the calculation core's UTF-16 texts and Qt's strings, without copying twice.
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <string_view>

namespace vantrel::platform {

inline QString ToQString(std::u16string_view text) {
    return QStringView(text).toString();
}

// A view of the string's own characters; valid while the string lives unchanged.
inline std::u16string_view ToView(const QString& text) {
    return {QStringView(text).utf16(), static_cast<std::size_t>(text.size())};
}

// A text kept in a table as parts (a fixed text and a setting, say), joined.
template <std::size_t N>
QString Joined(const std::array<std::u16string_view, N>& parts) {
    QString text;
    for (std::u16string_view part : parts) {
        text += QStringView(part);
    }
    return text;
}

}  // namespace vantrel::platform
