// Build tool: turns a PNG into the program's raw picture format, so that the window shows its
// pictures without an image reader. Qt's reader loads and asks every image format plugin
// installed before it picks its own PNG decoder; at start-up that is more than decoding.
//
//   vantrel_raw_image IN.png OUT.raw
//   OUT.raw: width and height (32-bit, little-endian), then premultiplied ARGB32 pixels.
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN.png OUT.raw\n", argv[0]);
        return 2;
    }
    const QImage image = QImage(QString::fromLocal8Bit(argv[1]))
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    const quint32_le size[] = {quint32_le(static_cast<quint32>(image.width())),
                               quint32_le(static_cast<quint32>(image.height()))};
    out.write(reinterpret_cast<const char*>(size), sizeof size);
    for (int y = 0; y < image.height(); ++y) {
        out.write(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4);
    }
    return out.error() == QFileDevice::NoError ? 0 : 1;
}
