// The window's reactions and the menu commands on the recording window and desktop: plain C++,
// no toolkit. Keys go where the focus is, events arrive in the toolkit's order (a change
// nested inside the assignment that made it, none for an unchanged text), every box is
// recorded.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "menus/menu_tree.h"
#include "recording_desktop.h"
#include "settings/settings.h"
#include "window/main_form.h"

namespace vantrel::testing {
namespace {

using Call = DesktopCall;
using Calls = std::vector<DesktopCall>;
using platform::MessageAnswer;
using Strings = std::vector<std::string>;

constexpr std::u16string_view kRangeTitle = u"数据输入错误提示";
constexpr std::u16string_view kRatioWarning = u"数据错误，只能输入1~5之间的数值。";
constexpr std::u16string_view kRollerWarning = u"数据错误，只能输入0.3~5之间的数值。";
constexpr std::u16string_view kBeamWarning = u"数据错误，只能输入1~100之间的数值。";

class Reactions : public ::testing::Test {
protected:
    Reactions() {
        menus::BuildMenuBar(window, commands);
        window.show();
    }

    std::string text(std::string_view name) const { return Utf8(window.text(name)); }
    std::string inputs() const {
        return text("Text1") + '|' + text("Text2") + '|' + text("Text3") + '|' + text("Text4") +
               '|' + text("Text5") + '|' + text("Text9");
    }
    std::string results() const {
        return text("Text8") + '|' + text("TxtContent") + '|' + text("Text11");
    }

    // Moves the focus to a field, which selects all of it, and types over it.
    void retype(std::string_view name, std::string_view keys) {
        window.tabTo("Command1");
        window.tabTo(name);
        window.type(Utf16(keys));
    }
    void empty(std::string_view name) { retype(name, "\b"); }

