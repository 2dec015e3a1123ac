// Where the planner's files still on Qt's strings meet those already in UTF-8 in standard
// strings: what includes this header has yet to leave Qt.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

#include "plan/work/job.h"

namespace vantrel::plan {

inline QString ToQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string Utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

inline std::optional<Role> RoleOfHeader(const QString& header) {
    return RoleOfHeader(Utf8(header));
}

}  // namespace vantrel::plan
