// The real vantrel.exe on the display, read from outside as another program sees it: found by
// its title, its controls read with WM_GETTEXT, keys posted one by one through its message
// loop, its boxes read and answered.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <winspool.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "calc/input_field.h"
#include "client_picture.h"
#include "menus/menu_tree.h"
#include "platform/win32/win32_resources.h"
#include "settings/settings.h"
#include "window/layout.h"

namespace {

using namespace vantrel;
using window::Id;

std::wstring Wide(std::u16string_view text) {
    return {reinterpret_cast<const wchar_t*>(text.data()), text.size()};
}

// A path of this machine's file system as Wine's drive Z: shows it.
std::wstring OnDriveZ(std::wstring_view path) {
    std::wstring out = L"Z:" + std::wstring(path);
    for (wchar_t& c : out) {
        c = c == L'/' ? L'\\' : c;
    }
    return out;
}

std::wstring Environment(const wchar_t* name) {
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length < 1024 ? std::wstring(value, length) : std::wstring();
}

// The command number of a menu entry, by its name in the table.
WPARAM MenuCommand(std::string_view name) {
    for (std::size_t row = 0; row < menus::kMenuEntries.size(); ++row) {
        if (menus::kMenuEntries[row].name == name) {
            return VANTREL_FIRST_MENU_ENTRY + row;
        }
    }
    ADD_FAILURE() << "no menu entry " << name;
    return 0;
}

std::wstring TextOf(HWND control) {
    wchar_t buffer[512] = {};
    const LRESULT length = SendMessageW(control, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer));
    return {buffer, static_cast<std::size_t>(length)};
}

