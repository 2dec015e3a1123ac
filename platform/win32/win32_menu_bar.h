// The menu bar from the menus' tree: a popup for each entry with children, a command for each
// without, its id the entry's place in the list from kFirstMenuId on.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <span>

#include "platform/desktop.h"
#include "platform/win32/win32_resources.h"

namespace vantrel::platform {

inline constexpr UINT kFirstMenuId = VANTREL_FIRST_MENU_ENTRY;

// Appends ITEMS to BAR, each caption shown as written: an '&' is text, not an access key.
void FillMenuBar(HMENU bar, std::span<const MenuItem> items);

}  // namespace vantrel::platform
