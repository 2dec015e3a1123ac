// The job cards' printing for a program that has its QApplication already, the plan flow's
// desktop: CardDrawing makes an application of its own, and a process holds one at most. The
// same PDF CardDrawing::print hands the print server, in two steps: drawn on the application's
// thread, then sent from another.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <variant>

#include "platform/job_cards.h"

namespace vantrel::platform {

// `draw`'s pages `copies` times over, each copy whole before the next, as the PDF a printer
// is handed; or why not ("无法打印：…").
std::variant<QByteArray, std::string> CardPrintout(const DrawPages& draw, int copies = 1);

// That PDF to the printer named, or to the default one when none is: nothing when the printer
// took it; else why not. Waits on the print server (each wait bounded, print_job.h): call it
// off the window's thread.
std::optional<std::string> SubmitCardPrintout(const QByteArray& pdf, const QString& printer);

}  // namespace vantrel::platform
