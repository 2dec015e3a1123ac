#include "platform/win32/win32_window.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <map>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/win32/win32_dpi.h"
#include "platform/win32/win32_label.h"
#include "platform/win32/win32_menu_bar.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_text_field.h"

namespace vantrel::platform {
namespace {

constexpr wchar_t kClassName[] = L"VantrelMainForm";
constexpr UINT kNameFields = WM_APP + 1;

}  // namespace

Win32Window::Win32Window(const WindowDescription& description) {
    build(description);
}

Win32Window::~Win32Window() {
    events_ = nullptr;
    menuEvents_ = nullptr;
    spokenNames_.takeBack(window_ != nullptr ? std::span<const PlacedControl>(controls_)
                                             : std::span<const PlacedControl>());
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
    look_.fonts.release();
    look_.picture.release();
    spokenNames_.endCom();
}

void Win32Window::build(const WindowDescription& description) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    INITCOMMONCONTROLSEX common{sizeof(INITCOMMONCONTROLSEX),
                                ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};  // with the tooltips
    InitCommonControlsEx(&common);
    RegisterBuiltInFaces();

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Win32Window::WindowProcedure;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(VANTREL_ICON));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(VANTREL_ICON), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);

    clientWidth_ = TwipsToPixels(description.clientArea.width);
    clientHeight_ = TwipsToPixels(description.clientArea.height);
    look_.face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));

    // A fixed border, the window menu and the close box: no minimize or maximize box.
    // The client area paints its picture under every control: the frame and some labels show
    // it through.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    // With its menu bar from the start, filled in later (SetMenuBar): the frame is worked out
    // once, when the window is placed.
    window_ =
        CreateWindowExW(0, kClassName, Wide(description.title), style, CW_USEDEFAULT, CW_USEDEFAULT,
                        clientWidth_, clientHeight_, nullptr, CreateMenu(), instance, this);
    if (window_ == nullptr) {
        throw std::runtime_error("the window could not be created");
    }
    look_.dpi = WindowDpi(window_);
    look_.fonts.load(look_.dpi);
    std::wstring texts;
    for (const Control& c : description.controls) {
        texts += WideString(Joined(c.text));
    }
    PrepareFaces({look_.fonts.regular(), look_.fonts.song()}, std::move(texts));
    look_.picture.load(look_.dpi);

    std::map<std::string_view, std::pair<int, int>> origins;  // frames' corners
    controls_.reserve(description.controls.size());
    for (ControlId id = 0; id < description.controls.size(); ++id) {
        const Control& c = description.controls[id];
        // In twips from the client area's corner: scaled to pixels from these alone.
        int left = c.box.left;
        int top = c.box.top;
        if (!c.parent.empty()) {
            left += origins.at(c.parent).first;
            top += origins.at(c.parent).second;
        }
        if (c.kind == Kind::Frame) {
            origins.emplace(c.name, std::pair{left, top});
        }
        controls_.push_back(
            PlacedControl{&c, nullptr, left, top, Narrowed(WideString(Joined(c.text)))});
    }
    // Each new child goes to the bottom of its siblings' stacking: made topmost first, the
    // controls stand in their final order as they are made, with nothing to restack.
    const std::vector<ControlId> bottomUp = stackingOrder(description);
    for (auto it = bottomUp.rbegin(); it != bottomUp.rend(); ++it) {
        const ControlId id = *it;
        PlacedControl& e = controls_[id];
        const Control& c = *e.control;
        const ControlClass kind = ClassFor(c);
        // Overlapping controls draw in stacking order.
        DWORD controlStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | kind.style;
        if (c.kind == Kind::DefaultButton || c.kind == Kind::CancelButton) {
            (c.kind == Kind::DefaultButton ? default_ : cancel_) = id;
        }
        if (c.tabIndex >= 0) {
            controlStyle |= WS_TABSTOP;
        }
        const int dpi = static_cast<int>(look_.dpi);
        e.handle = CreateWindowExW(
            kind.extended, kind.name, Wide(e.shown), controlStyle, TwipsToPixels(e.left, dpi),
            TwipsToPixels(e.top, dpi), TwipsToPixels(c.box.width, dpi),
            TwipsToPixels(c.box.height, dpi), window_,
            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kFirstControlId + id)), instance,
            nullptr);
        TextFieldMade(e);
        subclass(e);
    }
    // The spoken names once the window has painted: no one asks for a name before it shows.
    description_ = &description;
    PostMessageW(window_, kNameFields, 0, 0);
    for (ControlId id = 0; id < controls_.size(); ++id) {
        if (controls_[id].control->tabIndex >= 0) {
            tabOrder_.push_back(id);
        }
    }
    std::stable_sort(tabOrder_.begin(), tabOrder_.end(), [this](ControlId a, ControlId b) {
        return controls_[a].control->tabIndex < controls_[b].control->tabIndex;
    });
    placeControls(true);
}

