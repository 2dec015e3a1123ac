// Printing the window without ever waiting on the print server on the window's thread: the
// page is drawn to PDF where the window lives, and another thread finds the default printer
// and hands the job over, each step bounded in time.
#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QString>

#include <chrono>

class QPaintDevice;
class QPainter;
class QWidget;

namespace vantrel::platform {

enum class PrintOutcome {
    Accepted,          // the printer took the job; printing it is the print server's work
    NoDefaultPrinter,  // the print server answered, but no printer is the default
    NoSuchPrinter,     // the print server answered, but has no printer of the name asked for
    Unreachable,       // no print server to talk to
    NoAnswer,          // the print server did not answer in time
    Refused,           // the printer did not take the job
};

struct PrintResult {
    PrintOutcome outcome = PrintOutcome::Accepted;
    QString printer;  // the default printer, where one was found
    QString detail;   // the print server's reason for a refusal
};

// The page the window is printed on: A4 (Letter where the locale measures in US units),
// portrait, 10 mm margins.
QPageLayout WindowPageLayout();

// Draws the client area as it stands on `page` through `painter` (begun on it), at its size on
// paper (a layout pixel is 1/96 inch, whatever the device's resolution), centred across the
// top of the page: text as text, the picture unsmoothed.
void DrawWindowPage(QWidget& clientArea, QPaintDevice& page, QPainter& painter);

// That page as a PDF document.
QByteArray RenderWindowPdf(QWidget& clientArea);

// How long the print server is given to name the default printer, and to take the job.
struct PrintTimeouts {
    std::chrono::milliseconds findPrinter{4000};
    std::chrono::milliseconds handOver{8000};
};

// Sends a PDF to the default printer of the print server the environment names (CUPS_SERVER,
// client.conf), or to the printer named `printer` there. Blocks for at most the timeouts
// given; call it off the window's thread.
PrintResult SubmitPdf(const QByteArray& pdf, const QString& title, PrintTimeouts timeouts = {},
                      const QString& printer = {});

// Whether the user should rather choose a printer: the print server answered that there is no
// default, or there is no print server to ask (the desktop's print dialog then offers the
// printers there are, and printing to a file). Never when the server is slow to answer, where
// a dialog asking it would hang as well.
bool ChoosePrinterInstead(const PrintResult& result);

// What the user is told when printing did not happen; empty for an accepted job.
//   Refused, "Office" -> 无法打印：打印机“Office”现在不接受打印任务。
//   NoSuchPrinter, "Office" -> 无法打印：打印服务中没有名为“Office”的打印机。
QString PrintFailureText(const PrintResult& result);

}  // namespace vantrel::platform
