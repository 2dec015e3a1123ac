// vantrel-plan: the day's warping jobs from a spreadsheet, each row worked out by the window's
// own rules, written back as CSV or .xlsx, and printed as job cards if asked.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringDecoder>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plan/read/sources.h"
#include "plan/read/workbooks.h"
#include "plan/text.h"
#include "plan/work/run.h"
#include "plan/write/cards.h"
#include "plan/write/sinks.h"
#include "settings/settings.h"

namespace {

using namespace vantrel::plan;

// sysexits.h: usage, unreadable input, output that cannot be made.
constexpr int kUsage = 2;
constexpr int kDataError = 65;
constexpr int kCannotCreate = 73;

const char* const kUsageLine =
    "用法：vantrel-plan 输入文件 [-o 输出文件] [--encoding 编码] [--sheet 工作表] "
    "[--cards 任务卡.pdf [--card-columns 列名,...]]\n";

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
        "输入：.csv（UTF-8、GB18030 或带字节顺序标记的 UTF-16）、.xlsx、.ods 或 .xls；\n"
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
        "  --card-columns 列名,...\n"
        "                      任务卡上标明订单的列，用逗号分隔（默认：六项输入以外的前两列）\n"
        "  --help              显示本说明后退出\n"
        "  --version           显示版本后退出\n"
        "\n"
        "退出状态：0 全部计算完成；1 有的行数据有误（其他行照常写出）；2 用法错误；\n"
        "65 输入无法读取；73 输出或任务卡无法写入（说明原因，原有文件不动）；\n"
        "被信号中断时删除临时文件，退出状态为 128 加信号编号。\n",
        stdout);
}

struct Options {
    QString input;
    QString output;
    QString encoding;
    QString sheet;
    QString cards;
    QStringList cardColumns;
};

// Temporary files a signal must not leave behind: fixed buffers, so the handler needs nothing
// but unlink(). Taken and given back with the signals blocked.
constexpr int kTemporaries = 4;
char temporaries[kTemporaries][PATH_MAX];
volatile std::sig_atomic_t temporaryInUse[kTemporaries];
constexpr std::array<int, 3> kEndingSignals{SIGINT, SIGTERM, SIGHUP};

void RemoveTemporariesAndEnd(int signal) {
    for (int i = 0; i < kTemporaries; ++i) {
        if (temporaryInUse[i] != 0) {
            ::unlink(temporaries[i]);
        }
    }
    // Ended by the signal itself, as if never caught: the shell sees 128 + its number.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void RemoveTemporariesOnSignals() {
    for (const int signal : kEndingSignals) {
        struct sigaction was {};
        ::sigaction(signal, nullptr, &was);
        if (was.sa_handler == SIG_IGN) {
            continue;  // as under nohup: still ignored
        }
        struct sigaction action {};
        action.sa_handler = RemoveTemporariesAndEnd;
        sigemptyset(&action.sa_mask);
        for (const int other : kEndingSignals) {
            sigaddset(&action.sa_mask, other);
        }
        ::sigaction(signal, &action, nullptr);
    }
}

// The ending signals held back while it stands.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : kEndingSignals) {
            sigaddset(&held, signal);
        }
        ::sigprocmask(SIG_BLOCK, &held, &was_);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &was_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t was_;
};

