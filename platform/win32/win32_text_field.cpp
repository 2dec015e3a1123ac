#include "platform/win32/win32_text_field.h"

#include <imm.h>

#include <string>

#include "platform/win32/win32_text.h"

namespace vantrel::platform {
namespace {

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

bool TakesInput(const PlacedControl& field) {
    return field.control->kind == Kind::Input &&
           !(GetWindowLongPtrW(field.handle, GWL_STYLE) & ES_READONLY);
}

// A typed character: the input keeps it, or what the reactions make of it, only if they take
// it.
std::optional<LRESULT> Typed(ControlId id, WindowEvents& events, WPARAM& character) {
    // Characters outside the basic plane arrive as two WM_CHARs; they are never digits, so
    // each half is asked about on its own.
    const char32_t taken = events.CharacterTyped(id, static_cast<char32_t>(character));
    if (taken == 0) {
        return 0;
    }
    character = static_cast<WPARAM>(taken);
    return std::nullopt;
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

// A paste lands as the reactions make it.
LRESULT Pasted(const PlacedControl& field, ControlId id, WindowEvents& events) {
    if (const std::optional<std::u16string> pasted = ClipboardText(field.handle)) {
        const std::u16string landing = events.TextPasting(id, *pasted);
        SendMessageW(field.handle, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Wide(landing)));
    }
    return 0;
}

}  // namespace

ControlClass TextFieldClass(const Control& field) {
    DWORD style = EditAlignment(field.alignment) | ES_AUTOHSCROLL;
    if (field.kind == Kind::Output) {
        style |= ES_READONLY;
    }
    return {L"EDIT", style, WS_EX_CLIENTEDGE};
}

void TextFieldMade(const PlacedControl& field) {
    if (field.control->kind == Kind::Input) {
        ImmAssociateContextEx(field.handle, nullptr, 0);
    }
}

std::optional<LRESULT> TextFieldMessage(const PlacedControl& field, ControlId id,
                                        WindowEvents* events, UINT message, WPARAM& w) {
    if (events == nullptr || !TakesInput(field)) {
        return std::nullopt;
    }
    switch (message) {
        case WM_CHAR:
            return Typed(id, *events, w);
        case WM_PASTE:
            return Pasted(field, id, *events);
        default:
            return std::nullopt;
    }
}

}  // namespace vantrel::platform
