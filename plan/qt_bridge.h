// Where the cards' PDF bridge, on Qt's strings, meets the planner's UTF-8 in standard strings:
// the rest of the planner includes it nowhere.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace vantrel::plan {

inline QString ToQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string Utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace vantrel::plan
