// The plan flow through a recording desktop: every dialog asked in its order with its texts,
// what is written (and what is not: cancelled, refused, stopped), and the one box at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "planflow/plan_flow.h"
#include "recording_plan_desktop.h"
#include "scratch_folder.h"
#include "three_sheets.h"

namespace vantrel::planflow {
namespace {

using plan::ReadBytes;
using plan::ScratchFolder;
using plan::WriteBytes;
using platform::SummaryChoice;

// Runs RunPlanFlow against a desktop that answers from lists set beforehand and records each call
// as text. A test writes its inputs to a scratch folder, sets the answers (files, sheets, saveAs,
// choices), runs the flow, then compares the exit code, the recorded calls and what the folder
// holds. An answer left unset stands for a cancelled dialog. The expected texts are matched to the
// letter, so a change of wording in the flow has to be made here too.
const std::string kHeader = "订单号,length,loss,take_up,elastic,circumference,beams\n";
const std::string kOpenDialog =
    "open dialog “选择要计算的工作簿” 工作簿和表格 (*.xlsx *.xlsm *.xls *.ods *.csv *.txt) "
    "所有文件 (*)";

// GoogleTest builds a new fixture for each test, so folder and recorder start empty. Within a test
// only the recorder is replaced, which drops its calls and answers; files written earlier stay in
// the folder.
class PlanFlow : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(dir.valid()); }
    std::string saveDialog(const std::string& proposed) const {
        return "save dialog “保存整经计划” in " + dir.path() + " as " + proposed +
               " | Excel 工作簿 | CSV 文件";
    }

    ScratchFolder dir;
    RecordingPlanDesktop desktop;
};

TEST_F(PlanFlow, a_file_given_is_saved_where_asked_and_summed_up_in_one_box) {
    const struct {
        const char* name;
        std::string rows;
        const char* summary;
        const char* told;
    } cases[] = {
        {"every row worked out", "A-1,100,5,1,1,1,1\nA-2,500,5,1.2,1.5,0.5,4\n",
         "已计算 2 行，全部完成。", "progress told 2 of 2"},
        {"rows in error named by their lines",
         "A-1,100,5,1,1,1,1\nA-2,abc,5,1,1,1,1\nA-3,100,5,1,1,1,x\n",
         "已计算 3 行；2 行有误（第 3、4 行），见“计算说明”列。", "progress told 3 of 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop = RecordingPlanDesktop();
        const std::string input = dir.write("五月 订单.csv", kHeader + c.rows);
        const std::string output = dir.filePath("五月 订单（整经计划）.xlsx");
        desktop.saveAs = {output};
        // Rows in error do not make the run fail: the plan is still written and the code is 0 in
        // both cases.
        EXPECT_EQ(RunPlanFlow(desktop, {input}), 0);
        // Comparing the whole list also proves what was not asked: no open dialog, since a file
        // was given, and no sheet list.
        EXPECT_EQ(
            desktop.calls,
            (std::vector<std::string>{
                saveDialog("五月 订单（整经计划）.xlsx"), "progress “Vantrel 整经计划”", c.told,
                std::string("summary “Vantrel 整经计划” ") + c.summary +
                    "\n计划已保存为“五月 订单（整经计划）.xlsx”。 [打开计划] [打印任务卡] "
                    "[关闭]"}));
        // An .xlsx is a ZIP package, and those begin with the letters PK.
        EXPECT_EQ(ReadBytes(output).substr(0, 2), "PK");
        // Removed so that the next case cannot pass on this one's output.
        std::filesystem::remove(plan::PathOf(output));
    }
}

TEST_F(PlanFlow, no_file_given_asks_for_them_and_cancelling_a_dialog_writes_nothing) {
    // The open dialog cancelled: nothing else.
    EXPECT_EQ(RunPlanFlow(desktop, {}), 0);
    EXPECT_EQ(desktop.calls, std::vector<std::string>{kOpenDialog});

    // The save dialog cancelled: no box, nothing written.
    const std::string input = dir.write("jobs.csv", kHeader + "A-1,100,5,1,1,1,1\n");
    desktop = RecordingPlanDesktop();
    desktop.files = {input};
    // Cancelling once a file has been chosen gives 1, while cancelling the open dialog above gives
    // 0.
    EXPECT_EQ(RunPlanFlow(desktop, {}), 1);
    EXPECT_EQ(desktop.calls,
              (std::vector<std::string>{kOpenDialog, saveDialog("jobs（整经计划）.xlsx")}));

    // The sheet list cancelled: no save dialog.
    const std::string book = dir.write("book.xls", ThreeSheets());
    desktop = RecordingPlanDesktop();
    // The book is passed in, so the sheet list is the first thing asked; with no sheet answer set
    // it counts as cancelled.
    EXPECT_EQ(RunPlanFlow(desktop, {book}), 1);
    ASSERT_EQ(desktop.calls.size(), 1U);
    EXPECT_EQ(desktop.calls[0].rfind("list “选择工作表”", 0), 0U) << desktop.calls[0];
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"book.xls", "jobs.csv"}));
}

