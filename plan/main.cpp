// vantrel-plan: the day's warping jobs from a spreadsheet, each row worked out by the window's
// own rules, written back as CSV or .xlsx, and printed as job cards if asked.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "plan/read/sources.h"
#include "plan/read/workbooks.h"
#include "plan/text.h"
#include "plan/utf8.h"
#include "plan/work/run.h"
#include "plan/write/cards_pdf.h"
#include "plan/write/sinks.h"
#include "platform/plan_system.h"
#include "platform/text_codec.h"
#include "settings/settings.h"

namespace {

using namespace vantrel::plan;

// sysexits.h: usage, unreadable input, a printer that cannot take the cards, output that
// cannot be made.
constexpr int kUsage = 2;
constexpr int kDataError = 65;
constexpr int kCannotPrint = 69;
constexpr int kCannotCreate = 73;

const char* const kUsageLine =
    "用法：vantrel-plan 输入文件 [-o 输出文件] [--encoding 编码] [--sheet 工作表] "
    "[--cards 任务卡.pdf] [--print-cards [--printer 打印机]] [--card-columns 列名,...]\n";

void Say(const QString& text) {
    vantrel::platform::WriteToStandardError("vantrel-plan：" + text.toStdString() + "\n");
}

int UsageError(const QString& text) {
    Say(text);
    vantrel::platform::WriteToStandardError(kUsageLine);
    vantrel::platform::WriteToStandardError("详见 vantrel-plan --help。\n");
    return kUsage;
}

void PrintHelp() {
    vantrel::platform::WriteToStandardOutput(kUsageLine);
    vantrel::platform::WriteToStandardOutput(
        "按 Vantrel 窗口的规则计算表格中的每一项整经任务。\n"
        "输入：.csv（UTF-8、GB18030 或带字节顺序标记的 UTF-16）、.xlsx、.ods、.fods、.xls\n"
        "或 Excel 2003 XML 表格；\n"
        "\"-\" 从标准输入读取 CSV。\n"
        "表头按窗口的标签（目标织带长度、正常损耗、缩率、松紧带开度、整经机压轮周长、\n"
        "设定盘头数，可带单位）或键名（length、loss、take_up、elastic、circumference、\n"
        "beams）找到六项输入；其他列原样保留。每行加上所需纱线长度、共需要盘头数、\n"
        "计数器设定值和计算说明。\n"
        "\n"
        "  -o, --output 文件   写入 .csv 或 .xlsx（按扩展名）；省略时 CSV 写到标准输出\n"
        "  --encoding 编码     CSV 的编码（如 UTF-8、GB18030），读写都按它\n"
        "  --sheet 名称        读取工作簿中这个工作表（默认第一个有表头的可见工作表）\n"
        "  --cards 文件.pdf    另外写出可打印的整经任务卡（需要 fonts-noto-cjk 字体）\n"
        "  --print-cards       另外把任务卡交给默认打印机打印\n"
        "  --printer 打印机    与 --print-cards 一起：交给这台打印机（CUPS 中的名称）\n"
        "  --card-columns 列名,...\n"
        "                      任务卡上标明订单的列，用逗号分隔（默认：六项输入以外的前两列）\n"
        "  --help              显示本说明后退出\n"
        "  --version           显示版本后退出\n"
        "\n"
        "退出状态：0 全部计算完成；1 有的行数据有误（其他行照常写出）；2 用法错误；\n"
        "65 输入无法读取；69 任务卡无法打印（写出的文件照常保留）；\n"
        "73 输出或任务卡无法写入（说明原因，原有文件不动）；\n"
        "被信号中断时删除临时文件，退出状态为 128 加信号编号。\n");
}

struct Options {
    QString input;
    QString output;
    QString encoding;
    QString sheet;
    QString cards;
    bool printCards = false;
    QString printer;  // empty: the default printer
    QStringList cardColumns;
};

bool SameFile(const QString& a, const QString& b) {
    return vantrel::platform::SameFile(a.toStdString(), b.toStdString());
}

// Qt's notes about the session it runs in (no runtime folder, no display) are not for the
// planner; its errors still are.
void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        Say(text);
    }
}

