#include "platform/qt/print_job.h"

#include <QBuffer>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QWidget>

#include <cups/cups.h>

namespace vantrel::platform {
namespace {

// The client area is laid out in pixels of a 96 dpi display.
constexpr double kLayoutDpi = 96.0;
constexpr int kPdfDpi = 1200;

// Ends every wait on the connection once the deadline has passed.
struct Deadline {
    std::chrono::steady_clock::time_point until;
    bool passed = false;

    void start(std::chrono::milliseconds within) {
        until = std::chrono::steady_clock::now() + within;
    }
    static int keepWaiting(http_t*, void* self) {
        auto* d = static_cast<Deadline*>(self);
        d->passed = std::chrono::steady_clock::now() >= d->until;
        return d->passed ? 0 : 1;
    }
};

struct Connection {
    http_t* http = nullptr;
    ~Connection() {
        if (http != nullptr) {
            httpClose(http);
        }
    }
};

struct Destination {
    cups_dest_t* dest = nullptr;
    ~Destination() {
        if (dest != nullptr) {
            cupsFreeDests(1, dest);
        }
    }
};

bool Failed(ipp_status_t status) {
    return status > IPP_STATUS_OK_CONFLICTING;
}

}  // namespace

QPageLayout WindowPageLayout() {
    const bool letter = QLocale::system().measurementSystem() == QLocale::ImperialUSSystem;
    return QPageLayout(QPageSize(letter ? QPageSize::Letter : QPageSize::A4), QPageLayout::Portrait,
                       QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

void DrawWindowPage(QWidget& clientArea, QPaintDevice& page, QPainter& painter) {
    // Keep the window's physical size: one layout pixel is 1/96 inch on paper. The picture
    // is drawn without smoothing, so no upscaling blurs it.
    const double scale = page.logicalDpiX() / kLayoutDpi;
    painter.translate((page.width() - clientArea.width() * scale) / 2, 0);
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    clientArea.render(&painter, QPoint(), QRegion(),
                      QWidget::DrawWindowBackground | QWidget::DrawChildren);
    // The frame reaches past the client area's edges; on paper, as on screen, it ends there.
    // (Painting the paper back over it, since a clip here loses the default button.)
    const QRect client = clientArea.rect();
    const int band = 200;
    painter.fillRect(
        QRect(client.left() - band, client.top() - band, band, client.height() + 2 * band),
        Qt::white);
    painter.fillRect(
        QRect(client.right() + 1, client.top() - band, band, client.height() + 2 * band),
        Qt::white);
    painter.fillRect(QRect(client.left(), client.bottom() + 1, client.width(), band), Qt::white);
}

QByteArray RenderWindowPdf(QWidget& clientArea) {
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setCreator(QStringLiteral("Vantrel"));
    writer.setTitle(QStringLiteral("Vantrel"));
    writer.setResolution(kPdfDpi);
    writer.setPageLayout(WindowPageLayout());
    QPainter painter(&writer);
    DrawWindowPage(clientArea, writer, painter);
    painter.end();
    return pdf;
}

PrintResult SubmitPdf(const QByteArray& pdf, const QString& title, PrintTimeouts timeouts,
                      const QString& printer) {
    PrintResult result;
    Deadline deadline;
    deadline.start(timeouts.findPrinter);
    const auto connectMs = static_cast<int>(timeouts.findPrinter.count());
    Connection connection{httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC,
                                       cupsEncryption(), 1, connectMs, nullptr)};
    if (connection.http == nullptr) {
        result.outcome = std::chrono::steady_clock::now() >= deadline.until
                             ? PrintOutcome::NoAnswer
                             : PrintOutcome::Unreachable;
        return result;
    }
    http_t* http = connection.http;
    httpSetTimeout(http, 0.2, &Deadline::keepWaiting, &deadline);

    // The user's own default (lpoptions) first, then the server's.
    const QByteArray named = printer.toUtf8();
    Destination destination{
        cupsGetNamedDest(http, printer.isEmpty() ? nullptr : named.constData(), nullptr)};
    if (destination.dest == nullptr) {
        if (deadline.passed) {
            result.outcome = PrintOutcome::NoAnswer;
        } else if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
            result.outcome = PrintOutcome::Unreachable;
        } else if (!printer.isEmpty()) {
            result.outcome = PrintOutcome::NoSuchPrinter;
            result.printer = printer;
        } else {
            result.outcome = PrintOutcome::NoDefaultPrinter;
        }
        return result;
    }
    const char* name = destination.dest->name;
    result.printer = QString::fromUtf8(name);

    auto refusedOrSilent = [&] {
        result.outcome = deadline.passed ? PrintOutcome::NoAnswer : PrintOutcome::Refused;
        if (cupsLastError() != IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS) {
            result.detail = QString::fromUtf8(cupsLastErrorString());
        }
        return result;
    };
    deadline.start(timeouts.handOver);
    const QByteArray jobTitle = title.toUtf8();
    const int job = cupsCreateJob(http, name, jobTitle.constData(), destination.dest->num_options,
                                  destination.dest->options);
    if (job == 0) {
        return refusedOrSilent();
    }
    if (cupsStartDocument(http, name, job, jobTitle.constData(), CUPS_FORMAT_PDF, 1) !=
            HTTP_STATUS_CONTINUE ||
        cupsWriteRequestData(http, pdf.constData(), static_cast<size_t>(pdf.size())) !=
            HTTP_STATUS_CONTINUE ||
        Failed(cupsFinishDocument(http, name))) {
        if (!deadline.passed) {
            // Leave no half-sent job behind on a printer that took the job but not the page.
            cupsCancelJob2(http, name, job, 0);
        }
        return refusedOrSilent();
    }
    result.outcome = PrintOutcome::Accepted;
    return result;
}

bool ChoosePrinterInstead(const PrintResult& result) {
    return result.outcome == PrintOutcome::NoDefaultPrinter ||
           result.outcome == PrintOutcome::Unreachable;
}

QString PrintFailureText(const PrintResult& result) {
    switch (result.outcome) {
        case PrintOutcome::Accepted:
            return {};
        case PrintOutcome::NoDefaultPrinter:
            return QStringLiteral("无法打印：本机没有设置默认打印机。");
        case PrintOutcome::NoSuchPrinter:
            return QStringLiteral("无法打印：打印服务中没有名为“%1”的打印机。").arg(result.printer);
        case PrintOutcome::Unreachable:
            return QStringLiteral("无法打印：无法连接打印服务。");
        case PrintOutcome::NoAnswer:
            return QStringLiteral("无法打印：打印服务没有响应，请稍后再试。");
        case PrintOutcome::Refused:
            if (result.detail.isEmpty()) {
                return QStringLiteral("无法打印：打印机“%1”现在不接受打印任务。")
                    .arg(result.printer);
            }
            return QStringLiteral("无法打印：打印机“%1”没有接受打印任务（%2）。")
                .arg(result.printer, result.detail);
    }
    return {};
}

}  // namespace vantrel::platform