TEST_F(PlanFlow, a_workbook_with_several_sheets_with_the_header_asks_which) {
    const std::string book = dir.write("三台机.xls", ThreeSheets());
    // The proposal is an .xlsx, but the name given back ends in .csv, so the output is plain text
    // that can be searched for row names below.
    const std::string output = dir.filePath("plan.csv");
    desktop.sheets = {1};
    desktop.saveAs = {output};
    EXPECT_EQ(RunPlanFlow(desktop, {book}), 0);
    ASSERT_GE(desktop.calls.size(), 2U);
    EXPECT_EQ(desktop.calls[0],
              "list “选择工作表” “三台机.xls”中有 2 个工作表有表头，请选择要计算的一个： "
              "[一号机] [二号机]");
    EXPECT_EQ(desktop.calls[1], saveDialog("三台机（整经计划）.xlsx"));
    const std::string written = ReadBytes(output);
    // Two checks are needed: B-2 shows that the chosen sheet was worked out, the absence of A-1
    // that no other sheet's rows came along.
    EXPECT_NE(written.find("B-2"), std::string::npos) << written;
    EXPECT_EQ(written.find("A-1"), std::string::npos) << written;
    EXPECT_NE(desktop.calls.back().find("已计算 2 行，全部完成。"), std::string::npos);
}

TEST_F(PlanFlow, a_refusal_is_the_command_lines_sentence_in_a_warning_and_the_old_file_stays) {
    const std::string good = dir.write("jobs.csv", kHeader + "A-1,100,5,1,1,1,1\n");
    const std::string old = dir.write("old.csv", "old contents");
    // The inputs are written while this table is built, so notes.csv is there from the first case
    // on and belongs in the final listing.
    const struct {
        const char* name;
        std::string input;
        std::string output;
        std::string said;
    } cases[] = {
        {"a file that is not there", dir.filePath("五月订单.xlsx"), old,
         "无法读取“" + dir.filePath("五月订单.xlsx") + "”：文件不存在"},
        {"no header", dir.write("notes.csv", "a,b\n1,2\n"), old,
         dir.filePath("notes.csv") + " 前 2 行中没有表头"},
        {"a folder that is not there", good, dir.filePath("无此文件夹/plan.csv"),
         "无法写入“" + dir.filePath("无此文件夹/plan.csv") + "”：文件夹不存在"},
        {"the input itself", good, good, "不能写到输入文件“" + good + "”上"},
        {"an output neither CSV nor a workbook", good, dir.filePath("plan.pdf"),
         "输出文件“" + dir.filePath("plan.pdf") + "”的扩展名应为 .csv 或 .xlsx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop = RecordingPlanDesktop();
        desktop.saveAs = {c.output};
        EXPECT_EQ(RunPlanFlow(desktop, {c.input}), 1);
        ASSERT_FALSE(desktop.calls.empty());
        const std::string& last = desktop.calls.back();
        EXPECT_EQ(last.rfind("warning “Vantrel 整经计划” ", 0), 0U) << last;
        // Searched for rather than compared whole, as the warning may say more around the
        // sentence.
        EXPECT_NE(last.find(c.said), std::string::npos) << last;
        EXPECT_EQ(ReadBytes(old), "old contents");
    }
    // No plan.csv, plan.pdf or new folder has appeared, so a refused run leaves nothing behind.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"jobs.csv", "notes.csv", "old.csv"}));
}

TEST_F(PlanFlow, cancelling_the_progress_writes_nothing_and_leaves_no_temporary_file) {
    std::string rows = kHeader;
    // Enough rows to make the file long, so that progress is told, and can be cancelled, while
    // they are still being counted.
    for (int i = 0; i < 100'000; ++i) {
        rows += "A-" + std::to_string(i) + ",100,5,1,1,1,1\n";
    }
    const std::string input = dir.write("long.csv", rows);
    const std::string old = dir.write("plan.xlsx", "old contents");
    desktop.saveAs = {old};
    desktop.cancelOnProgress = true;
    EXPECT_EQ(RunPlanFlow(desktop, {input}), 1);
    // Save dialog, progress and one report: after a cancel no summary box follows.
    ASSERT_EQ(desktop.calls.size(), 3U);
    EXPECT_EQ(desktop.calls[1], "progress “Vantrel 整经计划”");
    EXPECT_EQ(desktop.calls[2].rfind("progress told ", 0), 0U) << desktop.calls[2];
    // (Stopped while the rows were still being counted, before any was worked out.)
    EXPECT_EQ(desktop.calls[2], "progress told 0 of 0");
    // The user had picked this file as the target, yet it keeps its contents because the run was
    // stopped.
    EXPECT_EQ(ReadBytes(old), "old contents");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"long.csv", "plan.xlsx"}));
}

