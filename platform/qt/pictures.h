// The window's pictures, read from the program's resources in raw form (see
// resources/raw_image.cpp): no image reader, and so no image format plugins, at start-up.
#pragma once

#include <QImage>
#include <QStringView>

namespace vantrel::platform {

// The picture built in under `name` ("background", "background@2x", "icon32"); a null image
// when there is none.
QImage BuiltInPicture(QStringView name);

}  // namespace vantrel::platform
