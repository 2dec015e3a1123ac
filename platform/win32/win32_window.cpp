#include "platform/win32/win32_window.h"

#include <commctrl.h>
#include <imm.h>
#include <initguid.h>  // the GUIDs of oleacc.h, defined here
#include <oleacc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/caption.h"
#include "platform/win32/win32_dpi.h"
#include "platform/win32/win32_resources.h"
#include "platform/win32/win32_system_library.h"

namespace vantrel::platform {
namespace {

constexpr wchar_t kClassName[] = L"VantrelMainForm";
constexpr UINT kFirstControlId = VANTREL_FIRST_CONTROL;
constexpr UINT kFirstMenuId = VANTREL_FIRST_MENU_ENTRY;
constexpr int kPointSize = 9;
constexpr UINT kNameFields = WM_APP + 1;
constexpr UINT_PTR kTooltipTimer = 1;
// The tooltips come this long after the window shows: well before anyone could rest the mouse
// on a control for the tooltip's own delay, and after the first paint and the activation.
constexpr UINT kTooltipsAfterMs = 250;

const wchar_t* Wide(std::u16string_view text) {
    return reinterpret_cast<const wchar_t*>(text.data());
}

std::wstring WideString(std::u16string_view text) {
    return {Wide(text), text.size()};
}

std::u16string Narrowed(const std::wstring& text) {
    return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

std::wstring WindowText(HWND control) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    const int length = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(length, 0)));
    return text;
}

COLORREF ColourFor(Colour colour) {
    switch (colour) {
        case Colour::Red:
            return RGB(255, 0, 0);
        case Colour::Highlight:
            return GetSysColor(COLOR_HIGHLIGHT);
        case Colour::GrayText:
            return GetSysColor(COLOR_GRAYTEXT);
        case Colour::ButtonShadow:
            return GetSysColor(COLOR_BTNSHADOW);
        case Colour::WindowText:
            break;
    }
    return GetSysColor(COLOR_WINDOWTEXT);
}

std::span<const std::byte> Resource(int number) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(number), MAKEINTRESOURCEW(10));  // RCDATA
    if (found == nullptr) {
        return {};
    }
    HGLOBAL loaded = LoadResource(module, found);
    return {static_cast<const std::byte*>(LockResource(loaded)), SizeofResource(module, found)};
}

// The built-in faces, private to this process: the window looks the same whatever faces the
// system has.
void RegisterBuiltInFaces() {
    for (int number : {VANTREL_FONT_SANS, VANTREL_FONT_SERIF_BOLD}) {
        const std::span<const std::byte> face = Resource(number);
        DWORD count = 0;
        if (!face.empty()) {
            AddFontMemResourceEx(const_cast<std::byte*>(face.data()),
                                 static_cast<DWORD>(face.size()), nullptr, &count);
        }
    }
}

// An enumeration callback: WINAPI, which 32-bit Windows calls differently from a lambda.
int CALLBACK FaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM flag) {
    *reinterpret_cast<bool*>(flag) = true;
    return 0;
}

