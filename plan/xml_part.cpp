#include "plan/xml_part.h"

#include "plan/table.h"
#include "plan/utf8.h"

namespace vantrel::plan {
namespace {

// The longest stretch of a part's XML without a token (an element, a text) that is read.
constexpr std::size_t kMaxToken = 16 << 20;

QString Q(const std::string& utf8) {
    return ToQString(utf8);
}

[[noreturn]] void Unreadable(const QString& why) {
    throw ReadError{why};
}

}  // namespace

XmlPart::XmlPart(const ZipArchive& archive, const ZipArchive::Entry& entry) : name_(entry.name) {
    try {
        part_.emplace(archive, entry);
    } catch (const ZipError& e) {
        Unreadable(Q(e.what()));
    }
}

bool XmlPart::next() {
    for (;;) {
        const QXmlStreamReader::TokenType token = xml_.readNext();
        if (xml_.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
            // The reader holds a token whole until it ends: no cell's text comes near
            // this, so more is a file made to exhaust memory.
            if (pending_ > kMaxToken) {
                Unreadable(QStringLiteral("“%1”中有一段超过 %2 MB 的内容，不像是正常的表格")
                               .arg(Q(name_))
                               .arg(kMaxToken >> 20));
            }
            bool more = false;
            try {
                more = part_->next(block_);
            } catch (const ZipError& e) {
                Unreadable(Q(e.what()));
            }
            if (!more) {
                Unreadable(QStringLiteral("“%1”不完整").arg(Q(name_)));
            }
            xml_.addData(QByteArray(block_.data(), static_cast<qsizetype>(block_.size())));
            pending_ += block_.size();
            continue;
        }
        pending_ = 0;
        if (xml_.hasError()) {
            Unreadable(
                QStringLiteral("“%1”不是正确的 XML（%2）").arg(Q(name_), xml_.errorString()));
        }
        if (token == QXmlStreamReader::StartElement) {
            attributes_ = xml_.attributes();  // built anew at each call
        }
        return token != QXmlStreamReader::EndDocument;
    }
}

const ZipArchive::Entry& Part(const ZipArchive& archive, const std::string& name) {
    const ZipArchive::Entry* entry = archive.find(name);
    if (entry == nullptr) {
        Unreadable(QStringLiteral("工作簿中缺少“%1”").arg(Q(name)));
    }
    return *entry;
}

}  // namespace vantrel::plan
