// vantrel-plan: the day's warping jobs from a spreadsheet, each row worked out by the window's
// own rules, written back as CSV or .xlsx, and printed as job cards if asked.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringDecoder>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "plan/cards.h"
#include "plan/run.h"
#include "plan/sinks.h"
#include "plan/sources.h"
#include "plan/workbooks.h"
#include "settings/settings.h"

namespace {

using namespace vantrel::plan;

// sysexits.h: usage, unreadable input, output that cannot be made.
constexpr int kUsage = 2;
constexpr int kDataError = 65;
constexpr int kCannotCreate = 73;

const char* const kUsageLine =
    "用法：vantrel-plan 输入文件 [-o 输出文件] [--encoding 编码] [--sheet 工作表] "
    "[--cards 任务卡.pdf]\n";

void Say(const QString& text) {
    std::fprintf(stderr, "vantrel-plan：%s\n", text.toUtf8().constData());
}

int UsageError(const QString& text) {
    Say(text);
    std::fputs(kUsageLine, stderr);
    std::fputs("详见 vantrel-plan --help。\n", stderr);
    return kUsage;
}

void PrintHelp() {
    std::fputs(kUsageLine, stdout);
    std::fputs(
        "按 Vantrel 窗口的规则计算表格中的每一项整经任务。\n"
        "输入：.csv（UTF-8 或 GB18030）、.xlsx 或 .ods；\"-\" 从标准输入读取 CSV。\n"
        "表头按窗口的标签（目标织带长度、正常损耗、缩率、松紧带开度、整经机压轮周长、\n"
        "设定盘头数，可带单位）或键名（length、loss、take_up、elastic、circumference、\n"
        "beams）找到六项输入；其他列原样保留。每行加上所需纱线长度、共需要盘头数、\n"
        "计数器设定值和计算说明。\n"
        "\n"
        "  -o, --output 文件   写入 .csv 或 .xlsx（按扩展名）；省略时 CSV 写到标准输出\n"
        "  --encoding 编码     CSV 的编码（如 UTF-8、GB18030），读写都按它\n"
        "  --sheet 名称        读取工作簿中这个工作表（默认第一个）\n"
        "  --cards 文件.pdf    另外写出可打印的整经任务卡\n"
        "  --help              显示本说明后退出\n"
        "  --version           显示版本后退出\n"
        "\n"
        "退出状态：0 全部计算完成；1 有的行数据有误（其他行照常写出）；2 用法错误；\n"
        "65 输入无法读取；73 输出无法写入。\n",
        stdout);
}

struct Options {
    QString input;
    QString output;
    QString encoding;
    QString sheet;
    QString cards;
};

// A file written beside its destination and moved over it only when complete.
class FileBeside {
public:
    explicit FileBeside(const QString& destination) : destination_(destination) {
        const QFileInfo info(destination);
        QByteArray pattern = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") +
                                               info.fileName() + QStringLiteral(".XXXXXX"));
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        ::fchmod(fd, 0644 & ~CurrentUmask());
        file_ = ::fdopen(fd, "wb");
        path_ = QFile::decodeName(pattern);
    }
    ~FileBeside() {
        close();
        if (!path_.isEmpty() && !kept_) {
            QFile::remove(path_);
        }
    }
    bool ok() const { return file_ != nullptr; }
    const QString& error() const { return error_; }
    std::FILE* file() const { return file_; }
    const QString& path() const { return path_; }
    void close() {
        if (file_ != nullptr) {
            std::fclose(file_);
            file_ = nullptr;
        }
    }
    // Puts the complete file in place; false (with the reason in error()) when it cannot.
    bool keep() {
        close();
        std::error_code failed;
        std::filesystem::rename(QFile::encodeName(path_).toStdString(),
                                QFile::encodeName(destination_).toStdString(), failed);
        if (failed) {
            error_ = QString::fromStdString(failed.message());
            return false;
        }
        kept_ = true;
        return true;
    }

private:
    static mode_t CurrentUmask() {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
    }

    QString destination_;
    QString path_;
    QString error_;
    std::FILE* file_ = nullptr;
    bool kept_ = false;
};

