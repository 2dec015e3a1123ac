// The job cards of a run written as a PDF through the Qt binding (platform/qt/card_pdf.h):
// the rows' cards, still in Qt's strings, made plain and laid out by cards.h.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "plan/work/run.h"
#include "plan/write/cards.h"

namespace vantrel::plan {

// The installed faces the cards are drawn in; empty when none covers Simplified Chinese
// (the cards would show boxes). Needs a QGuiApplication.
QStringList CardFamilies();

// What a card says of a row.
Card CardOf(const CardJob& job);

// Writes the cards as a PDF (faces embedded) to the open file `fd`, which it leaves open,
// every write checked. Nothing when they were written; else why not, in Chinese. Needs a
// QGuiApplication and CardFamilies() not empty.
std::optional<QString> WriteJobCards(const std::vector<CardJob>& jobs, int fd);

// Sends the cards, as that PDF, to the print server's default printer, or to `printer` when
// one is named. Nothing when the printer took them; else why not, in Chinese
// ("无法打印：本机没有设置默认打印机。"). Waits on the print server a few seconds at most.
std::optional<QString> PrintJobCards(const std::vector<CardJob>& jobs, const QString& printer);

}  // namespace vantrel::plan
