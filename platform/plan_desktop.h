// What the plan flow asks of a desktop, for people who never open a terminal: the desktop's own
// open and save dialogs, a list to choose a sheet from, a progress window over work done on
// another thread, boxes, the user's own program for a file, and the print dialog for the job
// cards. Texts and paths in UTF-8. Each desktop has a binding of its own (platform/qt/ on
// Linux); the flow reaches the desktop through this class only, so that tests can stand in for
// it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/job_cards.h"

namespace vantrel::platform {

// A line of a file dialog's list of types: "工作簿和表格" with "*.xlsx", "*.csv"...
struct FileType {
    std::string name;
    std::vector<std::string> patterns;
};

// The progress window as the work sees it, from the thread the work runs on.
class Progress {
public:
    virtual ~Progress() = default;
    // Rows done of all the rows (both 0 while not known yet), as often as the work likes.
    virtual void tell(std::int64_t done, std::int64_t all) = 0;
    // Whether 取消 has been pressed.
    virtual bool cancelled() const = 0;
};

// The summary box's buttons.
enum class SummaryChoice { OpenPlan, PrintCards, Close };

class PlanDesktop {
public:
    virtual ~PlanDesktop() = default;

    // The open dialog: the files chosen, several if the user likes; none when cancelled.
    virtual std::vector<std::string> chooseFiles(const std::string& title,
                                                 std::span<const FileType> types) = 0;

    // A list of `choices` to pick one from, the first preselected: the index of the one
    // picked, or none when cancelled.
    virtual std::optional<std::size_t> chooseOne(const std::string& title,
                                                 const std::string& prompt,
                                                 std::span<const std::string> choices) = 0;

    // The save dialog, opened in `folder` with `name` proposed and the first type chosen; the
    // type's suffix is added to a name typed without one, and replacing a file that is there
    // is asked by the dialog, as usual. The path chosen, or none when cancelled.
    virtual std::optional<std::string> chooseSaveFile(const std::string& title,
                                                      const std::string& folder,
                                                      const std::string& name,
                                                      std::span<const FileType> types) = 0;

    // Runs `work` on a thread of its own and returns when it has ended, the desktop answering
    // its events meanwhile. Once the work has lasted half a second, a window titled `title`
    // shows its progress (rows done of rows) with 取消.
    virtual void runWithProgress(const std::string& title,
                                 const std::function<void(Progress&)>& work) = 0;

    // The box with what happened: `text`, with 打开计划 (where `canOpen`), 打印任务卡 (where
    // `canPrint`) and 关闭. The button pressed; Close when the box is closed otherwise.
    virtual SummaryChoice showSummary(const std::string& title, const std::string& text,
                                      bool canOpen, bool canPrint) = 0;

    // A warning box with OK.
    virtual void showWarning(const std::string& title, const std::string& text) = 0;

    // Opens the file in the program the user's desktop opens its type with: nothing when it
    // did, else why not, in Chinese.
    virtual std::optional<std::string> openInUsersProgram(const std::string& path) = 0;

    // The print dialog, then `draw`'s pages on the printer chosen there: nothing when they
    // were printed or the dialog was cancelled, else why not, in Chinese.
    virtual std::optional<std::string> printPages(const DrawPages& draw) = 0;
};

}  // namespace vantrel::platform