    RecordingDesktop desktop;
    RecordingWindow window{window::MainFormDescription()};
    window::MainForm form{window, desktop};
    menus::MenuCommands commands{desktop};
};

TEST_F(Reactions, window_opens_with_start_texts_and_only_text1_selected) {
    EXPECT_EQ(window.focus(), "Text1");
    EXPECT_EQ(inputs(), "100|5|1|1|1|1");
    EXPECT_EQ(results(), "||");
    EXPECT_EQ(window.selectedText("Text1"), u"100");
    EXPECT_TRUE(window.changes.empty());
    EXPECT_TRUE(desktop.calls().empty());
}

TEST_F(Reactions, worked_examples_show_rounded_results) {
    struct Row {
        const char* inputs[6];
        const char* shown;
    };
    const Row rows[] = {
        {{"100", "5", "1", "1", "1", "1"}, "105|1|105"},
        {{"1000", "3", "1.2", "1.5", "0.5", "4"}, "464|4|927"},
        {{"2.4999999999999996", "0", "1", "1", "1", "1"}, "3|1|3"},
        {{"100", "0", "1", "1", "1", "2.5"}, "40|2.5|40"},
        {{"100", "5", "1", "1", "0", "1"}, "105|1|无结果"},
        {{"100", "5", "1", "1", ".", "."}, "无结果|0|无结果"},
    };
    const char* names[6] = {"Text1", "Text2", "Text3", "Text4", "Text5", "Text9"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        for (int i = 0; i < 6; ++i) {
            retype(names[i], row.inputs[i]);
        }
        window.enter();
        EXPECT_EQ(inputs(), std::string(row.inputs[0]) + '|' + row.inputs[1] + '|' + row.inputs[2] +
                                '|' + row.inputs[3] + '|' + row.inputs[4] + '|' + row.inputs[5]);
        EXPECT_EQ(results(), row.shown);
    }
}

TEST_F(Reactions, typing_half_into_emptied_roller_warns_at_each_invalid_text) {
    Strings seen;
    desktop.onMessage = [&](const Call&) { seen.push_back(text("Text5")); };
    empty("Text5");
    window.type(u"0.5");
    EXPECT_EQ(text("Text5"), "0.5");
    EXPECT_EQ(seen, (Strings{"", "0", "0."}));
    EXPECT_EQ(desktop.take(), (Calls{Call::Warning(kRollerWarning, kRangeTitle),
                                     Call::Warning(kRollerWarning, kRangeTitle),
                                     Call::Warning(kRollerWarning, kRangeTitle)}));
}

TEST_F(Reactions, typing_into_beam_count_echoes_into_the_result_line) {
    retype("Text9", "25");
    EXPECT_EQ(window.changes, (Strings{"Text9=2", "TxtContent=2", "Text9=25", "TxtContent=25"}));
    window.type(u"\b\b.");
    EXPECT_EQ(text("TxtContent"), "0") << "a lone point reads as 0";
    EXPECT_EQ(desktop.take(), (Calls{Call::Warning(kBeamWarning, kRangeTitle),
                                     Call::Warning(kBeamWarning, kRangeTitle)}));
    EXPECT_EQ(text("Text8"), "") << "no calculation ran";
}

TEST_F(Reactions, refused_characters_are_discarded_without_a_change) {
    window.tabTo("Text2");
    window.type(u"a -,+e\x01\x16");
    EXPECT_EQ(text("Text2"), "5");
    EXPECT_EQ(window.selectedText("Text2"), u"5") << "the selection stays";
    EXPECT_TRUE(window.changes.empty());
    window.type(u"7");
    EXPECT_EQ(text("Text2"), "7");
    EXPECT_TRUE(desktop.calls().empty());
}

TEST_F(Reactions, full_width_digits_and_points_type_as_ascii) {
    empty("Text3");
    desktop.take();
    window.type(u"１，。５");
    EXPECT_EQ(window.changes, (Strings{"Text3=", "Text3=1", "Text3=1.", "Text3=1.5"}))
        << "the full-width comma is refused, as ',' is";
    window.type(u"\b\b．２");
    EXPECT_EQ(text("Text3"), "1.2");
    EXPECT_TRUE(desktop.calls().empty());
    window.enter();
    EXPECT_EQ(results(), "126|1|126");
}

struct PasteCase {
    const char* field;
    const char* pasted;
    const char* shown;
    const char* results;  // calculated with the other start texts
    bool warns;
};

void PrintTo(const PasteCase& c, std::ostream* out) {
    *out << c.field << " <- " << c.pasted;
}

class PastedNumbers : public Reactions, public ::testing::WithParamInterface<PasteCase> {};

// A paste lands folded, in one change over the selection: the field shows what is computed.
TEST_P(PastedNumbers, land_folded_and_compute_as_shown) {
    const PasteCase& c = GetParam();
    window.tabTo(c.field);
    window.paste(Utf16(c.pasted));
    EXPECT_EQ(text(c.field), c.shown);
    EXPECT_EQ(window.changes, (Strings{std::string(c.field) + '=' + c.shown}));
    EXPECT_EQ(desktop.take().size(), c.warns ? 1u : 0u);
    window.enter();
    EXPECT_EQ(results(), c.results);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PastedNumbers,
    ::testing::Values(PasteCase{"Text1", "1,000", "1000", "1050|1|1050", false},
                      PasteCase{"Text1", "１０００", "1000", "1050|1|1050", false},
                      PasteCase{"Text1", "１，０００", "1000", "1050|1|1050", false},
                      PasteCase{"Text1", "12,500.5", "12500.5", "13126|1|13126", false},
                      PasteCase{"Text1", "1,234,567", "1234567", "1296295|1|1296295", false},
                      PasteCase{"Text1", "２,５００。５", "2500.5", "2626|1|2626", false},
                      PasteCase{"Text3", "1。2", "1.2", "126|1|126", false},
                      PasteCase{"Text3", "１．２", "1.2", "126|1|126", false},
                      PasteCase{"Text3", "1,000.5", "1000.5", "105053|1|105053", true},
                      // Commas that group nothing stay; the number rules read up to them.
                      PasteCase{"Text1", "1,00", "1,00", "1|1|1", false},
                      PasteCase{"Text1", "1,2345", "1,2345", "1|1|1", false},
                      PasteCase{"Text1", ",5", ",5", "0|1|0", false},
                      PasteCase{"Text3", "1,00", "1,00", "105|1|105", true}));

TEST_F(Reactions, a_paste_lands_at_the_caret_or_over_the_selection) {
    window.tabTo("Text1");
    window.type(u"2");
    window.paste(u"５００");
    EXPECT_EQ(text("Text1"), "2500");
    window.paste(u"。５");
    EXPECT_EQ(text("Text1"), "2500.5");
    retype("Text1", "3");
    window.tabTo("Command1");
    window.tabTo("Text1");
    window.paste(u"1,000");
    EXPECT_EQ(text("Text1"), "1000");
}

TEST_F(Reactions, calculate_defaults_emptied_fields_with_a_prompt_each) {
    empty("Text4");
    empty("Text9");
    EXPECT_EQ(desktop.take(), (Calls{Call::Warning(kRatioWarning, kRangeTitle),
                                     Call::Warning(kBeamWarning, kRangeTitle)}));
    Strings focusAtPrompt;
    desktop.onMessage = [&](const Call&) { focusAtPrompt.emplace_back(window.focus()); };
    window.enter();
    EXPECT_EQ(desktop.take(),
              (Calls{Call::Information(u"请输入松紧带开度!不输入则默认为1。", u"请输入松紧带开度"),
                     Call::Information(u"请设定盘头个数!不输入则默认为1。", u"请设定盘头个数")}));
    EXPECT_EQ(focusAtPrompt, (Strings{"Text9", "Text4"}))
        << "each prompt comes before its field takes the focus";
    EXPECT_EQ(window.focus(), "Text9");
    EXPECT_EQ(window.selectedText("Text9"), u"1") << "typing replaces the default";
    EXPECT_EQ(inputs(), "100|5|1|1|1|1");
    EXPECT_EQ(results(), "105|1|105");
}

TEST_F(Reactions, clear_assigns_in_order_with_nested_reformats) {
    window.enter();
    retype("Text1", "2");
    window.changes.clear();
    window.escape();
    // Each re-format runs inside the assignment of the blank that caused it.
    EXPECT_EQ(window.changes, (Strings{"TxtContent=", "Text1=1", "Text2=1", "Text8= ", "Text8=0",
                                       "TxtContent=1", "Text11= ", "Text11=0"}));
    EXPECT_EQ(inputs(), "1|1|1|1|1|1");
    EXPECT_EQ(results(), "0|1|0");
    EXPECT_TRUE(desktop.calls().empty());
}

TEST_F(Reactions, an_assignment_that_leaves_a_text_unchanged_raises_nothing) {
    window.enter();
    EXPECT_EQ(window.changes, (Strings{"TxtContent=1", "Text11=105", "Text8=105"}))
        << "105 is whole already: its re-format changes nothing";
    window.changes.clear();
    window.press("Command1");
    EXPECT_TRUE(window.changes.empty());
    EXPECT_EQ(results(), "105|1|105");
}

TEST_F(Reactions, every_close_request_asks_and_no_keeps_every_field) {
    retype("Text2", "9");
    window.enter();
    const std::string before = inputs() + results();
    desktop.answerNext(MessageAnswer::No);
    EXPECT_FALSE(window.requestClose());
    EXPECT_EQ(inputs() + results(), before);
    desktop.answerNext(MessageAnswer::Yes);
    EXPECT_TRUE(window.requestClose());
    const Call question =
        Call::Message(u"Orlimo：确认要退出“Vantrel”程序吗？", u"Orlimo提醒",
                      platform::MessageIcon::Information, platform::MessageButtons::YesNo);
    EXPECT_EQ(desktop.take(), (Calls{question, question}));
}

TEST_F(Reactions, menu_commands_never_touch_a_field) {
    const std::u16string home(settings::HomePageUrl);
    struct Row {
        const char* entry;
        Calls calls;
    };
    const Row rows[] = {
        {"aaa", {Call::Warning(u" ", u"关于Vantrel")}},
        {"dy", {Call::Print()}},
        {"sx", {Call::Launch(u"calc.exe", platform::WindowState::MaximizedWithFocus)}},
        {"co",
         {Call::Launch(u"explorer.exe \"" + home + u"\"",
                       platform::WindowState::MinimizedWithFocus)}},
        {"p",
         {Call::Launch(u"explorer.exe \"" + home + u"/peixun.html\"",
                       platform::WindowState::MinimizedWithFocus)}},
        {"dj", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entry);
        window.choose(row.entry);
        EXPECT_EQ(desktop.take(), row.calls);
    }
    EXPECT_TRUE(window.changes.empty());
}

}  // namespace
}  // namespace vantrel::testing
