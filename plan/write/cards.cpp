/*
 * Draws job cards into a PDF on an open file descriptor, two across and three down on A4 pages.
 * WriteJobCards sets up the writer and painter, gives each job a box and passes it to DrawCard,
 * which stacks lines from the top and leaves the height that remains to DrawNotes. The PDF bytes
 * flow from the writer into Descriptor, which gathers them into blocks and remembers a failed
 * write. That error stops the card loop early and decides the text returned at the end. The device
 * has to outlive the writer, and its last flush has to follow the painter's end.
 */
#include "plan/write/cards.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QIODevice>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <QTextOption>

#include <cerrno>
#include <string>

#include <unistd.h>

#include "calc/input_field.h"
#include "plan/qt_bridge.h"
#include "plan/text.h"
#include "plan/write/sinks.h"
#include "platform/qt/text.h"

namespace vantrel::plan {
namespace {

using plan::ToQString;
using platform::ToQString;

constexpr int kColumns = 2;
constexpr int kRows = 3;
constexpr double kDpi = 300;
// Device pixels in a millimetre: 300 / 25.4 is about 11.8, so the 2 mm gap round a card is about
// 24 pixels. Lengths in this layout are multiplied by it; font sizes stay in points.
constexpr double kMm = kDpi / 25.4;
// The sizes the notes may shrink to, in points, before they are cut.
constexpr std::array<double, 3> kNoteSizes{8, 7, 6};

QFont Face(const QStringList& families, double points, bool bold) {
    QFont font;
    font.setFamilies(families);
    font.setPointSizeF(points);
    font.setBold(bold);
    // Shaping is then applied only where the script needs it, so optional features such as
    // ligatures are left out.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

// The PDF's bytes to a file descriptor a block at a time, each write checked; the first
// failure is kept, and every write after it fails too.
class Descriptor : public QIODevice {
public:
    explicit Descriptor(int fd) : fd_(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    // A sequential device offers no seeking, so the bytes can only be appended in the order they
    // come.
    bool isSequential() const override { return true; }
    // Writes what is still held; false (with error() set) when the file would not take it.
    bool flush() {
        const char* data = pending_.data();
        std::size_t left = pending_.size();
        // write may take only part of the block: if it takes 40000 of 65536 bytes, the next turn
        // starts at byte 40000 with 25536 left. Once an error is held the loop does not run at
        // all.
        while (error_ == 0 && left > 0) {
            const ssize_t wrote = ::write(fd_, data, left);
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            // A return of 0 sets no errno, so it is recorded as EIO; going round again could loop
            // without end.
            if (wrote <= 0) {
                error_ = wrote < 0 ? errno : EIO;
                break;
            }
            data += wrote;
            left -= static_cast<std::size_t>(wrote);
        }
        // Emptied after a failure too: the held bytes are dropped, not tried again, and the kept
        // error makes the result false.
        pending_.clear();
        return error_ == 0;
    }
    int error() const { return error_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // Reports success for bytes that are only held so far. A failure therefore shows up on the
    // call that fills a block of 64 KiB, or in the final flush for the remainder, which is why the
    // caller has to flush and check before it trusts the file.
    qint64 writeData(const char* data, qint64 size) override {
        pending_.append(data, static_cast<std::size_t>(size));
        if (pending_.size() >= kBlock) {
            flush();
        }
        return error_ == 0 ? size : -1;
    }

private:
    static constexpr std::size_t kBlock = 1 << 16;
    int fd_;
    int error_ = 0;
    std::string pending_;
};

// Lays `text` out `width` wide; the height it takes.
double LayOut(QTextLayout& layout, double width) {
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    double height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

// The notes in `area`: wrapped, at a smaller size if need be, and where they still do not
// fit, as much as does followed by the mark that the rest is in the sheet.
void DrawNotes(QPainter& p, const QRectF& area, const QStringList& families, const QString& notes) {
    for (const double points : kNoteSizes) {
        // Measured against the painter's device, so that the heights are in the PDF's pixels and
        // not the screen's.
        QTextLayout layout(notes, Face(families, points, false), p.device());
        if (LayOut(layout, area.width()) <= area.height()) {
            layout.draw(&p, area.topLeft());
            return;
        }
    }
    const QFont smallest = Face(families, kNoteSizes.back(), false);
    const QString mark = ToQString(kNotesCut);
    // Binary search for the longest start of the notes that fits together with the mark. `low`
    // begins at 0 untested, so the mark alone is the least that is drawn.
    qsizetype low = 0;  // fits with the mark
    qsizetype high = notes.size();
    while (low < high) {
        // Rounded up so that the range shrinks every turn: with low 4 and high 5, mid is 5, and
        // either outcome ends the loop. Rounded down it would be 4 and `low` would never move.
        const qsizetype mid = (low + high + 1) / 2;
        QTextLayout layout(notes.left(mid) + mark, smallest, p.device());
        if (LayOut(layout, area.width()) <= area.height()) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    QTextLayout layout(notes.left(low) + mark, smallest, p.device());
    LayOut(layout, area.width());
    layout.draw(&p, area.topLeft());
}

// What a card says for input `i`: the text the sheet gave, or the value used for an empty
// one.
QString InputLine(const CardJob& job, std::size_t i) {
    const InputField& field = kInputFields[i];
    const QString label = ToQString(field.label) + QStringLiteral("：");
    const QString unit = u' ' + ToQString(field.unit);
    const QString given = ToQString(job.inputs[i]);
    // Tested before the given text, since a defaulted input is empty and would otherwise be shown
    // as 0.
    if (job.result.defaulted[i]) {
        return label + ToQString(kDefaultText) + unit + ToQString(kDefaultMark);
    }
    if (!given.isEmpty()) {
        return label + given + unit;
    }
    // Empty with no default: the window reads it as 0; in an error row nothing was used.
    const QString empty = QStringLiteral("（空）");
    return label + (job.result.error ? empty : u'0' + unit + empty);
}

// One card in `box` (device pixels).
void DrawCard(QPainter& p, const QRectF& box, const QStringList& families, const CardJob& job) {
    p.setPen(QPen(Qt::black, 0.3 * kMm));
    p.drawRect(box);
    const QRectF inner = box.adjusted(4 * kMm, 3 * kMm, -4 * kMm, -3 * kMm);
    double y = inner.top();
    // Draws one line at `y` and moves `y` down by its height, so the order of the calls is the
    // order on the card. Text wider than the card ends in an ellipsis and never wraps.
    auto line = [&](const QString& text, const QFont& font) {
        p.setFont(font);
        const QFontMetricsF metrics(font, p.device());
        const QString shown = metrics.elidedText(text, Qt::ElideRight, inner.width());
        p.drawText(QRectF(inner.left(), y, inner.width(), metrics.height()), Qt::AlignLeft, shown);
        y += metrics.height();
    };
    const QFont order = Face(families, 10, true);
    const QFont small = Face(families, 8, false);
    const QFont big = Face(families, 17, true);
    for (const auto& [header, value] : job.identity) {
        line(ToQString(header) + QStringLiteral("：") + ToQString(value), order);
    }
    y += 1.5 * kMm;
    for (std::size_t i = 0; i < kInputFields.size(); ++i) {
        line(InputLine(job, i), small);
    }
    y += 1.5 * kMm;
    p.setPen(QPen(Qt::black, 0.2 * kMm));
    p.drawLine(QPointF(inner.left(), y), QPointF(inner.right(), y));
    y += 1 * kMm;
    // An error row gets one message in place of the three results; its notes still follow below.
    if (job.result.error) {
        line(QStringLiteral("数据有误，未计算"), Face(families, 14, true));
    } else {
        line(QStringLiteral("纱线长度 ") + ToQString(job.result.results[0]) +
                 QStringLiteral(" 米/个"),
             big);
        line(QStringLiteral("盘头数 ") + ToQString(job.result.results[1]) + QStringLiteral(" 个"),
             big);
        line(QStringLiteral("计数器 ") + ToQString(job.result.results[2]), big);
    }
    if (!job.result.notes.empty()) {
        y += 1 * kMm;
        DrawNotes(p, QRectF(inner.left(), y, inner.width(), inner.bottom() - y), families,
                  ToQString(Joined(job.result.notes, "；")));
    }
}

}  // namespace

QStringList CardFamilies() {
    const QStringList wanted{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK"),
                             QStringLiteral("Droid Sans Fallback"),
                             QStringLiteral("WenQuanYi Zen Hei")};
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    QStringList found;
    // Walks the wanted names, not the installed ones, so the result keeps this order of
    // preference. If none is installed, the first family covering Simplified Chinese stands in;
    // with no such family the list stays empty.
    for (const QString& family : wanted) {
        if (chinese.contains(family)) {
            found << family;
        }
    }
    if (found.isEmpty() && !chinese.isEmpty()) {
        found << chinese.first();
    }
    return found;
}

std::optional<QString> WriteJobCards(const std::vector<CardJob>& jobs, int fd) {
    const QStringList families = CardFamilies();
    // Declared before the writer, so it is destroyed after it and the writer's device pointer
    // stays valid.
    Descriptor file(fd);
    QPdfWriter writer(&file);
    writer.setCreator(QStringLiteral("vantrel-plan"));
    writer.setTitle(QStringLiteral("整经任务卡"));
    writer.setResolution(static_cast<int>(kDpi));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&writer)) {
        return file.error() != 0 ? plan::ToQString(WriteFailureText(file.error()))
                                 : QStringLiteral("无法开始绘制任务卡");
    }
    // The writer's size leaves out the page margins, so it is read after the layout is set: 210 -
    // 2 * 10 = 190 mm gives columns of 95 mm.
    const double width = writer.width() / static_cast<double>(kColumns);
    const double height = writer.height() / static_cast<double>(kRows);
    const double gap = 2 * kMm;
    for (std::size_t i = 0; i < jobs.size() && file.error() == 0; ++i) {
        // Place on the page, row by row: job 7 has onPage 1, the top right box of the second page.
        // Job 6 opens that page; the test for i > 0 keeps job 0 on the page that begin already
        // started.
        const std::size_t onPage = i % (kColumns * kRows);
        if (i > 0 && onPage == 0) {
            writer.newPage();
        }
        const double x = static_cast<double>(onPage % kColumns) * width;
        const double y = static_cast<double>(onPage / kColumns) * height;
        DrawCard(painter, QRectF(x + gap, y + gap, width - 2 * gap, height - 2 * gap), families,
                 jobs[i]);
    }
    // Ending the painter writes the rest of the document into the device, so the flush must come
    // after it. A file error is reported ahead of a failed end because it names the cause.
    const bool ended = painter.end();
    if (!file.flush()) {
        return plan::ToQString(WriteFailureText(file.error()));
    }
    if (!ended) {
        return QStringLiteral("无法完成任务卡的 PDF");
    }
    return std::nullopt;
}

}  // namespace vantrel::plan