bool FaceInstalled(const wchar_t* family) {
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(wanted.lfFaceName, family, LF_FACESIZE);
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &wanted, &FaceFound, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

HFONT MakeFont(const wchar_t* family, bool bold, UINT dpi) {
    LOGFONTW font{};
    font.lfHeight = -MulDiv(kPointSize, static_cast<int>(dpi), 72);
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = CLEARTYPE_QUALITY;
    lstrcpynW(font.lfFaceName, family, LF_FACESIZE);
    return CreateFontIndirectW(&font);
}

// The background picture: an opaque bitmap resource, shown as it is stored, with no image
// decoder to load at start.
HBITMAP LoadPicture(int number, SIZE& size) {
    auto* bitmap =
        static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(number),
                                        IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    BITMAP info{};
    if (bitmap != nullptr && GetObjectW(bitmap, sizeof info, &info) != 0) {
        size = {info.bmWidth, info.bmHeight};
    }
    return bitmap;
}

// Loads the window's faces and their characters' metrics on a thread of its own while the
// window builds its controls, so that the first paint finds them ready: the first use of a
// face is most of the first paint's time.
void PrepareFaces(std::initializer_list<HFONT> fonts, std::wstring text) {
    std::vector<LOGFONTW> faces;
    for (HFONT font : fonts) {
        LOGFONTW face{};
        if (font != nullptr && GetObjectW(font, sizeof face, &face) != 0) {
            faces.push_back(face);
        }
    }
    std::thread([faces = std::move(faces), text = std::move(text)] {
        HDC dc = CreateCompatibleDC(nullptr);
        if (dc == nullptr) {
            return;
        }
        for (const LOGFONTW& face : faces) {
            HFONT font = CreateFontIndirectW(&face);
            HGDIOBJ old = SelectObject(dc, font);
            SIZE extent{};
            GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
            SelectObject(dc, old);
            DeleteObject(font);
        }
        DeleteDC(dc);
    }).detach();
}

// The clipboard's text as a single-line EDIT pastes it: up to the first line break. Nothing
// when the clipboard holds no text or another program has it open.
std::optional<std::u16string> ClipboardText(HWND owner) {
    if (!OpenClipboard(owner)) {
        return std::nullopt;
    }
    std::optional<std::u16string> text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* locked = static_cast<const char16_t*>(GlobalLock(data))) {
            // To the text's end, and no further than the memory the other program gave.
            constexpr char16_t kEnds[] = {u'\r', u'\n', u'\0'};
            const std::u16string_view all(locked, GlobalSize(data) / sizeof(char16_t));
            text.emplace(all.substr(0, all.find_first_of(std::u16string_view(kEnds, 3))));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

DWORD EditAlignment(Align align) {
    switch (align) {
        case Align::Right:
            return ES_RIGHT;
        case Align::Centre:
            return ES_CENTER;
        case Align::Left:
            break;
    }
    return ES_LEFT;
}

}  // namespace

Win32Window::Win32Window(const WindowDescription& description) {
    build(description);
}

Win32Window::~Win32Window() {
    events_ = nullptr;
    menuEvents_ = nullptr;
    if (accessibility_ != nullptr) {
        if (window_ != nullptr) {
            for (const Entry& e : controls_) {
                MSAAPROPID name = PROPID_ACC_NAME;
                accessibility_->ClearHwndProps(e.handle, static_cast<DWORD>(OBJID_CLIENT),
                                               CHILDID_SELF, &name, 1);
            }
        }
        accessibility_->Release();
    }
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(regular_), static_cast<HGDIOBJ>(song_),
                           static_cast<HGDIOBJ>(face_), static_cast<HGDIOBJ>(picture_)}) {
        if (object != nullptr) {
            DeleteObject(object);
        }
    }
    if (comEnd_ != nullptr) {
        comEnd_();
    }
}

int Win32Window::scaled(int pixels) const {
    return MulDiv(pixels, static_cast<int>(dpi_), 96);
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
    face_ = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));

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
    dpi_ = WindowDpi(window_);
    loadFonts();
    std::wstring texts;
    for (const Control& c : description.controls) {
        texts += WideString(Joined(c.text));
    }
    PrepareFaces({regular_, song_}, std::move(texts));
    picture_ = LoadPicture(dpi_ > 96 ? VANTREL_BACKGROUND_2X : VANTREL_BACKGROUND, pictureSize_);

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
        controls_.push_back(Entry{&c, nullptr, left, top, Narrowed(WideString(Joined(c.text)))});
    }
    // Each new child goes to the bottom of its siblings' stacking: made topmost first, the
    // controls stand in their final order as they are made, with nothing to restack.
    const std::vector<ControlId> bottomUp = stackingOrder(description);
    for (auto it = bottomUp.rbegin(); it != bottomUp.rend(); ++it) {
        const ControlId id = *it;
        Entry& e = controls_[id];
        const Control& c = *e.control;
        const wchar_t* windowClass = L"STATIC";
        // Overlapping controls draw in stacking order.
        DWORD controlStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
        DWORD extended = 0;
        switch (c.kind) {
            case Kind::Label:
                // Drawn here, by the caption rule (WM_DRAWITEM): its text keeps to the table.
                controlStyle |= SS_OWNERDRAW | SS_NOPREFIX;
                break;
            case Kind::Frame:
                windowClass = L"BUTTON";
                controlStyle |= BS_GROUPBOX;
                break;
            case Kind::Input:
            case Kind::Output:
                windowClass = L"EDIT";
                controlStyle |= EditAlignment(c.alignment) | ES_AUTOHSCROLL;
                if (c.kind == Kind::Output) {
                    controlStyle |= ES_READONLY;
                }
                extended |= WS_EX_CLIENTEDGE;
                break;
            case Kind::DefaultButton:
            case Kind::CancelButton:
                windowClass = L"BUTTON";
                controlStyle |=
                    (c.kind == Kind::DefaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | BS_NOTIFY;
                (c.kind == Kind::DefaultButton ? default_ : cancel_) = id;
                break;
        }
        if (c.tabIndex >= 0) {
            controlStyle |= WS_TABSTOP;
        }
        const int dpi = static_cast<int>(dpi_);
        HWND control = CreateWindowExW(
            extended, windowClass, Wide(e.shown), controlStyle, TwipsToPixels(e.left, dpi),
            TwipsToPixels(e.top, dpi), TwipsToPixels(c.box.width, dpi),
            TwipsToPixels(c.box.height, dpi), window_,
            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kFirstControlId + id)), instance,
            nullptr);
        e.handle = control;
        if (c.kind == Kind::Input) {
            // No input method composes into an input: the keys type digits and '.' themselves.
            ImmAssociateContextEx(control, nullptr, 0);
        }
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

