// Every control of the main window, as one table: kind, name, place and size in twips, text,
// alignment, font, colour, tooltip and tab order. The window is built by walking it, and the
// layout tests walk the same table.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/desktop.h"
#include "settings/settings.h"

namespace vantrel::window {

using platform::Align;
using platform::Background;
using platform::Colour;
using platform::Control;
using platform::ControlId;
using platform::Font;
using platform::Kind;
using platform::Twips;

inline constexpr Twips kClientArea{0, 0, 8610, 4980};

inline std::u16string JoinedText(const Control& c) {
    return platform::Joined(c.text);
}

inline constexpr Align kLeft = Align::Left;
inline constexpr Align kRight = Align::Right;
inline constexpr Align kCentre = Align::Centre;

namespace table {

using enum Kind;
using enum Font;
using enum Colour;
using enum Background;

// In stacking order, lowest first: all labels (Label7 above Label8), then the frame with the
// support line, then the text fields and buttons above them.
// clang-format off
inline constexpr std::array kControls{
    Control{"Label1", Label, {}, {3930, 300, 1275, 315}, {u"目标织带长度"}, kLeft, Regular, WindowText, Opaque, {}, -1},
    Control{"Label2", Label, {}, {4275, 750, 915, 315}, {u"正常损耗"}, kLeft, Regular, WindowText, Opaque, {}, -1},
    Control{"Label3", Label, {}, {4635, 1200, 555, 315}, {u"缩率"}, kLeft, Regular, WindowText, Opaque, {}, -1},
    Control{"Label4", Label, {}, {4095, 1650, 915, 315}, {u"松紧带开度"}, kLeft, Regular, WindowText, Opaque, {}, -1},
    Control{"Label5", Label, {}, {3765, 2100, 1260, 180}, {u"整经机压轮周长"}, kLeft, Regular, WindowText, Opaque, {}, -1},
    Control{"Label14", Label, {}, {4100, 2595, 1095, 255}, {u"设定盘头数"}, kLeft, Regular, WindowText, Opaque, {}, -1},
    Control{"Label19", Label, {}, {6680, 300, 255, 375}, {u"米"}, kLeft, Regular, WindowText, Opaque, {}, -1},
    Control{"Label9", Label, {}, {6705, 750, 810, 270}, {u"%"}, kLeft, Regular, WindowText, Opaque, {}, -1},
    Control{"Label10", Label, {}, {6680, 1200, 765, 255}, {u"倍"}, kLeft, Regular, WindowText, Opaque, {}, -1},
    Control{"Label11", Label, {}, {6680, 1650, 765, 315}, {u"倍"}, kLeft, Regular, WindowText, Opaque, {}, -1},
    Control{"Label20", Label, {}, {6680, 2100, 495, 375}, {u"米"}, kLeft, Regular, WindowText, Opaque, {}, -1},
    Control{"Label17", Label, {}, {6680, 2595, 375, 375}, {u"个"}, kLeft, Regular, WindowText, Opaque, {}, -1},
    Control{"Label8", Label, {}, {3480, 3525, 5175, 255}, {u"所需纱线长度          米/个，共需要"}, kLeft, BoldSong, WindowText, Opaque, {}, -1},
    Control{"Label7", Label, {}, {7720, 3525, 855, 255}, {u"个盘头"}, kLeft, BoldSong, WindowText, Opaque, {}, -1},
    Control{"Label13", Label, {}, {4200, 4005, 2055, 375}, {u"并且计数器设定值为"}, kLeft, BoldSong, Red, Opaque, {}, -1},
    Control{"Label16", Label, {}, {1440, 120, 2235, 255}, {settings::HomePageUrl}, kLeft, Regular, Highlight, Transparent, {}, -1},
    Control{"Label18", Label, {}, {480, 3840, 2655, 615}, {u"普及织带知识，传播织带技术"}, kLeft, Regular, Highlight, Transparent, {}, -1},
    Control{"Label12", Label, {}, {6360, 30, 2160, 180}, {settings::NoticeText}, kLeft, Regular, GrayText, Transparent, {}, -1},

    Control{"Frame1", Frame, {}, {-30, 4200, 8955, 810}, {u"MADE OF CHINA"}, kLeft, Regular, ButtonShadow, Opaque, {}, -1},
    Control{"Label6", Label, "Frame1", {285, 375, 8220, 345},
            {u"技术支持:Orlimo        E-mail:", settings::SupportEmail, u"       QQ:", settings::ImContactNumber},
            kLeft, Regular, ButtonShadow, Opaque, {}, -1},

    Control{"Text1", Input, {}, {5190, 225, 1365, 315}, {u"100"}, kRight, Regular, WindowText, Plain, u"织带总长度", 0},
    Control{"Text2", Input, {}, {5190, 690, 1365, 315}, {u"5"}, kRight, Regular, WindowText, Plain, u"损耗率", 1},
    Control{"Text3", Input, {}, {5190, 1150, 1365, 315}, {u"1"}, kRight, Regular, WindowText, Plain, u"缩率", 2},
    Control{"Text4", Input, {}, {5190, 1590, 1365, 315}, {u"1"}, kRight, Regular, WindowText, Plain, u"收缩情况", 3},
    Control{"Text5", Input, {}, {5190, 2055, 1365, 315}, {u"1"}, kRight, Regular, WindowText, Plain, u"压轮周长", 4},
    Control{"Text9", Input, {}, {5190, 2520, 1365, 315}, {u"1"}, kRight, Regular, WindowText, Plain, u"设定个数", 5},
    Control{"Text8", Output, {}, {4680, 3480, 975, 315}, {}, kCentre, BoldSong, Red, Opaque, u"拉线长度", 8},
    Control{"TxtContent", Output, {}, {7010, 3480, 705, 315}, {}, kCentre, BoldSong, Red, Opaque, u"盘头数", 9},
    Control{"Text11", Output, {}, {6000, 3960, 1215, 315}, {}, kCentre, BoldSong, WindowText, Opaque, u"经纱机计数器设定值", 11},
    Control{"Command2", CancelButton, {}, {5340, 2985, 960, 285}, {u"清除"}, kCentre, Regular, WindowText, Plain, u"清除重填", 6},
    Control{"Command1", DefaultButton, {}, {6555, 2985, 1005, 285}, {u"计算"}, kCentre, Regular, WindowText, Plain, u"点击计算", 7},
};
// clang-format on

}  // namespace table

using table::kControls;

// A control's row in the table, by its name; the name must be there.
constexpr ControlId Id(std::string_view name) {
    ControlId id = 0;
    while (kControls[id].name != name) {
        ++id;
    }
    return id;
}

// The window title: the product and the maker's home address.
inline std::u16string WindowTitle() {
    return std::u16string(u"Vantrel正式版 - ") + std::u16string(settings::HomePageUrl);
}

}  // namespace vantrel::window
