/*
 * Turns laid-out pages into a PDF on a descriptor that it leaves open. Measuring and drawing build
 * their fonts the same way, from the families found at construction, so text is drawn at the size
 * the layout was told. The first page drawn sets the paper and begins the painter, later ones
 * start a new page, and finish() must come last: it ends the document and writes out the bytes
 * still held. A failed write is remembered by the device below the PDF writer, which stops further
 * pages and is what finish() reports first.
 */
#include "platform/qt/card_pdf.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QIODevice>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <cerrno>
#include <cmath>
#include <string>
#include <type_traits>

#include <unistd.h>

#include "platform/qt/text.h"

namespace vantrel::platform {
namespace {

constexpr double kDpi = 300;
// Pages are laid out in points, 72 to the inch, and painted in dots: 12 points are 50 dots.
constexpr double kDotsPerPoint = kDpi / 72;

// The PDF's bytes to a file descriptor a block at a time, each write checked; the first
// failure is kept, and every write after it fails too.
class Descriptor : public QIODevice {
public:
    explicit Descriptor(int fd) : fd_(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    // Bytes only ever go at the end, as a pipe would need; the writer cannot seek back.
    bool isSequential() const override { return true; }
    // Writes what is still held; false (with error() set) when the file would not take it.
    bool flush() {
        const char* data = pending_.data();
        std::size_t left = pending_.size();
        while (error_ == 0 && left > 0) {
            const ssize_t wrote = ::write(fd_, data, left);
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            if (wrote <= 0) {
                // A write of 0 bytes sets no errno; counted as EIO, it cannot keep the loop
                // turning for ever.
                error_ = wrote < 0 ? errno : EIO;
                break;
            }
            data += wrote;
            left -= static_cast<std::size_t>(wrote);
        }
        // Dropped after a failure too: error_ stays set, so nothing more is tried.
        pending_.clear();
        return error_ == 0;
    }
    int error() const { return error_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // Success may only mean that the bytes are held. Less than a block can remain after the last
    // call, hence the flush in finish().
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

QFont Face(const QStringList& families, const TextStyle& style) {
    QFont font;
    font.setFamilies(families);
    font.setPointSizeF(style.points);
    font.setBold(style.weight == Weight::Bold);
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

QPageSize SizeOf(const Page& page) {
    return QPageSize(QSizeF(page.width, page.height), QPageSize::Point);
}

QRectF Dots(double left, double top, double width, double height) {
    return QRectF(left * kDotsPerPoint, top * kDotsPerPoint, width * kDotsPerPoint,
                  height * kDotsPerPoint);
}

// Only the horizontal side is given; Qt then sets the text at the top of its rectangle.
Qt::Alignment AlignmentOf(Align alignment) {
    switch (alignment) {
        case Align::Right:
            return Qt::AlignRight;
        case Align::Centre:
            return Qt::AlignHCenter;
        case Align::Left:
            break;
    }
    return Qt::AlignLeft;
}

}  // namespace

QStringList CardFamilies() {
    const QStringList wanted{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK"),
                             QStringLiteral("Droid Sans Fallback"),
                             QStringLiteral("WenQuanYi Zen Hei")};
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    QStringList found;
    // Goes through the wanted names, so the result is in their order of preference, not the
    // database's.
    for (const QString& family : wanted) {
        if (chinese.contains(family)) {
            found << family;
        }
    }
    // Any family with Simplified Chinese is better than none; an empty result means the system has
    // no such font.
    if (found.isEmpty() && !chinese.isEmpty()) {
        found << chinese.first();
    }
    return found;
}

struct CardPdf::State {
    State(int fd) : file(fd), writer(&file) {}
    // The order matters: the writer is built on the file and the painter paints on the writer, and
    // they are destroyed in reverse.
    Descriptor file;
    QPdfWriter writer;
    QPainter painter;
    QStringList families = CardFamilies();
    bool begun = false;
    bool refused = false;  // the painter would not begin
};

CardPdf::CardPdf(int fd, const QString& title, const QString& creator)
    : state_(std::make_unique<State>(fd)) {
    state_->writer.setCreator(creator);
    state_->writer.setTitle(title);
    state_->writer.setResolution(static_cast<int>(kDpi));
}

CardPdf::~CardPdf() = default;

TextExtent CardPdf::measure(std::u16string_view text, const TextStyle& style) {
    // Measured against the writer, so in its dots, then turned back into points. Empty text has no
    // width but keeps a line's height. A height of 57.3 dots is 13.75 points, while its lines
    // stand 58 dots, 13.92 points, apart.
    const QFontMetricsF metrics(Face(state_->families, style), &state_->writer);
    const double width = text.empty() ? 0 : metrics.horizontalAdvance(ToQString(text));
    // Qt sets the lines of a paragraph whole dots apart.
    return {width / kDotsPerPoint, metrics.height() / kDotsPerPoint,
            std::ceil(metrics.height()) / kDotsPerPoint};
}

bool CardPdf::draw(const Page& page) {
    State& s = *state_;
    if (s.refused || s.file.error() != 0) {
        return false;
    }
    if (!s.begun) {
        // Set before the painter begins, since that opens the first page. Without margins, the
        // origin is the paper's corner.
        s.writer.setPageLayout(QPageLayout(SizeOf(page), QPageLayout::Portrait, QMarginsF()));
        s.begun = true;
        if (!s.painter.begin(&s.writer)) {
            s.refused = true;
            return false;
        }
    } else {
        // The size applies from the next page on, so it comes before newPage().
        s.writer.setPageSize(SizeOf(page));
        if (!s.writer.newPage()) {
            return false;
        }
    }
    QPainter& p = s.painter;
    for (const PageItem& item : page.items) {
        std::visit(
            [&](const auto& drawn) {
                using Drawn = std::decay_t<decltype(drawn)>;
                if constexpr (std::is_same_v<Drawn, PageFrame>) {
                    p.setPen(QPen(Qt::black, drawn.lineWidth * kDotsPerPoint));
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(Dots(drawn.left, drawn.top, drawn.width, drawn.height));
                } else if constexpr (std::is_same_v<Drawn, PageLine>) {
                    p.setPen(QPen(Qt::black, drawn.width * kDotsPerPoint));
                    p.drawLine(QPointF(drawn.x1, drawn.y1) * kDotsPerPoint,
                               QPointF(drawn.x2, drawn.y2) * kDotsPerPoint);
                } else {
                    p.setFont(Face(s.families, drawn.style));
                    p.drawText(Dots(drawn.left, drawn.top, drawn.width, drawn.height),
                               AlignmentOf(drawn.alignment), ToQString(drawn.text));
                }
            },
            item);
    }
    // Tells only of blocks written so far; a failure in the bytes still held shows in finish().
    return s.file.error() == 0;
}

PdfEnd CardPdf::finish() {
    State& s = *state_;
    // With no page drawn the painter is begun here, so that the file is still a PDF, with one
    // blank page.
    if (!s.begun) {
        s.begun = true;
        s.refused = !s.painter.begin(&s.writer);
    }
    // Ending the painter makes the writer produce the rest of the document, so it must precede the
    // flush.
    const bool ended = s.refused || s.painter.end();
    // Asked first, because a file that takes no more bytes can be what made the painter fail, and
    // its errno says more.
    if (!s.file.flush()) {
        return {PdfEnd::Fault::File, s.file.error()};
    }
    if (s.refused) {
        return {PdfEnd::Fault::CannotBegin, 0};
    }
    if (!ended) {
        return {PdfEnd::Fault::CannotEnd, 0};
    }
    return {};
}

}  // namespace vantrel::platform