// A file written beside its destination and moved over it only when complete, synced to the
// disk first; removed if the run fails or a signal ends it.
class FileBeside {
public:
    explicit FileBeside(const QString& destination) : destination_(destination) {
        const QFileInfo info(destination);
        const QByteArray pattern = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") +
                                                     info.fileName() + QStringLiteral(".XXXXXX"));
        const SignalsHeld held;
        for (int i = 0; i < kTemporaries && slot_ < 0; ++i) {
            if (temporaryInUse[i] == 0) {
                slot_ = i;
            }
        }
        if (slot_ < 0 || pattern.size() >= PATH_MAX) {
            error_ = ToQString(WriteFailureText(ENAMETOOLONG));
            slot_ = -1;
            return;
        }
        char* path = temporaries[slot_];
        std::memcpy(path, pattern.constData(), static_cast<std::size_t>(pattern.size()) + 1);
        fd_ = ::mkostemp(path, O_CLOEXEC);
        if (fd_ < 0) {
            error_ = ToQString(WriteFailureText(errno));
            slot_ = -1;
            return;
        }
        temporaryInUse[slot_] = 1;
        ::fchmod(fd_, 0644 & ~CurrentUmask());
        path_ = QFile::decodeName(path);
    }
    ~FileBeside() {
        const SignalsHeld held;
        if (file_ != nullptr) {
            std::fclose(file_);
        } else if (fd_ >= 0) {
            ::close(fd_);
        }
        if (slot_ >= 0) {
            if (!kept_) {
                ::unlink(temporaries[slot_]);
            }
            temporaryInUse[slot_] = 0;
        }
    }
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;

    bool ok() const { return fd_ >= 0; }
    const QString& error() const { return error_; }
    const QString& path() const { return path_; }
    int descriptor() const { return fd_; }
    std::FILE* stream() {
        if (file_ == nullptr && fd_ >= 0) {
            file_ = ::fdopen(fd_, "wb");
        }
        return file_;
    }
    // For a library that writes the file by its name.
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    // Syncs the complete file and puts it in place; false (with the reason in error()) when
    // it cannot.
    bool keep() {
        int fd = file_ != nullptr ? ::fileno(file_) : fd_;
        bool done = file_ == nullptr || std::fflush(file_) == 0;
        if (done && fd < 0) {
            fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
            done = fd >= 0;
        }
        done = done && ::fsync(fd) == 0;
        int error = done ? 0 : errno;
        const int closed = file_ != nullptr ? std::fclose(file_) : fd >= 0 ? ::close(fd) : 0;
        file_ = nullptr;
        fd_ = -1;
        if (done && closed != 0) {
            done = false;
            error = errno;
        }
        if (done && ::rename(QFile::encodeName(path_).constData(),
                             QFile::encodeName(destination_).constData()) != 0) {
            done = false;
            error = errno;
        }
        if (!done) {
            error_ = ToQString(WriteFailureText(error));
            return false;
        }
        const SignalsHeld held;
        kept_ = true;
        temporaryInUse[slot_] = 0;
        slot_ = -1;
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
    int slot_ = -1;
    int fd_ = -1;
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

    // The cards are drawn with Qt's fonts, which want an application (no display); without
    // a face for Chinese they would show boxes, so the run stops before it writes anything.
    std::optional<QGuiApplication> app;
    if (!options.cards.isEmpty()) {
        qInstallMessageHandler(QuietQt);
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        app.emplace(argc, argv);
        if (CardFamilies().isEmpty()) {
            Say(QStringLiteral("无法写出任务卡“%1”：系统中没有能显示中文的字体，"
                               "请安装 fonts-noto-cjk 软件包")
                    .arg(options.cards));
            return kCannotCreate;
        }
    }

    // The output, made first: a run ended while it still reads its input leaves nothing.
    const QString outName = options.output.isEmpty() ? QStringLiteral("标准输出") : options.output;
    auto cannotWrite = [&](const QString& name, const QString& reason) {
        Say(QStringLiteral("无法写入“%1”：%2").arg(name, reason));
        return kCannotCreate;
    };
    std::optional<FileBeside> outFile;
    std::unique_ptr<OutputSink> sink;
    const QString outEncoding =
        options.encoding.isEmpty() ? QStringLiteral("UTF-8") : options.encoding;
    if (options.output.isEmpty()) {
        sink = CsvSink(stdout, outEncoding);
    } else {
        outFile.emplace(options.output);
        if (!outFile->ok()) {
            return cannotWrite(options.output, outFile->error());
        }
        if (outSuffix == u"xlsx") {
            outFile->close();  // the workbook library writes the file itself, by name
            sink = XlsxSink(Utf8(outFile->path()));
        } else {
            sink = CsvSink(outFile->stream(), outEncoding);
        }
    }

    // The input, told by its bytes: a workbook whatever its name, CSV if it is text, and
    // anything else (a sheet saved as markup too) refused for what it is.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(nullptr, std::fclose);
    std::unique_ptr<RowSource> source;
    try {
        in.reset(fromStdin ? ::fdopen(::dup(STDIN_FILENO), "rb")
                           : std::fopen(QFile::encodeName(options.input).constData(), "rb"));
        if (!in) {
            Say(QStringLiteral("无法读取“%1”：%2")
                    .arg(inputName, ToQString(ReadFailureText(errno))));
            return kDataError;
        }
        struct stat status {};
        bool piped = false;
        const bool stated = ::fstat(::fileno(in.get()), &status) == 0;
        if (stated && S_ISDIR(status.st_mode)) {
            Say(QStringLiteral("无法读取“%1”：%2")
                    .arg(inputName, ToQString(ReadFailureText(EISDIR))));
            return kDataError;
        }
        if (!stated || !S_ISREG(status.st_mode)) {
            // A pipe is read once: kept in a file of its own, so that the encoding can be
            // told and the sheet read twice.
            std::unique_ptr<std::FILE, int (*)(std::FILE*)> copy(std::tmpfile(), std::fclose);
            char block[1 << 16];
            std::size_t got = 0;
            bool copied = copy != nullptr;
            while (copied && (got = std::fread(block, 1, sizeof block, in.get())) > 0) {
                copied = std::fwrite(block, 1, got, copy.get()) == got;
            }
            if (std::ferror(in.get())) {
                Say(QStringLiteral("无法读取“%1”：%2")
                        .arg(inputName, ToQString(ReadFailureText(errno))));
                return kDataError;
            }
            if (!copied || std::fflush(copy.get()) != 0) {
                Say(QStringLiteral("无法读取“%1”：无法把它存入临时文件（%2）")
                        .arg(inputName, ToQString(WriteFailureText(errno))));
                return kDataError;
            }
            std::rewind(copy.get());
            in = std::move(copy);
            piped = true;
        }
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

    std::vector<CardJob> cards;
    RunOptions run;
    run.cards = options.cards.isEmpty() ? nullptr : &cards;
    for (const QString& name : options.cardColumns) {
        run.cardColumns.push_back(Utf8(name));
    }
    run.onError = [&](const std::string& where, const std::vector<std::string>& notes) {
        Say(QStringLiteral("%1 %2：%3")
                .arg(inputName, ToQString(where), ToQString(Joined(notes, "；"))));
    };
    run.onNotice = [&](const std::string& message) {
        Say(QStringLiteral("%1：%2").arg(inputName, ToQString(message)));
    };
    RunSummary summary;
    try {
        summary = RunSheet(*source, *sink, run);
    } catch (const ReadError& e) {
        Say(QStringLiteral("%1 %2").arg(inputName, e.message));
        return kDataError;  // the half-written output is removed with its file
    } catch (const WriteError& e) {
        return cannotWrite(outName,
                           e.ofRow ? QStringLiteral("%1 %2：%3")
                                         .arg(inputName, ToQString(e.where), ToQString(e.reason))
                                   : ToQString(e.reason));
    } catch (const UnknownCardColumn& e) {
        return UsageError(QStringLiteral("--card-columns 中的“%1”不是表头中的列（表头有：%2）")
                              .arg(ToQString(e.name), ToQString(Joined(e.headers, "、"))));
    }
    if (!sink->finish()) {
        return cannotWrite(outName, ToQString(sink->failure()));
    }

    // The cards, then both files put in place: a run that fails leaves the old ones as they were.
    std::optional<FileBeside> pdf;
    if (!options.cards.isEmpty()) {
        pdf.emplace(options.cards);
        if (!pdf->ok()) {
            return cannotWrite(options.cards, pdf->error());
        }
        if (const auto failed = WriteJobCards(cards, pdf->descriptor())) {
            return cannotWrite(options.cards, *failed);
        }
    }
    if (outFile && !outFile->keep()) {
        return cannotWrite(options.output, outFile->error());
    }
    if (pdf && !pdf->keep()) {
        return cannotWrite(options.cards, pdf->error());
    }
    return summary.errors > 0 ? EXIT_FAILURE : EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char* argv[]) {
    Options options;
    QString cardColumns;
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
    for (const QString& name : cardColumns.split(u',', Qt::SkipEmptyParts)) {
        options.cardColumns << name.trimmed();
    }
    RemoveTemporariesOnSignals();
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
