#include "planflow/plan_flow.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

#include "plan/plan_file.h"
#include "plan/read/workbooks.h"
#include "plan/text.h"
#include "plan/utf8.h"
#include "plan/write/cards.h"
#include "platform/plan_system.h"

namespace vantrel::planflow {
namespace {

using platform::FileType;
using platform::PlanDesktop;

const FileType kInputTypes[] = {
    {"工作簿和表格", {"*.xlsx", "*.xlsm", "*.xls", "*.ods", "*.csv", "*.txt"}},
    {"所有文件", {"*"}},
};
const FileType kOutputTypes[] = {
    {"Excel 工作簿", {"*.xlsx"}},
    {"CSV 文件", {"*.csv"}},
};
// Rows in error named in the box, at most; the rest are in the plan's notes.
constexpr std::size_t kLinesNamed = 10;

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// What became of one file.
struct Outcome {
    enum class Kind { Planned, Refused, Cancelled } kind = Kind::Cancelled;
    std::string input;
    std::string output;
    plan::RunSummary summary;
    std::vector<std::string> said;  // the refusal, as vantrel-plan prints it
    std::vector<plan::Card> cards;
};

// "已计算 118 行；2 行有误（第 5、9 行），见“计算说明”列。"
std::string Worked(const plan::RunSummary& summary) {
    if (summary.errors == 0) {
        return plan::Formatted("已计算 %1 行，全部完成。", summary.rows);
    }
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < summary.errorLines.size() && i < kLinesNamed; ++i) {
        lines.push_back(std::to_string(summary.errorLines[i]));
    }
    const bool more = summary.errors > static_cast<std::int64_t>(lines.size());
    return plan::Formatted("已计算 %1 行；%2 行有误（第 %3 行%4），见“计算说明”列。", summary.rows,
                           summary.errors, plan::Joined(lines, "、"), more ? "等" : "");
}

std::string FileName(const std::string& path) {
    return Utf8Of(PathOf(path).filename());
}

class Flow {
public:
    explicit Flow(PlanDesktop& desktop) : desktop_(desktop) {}

    Outcome work(const std::string& input) {
        Outcome outcome;
        outcome.input = input;
        auto refuse = [&](std::string text) {
            outcome.kind = Outcome::Kind::Refused;
            outcome.said.push_back(std::move(text));
            return outcome;
        };

        // The input first, so that one that cannot be read asks nothing more.
        bool workbook = false;
        {
            platform::Input opened = platform::OpenInput(input);
            if (!opened.file) {
                return refuse(opened.failedToKeep
                                  ? plan::Formatted("无法读取“%1”：无法把它存入临时文件（%2）",
                                                    input, opened.failure)
                                  : plan::Formatted("无法读取“%1”：%2", input, opened.failure));
            }
            const plan::FileKind kind = plan::SniffFile(opened.file.get()).kind;
            workbook = kind != plan::FileKind::Text && kind != plan::FileKind::Other;
        }

        // The sheet, where the workbook has more than one with the header.
        std::string sheet;
        if (workbook) {
            std::vector<std::string> sheets;
            try {
                sheets = plan::SheetsWithHeader(input);
            } catch (const plan::ReadError&) {
                // Refused below, in the words of the whole run.
            } catch (const std::bad_alloc&) {
            } catch (const std::length_error&) {
            }
            if (sheets.size() > 1) {
                const std::optional<std::size_t> chosen = desktop_.chooseOne(
                    "选择工作表",
                    plan::Formatted("“%1”中有 %2 个工作表有表头，请选择要计算的一个：",
                                    FileName(input), sheets.size()),
                    sheets);
                if (!chosen || *chosen >= sheets.size()) {
                    return outcome;
                }
                sheet = sheets[*chosen];
            }
        }

        // Where the plan goes: beside the input, unless the user says otherwise.
        const std::optional<std::string> output = desktop_.chooseSaveFile(
            "保存整经计划", Utf8Of(PathOf(input).parent_path()), ProposedName(input), kOutputTypes);
        if (!output) {
            return outcome;
        }
        outcome.output = *output;
        const std::string suffix = plan::Suffix(*output);
        if (suffix != "csv" && suffix != "xlsx") {
            return refuse(plan::Formatted("输出文件“%1”的扩展名应为 .csv 或 .xlsx", *output));
        }
        if (platform::SameFile(*output, input)) {
            return refuse(plan::Formatted("不能写到输入文件“%1”上", *output));
        }

        // The rows, worked out on a thread of their own behind the progress window.
        std::vector<plan::CardJob> cards;
        plan::PlanFileRequest request;
        request.input = input;
        request.output = *output;
        request.sheet = sheet;
        request.run.cards = &cards;
        plan::PlanFileResult result;
        std::vector<std::string> said;
        desktop_.runWithProgress(kTitle, [&](platform::Progress& progress) {
            request.run.onProgress = [&](std::int64_t done, std::int64_t all) {
                progress.tell(done, all);
                return !progress.cancelled();
            };
            const std::string name = plan::InputName(input);
            try {
                result =
                    plan::PlanFile(request, [&](const std::string& text) { said.push_back(text); });
            } catch (const plan::UnknownCardColumn&) {
                // (No card columns are asked for here.)
                result.status = plan::kDataError;
            } catch (const std::bad_alloc&) {
                said.push_back(plan::Formatted(
                    "%1：读取它所需的内存超出了本机能给的（文件中的某个数量或大小过大）", name));
                result.status = plan::kDataError;
            } catch (const std::length_error&) {
                said.push_back(plan::Formatted(
                    "%1：读取它所需的内存超出了本机能给的（文件中的某个数量或大小过大）", name));
                result.status = plan::kDataError;
            } catch (const std::exception& e) {
                said.push_back(plan::Formatted("%1：读取时程序出错（%2），请把这个文件报告给开发者",
                                               name, plan::CleanUtf8(e.what())));
                result.status = plan::kDataError;
            }
        });
        if (result.status == plan::kCancelled) {
            return outcome;
        }
        if (result.status != 0 && result.status != 1) {
            outcome.kind = Outcome::Kind::Refused;
            outcome.said = std::move(said);
            return outcome;
        }
        outcome.kind = Outcome::Kind::Planned;
        outcome.summary = result.summary;
        outcome.cards.reserve(cards.size());
        for (const plan::CardJob& job : cards) {
            outcome.cards.push_back(plan::CardOf(job));
        }
        return outcome;
    }

private:
    PlanDesktop& desktop_;
};

}  // namespace