TEST_F(PlanFlow, several_files_are_worked_in_turn_and_told_in_one_box_a_line_each) {
    const std::string first = dir.write("一号.csv", kHeader + "A-1,100,5,1,1,1,1\n");
    const std::string missing = dir.filePath("二号.csv");
    const std::string third =
        dir.write("三号.csv", kHeader + "C-1,100,5,1,1,1,1\nC-2,x,5,1,1,1,1\n");
    desktop.files = {first, missing, third};
    // Answers are used up in the order the dialogs appear. The missing second file never reaches
    // its dialog, so the nullopt cancels the third file's.
    desktop.saveAs = {dir.filePath("一号计划.xlsx"), std::nullopt};  // none asked for the second
    // One file refused or cancelled is enough for 1, even though the first plan was written.
    EXPECT_EQ(RunPlanFlow(desktop, {}), 1);
    ASSERT_FALSE(desktop.calls.empty());
    EXPECT_EQ(desktop.calls.back(),
              "summary “Vantrel 整经计划” 一号.csv：已计算 1 行，全部完成。\n"
              "无法读取“" +
                  missing +
                  "”：文件不存在\n"
                  "三号.csv：已取消，没有写出文件。 [打开计划] [打印任务卡] [关闭]");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"一号.csv", "一号计划.xlsx", "三号.csv"}));
}

TEST_F(PlanFlow, the_box_opens_the_plan_or_prints_the_cards_and_comes_back_after_printing) {
    const std::string input =
        dir.write("jobs.csv", kHeader + "A-1,100,5,1,1,1,1\nA-2,200,5,1,1,1,1\n");
    const std::string output = dir.filePath("plan.xlsx");
    desktop.saveAs = {output};
    // Printing brings the same box back, so a second choice is needed to end the run.
    desktop.choices = {SummaryChoice::PrintCards, SummaryChoice::OpenPlan};
    desktop.printFails = "无法打印：本机没有设置默认打印机。";
    EXPECT_EQ(RunPlanFlow(desktop, {input}), 0);
    // In order: save dialog, progress, its report, the box, print dialog, warning, the box again,
    // the plan opened. The size is asserted first because the indexes below rely on it.
    ASSERT_EQ(desktop.calls.size(), 8U);
    EXPECT_EQ(desktop.calls[4], "print dialog");
    EXPECT_EQ(desktop.calls[5], "warning “Vantrel 整经计划” 无法打印：本机没有设置默认打印机。");
    EXPECT_EQ(desktop.calls[6], desktop.calls[3]) << "the box again";
    EXPECT_EQ(desktop.calls[7], "open " + output);
    EXPECT_EQ(desktop.pagesPrinted, 1);  // two cards, six to a page
}

TEST(ProposedName, the_inputs_name_without_its_suffix_marked_as_the_plan) {
    EXPECT_EQ(ProposedName("/home/a/五月订单.xlsx"), "五月订单（整经计划）.xlsx");
    EXPECT_EQ(ProposedName("jobs.csv"), "jobs（整经计划）.xlsx");
    // The dot in the folder name must not be taken for the start of a suffix.
    EXPECT_EQ(ProposedName("/a.b/订单"), "订单（整经计划）.xlsx");
}

}  // namespace
}  // namespace vantrel::planflow
