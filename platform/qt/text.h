// Between the calculation core's UTF-16 texts and Qt's strings, without copying twice.
#pragma once

#include <QString>
#include <QStringView>

#include <string_view>

namespace vantrel::platform {

inline QString ToQString(std::u16string_view text) {
    return QStringView(text).toString();
}

// A view of the string's own characters; valid while the string lives unchanged.
inline std::u16string_view ToView(const QString& text) {
    return {QStringView(text).utf16(), static_cast<std::size_t>(text.size())};
}

}  // namespace vantrel::platform