// The controls' order among their siblings, which is their stacking too, lowest first: the
// table's, except that a label naming a field comes right after it, just above it. Windows
// names an edit after the static text before it among its siblings (topmost first), so each
// field is read with its label; each label's region (placeControls) keeps whatever the table
// stacks above it, the field included, out of the label's pixels.
std::vector<ControlId> Win32Window::stackingOrder(const WindowDescription& description) const {
    std::vector<ControlId> bottomUp;
    auto namesAField = [&description](ControlId id) {
        return std::any_of(description.labelFor.begin(), description.labelFor.end(),
                           [id](const auto& pair) { return pair.first == id; });
    };
    for (ControlId id = 0; id < controls_.size(); ++id) {
        if (!namesAField(id)) {
            bottomUp.push_back(id);
        }
        for (const auto& [label, field] : description.labelFor) {
            if (field == id) {
                bottomUp.push_back(label);
            }
        }
    }
    return bottomUp;
}

// Every control at its table place, from its twips at the window's dpi, each label clipped
// and every control with its face. Just BUILT, the controls stand at their places already and
// the window is not shown yet.
void Win32Window::placeControls(bool built) {
    const int dpi = static_cast<int>(look_.dpi);
    for (const PlacedControl& e : controls_) {
        const Twips& box = e.control->box;
        if (!built) {
            SetWindowPos(e.handle, nullptr, TwipsToPixels(e.left, dpi), TwipsToPixels(e.top, dpi),
                         TwipsToPixels(box.width, dpi), TwipsToPixels(box.height, dpi),
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (e.control->kind == Kind::Label) {
            ClipLabel(e, controls_, dpi, built);
        }
        SendMessageW(e.handle, WM_SETFONT,
                     reinterpret_cast<WPARAM>(look_.fonts.of(e.control->font)), FALSE);
    }
    tooltips_.setFont(look_.fonts.regular());
}

void Win32Window::showCentred() {
    RECT frame{0, 0, look_.scaled(clientWidth_), look_.scaled(clientHeight_)};
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE));
    AdjustFrameForDpi(frame, style, GetMenu(window_) != nullptr, 0, look_.dpi);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const int left = work.left + std::max(0L, (work.right - work.left - width) / 2);
    const int top = work.top + std::max(0L, (work.bottom - work.top - height) / 2);
    SetWindowPos(window_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    // The menu bar may wrap onto a second line: the client area keeps its size all the same.
    RECT client{};
    GetClientRect(window_, &client);
    const int clientHeight = look_.scaled(clientHeight_);
    if (client.bottom != clientHeight) {
        SetWindowPos(window_, nullptr, 0, 0, width, height + clientHeight - client.bottom,
                     SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    }
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    SetTimer(window_, Win32Tooltips::kTimer, Win32Tooltips::kAfterMs, nullptr);
    SetForegroundWindow(window_);
    if (!tabOrder_.empty()) {
        // Where the focus is when the window manager activates the window, a moment later.
        savedFocus_ = controls_[tabOrder_.front()].handle;
        SetFocus(savedFocus_);
    }
}

void Win32Window::SetMenuBar(std::span<const MenuItem> items, MenuEvents& events) {
    menuEvents_ = &events;
    FillMenuBar(GetMenu(window_), items);
    if (IsWindowVisible(window_)) {
        DrawMenuBar(window_);
    }
}

int Win32Window::run() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        tooltips_.relay(message, window_);
        if (translateKey(message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

// Tab and Shift+Tab move in the table's tab order; Enter presses the focused button, or the
// default button from a text field; Esc presses the cancel button.
bool Win32Window::translateKey(const MSG& message) {
    if (message.message != WM_KEYDOWN || window_ == nullptr ||
        (message.hwnd != window_ && GetParent(message.hwnd) != window_)) {
        return false;
    }
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const bool alt = GetKeyState(VK_MENU) < 0;
    if (control || alt) {
        return false;
    }
    switch (message.wParam) {
        case VK_TAB:
            moveInTabOrder(GetKeyState(VK_SHIFT) < 0);
            return true;
        case VK_RETURN: {
            const ControlId focused = idOf(GetFocus());
            if (focused < controls_.size() && !isField(focused) &&
                controls_[focused].control->kind != Kind::Label) {
                press(focused);
            } else if (default_ < controls_.size()) {
                press(default_);
            }
            return true;
        }
        case VK_ESCAPE:
            if (cancel_ < controls_.size()) {
                press(cancel_);
            }
            return true;
        default:
            return false;
    }
}

void Win32Window::moveInTabOrder(bool backwards) {
    if (tabOrder_.empty()) {
        return;
    }
    const ControlId focused = idOf(GetFocus());
    auto at = std::find(tabOrder_.begin(), tabOrder_.end(), focused);
    std::size_t next = 0;
    if (at != tabOrder_.end()) {
        const std::size_t place = static_cast<std::size_t>(at - tabOrder_.begin());
        next = backwards ? (place + tabOrder_.size() - 1) % tabOrder_.size()
                         : (place + 1) % tabOrder_.size();
    }
    SetFocus(controls_[tabOrder_[next]].handle);
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(window, message, w, l);
    }
    return self->handle(message, w, l);
}

LRESULT Win32Window::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        HANDLE_MSG(window_, WM_ERASEBKGND, onEraseBackground);
        HANDLE_MSG(window_, WM_CTLCOLORSTATIC, onControlColour);
        HANDLE_MSG(window_, WM_CTLCOLOREDIT, onControlColour);
        HANDLE_MSG(window_, WM_COMMAND, onCommand);
        HANDLE_MSG(window_, WM_ACTIVATE, onActivate);
        HANDLE_MSG(window_, WM_TIMER, onTimer);
        HANDLE_MSG(window_, WM_CLOSE, onClose);
        HANDLE_MSG(window_, WM_QUERYENDSESSION, onQueryEndSession);
        HANDLE_MSG(window_, WM_ENDSESSION, onEndSession);
        HANDLE_MSG(window_, WM_DESTROY, onDestroy);
        case WM_PRINTCLIENT:
            look_.picture.paint(reinterpret_cast<HDC>(wParam), window_, look_.face, look_.dpi);
            return 0;
        case WM_DRAWITEM:
            if (onDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) {
                return TRUE;
            }
            break;
        case WM_DPICHANGED:
            onDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        case kNameFields:
            if (!spokenNames_.given() && description_ != nullptr) {
                spokenNames_.give(*description_, controls_);
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

BOOL Win32Window::onEraseBackground(HWND window, HDC dc) {
    look_.picture.paint(dc, window, look_.face, look_.dpi);
    return TRUE;
}

void Win32Window::onDpiChanged(UINT dpi, const RECT& suggested) {
    look_.dpi = dpi;
    look_.fonts.load(dpi);
    look_.picture.load(dpi);
    placeControls(false);
    SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window_, nullptr, TRUE);
}

// The tooltips, a moment after the window shows.
void Win32Window::onTimer(HWND window, UINT timer) {
    if (timer != Win32Tooltips::kTimer) {
        FORWARD_WM_TIMER(window, timer, DefWindowProcW);
        return;
    }
    KillTimer(window_, Win32Tooltips::kTimer);
    if (!tooltips_.made()) {
        tooltips_.make(window_, controls_);
        if (tooltips_.made()) {
            tooltips_.setFont(look_.fonts.regular());
            tooltips_.tellWhereTheMouseIs(window_);
        }
    }
}

void Win32Window::onClose(HWND) {
    if (closing_ || events_ == nullptr || events_->CloseRequested()) {
        closing_ = true;
        DestroyWindow(window_);
    }
}

BOOL Win32Window::onQueryEndSession(HWND) {
    if (closing_ || events_ == nullptr || events_->CloseRequested()) {
        closing_ = true;
        return TRUE;
    }
    return FALSE;
}

void Win32Window::onEndSession(HWND, BOOL ending) {
    if (ending) {
        DestroyWindow(window_);
    }
}

void Win32Window::onDestroy(HWND) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    window_ = nullptr;
    PostQuitMessage(0);
}

}  // namespace vantrel::platform
