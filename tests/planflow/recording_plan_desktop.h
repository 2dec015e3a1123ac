// A desktop for the plan flow that answers each dialog as the test has set it up and writes
// down every call, in order, as a line a test compares.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/plan_desktop.h"

namespace vantrel::planflow {

class RecordingPlanDesktop : public platform::PlanDesktop {
public:
    // The answers, taken in order.
    std::vector<std::string> files;                 // the open dialog's; empty: cancelled
    // A queued nullopt and an empty queue both give the flow nullopt, so a test need only queue
    // one explicitly when a later list is to be answered.
    std::deque<std::optional<std::size_t>> sheets;  // the sheet list's
    std::deque<std::optional<std::string>> saveAs;  // the save dialog's
    std::deque<platform::SummaryChoice> choices;    // the summary box's; then Close
    bool cancelOnProgress = false;                  // 取消 as soon as progress is told
    // Not used up: once set, every plan opened returns this same text, and nullopt stands for
    // success.
    std::optional<std::string> openFails;           // what opening a plan says
    std::optional<std::string> printFails;          // what printing says

    std::vector<std::string> calls;
    // Adds up over all print calls rather than starting again at each one.
    int pagesPrinted = 0;

    std::vector<std::string> chooseFiles(const std::string& title,
                                         std::span<const platform::FileType> types) override {
        std::string line = "open dialog “" + title + "”";
        for (const platform::FileType& type : types) {
            line += " " + type.name + " (";
            for (std::size_t i = 0; i < type.patterns.size(); ++i) {
                // The space goes before each pattern but the first, so patterns *.csv and *.xls
                // are recorded as (*.csv *.xls).
                line += (i > 0 ? " " : "") + type.patterns[i];
            }
            line += ")";
        }
        calls.push_back(line);
        return files;
    }
    std::optional<std::size_t> chooseOne(const std::string& title, const std::string& prompt,
                                         std::span<const std::string> listed) override {
        std::string line = "list “" + title + "” " + prompt;
        for (const std::string& choice : listed) {
            line += " [" + choice + "]";
        }
        calls.push_back(line);
        // Copied out before the pop below, which destroys the front element; front() on an empty
        // deque would be undefined, hence the check.
        const std::optional<std::size_t> answer = sheets.empty() ? std::nullopt : sheets.front();
        if (!sheets.empty()) {
            sheets.pop_front();
        }
        return answer;
    }
    std::optional<std::string> chooseSaveFile(const std::string& title, const std::string& folder,
                                              const std::string& name,
                                              std::span<const platform::FileType> types) override {
        std::string line = "save dialog “" + title + "” in " + folder + " as " + name;
        for (const platform::FileType& type : types) {
            line += " | " + type.name;
        }
        calls.push_back(line);
        const std::optional<std::string> answer = saveAs.empty() ? std::nullopt : saveAs.front();
        if (!saveAs.empty()) {
            saveAs.pop_front();
        }
        return answer;
    }
    void runWithProgress(const std::string& title,
                         const std::function<void(platform::Progress&)>& work) override {
        calls.push_back("progress “" + title + "”");
        // Lives only for this call, so the work must not keep the reference it is given.
        Told told(cancelOnProgress);
        work(told);
        // Only the last tell is recorded: tells of 1 of 3 and then 3 of 3 leave the single line
        // "progress told 3 of 3", and work that tells nothing leaves none.
        if (told.tells > 0) {
            calls.push_back("progress told " + std::to_string(told.last) + " of " +
                            std::to_string(told.all));
        }
    }
    platform::SummaryChoice showSummary(const std::string& title, const std::string& text,
                                        bool canOpen, bool canPrint) override {
        calls.push_back("summary “" + title + "” " + text + (canOpen ? " [打开计划]" : "") +
                        (canPrint ? " [打印任务卡]" : "") + " [关闭]");
        const platform::SummaryChoice choice =
            choices.empty() ? platform::SummaryChoice::Close : choices.front();
        if (!choices.empty()) {
            choices.pop_front();
        }
        return choice;
    }
    void showWarning(const std::string& title, const std::string& text) override {
        calls.push_back("warning “" + title + "” " + text);
    }
    std::optional<std::string> openInUsersProgram(const std::string& path) override {
        calls.push_back("open " + path);
        return openFails;
    }
    std::optional<std::string> printPages(const platform::DrawPages& draw) override {
        calls.push_back("print dialog");
        Pages pages;
        // The pages are drawn and counted even when printFails is set; the failure is only what is
        // returned afterwards.
        draw(pages);
        pagesPrinted += pages.count;
        return printFails;
    }

private:
    class Told : public platform::Progress {
    public:
        explicit Told(bool cancel) : cancel_(cancel) {}
        void tell(std::int64_t done, std::int64_t of) override {
            ++tells;
            last = done;
            all = of;
        }
        // Stays false until the first tell, so work that checks before telling anything still gets
        // under way.
        bool cancelled() const override { return cancel_ && tells > 0; }
        int tells = 0;
        std::int64_t last = 0;
        std::int64_t all = 0;

    private:
        bool cancel_;
    };
    // Counts the pages, every text measured as one point a character.
    class Pages : public platform::PageSurface {
    public:
        platform::TextExtent measure(std::u16string_view text,
                                     const platform::TextStyle& style) override {
            // Width grows with UTF-16 code units: four of them at 10 points give 40, then 10 and
            // 12 for the other two values, whatever fonts the machine has.
            return {static_cast<double>(text.size()) * style.points, style.points,
                    style.points * 1.2};
        }
        bool draw(const platform::Page&) override {
            ++count;
            return true;
        }
        int count = 0;
    };
};

}  // namespace vantrel::planflow
