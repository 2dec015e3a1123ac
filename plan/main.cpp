// vantrel-plan: the day's warping jobs from a spreadsheet, each row worked out by the window's
// own rules, written back as CSV or .xlsx, and printed as job cards if asked.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "plan/plan_file.h"
#include "plan/text.h"
#include "plan/utf8.h"
#include "plan/work/run.h"
#include "plan/write/cards.h"
#include "plan/write/sinks.h"
#include "platform/job_cards.h"
#include "platform/plan_system.h"
#include "platform/text_codec.h"
#include "settings/settings.h"

namespace {

using namespace vantrel::plan;

const char* const kUsageLine =
    "用法：vantrel-plan 输入文件 [-o 输出文件] [--encoding 编码] [--sheet 工作表] "
    "[--cards 任务卡.pdf] [--print-cards [--printer 打印机]] [--card-columns 列名,...]\n";

// `text` in UTF-8.
void Say(const std::string& text) {
    vantrel::platform::WriteToStandardError("vantrel-plan：" + text + "\n");
}

int UsageError(const std::string& text) {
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

// In UTF-8, as the arguments were given.
struct Options {
    std::string input;
    std::string output;
    std::string encoding;
    std::string sheet;
    std::string cards;
    bool printCards = false;
    std::string printer;  // empty: the default printer
    std::vector<std::string> cardColumns;
};

int Run(const Options& options) {
    const bool fromStdin = options.input == "-";
    const std::string inputName = InputName(options.input);
    const std::string outSuffix = Suffix(options.output);
    if (!options.output.empty() && outSuffix != "csv" && outSuffix != "xlsx") {
        return UsageError(Formatted("输出文件“%1”的扩展名应为 .csv 或 .xlsx", options.output));
    }
    if (!options.cards.empty()) {
        if (const auto why = vantrel::platform::WhyNoCardPdf()) {
            return UsageError(*why);  // the system writes no PDF of its own (Windows)
        }
        if (Suffix(options.cards) != "pdf") {
            return UsageError(Formatted("任务卡文件“%1”的扩展名应为 .pdf", options.cards));
        }
    }
    // The encoding's name as the CSV reader and writer take it; one the system has no
    // decoder or encoder for is a usage error.
    const std::string& encoding = options.encoding;
    if (!encoding.empty() && (vantrel::platform::OpenTextDecoder(encoding) == nullptr ||
                              vantrel::platform::OpenTextEncoder(encoding) == nullptr)) {
        return UsageError(Formatted("不认识的编码“%1”", encoding));
    }
    for (const std::string& written : {options.output, options.cards}) {
        if (!fromStdin && !written.empty() && vantrel::platform::SameFile(written, options.input)) {
            return UsageError(Formatted("不能写到输入文件“%1”上", written));
        }
    }

    // The cards are drawn by the system's means, made ready first: without a face for
    // Chinese they would show boxes, so the run stops before it writes anything.
    std::optional<vantrel::platform::CardDrawing> drawing;
    const bool drawsCards = !options.cards.empty() || options.printCards;
    if (drawsCards) {
        drawing.emplace(Say);
        if (const auto why = drawing->unavailable()) {
            Say(options.cards.empty() ? Formatted("无法打印任务卡：%1", *why)
                                      : Formatted("无法写出任务卡“%1”：%2", options.cards, *why));
            return kCannotCreate;
        }
    }

    // The rows, then the cards, then both files put in place: a run that fails leaves the
    // old ones as they were.
    std::vector<CardJob> cards;
    PlanFileRequest request;
    request.input = options.input;
    request.output = options.output;
    request.sheet = options.sheet;
    request.encoding = encoding;
    request.run.cards = drawsCards ? &cards : nullptr;
    request.run.cardColumns = options.cardColumns;
    request.run.onError = [&](const std::string& where, const std::vector<std::string>& notes) {
        Say(Formatted("%1 %2：%3", inputName, where, Joined(notes, "；")));
    };
    request.run.onNotice = [&](const std::string& message) {
        Say(Formatted("%1：%2", inputName, message));
    };
    auto cannotWrite = [&](const std::string& name, const std::string& reason) {
        Say(Formatted("无法写入“%1”：%2", name, reason));
        return kCannotCreate;
    };
    std::vector<Card> laidOut;
    const vantrel::platform::DrawPages drawCards = [&](vantrel::platform::PageSurface& surface) {
        DrawJobCards(laidOut, surface);
    };
    std::optional<vantrel::platform::FileBeside> pdf;
    request.beforeKeeping = [&]() -> std::optional<int> {
        laidOut.reserve(cards.size());
        for (const CardJob& job : cards) {
            laidOut.push_back(CardOf(job));
        }
        if (!options.cards.empty()) {
            pdf.emplace(options.cards);
            if (!pdf->ok()) {
                return cannotWrite(options.cards, pdf->error());
            }
            if (const auto failed = drawing->writePdf(drawCards, pdf->descriptor())) {
                return cannotWrite(options.cards, *failed);
            }
        }
        return std::nullopt;
    };
    PlanFileResult result;
    try {
        result = PlanFile(request, Say);
    } catch (const UnknownCardColumn& e) {
        return UsageError(Formatted("--card-columns 中的“%1”不是表头中的列（表头有：%2）", e.name,
                                    Joined(e.headers, "、")));
    }
    if (result.status != EXIT_SUCCESS && result.status != EXIT_FAILURE) {
        return result.status;
    }
    if (pdf && !pdf->keep()) {
        return cannotWrite(options.cards, pdf->error());
    }
    if (options.printCards) {
        if (const auto failed = drawing->print(drawCards, options.printer)) {
            Say(*failed);
            return kCannotPrint;
        }
    }
    return result.status;
}

}  // namespace

// The arguments as the system starts a program with them: bytes on POSIX, UTF-16 on Windows.
#ifdef _WIN32
int wmain(int argc, wchar_t* argv[]) {
#else
int main(int argc, char* argv[]) {
#endif
    Options options;
    std::string cardColumns;
    bool inputGiven = false;
    bool endOfOptions = false;
    vantrel::platform::BinaryStandardStreams();
    const std::vector<std::string> arguments = vantrel::platform::Arguments(argc, argv);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        auto value = [&](std::string_view name) -> std::optional<std::string> {
            if (i + 1 >= arguments.size()) {
                UsageError(Formatted("%1 后面缺少值", name));
                return std::nullopt;
            }
            return arguments[++i];
        };
        if (!endOfOptions && arg == "--help") {
            PrintHelp();
            return EXIT_SUCCESS;
        }
        if (!endOfOptions && arg == "--version") {
            std::printf("vantrel-plan %.*s\n", static_cast<int>(vantrel::settings::Version.size()),
                        vantrel::settings::Version.data());
            return EXIT_SUCCESS;
        }
        std::string* field = nullptr;
        if (!endOfOptions && (arg == "-o" || arg == "--output")) {
            field = &options.output;
        } else if (!endOfOptions && arg == "--encoding") {
            field = &options.encoding;
        } else if (!endOfOptions && arg == "--sheet") {
            field = &options.sheet;
        } else if (!endOfOptions && arg == "--cards") {
            field = &options.cards;
        } else if (!endOfOptions && arg == "--print-cards") {
            options.printCards = true;
            continue;
        } else if (!endOfOptions && arg == "--printer") {
            field = &options.printer;
        } else if (!endOfOptions && arg == "--card-columns") {
            field = &cardColumns;
        } else if (!endOfOptions && arg == "--") {
            endOfOptions = true;
            continue;
        } else if (!endOfOptions && arg.starts_with('-') && arg != "-") {
            return UsageError(Formatted("不认识的选项“%1”", arg));
        } else if (inputGiven) {
            return UsageError("只能给一个输入文件");
        } else {
            options.input = arg;
            inputGiven = true;
            continue;
        }
        const std::optional<std::string> got = value(arg);
        if (!got) {
            return kUsage;
        }
        *field = *got;
    }
    if (!inputGiven) {
        return UsageError("没有给出输入文件");
    }
    if (!options.printer.empty() && !options.printCards) {
        return UsageError("--printer 只能与 --print-cards 一起使用");
    }
    // The names between commas, blanks around them dropped; nothing between two commas is no
    // name, but blanks alone are an empty one.
    for (std::size_t start = 0; start < cardColumns.size();) {
        const std::size_t comma = std::min(cardColumns.find(',', start), cardColumns.size());
        if (comma > start) {
            options.cardColumns.push_back(
                Trimmed(std::string_view(cardColumns).substr(start, comma - start)));
        }
        start = comma + 1;
    }
    vantrel::platform::RemoveTemporariesOnInterrupt();
    // The readers bound what a file can make them hold; should one still ask for more than
    // the machine gives, the run is refused like any unreadable input, after Run's files
    // beside their destinations have been removed on the way out.
    const std::string inputName = options.input == "-" ? std::string("标准输入") : options.input;
    try {
        return Run(options);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    } catch (const std::exception& e) {
        // A fault of the program's own that a file brought out: still no signal, and nothing
        // left half-written.
        Say(Formatted("%1：读取时程序出错（%2），请把这个文件报告给开发者", inputName,
                      CleanUtf8(e.what())));
        return kDataError;
    }
    Say(Formatted("%1：读取它所需的内存超出了本机能给的（文件中的某个数量或大小过大）", inputName));
    return kDataError;
}