std::string ProposedName(const std::string& input) {
    return Utf8Of(PathOf(input).stem()) + "（整经计划）.xlsx";
}

int RunPlanFlow(PlanDesktop& desktop, const std::vector<std::string>& files) {
    std::vector<std::string> inputs = files;
    if (inputs.empty()) {
        inputs = desktop.chooseFiles("选择要计算的工作簿", kInputTypes);
        if (inputs.empty()) {
            return 0;  // cancelled: nothing written
        }
    }
    Flow flow(desktop);
    std::vector<Outcome> outcomes;
    for (const std::string& input : inputs) {
        outcomes.push_back(flow.work(input));
    }

    bool allPlanned = true;
    std::vector<std::string> lines;
    std::vector<std::string> written;
    std::vector<plan::Card> cards;
    for (Outcome& outcome : outcomes) {
        switch (outcome.kind) {
            case Outcome::Kind::Planned:
                lines.push_back(inputs.size() == 1
                                    ? Worked(outcome.summary)
                                    : FileName(outcome.input) + "：" + Worked(outcome.summary));
                written.push_back(outcome.output);
                for (plan::Card& card : outcome.cards) {
                    cards.push_back(std::move(card));
                }
                break;
            case Outcome::Kind::Refused:
                allPlanned = false;
                lines.push_back(plan::Joined(outcome.said, "\n"));
                break;
            case Outcome::Kind::Cancelled:
                allPlanned = false;
                lines.push_back(FileName(outcome.input) + "：已取消，没有写出文件。");
                break;
        }
    }
    // One file: refused, a warning; cancelled, nothing more to say.
    if (outcomes.size() == 1 && outcomes[0].kind != Outcome::Kind::Planned) {
        if (outcomes[0].kind == Outcome::Kind::Refused) {
            desktop.showWarning(kTitle, lines[0]);
        }
        return 1;
    }
    if (inputs.size() == 1) {
        lines.push_back(plan::Formatted("计划已保存为“%1”。", FileName(written[0])));
    }
    const std::string text = plan::Joined(lines, "\n");
    const platform::DrawPages draw = [&](platform::PageSurface& surface) {
        plan::DrawJobCards(cards, surface);
    };
    for (;;) {
        const platform::SummaryChoice choice =
            desktop.showSummary(kTitle, text, !written.empty(), !cards.empty());
        if (choice == platform::SummaryChoice::OpenPlan) {
            for (const std::string& path : written) {
                if (const std::optional<std::string> failed = desktop.openInUsersProgram(path)) {
                    desktop.showWarning(kTitle, *failed);
                }
            }
            break;
        }
        if (choice == platform::SummaryChoice::PrintCards) {
            if (const std::optional<std::string> failed = desktop.printPages(draw)) {
                desktop.showWarning(kTitle, *failed);
            }
            continue;  // the box again: the plan may still be opened
        }
        break;
    }
    return allPlanned ? 0 : 1;
}

}  // namespace vantrel::planflow