// What a screen reader says for a field where the description gives it (each input's label
// with its unit, each result the meaning of its line, as on Linux): the field's accessible
// name, annotated through the system's accessibility services. Without them (an older or a
// stripped system) the inputs keep the names their labels give them.
void Win32Window::nameForScreenReaders() {
    if (description_ == nullptr || description_->spokenNames.empty()) {
        return;
    }
    // COM only for this: its DLL is loaded here, after the first paint, not at start.
    HMODULE ole = SystemLibrary(L"ole32.dll");
    auto begin = SystemFunction<HRESULT(WINAPI*)(LPVOID, DWORD)>(ole, "CoInitializeEx");
    auto create = SystemFunction<HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*)>(
        ole, "CoCreateInstance");
    auto end = SystemFunction<void(WINAPI*)()>(ole, "CoUninitialize");
    if (begin == nullptr || create == nullptr || end == nullptr) {
        return;
    }
    if (SUCCEEDED(begin(nullptr, COINIT_APARTMENTTHREADED))) {
        comEnd_ = end;
    }
    IAccPropServices* services = nullptr;
    if (FAILED(create(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                      reinterpret_cast<void**>(&services)))) {
        return;
    }
    for (const auto& [id, spoken] : description_->spokenNames) {
        const std::wstring name = WideString(spoken);
        services->SetHwndPropStr(controls_.at(id).handle, static_cast<DWORD>(OBJID_CLIENT),
                                 CHILDID_SELF, PROPID_ACC_NAME, name.c_str());
    }
    accessibility_ = services;
}

