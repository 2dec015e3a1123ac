/*
 * Draws job cards into a PDF, six to an A4 page in two columns and three rows. WriteJobCards sets
 * up the page, divides its printable area into equal cells and calls DrawCard once for each job.
 * DrawCard works from top to bottom with a running y that each line of text pushes down, so the
 * order of its statements is the layout of the card. Lengths are in device pixels, converted from
 * millimetres through kMm.
 */
#include "plan/cards.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextOption>

#include "calc/input_field.h"
#include "plan/utf8.h"
#include "platform/text.h"

namespace vantrel::plan {
namespace {

using plan::ToQString;
using platform::ToQString;

constexpr int kColumns = 2;
constexpr int kRows = 3;
constexpr double kDpi = 300;
// Pixels per millimetre: 300 / 25.4 is about 11.8, so a 4 mm inset is about 47 pixels. It holds
// only while the writer's resolution is kDpi.
constexpr double kMm = kDpi / 25.4;

QFont Face(double points, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK"),
                      QStringLiteral("Droid Sans Fallback"), QStringLiteral("WenQuanYi Zen Hei")});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// One card in `box` (device pixels).
void DrawCard(QPainter& p, const QRectF& box, const CardJob& job) {
    p.setPen(QPen(Qt::black, 0.3 * kMm));
    p.drawRect(box);
    const QRectF inner = box.adjusted(4 * kMm, 3 * kMm, -4 * kMm, -3 * kMm);
    double y = inner.top();
    // Draws one line at y and moves y below it. Text wider than the card is cut with an ellipsis,
    // never wrapped, so each call takes exactly one line height.
    auto line = [&](const QString& text, const QFont& font, Qt::Alignment align = Qt::AlignLeft) {
        p.setFont(font);
        // Measured for the painter's device, so that widths and heights match the 300 dpi page and
        // not the screen.
        const QFontMetricsF metrics(font, p.device());
        const QString shown = metrics.elidedText(text, Qt::ElideRight, inner.width());
        p.drawText(QRectF(inner.left(), y, inner.width(), metrics.height()), align, shown);
        y += metrics.height();
    };
    const QFont order = Face(10, true);
    const QFont small = Face(8, false);
    const QFont big = Face(20, true);
    int shown = 0;
    for (const auto& [header, value] : job.passed) {
        // The test uses the count before the increment: columns 0, 1 and 2 are drawn and the
        // fourth ends the loop.
        if (shown++ == 3) {
            break;  // the first columns identify the order; the rest would crowd the card
        }
        line(header + QStringLiteral("：") + value, order);
    }
    y += 1.5 * kMm;
    for (std::size_t i = 0; i < kInputFields.size(); ++i) {
        const InputField& field = kInputFields[i];
        // inputs is read by the index of kInputFields, so it must hold a text for each field, in
        // the same order.
        line(ToQString(field.label) + QStringLiteral("：") + job.inputs[i] + u' ' +
                 ToQString(field.unit),
             small);
    }
    y += 1.5 * kMm;
    p.setPen(QPen(Qt::black, 0.2 * kMm));
    p.drawLine(QPointF(inner.left(), y), QPointF(inner.right(), y));
    y += 1 * kMm;
    // The results are read only when there is no error; a failed job still gets its card, with the
    // order and inputs on it.
    if (job.result.error) {
        line(QStringLiteral("数据有误，未计算"), Face(14, true));
    } else {
        line(QStringLiteral("纱线长度 ") + ToQString(job.result.results[0]) +
                 QStringLiteral(" 米/个"),
             big);
        line(QStringLiteral("盘头数 ") + ToQString(job.result.results[1]) + QStringLiteral(" 个"),
             big);
        line(QStringLiteral("计数器 ") + ToQString(job.result.results[2]), big);
    }
    if (!job.result.notes.isEmpty()) {
        y += 1 * kMm;
        p.setFont(small);
        QTextOption wrap;
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // The notes come last because they take whatever height is left in the card and do not
        // move y.
        p.drawText(QRectF(inner.left(), y, inner.width(), inner.bottom() - y),
                   job.result.notes.join(QStringLiteral("；")), wrap);
    }
}

}  // namespace

bool WriteJobCards(const std::vector<CardJob>& jobs, const QString& path) {
    QPdfWriter writer(path);
    writer.setCreator(QStringLiteral("vantrel-plan"));
    writer.setTitle(QStringLiteral("整经任务卡"));
    // Set before the painter begins, since the page size in pixels and the font sizes both follow
    // from it.
    writer.setResolution(static_cast<int>(kDpi));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&writer)) {
        return false;
    }
    const double width = writer.width() / static_cast<double>(kColumns);
    const double height = writer.height() / static_cast<double>(kRows);
    const double gap = 2 * kMm;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        // Job 7 has onPage 1, so it stands in column 1, row 0 of the second page, which job 6
        // opened. The first page needs no newPage, as beginning the painter opens it.
        const std::size_t onPage = i % (kColumns * kRows);
        if (i > 0 && onPage == 0) {
            writer.newPage();
        }
        const double x = static_cast<double>(onPage % kColumns) * width;
        const double y = static_cast<double>(onPage / kColumns) * height;
        // The gap is taken off all four sides, which leaves 4 mm between neighbouring cards.
        DrawCard(painter, QRectF(x + gap, y + gap, width - 2 * gap, height - 2 * gap), jobs[i]);
    }
    return painter.end();
}

}  // namespace vantrel::plan