std::string Utf8(const std::wstring& text) {
    std::string out(text.size() * 3 + 1, '\0');
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                            static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// A box met while the program ran: its title and text.
struct Box {
    std::string title;
    std::string text;
};

class Window : public ::testing::Test {
protected:
    // A hidden window of this program's own, made once: the desktop is up before the program
    // under test starts (Wine starts it with the first window, and a window started from a
    // program with none shows no window of its own).
    static void SetUpTestSuite() {
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                        GetModuleHandleW(nullptr), nullptr);
    }

    void SetUp() override {
        std::wstring line = L"\"" + program_ + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &startup, &process_));
        WaitForInputIdle(process_.hProcess, 20000);
        const std::wstring title = Wide(window::WindowTitle());
        for (int i = 0; i < 200 && main_ == nullptr; ++i) {
            // By its title, and of this program: a window of the one before may linger.
            for (HWND w = FindWindowW(nullptr, title.c_str()); w != nullptr;
                 w = FindWindowExW(nullptr, w, nullptr, title.c_str())) {
                DWORD owner = 0;
                GetWindowThreadProcessId(w, &owner);
                if (owner == process_.dwProcessId) {
                    main_ = w;
                }
            }
            if (main_ == nullptr) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        ASSERT_NE(main_, nullptr) << "no window titled " << Utf8(title);
        // The window manager activates it a little later, or not at all when another window
        // had the user's input more recently: then it is asked to, as a click would.
        for (int i = 0; i < 100 && (GetForegroundWindow() != main_ || focused() == nullptr); ++i) {
            if (i % 20 == 10) {
                clickOnPicture();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_NE(focused(), nullptr) << "the window was never activated";
        settle();
    }

    void TearDown() override {
        if (process_.hProcess != nullptr) {
            if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process_.hProcess, 1);
                WaitForSingleObject(process_.hProcess, 10000);
            }
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
    }

    // A click on the background picture, which takes no focus of its own.
    void clickOnPicture() {
        POINT at{40, 150};
        ClientToScreen(main_, &at);
        SetCursorPos(at.x, at.y);
        INPUT clicks[2] = {};
        clicks[0].type = clicks[1].type = INPUT_MOUSE;
        clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        SendInput(2, clicks, sizeof(INPUT));
    }

    // Waits until the program has handled what was posted to it: each message sent returns once
    // its message loop, or a box's, has come round again. (Under Wine, WaitForInputIdle waits
    // only once, at the start.)
    void settle() const {
        for (int i = 0; i < 4; ++i) {
            DWORD_PTR answer = 0;
            SendMessageTimeoutW(main_, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    }

    HWND control(std::string_view name) const {
        return GetDlgItem(main_, static_cast<int>(VANTREL_FIRST_CONTROL + Id(name)));
    }
    std::string text(std::string_view name) const { return Utf8(TextOf(control(name))); }
    std::string inputs() const {
        return text("Text1") + '|' + text("Text2") + '|' + text("Text3") + '|' + text("Text4") +
               '|' + text("Text5") + '|' + text("Text9");
    }
    std::string results() const {
        return text("Text8") + '|' + text("TxtContent") + '|' + text("Text11");
    }

    // The program's box, if one is open.
    HWND openBox() const {
        HWND found = nullptr;
        for (HWND w = FindWindowW(L"#32770", nullptr); w != nullptr;
             w = FindWindowExW(nullptr, w, L"#32770", nullptr)) {
            if (GetWindow(w, GW_OWNER) == main_ && IsWindowVisible(w)) {
                found = w;
            }
        }
        return found;
    }

    // Reads the open box and presses its button `answer` (IDOK, IDYES, IDNO).
    bool answerBox(int answer) {
        HWND box = nullptr;
        for (int i = 0; i < 100 && box == nullptr; ++i) {
            box = openBox();
            if (box == nullptr) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        if (box == nullptr) {
            return false;
        }
        met.push_back({Utf8(TextOf(box)), Utf8(TextOf(GetDlgItem(box, 0xFFFF)))});
        SendMessageW(GetDlgItem(box, answer), BM_CLICK, 0, 0);
        settle();
        return true;
    }

    HWND focused() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(process_.dwThreadId, &info);
        return info.hwndFocus;
    }

    // One key through the program's message loop, as the keyboard gives it; every box it
    // raises is answered with OK.
    // A menu entry chosen: its command, as the menu bar sends it.
    void choose(std::string_view entry) {
        PostMessageW(main_, WM_COMMAND, MenuCommand(entry), 0);
        settle();
    }

    void press(UINT key) {
        HWND target = focused();
        ASSERT_NE(target, nullptr);
        const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
        PostMessageW(target, WM_KEYDOWN, key, 1 | (static_cast<LPARAM>(scan) << 16));
        PostMessageW(target, WM_KEYUP, key,
                     1 | (static_cast<LPARAM>(scan) << 16) | static_cast<LPARAM>(3UL << 30));
        settle();
        while (openBox() != nullptr) {
            answerBox(IDOK);
        }
    }
    void type(std::string_view keys) {
        for (char c : keys) {
            press(c == '.' ? VK_OEM_PERIOD : static_cast<UINT>(c));
        }
    }

    // With VANTREL_PICTURE_DIR set, what the screen shows of `area` (or of a window) is kept
    // there, as `name`-<dpi>.bmp.
    void keepPicture(const RECT& area, const std::wstring& name) const;
    void keepPicture(HWND window, const std::wstring& name) const;

    std::wstring program_ = OnDriveZ(VANTREL_EXE);
    PROCESS_INFORMATION process_{};
    HWND main_ = nullptr;
    std::vector<Box> met;
};

// What the screen shows in `area` (screen coordinates), read from the screen itself.
vantrel::testing::Picture ScreenPicture(const RECT& area) {
    vantrel::testing::Picture shot{area.right - area.left, area.bottom - area.top, {}};
    const POINT corner{area.left, area.top};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = shot.width;
    info.bmiHeader.biHeight = -shot.height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, shot.width, shot.height, screen, corner.x, corner.y, SRCCOPY);
    GdiFlush();
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    shot.pixels.assign(pixels, pixels + static_cast<std::size_t>(shot.width) * shot.height);
    for (vantrel::testing::Rgb& p : shot.pixels) {
        p &= 0xFFFFFF;  // BGRA in memory: 0x00RRGGBB as a number
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return shot;
}

// The client area as the screen shows it.
vantrel::testing::Picture ClientPicture(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return ScreenPicture(client);
}

// Writes the picture as a 32-bit BMP file.
void SaveBitmap(const vantrel::testing::Picture& shot, const std::wstring& file) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = shot.width;
    header.biHeight = -shot.height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    const DWORD bytes = static_cast<DWORD>(shot.pixels.size() * 4);
    BITMAPFILEHEADER head{};
    head.bfType = 0x4D42;  // "BM"
    head.bfOffBits = sizeof head + sizeof header;
    head.bfSize = head.bfOffBits + bytes;
    std::ofstream out(std::filesystem::path(file), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&head), sizeof head);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(reinterpret_cast<const char*>(shot.pixels.data()), bytes);
}

