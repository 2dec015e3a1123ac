// The plan flow's desktop on Linux with Qt: Qt's file dialogs (the desktop portal's where the
// program is sandboxed), a list in a dialog and message boxes for choosing and telling, a
// progress dialog over work on a thread of its own, GIO for the user's own program for a
// file, and the print dialog in front of the job cards' printing (qt_job_cards.h). Needs the
// program's QApplication; every window it raises is modal and gone again when it returns.
#pragma once

#include "platform/plan_desktop.h"

namespace vantrel::platform {

class QtPlanDesktop final : public PlanDesktop {
public:
    std::vector<std::string> chooseFiles(const std::string& title,
                                         std::span<const FileType> types) override;
    std::optional<std::size_t> chooseOne(const std::string& title, const std::string& prompt,
                                         std::span<const std::string> choices) override;
    // The suffix added is the chosen type's first pattern's ("*.xlsx" adds ".xlsx"), and
    // follows the type while the user switches; a type of "*" adds none.
    std::optional<std::string> chooseSaveFile(const std::string& title, const std::string& folder,
                                              const std::string& name,
                                              std::span<const FileType> types) override;
    // The work's exception, if it ends with one, comes out here once its thread has ended.
    // Should the event loop be left from outside (the application quitting), the work is
    // told it has been cancelled and waited for.
    void runWithProgress(const std::string& title,
                         const std::function<void(Progress&)>& work) override;
    SummaryChoice showSummary(const std::string& title, const std::string& text, bool canOpen,
                              bool canPrint) override;
    void showWarning(const std::string& title, const std::string& text) override;
    std::optional<std::string> openInUsersProgram(const std::string& path) override;
    // The pages go to the printer chosen through the print server, as `vantrel-plan
    // --print-cards` sends them, the copies asked for one after the other; printed to a
    // file, the file is that PDF.
    std::optional<std::string> printPages(const DrawPages& draw) override;
};

}  // namespace vantrel::platform
