// What a print produced: the PDF that arrived in a folder, rendered to an image, and where the
// ink is on it.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace vantrel::testing {

// The first PDF to appear in a folder and stop growing, within the time given.
inline QString WaitForPdf(const QString& folder, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    qint64 lastSize = -1;
    while (clock.elapsed() < timeoutMs) {
        const QFileInfoList pdfs =
            QDir(folder).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files);
        if (!pdfs.isEmpty()) {
            const qint64 size = pdfs.first().size();
            if (size > 0 && size == lastSize) {
                return pdfs.first().absoluteFilePath();
            }
            lastSize = size;
        }
        QTest::qWait(250);
    }
    return {};
}

inline QImage Render(const QString& pdf, int dpi) {
    QTemporaryDir out;
    const QString stem = out.filePath(QStringLiteral("page"));
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                       QStringLiteral("-singlefile"), pdf, stem});
    return QImage(stem + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

inline QRect InkBox(const QImage& page) {
    QRect box;
    for (int y = 0; y < page.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            if (qRed(line[x]) < 245 || qGreen(line[x]) < 245 || qBlue(line[x]) < 245) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

}  // namespace vantrel::testing