void Window::keepPicture(const RECT& area, const std::wstring& name) const {
    const std::wstring folder = Environment(L"VANTREL_PICTURE_DIR");
    if (folder.empty()) {
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // drawn by now
    SaveBitmap(ScreenPicture(area), OnDriveZ(folder) + L"\\" + name + L"-" +
                                        std::to_wstring(GetDpiForWindow(main_)) + L".bmp");
}

void Window::keepPicture(HWND window, const std::wstring& name) const {
    RECT area{};
    GetWindowRect(window, &area);
    keepPicture(area, name);
}

vantrel::testing::Rgb System(int role) {
    const COLORREF c = GetSysColor(role);
    return (static_cast<vantrel::testing::Rgb>(GetRValue(c)) << 16) |
           (static_cast<vantrel::testing::Rgb>(GetGValue(c)) << 8) | GetBValue(c);
}

// The client area as pixels, control by control from the table, read as the Linux window tests
// read the Qt window's: every label's ink where the table puts it and clear of the controls
// above it, Label13 red, the frame's face over the picture's lowest 20 px, its caption grey on
// the face; with VANTREL_PICTURE_DIR set, each label's ink box within 3 px of the Qt window's
// (left there by the Linux test), and this picture left beside it.
TEST_F(Window, client_area_picture_reads_as_the_table_and_as_the_qt_window) {
    const int dpi = static_cast<int>(GetDpiForWindow(main_));
    RECT client{};
    GetClientRect(main_, &client);
    ASSERT_EQ(client.right, 8610 * dpi / 1440);
    ASSERT_EQ(client.bottom, 4980 * dpi / 1440);
    press(VK_RETURN);  // the results of the start texts, in the bold Song face
    ASSERT_EQ(results(), "105|1|105");
    // Nothing of the mouse's over the window; the window on top and painted.
    SetCursorPos(0, 0);
    SetForegroundWindow(main_);
    RedrawWindow(main_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    settle();
    const vantrel::testing::Picture shot = ClientPicture(main_);
    const vantrel::testing::SystemColours colours{System(COLOR_BTNFACE), System(COLOR_WINDOWTEXT),
                                                  System(COLOR_HIGHLIGHT), System(COLOR_GRAYTEXT),
                                                  System(COLOR_BTNSHADOW)};
    // Where the window put each control, from the controls themselves.
    vantrel::testing::Placement placed;
    for (const platform::Control& c : window::kControls) {
        RECT r{};
        GetWindowRect(control(c.name), &r);
        MapWindowPoints(nullptr, main_, reinterpret_cast<POINT*>(&r), 2);
        placed[std::string(c.name)] = {r.left, r.top, r.right, r.bottom};
    }
    for (const std::string& fault : vantrel::testing::PictureFaults(shot, dpi, colours, placed)) {
        ADD_FAILURE() << fault;
    }
    const std::wstring folder = Environment(L"VANTREL_PICTURE_DIR");
    if (folder.empty()) {
        return;
    }
    const std::wstring base = OnDriveZ(folder) + L"\\";
    const auto inks = vantrel::testing::LabelInks(shot, dpi, colours, placed);
    SaveBitmap(shot, base + L"win32-" + std::to_wstring(dpi) + L".bmp");
    std::ofstream(std::filesystem::path(base + L"win32-" + std::to_wstring(dpi) + L".ink"))
        << vantrel::testing::InkText(inks);
    std::ifstream qt(std::filesystem::path(base + L"qt-" + std::to_wstring(dpi) + L".ink"));
    ASSERT_TRUE(qt) << "no ink boxes of the Qt window at " << dpi << " dpi";
    for (const std::string& difference :
         vantrel::testing::InkDifferences(inks, vantrel::testing::ReadInkText(qt), 3)) {
        ADD_FAILURE() << difference;
    }
}

// One character drawn alone in `font`, as black on white pixels, 2 em square.
std::vector<std::uint32_t> Drawn(HFONT font, wchar_t character) {
    LOGFONTW described{};
    GetObjectW(font, sizeof described, &described);
    const int side = 2 * std::max(16, static_cast<int>(std::abs(described.lfHeight)));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = side;
    info.bmiHeader.biHeight = -side;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    HGDIOBJ oldFont = SelectObject(memory, font);
    RECT all{0, 0, side, side};
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(memory, RGB(0, 0, 0));
    SetBkMode(memory, TRANSPARENT);
    DrawTextW(memory, &character, 1, &all, DT_SINGLELINE | DT_NOPREFIX);
    GdiFlush();
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    std::vector<std::uint32_t> out(pixels, pixels + side * side);
    SelectObject(memory, oldFont);
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return out;
}

// The characters of `texts` that `font` draws as nothing, or as the box it draws for a
// character no face has.
std::wstring Undrawn(const LOGFONTW& face, const std::vector<std::wstring>& texts) {
    HFONT font = CreateFontIndirectW(&face);
    const std::vector<std::uint32_t> blank(Drawn(font, L' '));
    const std::vector<std::uint32_t> missing(Drawn(font, L'\x0378'));  // assigned to nothing
    std::wstring undrawn;
    for (const std::wstring& text : texts) {
        for (wchar_t c : text) {
            if (c <= L' ' || undrawn.find(c) != std::wstring::npos) {
                continue;
            }
            const std::vector<std::uint32_t> drawn = Drawn(font, c);
            if (drawn == blank || drawn == missing) {
                undrawn += c;
            }
        }
    }
    DeleteObject(font);
    return undrawn;
}

// The menu bar and every box in the system's menu and message fonts, as Windows draws them:
// glyphs for every character, not boxes (a Chinese Windows links a Chinese face to them), and
// the boxes' buttons in the system's language.
TEST_F(Window, menus_and_boxes_draw_their_characters_with_buttons_in_chinese) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    std::vector<std::wstring> menuTexts;
    for (const menus::MenuEntry& entry : menus::kMenuEntries) {
        menuTexts.push_back(Wide(platform::Joined(entry.caption)));
    }
    std::vector<std::wstring> boxTexts{Wide(kRangeWarningTitle),
                                       L"Orlimo：确认要退出“Vantrel”程序吗？", L"确定是否"};
    for (const InputField& f : kInputFields) {
        boxTexts.push_back(Wide(f.rangeWarning));
        if (f.emptyPrompt) {
            boxTexts.push_back(Wide(f.emptyPrompt->text));
        }
    }
    const std::wstring menu = Undrawn(metrics.lfMenuFont, menuTexts);
    EXPECT_TRUE(menu.empty()) << "the menu font, " << Utf8(metrics.lfMenuFont.lfFaceName)
                              << ", draws no glyph for " << Utf8(menu);
    const std::wstring message = Undrawn(metrics.lfMessageFont, boxTexts);
    EXPECT_TRUE(message.empty()) << "the message font, " << Utf8(metrics.lfMessageFont.lfFaceName)
                                 << ", draws no glyph for " << Utf8(message);

    // The menu bar: the line above the client area.
    RECT bar{};
    GetClientRect(main_, &bar);
    MapWindowPoints(main_, nullptr, reinterpret_cast<POINT*>(&bar), 2);
    bar.bottom = bar.top;
    bar.top -= GetSystemMetricsForDpi(SM_CYMENU, GetDpiForWindow(main_)) + 1;
    keepPicture(bar, L"menu-bar");
    PostMessageW(main_, WM_CLOSE, 0, 0);
    HWND box = nullptr;
    for (int i = 0; i < 100 && box == nullptr; ++i) {
        box = openBox();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(box, nullptr) << "no exit question";
    keepPicture(box, L"exit-question");
    const std::string yes = Utf8(TextOf(GetDlgItem(box, IDYES)));
    const std::string no = Utf8(TextOf(GetDlgItem(box, IDNO)));
    EXPECT_NE(yes.find("是"), std::string::npos) << yes;
    EXPECT_NE(no.find("否"), std::string::npos) << no;
    ASSERT_TRUE(answerBox(IDNO));

    PostMessageW(main_, WM_COMMAND, MenuCommand("sx"), 0);  // no calculator: a box with OK
    box = nullptr;
    for (int i = 0; i < 100 && box == nullptr; ++i) {
        box = openBox();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(box, nullptr) << "no box for the calculator";
    keepPicture(box, L"calculator-box");
    EXPECT_EQ(Utf8(TextOf(GetDlgItem(box, IDOK))), "确定");
    ASSERT_TRUE(answerBox(IDOK));
}

// What names each input for a screen reader: Windows names an edit after the static text just
// before it among its siblings (Wine's oleacc does too, but reads no annotated names, so the
// rule itself is checked here), and each input's label comes right there; the tab order stays
// the table's.
TEST_F(Window, each_input_comes_right_after_the_label_that_names_it) {
    for (const InputField& f : kInputFields) {
        HWND field = control(f.control);
        HWND before = GetWindow(field, GW_HWNDPREV);
        ASSERT_NE(before, nullptr) << f.control;
        wchar_t windowClass[32] = {};
        GetClassNameW(before, windowClass, 32);
        EXPECT_EQ(Utf8(windowClass), "Static") << f.control;
        EXPECT_EQ(Utf8(TextOf(before)), Utf8(Wide(f.label))) << f.control;
    }
    // Tab from Text1 visits the inputs, then Clear and Calculate, in the table's order.
    std::vector<std::string> visited;
    for (int i = 0; i < 8; ++i) {
        visited.push_back(Utf8(TextOf(focused())));
        press(VK_TAB);
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"100", "5", "1", "1", "1", "1", "清除", "计算"}));
}

TEST_F(Window, opens_with_its_title_client_area_and_start_texts) {
    wchar_t title[256] = {};
    GetWindowTextW(main_, title, 256);
    EXPECT_EQ(Utf8(title), Utf8(Wide(window::WindowTitle())));
    RECT client{};
    GetClientRect(main_, &client);
    EXPECT_EQ(client.right - client.left, 574);
    EXPECT_EQ(client.bottom - client.top, 332);
    const LONG style = GetWindowLongW(main_, GWL_STYLE);
    EXPECT_FALSE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME) << "a fixed border";
    for (const platform::Control& c : window::kControls) {
        EXPECT_EQ(text(c.name), Utf8(Wide(platform::Joined(c.text)))) << c.name;
    }
    EXPECT_EQ(Utf8(TextOf(focused())), "100") << "the focus starts in Text1";
}