// One tooltip window for the whole window, one tool per control with a tooltip; the message
// loop hands it the controls' mouse messages (relayToTooltips), so no control is subclassed
// for it.
void Win32Window::addTooltips() {
    tooltips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    if (tooltips_ == nullptr) {
        return;  // the window works without them
    }
    for (const Entry& e : controls_) {
        if (e.control->tooltip.empty()) {
            continue;
        }
        std::wstring text = WideString(e.control->tooltip);
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND;
        tool.hwnd = window_;
        tool.uId = reinterpret_cast<UINT_PTR>(e.handle);
        tool.lpszText = text.data();  // copied by the tooltip window
        SendMessageW(tooltips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void Win32Window::loadFonts() {
    for (HFONT font : {regular_, song_}) {
        if (font != nullptr) {
            DeleteObject(font);
        }
    }
    regular_ = MakeFont(L"Vantrel Sans", false, dpi_);
    const wchar_t* song = L"Vantrel Serif";
    for (const wchar_t* installed : {L"SimSun", L"宋体", L"NSimSun", L"新宋体"}) {
        if (FaceInstalled(installed)) {
            song = installed;
            break;
        }
    }
    song_ = MakeFont(song, true, dpi_);
    HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, song_);
    songWidened_ = emboldened(dc, song_);
    SelectObject(dc, old);
    DeleteDC(dc);
}

// Every control at its table place, from its twips at the window's dpi, each label clipped
// and every control with its face. Just BUILT, the controls stand at their places already and
// the window is not shown yet.
void Win32Window::placeControls(bool built) {
    const int dpi = static_cast<int>(dpi_);
    for (const Entry& e : controls_) {
        const Twips& box = e.control->box;
        if (!built) {
            SetWindowPos(e.handle, nullptr, TwipsToPixels(e.left, dpi), TwipsToPixels(e.top, dpi),
                         TwipsToPixels(box.width, dpi), TwipsToPixels(box.height, dpi),
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (e.control->kind == Kind::Label) {
            clipLabel(e, built);
        }
        SendMessageW(e.handle, WM_SETFONT,
                     reinterpret_cast<WPARAM>(e.control->font == Font::BoldSong ? song_ : regular_),
                     FALSE);
    }
    if (tooltips_ != nullptr) {
        SendMessageW(tooltips_, WM_SETFONT, reinterpret_cast<WPARAM>(regular_), FALSE);
    }
}

void Win32Window::showCentred() {
    RECT frame{0, 0, scaled(clientWidth_), scaled(clientHeight_)};
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE));
    AdjustFrameForDpi(frame, style, GetMenu(window_) != nullptr, 0, dpi_);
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
    if (client.bottom != scaled(clientHeight_)) {
        SetWindowPos(window_, nullptr, 0, 0, width, height + scaled(clientHeight_) - client.bottom,
                     SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    }
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    SetTimer(window_, kTooltipTimer, kTooltipsAfterMs, nullptr);
    SetForegroundWindow(window_);
    if (!tabOrder_.empty()) {
        // Where the focus is when the window manager activates the window, a moment later.
        savedFocus_ = controls_[tabOrder_.front()].handle;
        SetFocus(savedFocus_);
    }
}

int Win32Window::run() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        relayToTooltips(message);
        if (translateKey(message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

// The mouse over the window and its controls, told to the tooltip window, which shows and
// hides each control's tooltip from it.
void Win32Window::relayToTooltips(MSG& message) const {
    // The window itself too: the mouse leaving a control for it hides the tooltip.
    if (tooltips_ == nullptr || message.message < WM_MOUSEFIRST || message.message > WM_MOUSELAST ||
        message.hwnd == nullptr ||
        (message.hwnd != window_ && GetParent(message.hwnd) != window_)) {
        return;
    }
    SendMessageW(tooltips_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&message));
}

// A mouse already resting on a control when the tooltips come moves no more: the tooltip
// window hears where it is, and shows that control's tooltip in its own time.
void Win32Window::tellTooltipsWhereTheMouseIs() const {
    POINT at{};
    if (!GetCursorPos(&at)) {
        return;
    }
    HWND under = WindowFromPoint(at);
    POINT inside = at;
    ScreenToClient(under, &inside);
    MSG moved{under,
              WM_MOUSEMOVE,
              0,
              MAKELPARAM(inside.x, inside.y),
              static_cast<DWORD>(GetMessageTime()),
              at};
    relayToTooltips(moved);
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

void Win32Window::press(ControlId button) {
    if (events_ != nullptr) {
        events_->Pressed(button);
    }
}

bool Win32Window::isField(ControlId id) const {
    const Kind kind = controls_[id].control->kind;
    return kind == Kind::Input || kind == Kind::Output;
}

ControlId Win32Window::idOf(HWND control) const {
    for (ControlId id = 0; id < controls_.size(); ++id) {
        if (controls_[id].handle == control) {
            return id;
        }
    }
    return static_cast<ControlId>(-1);
}

void Win32Window::SetMenuBar(std::span<const MenuItem> items, MenuEvents& events) {
    menuEvents_ = &events;
    HMENU bar = GetMenu(window_);
    std::map<std::string_view, HMENU> menus;
    auto hasChildren = [items](std::string_view name) {
        return std::any_of(items.begin(), items.end(),
                           [name](const MenuItem& item) { return item.parent == name; });
    };
    for (MenuId id = 0; id < items.size(); ++id) {
        const MenuItem& item = items[id];
        // Captions are shown as written: an '&' is text, not an access key.
        std::wstring caption;
        for (wchar_t c : WideString(item.caption)) {
            caption += c;
            if (c == L'&') {
                caption += L'&';
            }
        }
        HMENU parent = item.parent.empty() ? bar : menus.at(item.parent);
        if (hasChildren(item.name)) {
            HMENU menu = CreatePopupMenu();
            AppendMenuW(parent, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(menu),
                        caption.c_str());
            menus.emplace(item.name, menu);
        } else {
            AppendMenuW(parent, MF_STRING, kFirstMenuId + id, caption.c_str());
        }
    }
    if (IsWindowVisible(window_)) {
        DrawMenuBar(window_);
    }
}

std::u16string Win32Window::Text(ControlId field) const {
    return Narrowed(WindowText(controls_.at(field).handle));
}

void Win32Window::SetText(ControlId field, std::u16string_view text) {
    Entry& e = controls_.at(field);
    if (WindowText(e.handle) == WideString(text)) {
        return;
    }
    // EN_CHANGE arrives inside this call: the reactions nest in it.
    SetWindowTextW(e.handle, WideString(text).c_str());
    textMaybeChanged(field);
}

void Win32Window::Select(ControlId field, int start, int length) {
    SendMessageW(controls_.at(field).handle, EM_SETSEL, static_cast<WPARAM>(start),
                 static_cast<LPARAM>(start + length));
}

void Win32Window::Focus(ControlId field) {
    HWND target = controls_.at(field).handle;
    if (GetFocus() == target) {
        return;
    }
    if (GetActiveWindow() != window_ || !IsWindowEnabled(window_)) {
        // A box or another program has the keyboard: the field takes it when the window is
        // active again, and hears of it then.
        savedFocus_ = target;
        return;
    }
    SetFocus(target);
}

void Win32Window::fieldFocused(ControlId id) {
    HWND field = controls_[id].handle;
    const bool fromElsewhere = lastFocus_ != field;
    lastFocus_ = field;
    savedFocus_ = field;
    if (fromElsewhere && events_ != nullptr) {
        events_->FocusGained(id);
    }
}

void Win32Window::textMaybeChanged(ControlId id) {
    Entry& e = controls_[id];
    std::u16string now = Narrowed(WindowText(e.handle));
    if (now == e.shown) {
        return;
    }
    e.shown = std::move(now);
    if (events_ != nullptr) {
        events_->TextChanged(id);
    }
}

void Win32Window::paintBackground(HDC dc) {
    RECT client{};
    GetClientRect(window_, &client);
    FillRect(dc, &client, face_);
    if (picture_ != nullptr) {
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, picture_);
        // The 2x picture on displays above 96 dpi, reduced to the window's scale.
        const int width = scaled(dpi_ > 96 ? pictureSize_.cx / 2 : pictureSize_.cx);
        const int height = scaled(dpi_ > 96 ? pictureSize_.cy / 2 : pictureSize_.cy);
        if (width == pictureSize_.cx && height == pictureSize_.cy) {
            BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
        } else {
            SetStretchBltMode(dc, HALFTONE);
            StretchBlt(dc, 0, 0, width, height, memory, 0, 0, pictureSize_.cx, pictureSize_.cy,
                       SRCCOPY);
        }
        SelectObject(memory, old);
        DeleteDC(memory);
    }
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

LRESULT Win32Window::handle(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_ERASEBKGND:
            paintBackground(reinterpret_cast<HDC>(w));
            return 1;
        case WM_PRINTCLIENT:
            paintBackground(reinterpret_cast<HDC>(w));
            return 0;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
            const ControlId id = idOf(item->hwndItem);
            if (item->CtlType != ODT_STATIC || id >= controls_.size()) {
                break;
            }
            drawLabel(controls_[id], item->hDC);
            return TRUE;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT: {
            HDC dc = reinterpret_cast<HDC>(w);
            const ControlId id = idOf(reinterpret_cast<HWND>(l));
            if (id >= controls_.size()) {
                break;
            }
            const Control& c = *controls_[id].control;
            SetTextColor(dc, ColourFor(c.colour));
            if (c.background == Background::Transparent) {
                SetBkMode(dc, TRANSPARENT);
                return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
            }
            if (c.background == Background::Opaque || c.kind == Kind::Label ||
                c.kind == Kind::Frame) {
                SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
                return reinterpret_cast<LRESULT>(face_);
            }
            SetBkColor(dc, GetSysColor(COLOR_WINDOW));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        }
        case WM_COMMAND: {
            const UINT code = HIWORD(w);
            const UINT number = LOWORD(w);
            if (l == 0 && number >= kFirstMenuId) {
                if (menuEvents_ != nullptr && code == 0) {
                    menuEvents_->MenuChosen(number - kFirstMenuId);
                }
                return 0;
            }
            if (number < kFirstControlId || number - kFirstControlId >= controls_.size()) {
                break;
            }
            const ControlId id = number - kFirstControlId;
            switch (code) {
                case EN_CHANGE:
                    textMaybeChanged(id);
                    break;
                case EN_SETFOCUS:
                    fieldFocused(id);
                    break;
                case BN_CLICKED:
                    press(id);
                    break;
                case BN_SETFOCUS:
                    lastFocus_ = controls_[id].handle;
                    savedFocus_ = lastFocus_;
                    break;
                default:
                    break;
            }
            return 0;
        }
        case WM_ACTIVATE:
            if (LOWORD(w) == WA_INACTIVE) {
                HWND focused = GetFocus();
                if (focused != nullptr && GetParent(focused) == window_) {
                    savedFocus_ = focused;
                }
            } else if (savedFocus_ != nullptr && !activating_) {
                // Back where it was, with no FocusGained: the focus only comes back.
                activating_ = true;
                if (GetFocus() != savedFocus_) {
                    SetFocus(savedFocus_);
                }
                activating_ = false;
                return 0;
            }
            break;
        case WM_DPICHANGED: {
            dpi_ = HIWORD(w);
            loadFonts();
            if (picture_ != nullptr) {
                DeleteObject(picture_);
            }
            picture_ =
                LoadPicture(dpi_ > 96 ? VANTREL_BACKGROUND_2X : VANTREL_BACKGROUND, pictureSize_);
            placeControls(false);
            const RECT* suggested = reinterpret_cast<const RECT*>(l);
            SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            InvalidateRect(window_, nullptr, TRUE);
            return 0;
        }
        case kNameFields:
            if (accessibility_ == nullptr) {
                nameForScreenReaders();
            }
            return 0;
        case WM_TIMER:
            if (w != kTooltipTimer) {
                break;
            }
            KillTimer(window_, kTooltipTimer);
            if (tooltips_ == nullptr) {
                addTooltips();
                if (tooltips_ != nullptr) {
                    SendMessageW(tooltips_, WM_SETFONT, reinterpret_cast<WPARAM>(regular_), FALSE);
                    tellTooltipsWhereTheMouseIs();
                }
            }
            return 0;
        case WM_CLOSE:
            if (closing_ || events_ == nullptr || events_->CloseRequested()) {
                closing_ = true;
                DestroyWindow(window_);
            }
            return 0;
        case WM_QUERYENDSESSION:
            if (closing_ || events_ == nullptr || events_->CloseRequested()) {
                closing_ = true;
                return TRUE;
            }
            return FALSE;
        case WM_ENDSESSION:
            if (w != 0) {
                DestroyWindow(window_);
            }
            return 0;
        case WM_DESTROY:
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            window_ = nullptr;
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, w, l);
}

// Every control's messages come here first, then go on to its own procedure. The window is
// found from the control itself: nothing is looked up per message.
void Win32Window::subclass(Entry& e) {
    SetWindowLongPtrW(e.handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    e.original = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        e.handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32Window::ControlProcedure)));
}

LRESULT CALLBACK Win32Window::ControlProcedure(HWND control, UINT message, WPARAM w, LPARAM l) {
    auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(control, GWLP_USERDATA));
    const ControlId id = static_cast<ControlId>(GetDlgCtrlID(control)) - kFirstControlId;
    return window->controlMessage(control, id, message, w, l);
}

LRESULT Win32Window::controlMessage(HWND control, ControlId id, UINT message, WPARAM w, LPARAM l) {
    const Entry& e = controls_[id];
    std::optional<LRESULT> answer;
    if (isField(id)) {
        answer = fieldMessage(control, id, message, w);
    } else if (message == WM_NCPAINT) {
        // Labels, buttons and the frame have no border: nothing of theirs lies outside their
        // client area, so painting them fetches no device context for one.
        answer = 0;
    } else if (e.control->kind == Kind::Frame) {
        answer = frameMessage(control, e, message, w);
    }
    if (answer) {
        return *answer;
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(e.original));
    }
    return CallWindowProcW(e.original, control, message, w, l);
}

