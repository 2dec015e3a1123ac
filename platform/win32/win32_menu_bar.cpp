#include "platform/win32/win32_menu_bar.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

#include "platform/win32/win32_text.h"

namespace vantrel::platform {

void FillMenuBar(HMENU bar, std::span<const MenuItem> items) {
    std::map<std::string_view, HMENU> menus;
    auto hasChildren = [items](std::string_view name) {
        return std::any_of(items.begin(), items.end(),
                           [name](const MenuItem& item) { return item.parent == name; });
    };
    for (MenuId id = 0; id < items.size(); ++id) {
        const MenuItem& item = items[id];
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
}

}  // namespace vantrel::platform
