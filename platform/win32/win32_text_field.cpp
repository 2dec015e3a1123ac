#include "platform/win32/win32_text_field.h"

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

// A typed character: the input keeps it only if the reactions take it.
std::optional<LRESULT> Typed(const PlacedControl& field, ControlId id, WindowEvents& events,
                             WPARAM character) {
    if (field.control->kind != Kind::Input ||
        (GetWindowLongPtrW(field.handle, GWL_STYLE) & ES_READONLY)) {
        return std::nullopt;
    }
    // Characters outside the basic plane arrive as two WM_CHARs; they are never digits, so
    // each half is asked about on its own.
    if (!events.CharacterTyped(id, static_cast<char32_t>(character))) {
        return 0;
    }
    return std::nullopt;
}

}  // namespace

ControlClass TextFieldClass(const Control& field) {
    DWORD style = EditAlignment(field.alignment) | ES_AUTOHSCROLL;
    if (field.kind == Kind::Output) {
        style |= ES_READONLY;
    }
    return {L"EDIT", style, WS_EX_CLIENTEDGE};
}

std::optional<LRESULT> TextFieldMessage(const PlacedControl& field, ControlId id,
                                        WindowEvents* events, UINT message, WPARAM w) {
    if (events == nullptr) {
        return std::nullopt;
    }
    switch (message) {
        case WM_CHAR:
            return Typed(field, id, *events, w);
        default:
            return std::nullopt;
    }
}

}  // namespace vantrel::platform