// What a field answers itself: a typed character the input refuses, or takes in another form
// (put in its place in w, for the EDIT); a paste, which lands as the input takes it.
std::optional<LRESULT> Win32Window::fieldMessage(HWND field, ControlId id, UINT message,
                                                 WPARAM& w) {
    if (events_ == nullptr || controls_[id].control->kind != Kind::Input ||
        (GetWindowLongPtrW(field, GWL_STYLE) & ES_READONLY)) {
        return std::nullopt;
    }
    if (message == WM_CHAR) {
        // Characters outside the basic plane arrive as two WM_CHARs; they are never digits,
        // so each half is asked about on its own.
        const char32_t taken = events_->CharacterTyped(id, static_cast<char32_t>(w));
        if (taken == 0) {
            return 0;
        }
        w = static_cast<WPARAM>(taken);
    } else if (message == WM_PASTE) {
        // The EDIT pastes through WM_PASTE however the paste is asked for: Ctrl+V, Shift+Insert,
        // its menu.
        if (const std::optional<std::u16string> pasted = ClipboardText(field)) {
            const std::u16string landing = events_->TextPasting(id, *pasted);
            SendMessageW(field, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Wide(landing)));
        }
        return 0;
    }
    return std::nullopt;
}

// A label's region: its box without whatever the table stacks above it, so a field stays
// whole wherever its label lies in the sibling order. A label nothing covers has no region;
// one just BUILT has had none yet.
void Win32Window::clipLabel(const Entry& label, bool built) {
    const int dpi = static_cast<int>(dpi_);
    auto boxOf = [dpi](const Entry& e) {
        const int left = TwipsToPixels(e.left, dpi);
        const int top = TwipsToPixels(e.top, dpi);
        return RECT{left, top, left + TwipsToPixels(e.control->box.width, dpi),
                    top + TwipsToPixels(e.control->box.height, dpi)};
    };
    const RECT own = boxOf(label);
    HRGN region = nullptr;
    bool above = false;
    for (const Entry& e : controls_) {
        if (&e == &label) {
            above = true;
            continue;
        }
        RECT other = boxOf(e);
        RECT overlap{};
        if (!above || !IntersectRect(&overlap, &own, &other)) {
            continue;
        }
        if (region == nullptr) {
            region = CreateRectRgn(0, 0, own.right - own.left, own.bottom - own.top);
        }
        HRGN cover = CreateRectRgn(overlap.left - own.left, overlap.top - own.top,
                                   overlap.right - own.left, overlap.bottom - own.top);
        CombineRgn(region, region, cover, RGN_DIFF);
        DeleteObject(cover);
    }
    if (region != nullptr || !built) {
        SetWindowRgn(label.handle, region, !built);  // the window owns the region now
    }
}