// The mouse resting on each control with a tooltip shows the program's tooltip window with
// the table's text.
TEST_F(Window, each_tooltip_shows_its_text_under_the_mouse) {
    for (const platform::Control& c : window::kControls) {
        if (c.tooltip.empty()) {
            continue;
        }
        RECT box{};
        GetWindowRect(control(c.name), &box);
        SetCursorPos((box.left + box.right) / 2, (box.top + box.bottom) / 2);
        std::string shown;
        for (int i = 0; i < 100 && shown != Utf8(Wide(c.tooltip)); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            for (HWND w = FindWindowW(L"tooltips_class32", nullptr); w != nullptr;
                 w = FindWindowExW(nullptr, w, L"tooltips_class32", nullptr)) {
                if (GetWindow(w, GW_OWNER) == main_ && IsWindowVisible(w)) {
                    shown = Utf8(TextOf(w));
                }
            }
        }
        EXPECT_EQ(shown, Utf8(Wide(c.tooltip))) << c.name;
    }
}

TEST_F(Window, worked_example_typed_key_by_key_shows_464_4_927_then_clear) {
    type("1000");
    for (const char* keys : {"3", "1.2", "1.5", "0.5", "4"}) {
        press(VK_TAB);
        type(keys);
    }
    press(VK_RETURN);
    EXPECT_EQ(inputs(), "1000|3|1.2|1.5|0.5|4");
    EXPECT_EQ(results(), "464|4|927");
    const std::string range = Utf8(Wide(kRangeWarningTitle));
    ASSERT_EQ(met.size(), 2u) << "at 0 and 0. in Text5";
    EXPECT_EQ(met[0].title, range);
    EXPECT_EQ(met[1].title, range);

    press(VK_ESCAPE);  // Clear
    EXPECT_EQ(inputs(), "1|1|1|1|1|1");
    EXPECT_EQ(results(), "0|1|0");
}

