// The planner's job cards on Linux: drawn by Qt into a PDF (card_pdf.h), written to the file
// asked for or handed whole to the print server (print_job.h).
#include <QGuiApplication>
#include <QTemporaryFile>

#include <utility>

#include "platform/job_cards.h"
#include "platform/plan_system.h"
#include "platform/qt/card_pdf.h"
#include "platform/qt/print_job.h"
#include "platform/qt/qt_job_cards.h"

namespace vantrel::platform {
namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Utf8Of(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Where Qt's errors go while the cards' application stands.
std::function<void(const std::string&)>& ErrorsTo() {
    static std::function<void(const std::string&)> to;
    return to;
}

// Qt's notes about the session it runs in (no runtime folder, no display) are not for the
// planner; its errors still are.
void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if ((type == QtCriticalMsg || type == QtFatalMsg) && ErrorsTo()) {
        ErrorsTo()(Utf8Of(text));
    }
}

// The cards, `copies` times over, as a PDF on `fd`: nothing, or why not.
std::optional<std::string> WritePdf(const DrawPages& draw, int fd, int copies = 1) {
    CardPdf pdf(fd, QStringLiteral("整经任务卡"), QStringLiteral("vantrel-plan"));
    for (int copy = 0; copy < copies; ++copy) {
        draw(pdf);
    }
    const PdfEnd end = pdf.finish();
    switch (end.fault) {
        case PdfEnd::Fault::None:
            return std::nullopt;
        case PdfEnd::Fault::File:
            return WriteFailureText(end.error);
        case PdfEnd::Fault::CannotBegin:
            return "无法开始绘制任务卡";
        case PdfEnd::Fault::CannotEnd:
            break;
    }
    return "无法完成任务卡的 PDF";
}

}  // namespace

std::optional<std::string> WhyNoCardPdf() {
    return std::nullopt;
}

// Qt's fonts want an application, which needs no display here: offscreen unless the
// environment names a platform. Its arguments are the program's name alone, so that none of
// the planner's is taken for one of Qt's.
struct CardDrawing::State {
    explicit State(std::function<void(const std::string&)> onError) {
        ErrorsTo() = std::move(onError);
        previous = qInstallMessageHandler(QuietQt);
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        app.emplace(argc, argv);
        families = CardFamilies();
    }
    ~State() {
        app.reset();
        qInstallMessageHandler(previous);
        ErrorsTo() = nullptr;
    }
    char name[13] = "vantrel-plan";
    char* argv[2] = {name, nullptr};
    int argc = 1;
    QtMessageHandler previous = nullptr;
    std::optional<QGuiApplication> app;
    QStringList families;
};

CardDrawing::CardDrawing(std::function<void(const std::string&)> onError)
    : state_(std::make_unique<State>(std::move(onError))) {}

CardDrawing::~CardDrawing() = default;

std::optional<std::string> CardDrawing::unavailable() const {
    if (state_->families.isEmpty()) {
        return "系统中没有能显示中文的字体，请安装 fonts-noto-cjk 软件包";
    }
    return std::nullopt;
}

std::optional<std::string> CardDrawing::writePdf(const DrawPages& draw, int fd) {
    return WritePdf(draw, fd);
}

std::optional<std::string> CardDrawing::print(const DrawPages& draw, const std::string& printer) {
    auto printout = CardPrintout(draw);
    if (const auto* failed = std::get_if<std::string>(&printout)) {
        return *failed;
    }
    return SubmitCardPrintout(std::get<QByteArray>(printout), FromUtf8(printer));
}

std::variant<QByteArray, std::string> CardPrintout(const DrawPages& draw, int copies) {
    // The print server is handed the document whole: it is written to a file of its own
    // first, which is gone again once it has been read back.
    QTemporaryFile file;
    if (!file.open()) {
        return Utf8Of(QStringLiteral("无法打印：无法写出临时文件（%1）").arg(file.errorString()));
    }
    if (const auto failed = WritePdf(draw, static_cast<int>(file.handle()), copies)) {
        return "无法打印：" + *failed;
    }
    file.seek(0);
    return file.readAll();
}

std::optional<std::string> SubmitCardPrintout(const QByteArray& pdf, const QString& printer) {
    const PrintResult result = SubmitPdf(pdf, QStringLiteral("整经任务卡"), {}, printer);
    if (result.outcome != PrintOutcome::Accepted) {
        return Utf8Of(PrintFailureText(result));
    }
    return std::nullopt;
}

}  // namespace vantrel::platform
