/*
 * Turns the static menu table into the window's menu bar and carries out what a chosen entry asks
 * for. The table's row number ties the two together: BuildMenuBar hands over the entries in table
 * order, and MenuChosen uses the id it gets back as an index into the same table. From there
 * Perform maps the row's action to one call on the desktop, with web pages going through
 * OpenWebPage and LinkCommand.
 */
#include "menus/menu_tree.h"

#include <vector>

namespace vantrel::menus {
namespace {

constexpr std::u16string_view kAboutText = u" ";
constexpr std::u16string_view kAboutTitle = u"关于Vantrel";
constexpr std::u16string_view kHelpText =
    u"请分别填入右边白色区域内各选项数值后点击“计算”按钮，计算结果将显示在下面的栏目内。"
    u"缩率值为正常织带长度里，拆散后的纱线的实际长度与其的比值。"
    u"松紧带开度值为单位长度的织带在拉紧状态下与自然状态下织带长度的比值！ ";
constexpr std::u16string_view kHelpTitle = u"帮助文件";

}  // namespace

std::u16string Caption(const MenuEntry& entry) {
    return platform::Joined(entry.caption);
}

// Scans the whole table, so parents and children may stand in any order. An empty name gives true,
// because top-level entries have an empty parent.
bool HasChildren(std::string_view name) {
    for (const MenuEntry& entry : kMenuEntries) {
        if (entry.parent == name) {
            return true;
        }
    }
    return false;
}

std::u16string LinkCommand(std::u16string_view address) {
    return std::u16string(u"explorer.exe \"") + std::u16string(address) + u'"';
}

void OpenWebPage(platform::Desktop& desktop, std::u16string_view address) {
    desktop.LaunchProgram(LinkCommand(address), platform::WindowState::MinimizedWithFocus);
}

void Perform(Action action, platform::Desktop& desktop) {
    using platform::MessageButtons;
    using platform::MessageIcon;
    // There is no default case, so a new Action does nothing until it gets a case here.
    switch (action) {
        case Action::None:
            return;
        case Action::About:
            desktop.ShowMessage(kAboutText, kAboutTitle, MessageIcon::Warning, MessageButtons::Ok);
            return;
        case Action::Help:
            desktop.ShowMessage(kHelpText, kHelpTitle, MessageIcon::Warning, MessageButtons::Ok);
            return;
        case Action::Print:
            desktop.PrintWindowImage();
            return;
        case Action::Calculator:
            desktop.LaunchProgram(u"calc.exe", platform::WindowState::MaximizedWithFocus);
            return;
        case Action::OpenHomePage:
            OpenWebPage(desktop, settings::HomePageUrl);
            return;
        case Action::OpenSoftwarePage:
            OpenWebPage(desktop, settings::SoftwarePageUrl);
            return;
        case Action::OpenTrainingPage:
            OpenWebPage(desktop, settings::TrainingPageUrl);
            return;
        case Action::OpenUpdatePage:
            OpenWebPage(desktop, settings::UpdatePageUrl);
            return;
    }
}

void MenuCommands::MenuChosen(platform::MenuId entry) {
    // The id must be a row of the table; it is not checked here.
    Perform(kMenuEntries[entry].action, desktop_);
}

void BuildMenuBar(platform::Window& window, MenuCommands& commands) {
    std::vector<platform::MenuItem> items;
    items.reserve(kMenuEntries.size());
    for (const MenuEntry& entry : kMenuEntries) {
        // One item for each row, with none skipped or reordered, or MenuChosen would carry out
        // another entry's action.
        items.push_back({entry.name, entry.parent, Caption(entry)});
    }
    window.SetMenuBar(items, commands);
}

}  // namespace vantrel::menus