// A label as the Qt binding draws it: the window's background under a transparent one, the
// button face under an opaque one, and its text where the caption rule puts it.
void Win32Window::drawLabel(const Entry& e, HDC dc) {
    const Control& c = *e.control;
    RECT box{};
    GetClientRect(e.handle, &box);
    if (c.background == Background::Transparent) {
        // What lies below: the client area's face and picture, seen from the label's corner.
        RECT place = box;
        MapWindowPoints(e.handle, window_, reinterpret_cast<POINT*>(&place), 2);
        POINT old{};
        SetViewportOrgEx(dc, -place.left, -place.top, &old);
        paintBackground(dc);
        SetViewportOrgEx(dc, old.x, old.y, nullptr);
    } else {
        FillRect(dc, &box, face_);
    }
    const std::wstring text = WindowText(e.handle);
    drawCaption(dc, c.font == Font::BoldSong ? song_ : regular_, c.font == Font::BoldSong,
                Narrowed(text), c.alignment, 0, box.right, ColourFor(c.colour), nullptr);
}

// How much wider the system draws an ideograph of `font` (selected into `dc`) than the same
// face at regular weight: a pixel where the face has no bold of its own and the system
// makes one, nothing where it has.
int Win32Window::emboldened(HDC dc, HFONT font) {
    LOGFONTW regular{};
    GetObjectW(font, sizeof regular, &regular);
    regular.lfWeight = FW_NORMAL;
    HFONT plain = CreateFontIndirectW(&regular);
    SIZE bold{};
    SIZE normal{};
    GetTextExtentPoint32W(dc, L"\u4E2D", 1, &bold);
    const HGDIOBJ old = SelectObject(dc, plain);
    GetTextExtentPoint32W(dc, L"\u4E2D", 1, &normal);
    SelectObject(dc, old);
    DeleteObject(plain);
    return std::max(0, static_cast<int>(bold.cx - normal.cx));
}