int Run(const Options& options, int& argc, char* argv[]) {
    const bool fromStdin = options.input == u"-";
    const QString inputName = fromStdin ? QStringLiteral("标准输入") : options.input;
    const QString inSuffix = QFileInfo(options.input).suffix().toLower();
    const QString outSuffix = QFileInfo(options.output).suffix().toLower();
    if (!options.output.isEmpty() && outSuffix != u"csv" && outSuffix != u"xlsx") {
        return UsageError(
            QStringLiteral("输出文件“%1”的扩展名应为 .csv 或 .xlsx").arg(options.output));
    }
    if (!options.cards.isEmpty() && QFileInfo(options.cards).suffix().toLower() != u"pdf") {
        return UsageError(QStringLiteral("任务卡文件“%1”的扩展名应为 .pdf").arg(options.cards));
    }
    // The encoding's name as the CSV reader and writer take it; one the system has no
    // decoder or encoder for is a usage error.
    const std::string encoding = options.encoding.toStdString();
    if (!encoding.empty() && (vantrel::platform::OpenTextDecoder(encoding) == nullptr ||
                              vantrel::platform::OpenTextEncoder(encoding) == nullptr)) {
        return UsageError(ToQString(Formatted("不认识的编码“%1”", encoding)));
    }
    for (const QString& written : {options.output, options.cards}) {
        if (!fromStdin && !written.isEmpty() && SameFile(written, options.input)) {
            return UsageError(QStringLiteral("不能写到输入文件“%1”上").arg(written));
        }
    }

    // The cards are drawn with Qt's fonts, which want an application (no display); without
    // a face for Chinese they would show boxes, so the run stops before it writes anything.
    std::optional<QGuiApplication> app;
    const bool drawsCards = !options.cards.isEmpty() || options.printCards;
    if (drawsCards) {
        qInstallMessageHandler(QuietQt);
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        app.emplace(argc, argv);
        if (CardFamilies().isEmpty()) {
            const QString why =
                QStringLiteral("系统中没有能显示中文的字体，请安装 fonts-noto-cjk 软件包");
            Say(options.cards.isEmpty()
                    ? QStringLiteral("无法打印任务卡：%1").arg(why)
                    : QStringLiteral("无法写出任务卡“%1”：%2").arg(options.cards, why));
            return kCannotCreate;
        }
    }

    // The output, made first: a run ended while it still reads its input leaves nothing.
    const QString outName = options.output.isEmpty() ? QStringLiteral("标准输出") : options.output;
    auto cannotWrite = [&](const QString& name, const QString& reason) {
        Say(QStringLiteral("无法写入“%1”：%2").arg(name, reason));
        return kCannotCreate;
    };
    std::optional<vantrel::platform::FileBeside> outFile;
    std::unique_ptr<OutputSink> sink;
    const std::string outEncoding = encoding.empty() ? "UTF-8" : encoding;
    if (options.output.isEmpty()) {
        sink = CsvSink(stdout, outEncoding);
    } else {
        outFile.emplace(options.output.toStdString());
        if (!outFile->ok()) {
            return cannotWrite(options.output, QString::fromStdString(outFile->error()));
        }
        if (outSuffix == u"xlsx") {
            outFile->close();  // the workbook library writes the file itself, by name
            sink = XlsxSink(QString::fromStdString(outFile->path()));
        } else {
            sink = CsvSink(outFile->stream(), outEncoding);
        }
    }

    // The input, told by its bytes: a workbook whatever its name, CSV if it is text, and
    // anything else (a sheet saved as markup too) refused for what it is.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(nullptr, std::fclose);
    std::unique_ptr<RowSource> source;
    try {
        vantrel::platform::Input opened =
            fromStdin ? vantrel::platform::OpenStandardInput()
                      : vantrel::platform::OpenInput(options.input.toStdString());
        if (!opened.file) {
            const QString reason = QString::fromStdString(opened.failure);
            if (opened.failedToKeep) {
                Say(QStringLiteral("无法读取“%1”：无法把它存入临时文件（%2）")
                        .arg(inputName, reason));
            } else {
                Say(QStringLiteral("无法读取“%1”：%2").arg(inputName, reason));
            }
            return kDataError;
        }
        in = std::move(opened.file);
        const bool piped = opened.piped;
        const Sniffed kind = SniffFile(in.get());
        if (kind.kind == FileKind::Other) {
            Say(QStringLiteral("%1：%2").arg(inputName, kind.what));
            return kDataError;
        }
        if (kind.kind != FileKind::Text) {
            if (piped) {
                Say(QStringLiteral("%1：从管道只能读取 CSV；工作簿请给出文件名").arg(inputName));
                return kDataError;
            }
            in.reset();
            source = OpenWorkbook(options.input, options.sheet, [&](const QString& message) {
                Say(QStringLiteral("%1：%2").arg(inputName, message));
            });
        } else {
            if (inSuffix == u"xlsx" || inSuffix == u"xls" || inSuffix == u"ods" ||
                inSuffix == u"fods") {
                Say(QStringLiteral("%1：扩展名是 .%2，但内容是文字，不是工作簿")
                        .arg(inputName, inSuffix));
                return kDataError;
            }
            source = OpenCsv(in.get(), encoding.empty() ? GuessEncoding(in.get()) : encoding);
        }
    } catch (const ReadError& e) {
        Say(QStringLiteral("%1：%2").arg(inputName, e.message));
        return kDataError;
    }

    std::vector<CardJob> cards;
    RunOptions run;
    run.cards = drawsCards ? &cards : nullptr;
    run.cardColumns = options.cardColumns;
    run.onError = [&](const QString& where, const QStringList& notes) {
        Say(QStringLiteral("%1 %2：%3").arg(inputName, where, notes.join(QStringLiteral("；"))));
    };
    run.onNotice = [&](const QString& message) {
        Say(QStringLiteral("%1：%2").arg(inputName, message));
    };
    RunSummary summary;
    try {
        summary = RunSheet(*source, *sink, run);
    } catch (const ReadError& e) {
        Say(QStringLiteral("%1 %2").arg(inputName, e.message));
        return kDataError;  // the half-written output is removed with its file
    } catch (const WriteError& e) {
        return cannotWrite(
            outName,
            e.ofRow ? QStringLiteral("%1 %2：%3").arg(inputName, e.where, e.reason) : e.reason);
    } catch (const UnknownCardColumn& e) {
        return UsageError(QStringLiteral("--card-columns 中的“%1”不是表头中的列（表头有：%2）")
                              .arg(e.name, e.headers.join(QStringLiteral("、"))));
    }
    if (!sink->finish()) {
        return cannotWrite(outName, sink->failure());
    }

    // The cards, then both files put in place: a run that fails leaves the old ones as they were.
    std::optional<vantrel::platform::FileBeside> pdf;
    if (!options.cards.isEmpty()) {
        pdf.emplace(options.cards.toStdString());
        if (!pdf->ok()) {
            return cannotWrite(options.cards, QString::fromStdString(pdf->error()));
        }
        if (const auto failed = WriteJobCards(cards, pdf->descriptor())) {
            return cannotWrite(options.cards, *failed);
        }
    }
    if (outFile && !outFile->keep()) {
        return cannotWrite(options.output, QString::fromStdString(outFile->error()));
    }
    if (pdf && !pdf->keep()) {
        return cannotWrite(options.cards, QString::fromStdString(pdf->error()));
    }
    if (options.printCards) {
        if (const auto failed = PrintJobCards(cards, options.printer)) {
            Say(*failed);
            return kCannotPrint;
        }
    }
    return summary.errors > 0 ? EXIT_FAILURE : EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char* argv[]) {
    Options options;
    QString cardColumns;
    bool inputGiven = false;
    bool endOfOptions = false;
    vantrel::platform::BinaryStandardStreams();
    const std::vector<std::string> arguments = vantrel::platform::Arguments(argc, argv);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const QString arg = QString::fromStdString(arguments[i]);
        auto value = [&](const char* name) -> std::optional<QString> {
            if (i + 1 >= arguments.size()) {
                UsageError(QStringLiteral("%1 后面缺少值").arg(QString::fromLatin1(name)));
                return std::nullopt;
            }
            return QString::fromStdString(arguments[++i]);
        };
        if (!endOfOptions && arg == u"--help") {
            PrintHelp();
            return EXIT_SUCCESS;
        }
        if (!endOfOptions && arg == u"--version") {
            std::printf("vantrel-plan %.*s\n", static_cast<int>(vantrel::settings::Version.size()),
                        vantrel::settings::Version.data());
            return EXIT_SUCCESS;
        }
        QString* field = nullptr;
        if (!endOfOptions && (arg == u"-o" || arg == u"--output")) {
            field = &options.output;
        } else if (!endOfOptions && arg == u"--encoding") {
            field = &options.encoding;
        } else if (!endOfOptions && arg == u"--sheet") {
            field = &options.sheet;
        } else if (!endOfOptions && arg == u"--cards") {
            field = &options.cards;
        } else if (!endOfOptions && arg == u"--print-cards") {
            options.printCards = true;
            continue;
        } else if (!endOfOptions && arg == u"--printer") {
            field = &options.printer;
        } else if (!endOfOptions && arg == u"--card-columns") {
            field = &cardColumns;
        } else if (!endOfOptions && arg == u"--") {
            endOfOptions = true;
            continue;
        } else if (!endOfOptions && arg.startsWith(u'-') && arg != u"-") {
            return UsageError(QStringLiteral("不认识的选项“%1”").arg(arg));
        } else if (inputGiven) {
            return UsageError(QStringLiteral("只能给一个输入文件"));
        } else {
            options.input = arg;
            inputGiven = true;
            continue;
        }
        const std::optional<QString> got = value(arg.toLatin1().constData());
        if (!got) {
            return kUsage;
        }
        *field = *got;
    }
    if (!inputGiven) {
        return UsageError(QStringLiteral("没有给出输入文件"));
    }
    if (!options.printer.isEmpty() && !options.printCards) {
        return UsageError(QStringLiteral("--printer 只能与 --print-cards 一起使用"));
    }
    for (const QString& name : cardColumns.split(u',', Qt::SkipEmptyParts)) {
        options.cardColumns << name.trimmed();
    }
    vantrel::platform::RemoveTemporariesOnInterrupt();
    // The readers bound what a file can make them hold; should one still ask for more than
    // the machine gives, the run is refused like any unreadable input, after Run's files
    // beside their destinations have been removed on the way out.
    try {
        return Run(options, argc, argv);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    } catch (const std::exception& e) {
        // A fault of the program's own that a file brought out: still no signal, and nothing
        // left half-written.
        Say(QStringLiteral("%1：读取时程序出错（%2），请把这个文件报告给开发者")
                .arg(options.input == u"-" ? QStringLiteral("标准输入") : options.input,
                     QString::fromLocal8Bit(e.what())));
        return kDataError;
    }
    Say(QStringLiteral("%1：读取它所需的内存超出了本机能给的（文件中的某个数量或大小过大）")
            .arg(options.input == u"-" ? QStringLiteral("标准输入") : options.input));
    return kDataError;
}