bool SameFile(const QString& a, const QString& b) {
    std::error_code ignored;
    return std::filesystem::equivalent(QFile::encodeName(a).toStdString(),
                                       QFile::encodeName(b).toStdString(), ignored);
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
    if (!options.encoding.isEmpty() &&
        !QStringDecoder(options.encoding.toLatin1().constData()).isValid()) {
        return UsageError(QStringLiteral("不认识的编码“%1”").arg(options.encoding));
    }
    for (const QString& written : {options.output, options.cards}) {
        if (!fromStdin && !written.isEmpty() && SameFile(written, options.input)) {
            return UsageError(QStringLiteral("不能写到输入文件“%1”上").arg(written));
        }
    }

    // The input, told by its bytes: a workbook whatever its name, CSV if it is text.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(nullptr, std::fclose);
    std::unique_ptr<RowSource> source;
    try {
        if (fromStdin) {
            // Kept in a file of its own, so the encoding can be told before reading.
            in.reset(std::tmpfile());
            char block[1 << 16];
            std::size_t got = 0;
            while (in && (got = std::fread(block, 1, sizeof block, stdin)) > 0) {
                std::fwrite(block, 1, got, in.get());
            }
            if (in) {
                std::rewind(in.get());
            }
        } else {
            in.reset(std::fopen(QFile::encodeName(options.input).constData(), "rb"));
        }
        if (!in) {
            Say(QStringLiteral("无法读取“%1”：%2")
                    .arg(inputName, QString::fromLocal8Bit(std::strerror(errno))));
            return kDataError;
        }
        const Sniffed kind = SniffFile(in.get());
        if (kind.kind == FileKind::Other) {
            Say(QStringLiteral("%1：不是表格文件（看起来是%2）").arg(inputName, kind.what));
            return kDataError;
        }
        if (kind.kind != FileKind::Text) {
            if (fromStdin) {
                Say(QStringLiteral("标准输入只能是 CSV；工作簿请给出文件名"));
                return kDataError;
            }
            in.reset();
            source = OpenWorkbook(options.input, options.sheet);
        } else {
            if (inSuffix == u"xlsx" || inSuffix == u"xls" || inSuffix == u"ods") {
                Say(QStringLiteral("%1：扩展名是 .%2，但内容是文字，不是工作簿")
                        .arg(inputName, inSuffix));
                return kDataError;
            }
            const QString encoding =
                options.encoding.isEmpty() ? GuessEncoding(in.get()) : options.encoding;
            source = OpenCsv(in.get(), encoding);
        }
    } catch (const ReadError& e) {
        Say(QStringLiteral("%1：%2").arg(inputName, e.message));
        return kDataError;
    }

    // The output.
    std::optional<FileBeside> outFile;
    std::unique_ptr<RowSink> sink;
    const QString outEncoding =
        options.encoding.isEmpty() ? QStringLiteral("UTF-8") : options.encoding;
    if (options.output.isEmpty()) {
        sink = CsvSink(stdout, outEncoding);
    } else {
        outFile.emplace(options.output);
        if (!outFile->ok()) {
            Say(QStringLiteral("无法写入“%1”：%2").arg(options.output, outFile->error()));
            return kCannotCreate;
        }
        if (outSuffix == u"xlsx") {
            outFile->close();  // the workbook library writes the file itself, by name
            sink = XlsxSink(outFile->path());
        } else {
            sink = CsvSink(outFile->file(), outEncoding);
        }
    }

    std::vector<CardJob> cards;
    RunOptions run;
    run.cards = options.cards.isEmpty() ? nullptr : &cards;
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
    }
    if (!sink->finish() || (outFile && !outFile->keep())) {
        Say(QStringLiteral("无法写入“%1”%2")
                .arg(
                    options.output.isEmpty() ? QStringLiteral("标准输出") : options.output,
                    outFile && !outFile->error().isEmpty() ? u'：' + outFile->error() : QString()));
        return kCannotCreate;
    }
    if (!options.cards.isEmpty()) {
        FileBeside pdf(options.cards);
        if (!pdf.ok()) {
            Say(QStringLiteral("无法写入“%1”：%2").arg(options.cards, pdf.error()));
            return kCannotCreate;
        }
        pdf.close();
        // The cards are drawn with Qt's fonts, which want an application; no display.
        qInstallMessageHandler(QuietQt);
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        QGuiApplication app(argc, argv);
        if (!WriteJobCards(cards, pdf.path()) || !pdf.keep()) {
            Say(QStringLiteral("无法写入“%1”").arg(options.cards));
            return kCannotCreate;
        }
    }
    return summary.errors > 0 ? EXIT_FAILURE : EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char* argv[]) {
    Options options;
    bool inputGiven = false;
    bool endOfOptions = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        auto value = [&](const char* name) -> std::optional<QString> {
            if (i + 1 >= argc) {
                UsageError(QStringLiteral("%1 后面缺少值").arg(QString::fromLatin1(name)));
                return std::nullopt;
            }
            return QString::fromLocal8Bit(argv[++i]);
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
    return Run(options, argc, argv);
}
