/*
 * Turns the planner's rows into plain cards, has them laid out into a PDF, and either leaves that
 * on a descriptor or submits it for printing. Printing goes through WriteJobCards with a temporary
 * file, so both routes yield the same document. Each returns nothing on success and a message
 * otherwise.
 */
#include "plan/write/cards_pdf.h"

#include <QFile>
#include <QTemporaryFile>

#include "plan/failures.h"
#include "plan/qt_bridge.h"
#include "plan/text.h"
#include "plan/utf8.h"
#include "platform/qt/card_pdf.h"
#include "platform/qt/print_job.h"

namespace vantrel::plan {

QStringList CardFamilies() {
    return platform::CardFamilies();
}

Card CardOf(const CardJob& job) {
    Card card;
    for (const auto& [header, value] : job.identity) {
        card.identity.emplace_back(Utf16(header), Utf16(value));
    }
    for (std::size_t i = 0; i < job.inputs.size(); ++i) {
        card.inputs[i] = Utf16(job.inputs[i]);
    }
    card.error = job.result.error;
    // Copied for an error row as well; `error` tells the layout whether they count.
    for (std::size_t i = 0; i < job.result.results.size(); ++i) {
        card.results[i] = Utf16(job.result.results[i]);
    }
    card.defaulted = job.result.defaulted;
    card.notes = Utf16(Joined(job.result.notes, "；"));
    return card;
}

std::optional<QString> WriteJobCards(const std::vector<CardJob>& jobs, int fd) {
    std::vector<Card> cards;
    cards.reserve(jobs.size());
    for (const CardJob& job : jobs) {
        cards.push_back(CardOf(job));
    }
    platform::CardPdf pdf(fd, QStringLiteral("整经任务卡"), QStringLiteral("vantrel-plan"));
    DrawJobCards(cards, pdf);
    // The outcome is known only after finish, so it is called once all pages are drawn.
    const platform::PdfEnd end = pdf.finish();
    switch (end.fault) {
        case platform::PdfEnd::Fault::None:
            return std::nullopt;
        case platform::PdfEnd::Fault::File:
            return ToQString(WriteFailureText(end.error));
        case platform::PdfEnd::Fault::CannotBegin:
            return QStringLiteral("无法开始绘制任务卡");
        // Leaves the switch for the message below it.
        case platform::PdfEnd::Fault::CannotEnd:
            break;
    }
    return QStringLiteral("无法完成任务卡的 PDF");
}

std::optional<QString> PrintJobCards(const std::vector<CardJob>& jobs, const QString& printer) {
    // The print server is handed the document whole: it is written to a file of its own
    // first, which is gone again when the job is handed over.
    QTemporaryFile file;
    if (!file.open()) {
        return QStringLiteral("无法打印：无法写出临时文件（%1）").arg(file.errorString());
    }
    // Works on the temporary file's own descriptor, which stays open afterwards so that the PDF
    // can be read back.
    if (const auto failed = WriteJobCards(jobs, static_cast<int>(file.handle()))) {
        return QStringLiteral("无法打印：%1").arg(*failed);
    }
    // Writing left the descriptor's offset at the end of the PDF; reading has to start from the
    // beginning to get all of it.
    file.seek(0);
    const QByteArray pdf = file.readAll();
    const platform::PrintResult result =
        platform::SubmitPdf(pdf, QStringLiteral("整经任务卡"), {}, printer);
    if (result.outcome != platform::PrintOutcome::Accepted) {
        return platform::PrintFailureText(result);
    }
    return std::nullopt;
}

}  // namespace vantrel::plan
