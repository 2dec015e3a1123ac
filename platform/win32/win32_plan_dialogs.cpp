// The plan flow's two dialogs of its own: the list to choose a sheet from, and the progress
// over the work, both from templates built in memory.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <thread>

#include "platform/win32/win32_dialog_template.h"
#include "platform/win32/win32_plan_desktop.h"
#include "platform/win32/win32_plan_failures.h"

// After windows.h (through the template's header), whose types it uses.
#include <commctrl.h>

namespace vantrel::platform {
namespace {

constexpr WORD kTextId = 100;
constexpr WORD kListId = 101;
constexpr WORD kBarId = 102;
constexpr DWORD kDialogStyle = DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;

// The list: what it shows, and the row picked.
struct Listed {
    std::vector<std::wstring> choices;
    std::size_t picked = 0;
};

INT_PTR CALLBACK ListProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            GrowToText(dialog, kTextId);
            HWND list = GetDlgItem(dialog, kListId);
            for (const std::wstring& choice : reinterpret_cast<Listed*>(lParam)->choices) {
                SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice.c_str()));
            }
            SendMessageW(list, LB_SETCURSEL, 0, 0);
            SetFocus(list);
            return FALSE;  // the focus is set
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (id == IDOK || (id == kListId && HIWORD(wParam) == LBN_DBLCLK)) {
                const LRESULT row = SendDlgItemMessageW(dialog, kListId, LB_GETCURSEL, 0, 0);
                if (row != LB_ERR) {
                    reinterpret_cast<Listed*>(GetWindowLongPtrW(dialog, DWLP_USER))->picked =
                        static_cast<std::size_t>(row);
                    EndDialog(dialog, IDOK);
                }
                return TRUE;
            }
            if (id == IDCANCEL) {  // 取消, Esc and the close box
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        }
        default:
            return FALSE;
    }
}

// The work's progress as both threads see it: the work's thread tells, the window's reads.
class Shared final : public Progress {
public:
    void tell(std::int64_t done, std::int64_t all) override {
        all_.store(all, std::memory_order_relaxed);
        done_.store(done, std::memory_order_relaxed);
    }
    bool cancelled() const override { return stop_.load(std::memory_order_relaxed); }

    void stop() { stop_.store(true, std::memory_order_relaxed); }
    std::int64_t done() const { return done_.load(std::memory_order_relaxed); }
    std::int64_t all() const { return all_.load(std::memory_order_relaxed); }

    const ULONGLONG began = GetTickCount64();
    bool shown = false;
    std::wstring said;  // the label as it stands

private:
    std::atomic<std::int64_t> done_{0};
    std::atomic<std::int64_t> all_{0};
    std::atomic<bool> stop_{false};
};

constexpr UINT_PTR kTimer = 1;
constexpr UINT kEveryMilliseconds = 50;
constexpr ULONGLONG kShownAfterMilliseconds = 500;
constexpr int kBarSteps = 1000;

void ShowProgress(HWND dialog, Shared& shared) {
    if (!shared.shown && GetTickCount64() - shared.began >= kShownAfterMilliseconds) {
        ShowWindow(dialog, SW_SHOW);
        shared.shown = true;
    }
    const std::int64_t done = shared.done();
    const std::int64_t all = shared.all();
    std::wstring said;
    if (shared.cancelled()) {
        said = L"正在取消…";
    } else if (all > 0) {
        said = L"已完成 " + std::to_wstring(done) + L" / " + std::to_wstring(all) + L" 行";
    } else {
        said = L"正在读取…";
    }
    if (said != shared.said) {
        SetDlgItemTextW(dialog, kTextId, said.c_str());
        shared.said = said;
    }
    const auto step =
        all > 0 ? static_cast<WPARAM>(std::min<std::int64_t>(done, all) * kBarSteps / all) : 0;
    SendDlgItemMessageW(dialog, kBarId, PBM_SETPOS, step, 0);
}

INT_PTR CALLBACK ProgressProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* shared = reinterpret_cast<Shared*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            SendDlgItemMessageW(dialog, kBarId, PBM_SETRANGE32, 0, kBarSteps);
            SetTimer(dialog, kTimer, kEveryMilliseconds, nullptr);
            return TRUE;
        case WM_TIMER:
            if (wParam == kTimer && shared != nullptr) {
                ShowProgress(dialog, *shared);
            }
            return TRUE;
        case WM_COMMAND:
            // 取消, Esc, and the close box (which the dialog turns into IDCANCEL).
            if (LOWORD(wParam) == IDCANCEL && shared != nullptr) {
                shared->stop();
                EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
                ShowProgress(dialog, *shared);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

std::optional<std::size_t> Win32PlanDesktop::chooseOne(const std::string& title,
                                                       const std::string& prompt,
                                                       std::span<const std::string> choices) {
    Listed listed;
    for (const std::string& choice : choices) {
        listed.choices.push_back(WideFromUtf8(choice));
    }
    DialogTemplate dialog(kDialogStyle, 240, 150, WideFromUtf8(title));
    dialog.add(L"STATIC", WideFromUtf8(prompt), kTextId, SS_LEFT | SS_NOPREFIX, 7, 7, 226, 9);
    dialog.add(L"LISTBOX", L"", kListId,
               LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 7, 21, 226,
               100);
    dialog.add(L"BUTTON", L"确定", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 129, 129, 50, 14);
    dialog.add(L"BUTTON", L"取消", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 183, 129, 50, 14);
    const INT_PTR answer =
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.get(), nullptr, &ListProcedure,
                                reinterpret_cast<LPARAM>(&listed));
    if (answer != IDOK || listed.picked >= choices.size()) {
        return std::nullopt;
    }
    return listed.picked;
}

void Win32PlanDesktop::runWithProgress(const std::string& title,
                                       const std::function<void(Progress&)>& work) {
    Shared shared;
    DialogTemplate layout(kDialogStyle, 240, 58, WideFromUtf8(title));
    layout.add(L"STATIC", L"正在读取…", kTextId, SS_LEFT | SS_NOPREFIX, 7, 7, 226, 9);
    layout.add(PROGRESS_CLASSW, L"", kBarId, PBS_SMOOTH, 7, 19, 226, 10);
    layout.add(L"BUTTON", L"取消", IDCANCEL, BS_DEFPUSHBUTTON | WS_TABSTOP, 183, 37, 50, 14);
    // Hidden until the work has lasted long enough to be worth a window.
    HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), layout.get(), nullptr,
                                             &ProgressProcedure, reinterpret_cast<LPARAM>(&shared));

    const HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::exception_ptr failed;
    std::thread worker([&] {
        try {
            work(shared);
        } catch (...) {
            failed = std::current_exception();
        }
        SetEvent(ended);
    });
    // The desktop's events answered until the work ends: the window, and any other of this
    // thread's, keep painting and taking input.
    for (;;) {
        const DWORD woke = MsgWaitForMultipleObjects(1, &ended, FALSE, INFINITE, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) {
            break;
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (dialog == nullptr || !IsDialogMessageW(dialog, &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    }
    worker.join();
    CloseHandle(ended);
    if (dialog != nullptr) {
        KillTimer(dialog, kTimer);
        DestroyWindow(dialog);
    }
    if (failed) {
        std::rethrow_exception(failed);
    }
}

}  // namespace vantrel::platform
