// The menu bar: one table of entries in display order, from which the bar is built, and the
// commands its entries carry out. No command reads or changes a field of the window.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/desktop.h"
#include "settings/settings.h"

namespace vantrel::menus {

enum class Action {
    None,  // entries with children, and entries that do nothing
    About,
    Help,
    Print,
    Calculator,
    OpenHomePage,
    OpenSoftwarePage,
    OpenTrainingPage,
    OpenUpdatePage,
};

struct MenuEntry {
    std::string_view name;
    std::string_view parent;                     // empty: a top-level menu
    std::array<std::u16string_view, 2> caption;  // joined
    Action action;
};

std::u16string Caption(const MenuEntry& entry);

namespace table {
using enum Action;

// clang-format off
inline constexpr std::array kMenuEntries{
    MenuEntry{"cc", {}, {u"帮助(F)"}, None},
    MenuEntry{"aaa", "cc", {u"关于Vantrel"}, About},
    MenuEntry{"dy", "cc", {u"打印"}, Print},
    MenuEntry{"dd", "cc", {u"Orlimo"}, None},
    MenuEntry{"gg", "dd", {u"织带技术书刊"}, None},
    MenuEntry{"qq", "gg", {u"《织带工艺手册》"}, OpenSoftwarePage},
    MenuEntry{"rr", "gg", {u"《织带设计与打样》"}, OpenSoftwarePage},
    MenuEntry{"ss", "gg", {u"《松紧带生产技术》"}, OpenSoftwarePage},
    MenuEntry{"tt", "gg", {u"《织带机维修指南》"}, OpenHomePage},
    MenuEntry{"uu", "gg", {u"织带技术期刊订阅"}, OpenHomePage},
    MenuEntry{"hh", "dd", {u"打样软件销售"}, None},
    MenuEntry{"j", "hh", {u"打样软件简介"}, OpenHomePage},
    MenuEntry{"m", "hh", {u"提花织带打样系统"}, OpenSoftwarePage},
    MenuEntry{"l", "hh", {u"针织织带打样系统"}, OpenSoftwarePage},
    MenuEntry{"k", "hh", {u"松紧带打样系统"}, OpenSoftwarePage},
    MenuEntry{"h", "hh", {u"商标织带打样系统"}, OpenSoftwarePage},
    MenuEntry{"i", "hh", {u"纹版设计软件"}, OpenSoftwarePage},
    MenuEntry{"o", "hh", {u"软件购买与授权"}, OpenSoftwarePage},
    MenuEntry{"ee", "dd", {u"技术培训"}, None},
    MenuEntry{"kk", "ee", {u"织带设计培训班"}, OpenTrainingPage},
    MenuEntry{"ll", "ee", {u"整经工艺培训"}, OpenTrainingPage},
    MenuEntry{"mm", "ee", {u"织机操作培训"}, OpenTrainingPage},
    MenuEntry{"nn", "ee", {u"提花打样培训"}, OpenTrainingPage},
    MenuEntry{"oo", "ee", {u"染整工艺培训"}, OpenTrainingPage},
    MenuEntry{"pp", "ee", {u"质量检验培训"}, OpenTrainingPage},
    MenuEntry{"p", "ee", {u"培训报名"}, OpenTrainingPage},
    MenuEntry{"jj", "dd", {u"人才服务"}, None},
    MenuEntry{"r", "jj", {u"我要求职"}, OpenSoftwarePage},
    MenuEntry{"q", "jj", {u"我要招聘"}, OpenSoftwarePage},
    MenuEntry{"z", "dd", {u"Orlimo软件"}, None},
    MenuEntry{"df", "z", {u"软件下载"}, OpenSoftwarePage},
    MenuEntry{"dj", "z", {u"织带计价器"}, None},
    MenuEntry{"dr", "z", {u"纱线用量计算器"}, None},
    MenuEntry{"x", "z", {u"织带库存管理"}, None},
    MenuEntry{"w", "z", {u"订单管理系统"}, None},
    MenuEntry{"ds", "z", {u"生产排程助手"}, None},
    MenuEntry{"y", "z", {u"织带工资计算"}, None},
    MenuEntry{"ii", "dd", {u"织机及配件销售"}, OpenHomePage},
    MenuEntry{"ab", "cc", {u"帮助(H)"}, Help},
    MenuEntry{"g", {}, {u"联系我们(G)"}, None},
    MenuEntry{"bb", "g", {u"官方网站"}, None},
    MenuEntry{"co", "bb", {settings::HomePageUrl}, OpenHomePage},
    MenuEntry{"qqq", "g", {u"腾讯QQ：", settings::ImContactNumber}, None},
    MenuEntry{"zx", "qqq", {u"QQ:", settings::ImContactNumber}, None},
    MenuEntry{"qw", "g", {u"我要留言"}, OpenSoftwarePage},
    MenuEntry{"gx", {}, {u"更新(D)"}, None},
    MenuEntry{"zd", "gx", {u"自动更新"}, OpenUpdatePage},
    MenuEntry{"sd", "gx", {u"手动更新"}, OpenUpdatePage},
    MenuEntry{"jx", {}, {u"计算器(J)"}, None},
    MenuEntry{"sx", "jx", {u"打开计算器"}, Calculator},
};
// clang-format on
}  // namespace table

using table::kMenuEntries;

// Whether an entry has children (and so is a sub-menu with no action of its own).
bool HasChildren(std::string_view name);

// The web shell's command line for an address: explorer.exe "address".
std::u16string LinkCommand(std::u16string_view address);

// Starts the web shell on an address, minimized with focus.
void OpenWebPage(platform::Desktop& desktop, std::u16string_view address);

// Carries out an entry's action.
void Perform(Action action, platform::Desktop& desktop);

// What the entries do when chosen, by their rows in the table.
class MenuCommands final : public platform::MenuEvents {
public:
    explicit MenuCommands(platform::Desktop& desktop) : desktop_(desktop) {}
    void MenuChosen(platform::MenuId entry) override;

private:
    platform::Desktop& desktop_;
};

// Fills the window's menu bar from the table: an entry with children opens them, the others
// carry out their action through `commands`, which must outlive the window.
void BuildMenuBar(platform::Window& window, MenuCommands& commands);

}  // namespace vantrel::menus