// Draws `text` in a box from `left` to `left + width` whose top is the DC's, by the caption
// rule the bindings share; `behind`, if given, fills the caption's line first.
void Win32Window::drawCaption(HDC dc, HFONT font, bool spaced, std::u16string_view text,
                              Align align, int left, int width, COLORREF colour,
                              HBRUSH behind) const {
    const HGDIOBJ oldFont = SelectObject(dc, font);
    LOGFONTW described{};
    GetObjectW(font, sizeof described, &described);
    const int em = std::abs(described.lfHeight);
    SetTextCharacterExtra(dc, 0);
    SIZE ideograph{};
    GetTextExtentPoint32W(dc, L"\u4E2D", 1, &ideograph);  // 中
    // The bold Song face is drawn a layout pixel apart, as the Qt binding spaces it: at
    // 144 dpi that is a pixel and a half, so each character is placed on its own. A face
    // without a bold of its own (SimSun) is made bold by the system, which widens every
    // character by a pixel already: that pixel is part of the spacing.
    const double spacing = spaced ? dpi_ / 96.0 : 0.0;
    const int widened = spaced ? std::min(songWidened_, static_cast<int>(spacing)) : 0;
    const double added = spacing - widened;
    // Where each character of a run ends, from the run's start, spacing included.
    auto ends = [dc, added](std::u16string_view run) {
        std::vector<int> fits(run.size());
        SIZE size{};
        GetTextExtentExPointW(dc, Wide(run), static_cast<int>(run.size()), 0, nullptr, fits.data(),
                              &size);
        std::vector<double> out(run.size());
        for (std::size_t i = 0; i < run.size(); ++i) {
            out[i] = fits[i] + added * static_cast<double>(i + 1);
        }
        return out;
    };
    const CaptionLayout layout = LayOutCaption(
        text, align, width, em, ideograph.cx - widened, spacing,
        [&](std::u16string_view run) { return run.empty() ? 0.0 : ends(run).back(); });
    if (behind != nullptr && !layout.runs.empty()) {
        const int start = left + static_cast<int>(std::lround(layout.runs.front().x));
        RECT line{start - 1, 0, start + static_cast<int>(std::ceil(layout.width)) + 1,
                  layout.baseline + 3};
        FillRect(dc, &line, behind);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_BASELINE | TA_NOUPDATECP);
    for (const CaptionRun& run : layout.runs) {
        const double x = left + run.x;
        const std::vector<double> end = ends(run.text);
        std::vector<INT> advances(run.text.size());
        long from = std::lround(x);
        for (std::size_t i = 0; i < run.text.size(); ++i) {
            const long to = std::lround(x + end[i]);
            advances[i] = static_cast<INT>(to - from);
            from = to;
        }
        ExtTextOutW(dc, static_cast<int>(std::lround(x)), layout.baseline, 0, nullptr,
                    Wide(run.text), static_cast<UINT>(run.text.size()), advances.data());
    }
    SetTextAlign(dc, oldAlign);
    SetTextCharacterExtra(dc, 0);
    SelectObject(dc, oldFont);
}

