// The planner's job cards printed by the Win32 binding of platform/job_cards.h: through GDI to
// the private CUPS queue the test command makes, which Wine offers as its default printer (one
// job each time, a page for every six cards), and a printer not there refused in the words the
// Linux binding uses.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/job_cards.h"
#include "platform/win32/win32_plan_failures.h"
#include "sample_cards.h"

namespace vantrel {
namespace {

std::wstring Environment(const wchar_t* name) {
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length < 1024 ? std::wstring(value, length) : std::wstring();
}

// The job files the private print queue has written so far, oldest first by number.
std::vector<std::wstring> PrintJobs(const std::wstring& folder) {
    std::vector<std::wstring> jobs;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\job-*.pdf").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            jobs.emplace_back(found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return jobs;
}

// The pages of a job as the printer driver wrote it (PostScript under Wine): its "%%Page:"
// comments.
int PagesOf(const std::wstring& path) {
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    std::string line;
    int pages = 0;
    while (std::getline(file, line)) {
        pages += line.starts_with("%%Page:") ? 1 : 0;
    }
    return pages;
}

// Thirteen cards: two full pages and one card on a third.
std::vector<plan::Card> ThirteenCards() {
    std::vector<plan::Card> cards = test::SampleCards();
    const std::vector<plan::Card> more = test::SampleCards();
    cards.insert(cards.end(), more.begin(), more.end());
    cards.push_back(more.front());
    return cards;
}

TEST(CardPrinting, cards_reach_the_default_printer_or_the_one_named_a_page_per_six) {
    const std::wstring unixFolder = Environment(L"VANTREL_TEST_PRINT_DIR");
    if (unixFolder.empty()) {
        GTEST_SKIP() << "no private print queue (VANTREL_TEST_PRINT_DIR is unset: not root)";
    }
    std::wstring folder = L"Z:" + unixFolder;
    for (wchar_t& c : folder) {
        c = c == L'/' ? L'\\' : c;
    }
    const std::vector<plan::Card> cards = ThirteenCards();
    const platform::DrawPages draw = [&](platform::PageSurface& surface) {
        plan::DrawJobCards(cards, surface);
    };
    platform::CardDrawing drawing([](const std::string& error) { ADD_FAILURE() << error; });
    ASSERT_EQ(drawing.unavailable(), std::nullopt);
    const std::string queue = platform::Utf8FromWide(Environment(L"VANTREL_TEST_PRINT_QUEUE"));
    for (const std::string& printer : {std::string(), queue}) {
        SCOPED_TRACE("printer \"" + printer + "\"");
        const std::size_t before = PrintJobs(folder).size();
        ASSERT_EQ(drawing.print(draw, printer), std::nullopt);
        std::vector<std::wstring> jobs = PrintJobs(folder);
        for (int i = 0; i < 600 && jobs.size() == before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            jobs = PrintJobs(folder);
        }
        ASSERT_EQ(jobs.size(), before + 1) << "no job reached the queue within 30 s";
        // The newest job: the one with the highest number.
        std::wstring newest;
        for (const std::wstring& job : jobs) {
            if (job.size() > newest.size() || (job.size() == newest.size() && job > newest)) {
                newest = job;
            }
        }
        EXPECT_EQ(PagesOf(folder + L"\\" + newest), 3) << platform::Utf8FromWide(newest);
    }
}

TEST(CardPrinting, a_printer_not_there_is_refused_as_on_linux) {
    platform::CardDrawing drawing([](const std::string&) {});
    const std::vector<plan::Card> cards = test::SampleCards();
    const auto failed =
        drawing.print([&](platform::PageSurface& surface) { plan::DrawJobCards(cards, surface); },
                      "vantrel-no-such-printer");
    EXPECT_EQ(failed, "无法打印：打印服务中没有名为“vantrel-no-such-printer”的打印机。");
}

}  // namespace
}  // namespace vantrel
