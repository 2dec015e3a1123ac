// A dialog box's template built in memory, for DialogBoxIndirectParamW and
// CreateDialogIndirectParamW: the controls placed in dialog units, in the face and size of the
// system's message boxes, with no resource script.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string_view>
#include <vector>

namespace vantrel::platform {

class DialogTemplate {
public:
    // A dialog of `width` by `height` dialog units titled `title`; DS_SETFONT is added.
    DialogTemplate(DWORD style, short width, short height, std::wstring_view title);

    // A control of the window class `className` ("BUTTON", "STATIC", "LISTBOX",
    // PROGRESS_CLASS...) with its text; WS_CHILD | WS_VISIBLE are added.
    void add(std::wstring_view className, std::wstring_view text, WORD id, DWORD style, short x,
             short y, short width, short height);

    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void put(std::wstring_view text);
    void align();

    // The template's WORDs; their memory, from operator new, starts on a DWORD boundary, as
    // the template and each of its items must.
    std::vector<WORD> words_;
};

// Makes the STATIC `id` of `dialog` as tall as its text wrapped at its width takes, moving
// what lies below it down and the dialog's bottom with them.
void GrowToText(HWND dialog, int id);

}  // namespace vantrel::platform