// The clipboard holds `text`, as another program would put it there.
void SetClipboardText(const std::wstring& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, bytes);
    std::memcpy(GlobalLock(data), text.c_str(), bytes);
    GlobalUnlock(data);
    SetClipboardData(CF_UNICODETEXT, data);  // the clipboard owns it from now on
    CloseClipboard();
}

// A paste (what the EDIT does for Ctrl+V, Shift+Insert and its menu's paste) and characters as
// a full-width input method sends them land as the inputs take them.
TEST_F(Window, pastes_and_full_width_characters_land_as_the_inputs_take_them) {
    SetClipboardText(L"1,000\r\n");  // a spreadsheet's cell, as it copies one
    SendMessageW(control("Text1"), WM_PASTE, 0, 0);
    EXPECT_EQ(text("Text1"), "1000") << "the first line only, as the EDIT's own paste";
    press(VK_TAB);
    press(VK_TAB);
    ASSERT_EQ(focused(), control("Text3"));
    SetClipboardText(L"1。2");
    SendMessageW(control("Text3"), WM_PASTE, 0, 0);
    EXPECT_EQ(text("Text3"), "1.2");
    press(VK_TAB);
    for (const wchar_t c : std::wstring(L"２，。５")) {
        PostMessageW(control("Text4"), WM_CHAR, c, 1);
    }
    settle();
    EXPECT_EQ(text("Text4"), "2.5");
    press(VK_RETURN);
    EXPECT_EQ(results(), "3150|1|3150");
    EXPECT_TRUE(met.empty());
}

