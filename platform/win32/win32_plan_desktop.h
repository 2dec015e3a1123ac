// The plan flow's desktop on Windows (platform/plan_desktop.h): the common item dialogs to open
// and save, a list box in a dialog of its own for the sheet, a progress dialog pumped while
// the work runs on a thread, a task dialog for the summary, MessageBoxW for warnings,
// ShellExecuteW for the user's program and the print dialog over the GDI job cards. COM and
// the DLLs that only this flow needs (ole32, shell32, comdlg32, the spooler, the task dialog of
// common controls 6) are looked up when the flow starts, not linked: the calculator's window
// starts without them. Texts in UTF-8 in the seam, UTF-16 to Windows.
#pragma once

#include <string>
#include <vector>

#include "platform/plan_desktop.h"

namespace vantrel::platform {

class Win32PlanDesktop final : public PlanDesktop {
public:
    // COM, single-threaded, on the calling thread, for as long as this is held; every method is
    // called on that thread.
    Win32PlanDesktop();
    ~Win32PlanDesktop() override;
    Win32PlanDesktop(const Win32PlanDesktop&) = delete;
    Win32PlanDesktop& operator=(const Win32PlanDesktop&) = delete;

    std::vector<std::string> chooseFiles(const std::string& title,
                                         std::span<const FileType> types) override;
    std::optional<std::size_t> chooseOne(const std::string& title, const std::string& prompt,
                                         std::span<const std::string> choices) override;
    std::optional<std::string> chooseSaveFile(const std::string& title, const std::string& folder,
                                              const std::string& name,
                                              std::span<const FileType> types) override;
    void runWithProgress(const std::string& title,
                         const std::function<void(Progress&)>& work) override;
    SummaryChoice showSummary(const std::string& title, const std::string& text, bool canOpen,
                              bool canPrint) override;
    void showWarning(const std::string& title, const std::string& text) override;
    std::optional<std::string> openInUsersProgram(const std::string& path) override;
    std::optional<std::string> printPages(const DrawPages& draw) override;

private:
    bool comStarted_ = false;
};

}  // namespace vantrel::platform
