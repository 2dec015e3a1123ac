// A page of job cards both bindings draw, and where its ink lies: for each card, the box of
// the ink of its identifying lines, its inputs, its results and its notes, each looked for
// inside the boxes the layout gave those texts. Plain C++, so that the Qt binding's picture
// and the Win32 binding's can be held against each other.
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "plan/write/cards.h"

namespace vantrel::test {

inline std::vector<plan::Card> SampleCards() {
    using plan::Card;
    std::vector<Card> cards(6);
    cards[0] = Card{{{u"订单号", u"A-1001"}, {u"客户", u"华联织带"}},
                    {u"100", u"5", u"1", u"1", u"1", u"1"},
                    false,
                    {u"105", u"1", u"105"},
                    {},
                    u""};
    cards[1] = Card{{{u"订单号", u"A-1003"}, {u"客户", u"立新"}},
                    {u"500", u"", u"", u"", u"", u""},
                    false,
                    {u"500", u"1", u"500"},
                    {false, false, true, true, true, true},
                    u"请输入缩率!不输入则默认为1。；请输入松紧带开度!不输入则默认为1。；"
                    u"请输入压轮周长!不输入则默认为1。；请设定盘头个数!不输入则默认为1。"};
    cards[2] =
        Card{{{u"订单号", u"A-1004"}, {u"客户", u"永兴"}},
             {u"200", u"120", u"6", u"1", u"0.2", u"0"},
             false,
             {u"无结果", u"0", u"无结果"},
             {},
             u"正常损耗：数据错误，只能输入0~100之间的数值。；缩率：数据错误，只能输入1~5之间的"
             u"数值。；整经机压轮周长：数据错误，只能输入0.3~5之间的数值。"};
    std::u16string many;
    for (int i = 0; i < 40; ++i) {
        many += u"整经机压轮周长：数据错误，只能输入0.3~5之间的数值。；";
    }
    cards[3] =
        Card{{{u"订单号", u"B-2001"},
              {u"客户", u"一个名字非常非常长的客户织带有限公司第二分厂第三车间第四小组的订单"}},
             {u"100", u"5", u"1.2", u"1.5", u"0.5", u"4"},
             false,
             {u"464", u"4", u"927"},
             {},
             many};
    cards[4] = Card{{{u"订单号", u"B-2002"}, {u"客户", u"错误"}},
                    {u"abc", u"5", u"1", u"1", u"1", u"1"},
                    true,
                    {},
                    {},
                    u"目标织带长度：“abc”不是数字"};
    cards[5] = Card{{{u"订单号", u"A-1002"}, {u"客户", u"东方, 织造"}},
                    {u"1000", u"3", u"1.2", u"1.5", u"0.5", u"4"},
                    false,
                    {u"464", u"4", u"927"},
                    {},
                    u""};
    return cards;
}

// Where a card's ink lies, in pixels: -1 everywhere when a part has none.
struct Ink {
    int card;
    int part;  // 0 identifying lines, 1 inputs, 2 results, 3 notes
    int left = -1;
    int top = -1;
    int right = -1;
    int bottom = -1;
};

// The ink boxes of `page` drawn at `dpi` in a picture whose pixel (x, y) is dark when
// `dark(x, y)`: each part's ink inside the union of its texts' boxes, widened by two pixels.
inline std::vector<Ink> InkOf(const platform::Page& page, double dpi, int width, int height,
                              const std::function<bool(int, int)>& dark) {
    struct Region {
        double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    };
    std::vector<std::array<Region, 4>> cards;
    bool ruled = false;
    for (const platform::PageItem& item : page.items) {
        if (std::holds_alternative<platform::PageFrame>(item)) {
            cards.emplace_back();
            ruled = false;
        } else if (std::holds_alternative<platform::PageLine>(item)) {
            ruled = true;
        } else if (const auto* text = std::get_if<platform::PageText>(&item)) {
            const bool bold = text->style.weight == platform::Weight::Bold;
            const int part = ruled ? (bold ? 2 : 3) : (bold ? 0 : 1);
            Region& r = cards.back()[static_cast<std::size_t>(part)];
            r.left = std::min(r.left, text->left);
            r.top = std::min(r.top, text->top);
            r.right = std::max(r.right, text->left + text->width);
            r.bottom = std::max(r.bottom, text->top + text->height);
        }
    }
    std::vector<Ink> inks;
    const double scale = dpi / 72;
    for (std::size_t c = 0; c < cards.size(); ++c) {
        for (int part = 0; part < 4; ++part) {
            const Region& r = cards[c][static_cast<std::size_t>(part)];
            Ink ink{static_cast<int>(c), part};
            if (r.right > r.left) {
                const int x0 = std::max(0, static_cast<int>(r.left * scale) - 2);
                const int y0 = std::max(0, static_cast<int>(r.top * scale) - 2);
                const int x1 = std::min(width - 1, static_cast<int>(r.right * scale) + 2);
                const int y1 = std::min(height - 1, static_cast<int>(r.bottom * scale) + 2);
                for (int y = y0; y <= y1; ++y) {
                    for (int x = x0; x <= x1; ++x) {
                        if (dark(x, y)) {
                            ink.left = ink.left < 0 ? x : std::min(ink.left, x);
                            ink.top = ink.top < 0 ? y : std::min(ink.top, y);
                            ink.right = std::max(ink.right, x);
                            ink.bottom = std::max(ink.bottom, y);
                        }
                    }
                }
            }
            inks.push_back(ink);
        }
    }
    return inks;
}

// One ink box a line: "card part left top right bottom".
inline std::string InkText(const std::vector<Ink>& inks) {
    std::string text;
    for (const Ink& ink : inks) {
        char line[96];
        std::snprintf(line, sizeof line, "%d %d %d %d %d %d\n", ink.card, ink.part, ink.left,
                      ink.top, ink.right, ink.bottom);
        text += line;
    }
    return text;
}

inline std::vector<Ink> ReadInk(const std::string& text) {
    std::vector<Ink> inks;
    Ink ink{0, 0};
    int at = 0;
    int used = 0;
    while (std::sscanf(text.c_str() + at, "%d %d %d %d %d %d%n", &ink.card, &ink.part, &ink.left,
                       &ink.top, &ink.right, &ink.bottom, &used) == 6) {
        inks.push_back(ink);
        at += used;
    }
    return inks;
}

}  // namespace vantrel::test