TEST_F(Window, no_at_the_exit_question_keeps_the_texts_and_yes_ends_the_program) {
    press(VK_TAB);
    type("7");
    const std::string before = inputs() + results();
    PostMessageW(main_, WM_CLOSE, 0, 0);
    ASSERT_TRUE(answerBox(IDNO));
    ASSERT_EQ(met.size(), 1u);
    EXPECT_EQ(met[0].title, "Orlimo提醒");
    EXPECT_EQ(met[0].text, "Orlimo：确认要退出“Vantrel”程序吗？");
    EXPECT_TRUE(IsWindow(main_));
    EXPECT_EQ(inputs() + results(), before);
    EXPECT_EQ(inputs(), "100|7|1|1|1|1");

    PostMessageW(main_, WM_CLOSE, 0, 0);
    ASSERT_TRUE(answerBox(IDYES));
    EXPECT_EQ(WaitForSingleObject(process_.hProcess, 10000), WAIT_OBJECT_0);
}

// The real program started from a folder of its own, with the stand-in explorer.exe beside it:
// a bare program name is looked for in the starting program's folder before the system's.
class FromItsOwnFolder : public Window {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        folder_ = std::wstring(temp) + L"vantrel-launch-" + std::to_wstring(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr) ||
                    GetLastError() == ERROR_ALREADY_EXISTS);
        program_ = folder_ + L"\\vantrel.exe";
        ASSERT_TRUE(CopyFileW(OnDriveZ(VANTREL_EXE).c_str(), program_.c_str(), FALSE));
        ASSERT_TRUE(CopyFileW(OnDriveZ(STAND_IN_EXPLORER).c_str(),
                              (folder_ + L"\\explorer.exe").c_str(), FALSE));
        Window::SetUp();
    }

    void TearDown() override {
        Window::TearDown();
        for (const wchar_t* name : {L"vantrel.exe", L"explorer.exe", L"command-line.txt"}) {
            DeleteFileW((folder_ + L'\\' + name).c_str());
        }
        RemoveDirectoryW(folder_.c_str());
    }

    // The command line the stand-in recorded, waited for a while; empty if it never ran.
    std::string recordedCommandLine() const {
        const std::wstring file = folder_ + L"\\command-line.txt";
        for (int i = 0; i < 200; ++i) {
            HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                char buffer[2048] = {};
                DWORD read = 0;
                ReadFile(h, buffer, sizeof buffer, &read, nullptr);
                CloseHandle(h);
                DeleteFileW(file.c_str());
                return {buffer, read};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

    std::wstring folder_;
};

TEST_F(FromItsOwnFolder, each_page_entry_starts_explorer_with_the_quoted_address) {
    const std::string home = Utf8(Wide(settings::HomePageUrl));
    const struct {
        std::string_view entry;
        std::string line;
    } cases[] = {
        {"co", "explorer.exe \"" + home + "\""},
        {"tt", "explorer.exe \"" + home + "\""},
        {"qq", "explorer.exe \"" + home + "/tolvenari.html\""},
        {"qw", "explorer.exe \"" + home + "/tolvenari.html\""},
        {"kk", "explorer.exe \"" + home + "/peixun.html\""},
        {"zd", "explorer.exe \"" + home + "/index91.html\""},
    };
    for (const auto& c : cases) {
        choose(c.entry);
        EXPECT_EQ(recordedCommandLine(), c.line) << c.entry;
        EXPECT_EQ(openBox(), nullptr) << c.entry << ": a box came up";
    }
    EXPECT_TRUE(met.empty());
}

TEST_F(FromItsOwnFolder, the_home_page_entry_chosen_with_the_keyboard) {
    // F10 selects the bar's first menu; the arrows go to 联系我们(G), open it, open 官方网站
    // and Enter chooses the address under it.
    const UINT scan = MapVirtualKeyW(VK_F10, MAPVK_VK_TO_VSC);
    PostMessageW(focused(), WM_SYSKEYDOWN, VK_F10, 1 | (static_cast<LPARAM>(scan) << 16));
    PostMessageW(focused(), WM_SYSKEYUP, VK_F10,
                 1 | (static_cast<LPARAM>(scan) << 16) | static_cast<LPARAM>(3UL << 30));
    settle();
    for (UINT key : {VK_RIGHT, VK_DOWN, VK_RIGHT, VK_RETURN}) {
        press(key);
    }
    EXPECT_EQ(recordedCommandLine(), "explorer.exe \"" + Utf8(Wide(settings::HomePageUrl)) + "\"");
    EXPECT_TRUE(met.empty());
}

TEST_F(Window, the_calculator_without_calc_exe_gives_a_clear_box) {
    // Wine has no calc.exe: the same box as on Linux when no calculator can be started.
    choose("sx");
    ASSERT_TRUE(answerBox(IDOK));
    ASSERT_EQ(met.size(), 1u);
    EXPECT_EQ(met[0].title, "Vantrel");
    EXPECT_EQ(met[0].text, "无法启动计算器：本机没有安装计算器程序。");
    EXPECT_TRUE(IsWindow(main_));
}

// The job files the private print queue has written so far.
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

TEST_F(Window, printing_reaches_the_private_queue) {
    const std::wstring unixFolder = Environment(L"VANTREL_TEST_PRINT_DIR");
    if (unixFolder.empty()) {
        GTEST_SKIP() << "no private print queue (VANTREL_TEST_PRINT_DIR is unset: not root)";
    }
    // Wine maps the CUPS server's printers, with its default as the default printer.
    const std::wstring queue = Environment(L"VANTREL_TEST_PRINT_QUEUE");
    wchar_t name[256] = {};
    DWORD length = 256;
    ASSERT_TRUE(GetDefaultPrinterW(name, &length)) << "Wine sees no default printer";
    EXPECT_EQ(Utf8(name), Utf8(queue));

    // Jobs of earlier tests may be there already: one more is what this one prints.
    const std::wstring folder = OnDriveZ(unixFolder);
    std::vector<std::wstring> jobs = PrintJobs(folder);
    const std::size_t before = jobs.size();
    choose("dy");
    for (int i = 0; i < 600 && jobs.size() == before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        jobs = PrintJobs(folder);
    }
    ASSERT_EQ(jobs.size(), before + 1) << "no job reached the queue within 30 s";
    EXPECT_EQ(openBox(), nullptr) << "a failure box came up";
    EXPECT_TRUE(IsWindow(main_));
}

}  // namespace
