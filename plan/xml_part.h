// A part of a ZIP package read as XML while it inflates, token by token: what the .xlsx and
// .ods readers parse their parts with.
#pragma once

#include <QString>
#include <QXmlStreamReader>

#include <optional>
#include <string>

#include "plan/zip.h"

namespace vantrel::plan {

// A part's XML, read as it inflates.
class XmlPart {
public:
    // Throws ReadError.
    XmlPart(const ZipArchive& archive, const ZipArchive::Entry& entry);

    // The next token; false at the end of the document. Throws ReadError.
    bool next();
    QXmlStreamReader& xml() { return xml_; }
    bool start(QStringView local) const { return xml_.isStartElement() && xml_.name() == local; }
    bool end(QStringView local) const { return xml_.isEndElement() && xml_.name() == local; }
    QStringView attribute(QStringView local) const {
        for (const QXmlStreamAttribute& a : attributes_) {
            if (a.name() == local) {
                return a.value();
            }
        }
        return {};
    }
    bool has(QStringView local) const {
        for (const QXmlStreamAttribute& a : attributes_) {
            if (a.name() == local) {
                return true;
            }
        }
        return false;
    }
    // The text of the element the reader stands on; it then stands on the element's end.
    QString text() {
        QString text;
        int depth = 1;
        while (depth > 0 && next()) {
            if (xml_.isStartElement()) {
                ++depth;
            } else if (xml_.isEndElement()) {
                --depth;
            } else if (xml_.isCharacters()) {
                text += xml_.text();
            }
        }
        return text;
    }
    // Past the end of the element the reader stands on.
    void skip() {
        int depth = 1;
        while (depth > 0 && next()) {
            depth += xml_.isStartElement() ? 1 : xml_.isEndElement() ? -1 : 0;
        }
    }
    // An attribute by its qualified name ("table:name"), for names that differ only in prefix.
    QStringView qualified(QStringView name) const {
        for (const QXmlStreamAttribute& a : attributes_) {
            if (a.qualifiedName() == name) {
                return a.value();
            }
        }
        return {};
    }

private:
    std::string name_;
    std::optional<ZipPart> part_;
    QXmlStreamReader xml_;
    std::string block_;
    std::size_t pending_ = 0;          // bytes given to the reader since its last token
    QXmlStreamAttributes attributes_;  // of the element last started
};

// The entry of a part the package must have. Throws ReadError.
const ZipArchive::Entry& Part(const ZipArchive& archive, const std::string& name);

}  // namespace vantrel::plan