// The frame as the Qt binding draws it: an opaque button face, an etched border whose top
// line runs through the middle of the caption, the caption in its table colour on the face.
void Win32Window::drawFrame(const Entry& e, HDC dc) {
    RECT box{};
    GetClientRect(e.handle, &box);
    FillRect(dc, &box, face_);
    LOGFONTW described{};
    GetObjectW(regular_, sizeof described, &described);
    const int em = std::abs(described.lfHeight);
    const int line = FrameLine(em);
    const int right = box.right - 2;
    const int bottom = box.bottom - 2;
    const HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    const HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    auto lineFrom = [dc](int x0, int y0, int x1, int y1) {
        MoveToEx(dc, x0, y0, nullptr);
        LineTo(dc, x1, y1);
    };
    const HGDIOBJ oldPen = SelectObject(dc, dark);
    lineFrom(0, line, right, line);
    lineFrom(right, line, right, bottom);
    lineFrom(right, bottom, 0, bottom);
    lineFrom(0, bottom, 0, line);
    SelectObject(dc, light);
    lineFrom(1, line + 1, right - 1, line + 1);
    lineFrom(1, line + 1, 1, bottom);
    lineFrom(0, bottom + 1, right + 2, bottom + 1);
    lineFrom(right + 1, line, right + 1, bottom + 1);
    SelectObject(dc, oldPen);
    DeleteObject(dark);
    DeleteObject(light);

    const Control& c = *e.control;
    const std::u16string caption = Joined(c.text);
    const int indent = scaled(kFrameCaptionIndent);
    // On the face, where the line would cross it.
    drawCaption(dc, regular_, false, caption, Align::Left, indent, box.right - indent,
                ColourFor(c.colour), face_);
}

// What the frame answers itself: the whole of its painting, by drawFrame.
std::optional<LRESULT> Win32Window::frameMessage(HWND frame, const Entry& e, UINT message,
                                                 WPARAM w) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // the whole face is painted below
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(frame, &paint);
            drawFrame(e, dc);
            EndPaint(frame, &paint);
            return 0;
        }
        case WM_PRINTCLIENT:
            drawFrame(e, reinterpret_cast<HDC>(w));
            return 0;
        default:
            return std::nullopt;
    }
}

}  // namespace vantrel::platform
