#include "platform/qt/pictures.h"

#include <QResource>
#include <QtEndian>

#include <cstring>

namespace vantrel::platform {

QImage BuiltInPicture(QStringView name) {
    const QResource resource(QStringLiteral(":/vantrel/%1.raw").arg(name));
    quint32_le size[2] = {};
    if (resource.compressionAlgorithm() != QResource::NoCompression ||
        resource.size() < qint64(sizeof size)) {
        return {};
    }
    std::memcpy(size, resource.data(), sizeof size);
    const qint64 width = size[0];
    const qint64 height = size[1];
    if (width <= 0 || height <= 0 || resource.size() != qint64(sizeof size) + width * height * 4) {
        return {};
    }
    // The pixels stay where they are, in the program's image; the image only reads them.
    return QImage(resource.data() + sizeof size, int(width), int(height), int(width * 4),
                  QImage::Format_ARGB32_Premultiplied);
}

}  // namespace vantrel::platform
