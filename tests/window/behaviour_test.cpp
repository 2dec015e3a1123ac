#include <QClipboard>
#include <QSignalSpy>

#include <string>

#include "main_form_fixture.h"

namespace vantrel::testing {
namespace {

using Call = DesktopCall;
using Calls = std::vector<DesktopCall>;
using platform::MessageAnswer;

const QString kNoResult = QStringLiteral("无结果");

class Behaviour : public MainFormTest {
protected:
    // Replaces a field's text by typing over its selection.
    void retype(const char* name, const QString& keys) {
        tabTo(name);
        type(keys);
    }
};

TEST_F(Behaviour, opens_with_start_texts_and_text1_selected) {
    EXPECT_EQ(inputs(), "100|5|1|1|1|1");
    EXPECT_EQ(results(), "||");
    EXPECT_EQ(field("Text1").selectedText(), "100");
    EXPECT_TRUE(desktop.calls().empty());
}

TEST_F(Behaviour, enter_with_start_texts_shows_105_1_105) {
    press(Qt::Key_Return);
    EXPECT_EQ(results(), "105|1|105");
    EXPECT_EQ(focusName(), "Text1");
    EXPECT_TRUE(desktop.calls().empty());
}

TEST_F(Behaviour, worked_examples_show_rounded_results) {
    struct Row {
        const char* inputs[6];
        const char* shown;
    };
    const Row rows[] = {
        {{"100", "5", "1", "1", "0.3", "1"}, "105|1|350"},
        {{"1000", "3", "1.2", "1.5", "0.5", "4"}, "464|4|927"},
        {{"250", "5", "1.1", "1", "0.35", "3"}, "96|3|275"},
        {{"5", "0", "1", "1", "1", "2"}, "3|2|3"},
        {{"2.4999999999999996", "0", "1", "1", "1", "1"}, "3|1|3"},
        {{"100", "0", "1", "1", "1", "2.5"}, "40|2.5|40"},
        {{"0", "5", "1", "1", "1", "1"}, "0|1|0"},
    };
    const char* names[6] = {"Text1", "Text2", "Text3", "Text4", "Text5", "Text9"};
    for (const Row& row : rows) {
        for (int i = 0; i < 6; ++i) {
            retype(names[i], QString::fromUtf8(row.inputs[i]));
        }
        press(Qt::Key_Return);
        EXPECT_EQ(results(), QString::fromUtf8(row.shown)) << row.inputs[0];
    }
    // Typing "0." on the way to "0.35" and "0.5" warns; nothing else does.
    for (const Call& call : desktop.take()) {
        EXPECT_EQ(call, Call::Warning(kRollerWarning, kRangeTitle));
    }
}

TEST_F(Behaviour, typing_half_into_emptied_roller_warns_twice_more) {
    QStringList seen;
    desktop.onMessage = [&](const Call&) { seen.push_back(text("Text5")); };
    empty("Text5");
    type("0.5");
    EXPECT_EQ(text("Text5"), "0.5");
    EXPECT_EQ(desktop.take(), (Calls{Call::Warning(kRollerWarning, kRangeTitle),
                                     Call::Warning(kRollerWarning, kRangeTitle),
                                     Call::Warning(kRollerWarning, kRangeTitle)}));
    EXPECT_EQ(seen, (QStringList{"", "0", "0."}));
}

TEST_F(Behaviour, calculate_defaults_emptied_fields_with_a_prompt_each) {
    empty("Text4");
    empty("Text9");
    EXPECT_EQ(text("TxtContent"), "0") << "the beam echo follows the emptied field";
    EXPECT_EQ(desktop.take(), (Calls{Call::Warning(kRatioWarning, kRangeTitle),
                                     Call::Warning(kBeamWarning, kRangeTitle)}));

    QStringList focusAtPrompt;
    desktop.onMessage = [&](const Call&) { focusAtPrompt << focusName(); };
    press(Qt::Key_Return);
    EXPECT_EQ(desktop.take(),
              (Calls{Call::Information(QStringLiteral("请输入松紧带开度!不输入则默认为1。"),
                                       QStringLiteral("请输入松紧带开度")),
                     Call::Information(QStringLiteral("请设定盘头个数!不输入则默认为1。"),
                                       QStringLiteral("请设定盘头个数"))}));
    EXPECT_EQ(focusAtPrompt, (QStringList{"Text9", "Text4"}))
        << "each prompt comes before its field takes the focus";
    EXPECT_EQ(focusName(), "Text9");
    EXPECT_EQ(inputs(), "100|5|1|1|1|1");
    EXPECT_EQ(results(), "105|1|105");
}

TEST_F(Behaviour, every_empty_default_prompts_in_field_order) {
    for (const char* name : {"Text9", "Text5", "Text3", "Text4"}) {
        empty(name);
    }
    desktop.take();
    press(Qt::Key_Return);
    QStringList titles;
    for (const Call& call : desktop.take()) {
        titles << QString::fromStdU16String(call.title);
    }
    EXPECT_EQ(titles,
              (QStringList{"请输入缩率", "请输入松紧带开度", "请输入压轮周长", "请设定盘头个数"}));
    EXPECT_EQ(focusName(), "Text9");
    EXPECT_EQ(results(), "105|1|105");
}

TEST_F(Behaviour, empty_target_and_loss_read_as_zero_without_prompt) {
    empty("Text1");
    empty("Text2");
    EXPECT_EQ(desktop.take(), (Calls{Call::Warning(kLossWarning, kRangeTitle)}))
        << "an empty Text2 is not numeric; Text1 has no range";
    press(Qt::Key_Return);
    EXPECT_TRUE(desktop.calls().empty());
    EXPECT_EQ(results(), "0|1|0");
}

TEST_F(Behaviour, escape_clears_every_field_without_warning) {
    retype("Text2", "7");
    retype("Text9", "4");
    press(Qt::Key_Return);
    EXPECT_EQ(results(), "27|4|27");
    press(Qt::Key_Escape);
    EXPECT_EQ(inputs(), "1|1|1|1|1|1");
    EXPECT_EQ(results(), "0|1|0");
    EXPECT_TRUE(desktop.calls().empty());
}

TEST_F(Behaviour, clear_before_any_calculation_fills_the_results) {
    tabTo("Command2");
    press(Qt::Key_Return);  // Enter presses the focused button, not Calculate
    EXPECT_EQ(inputs(), "1|1|1|1|1|1");
    EXPECT_EQ(results(), "0|1|0");
    EXPECT_TRUE(desktop.calls().empty());
}

TEST_F(Behaviour, clear_assigns_in_order_with_nested_reformats) {
    press(Qt::Key_Return);
    std::vector<std::string> changes;
    for (const char* name :
         {"Text1", "Text2", "Text3", "Text4", "Text5", "Text8", "Text9", "TxtContent", "Text11"}) {
        QObject::connect(&field(name), &QLineEdit::textChanged, form.get(),
                         [&changes, name](const QString& t) {
                             changes.push_back(std::string(name) + "=" + t.toStdString());
                         });
    }
    retype("Text1", "2");
    changes.clear();
    press(Qt::Key_Escape);
    // The window's own reaction is the first to hear of a change, so the nested re-format to
    // "0" is seen here before the assignment of the blank that caused it has returned.
    EXPECT_EQ(changes,
              (std::vector<std::string>{"TxtContent=", "Text1=1", "Text2=1", "Text8=0",
                                        "Text8= ", "TxtContent=1", "Text11=0", "Text11= "}));
    EXPECT_EQ(text("Text8"), "0");
}

TEST_F(Behaviour, space_and_enter_press_the_focused_button) {
    tabTo("Command1");
    press(Qt::Key_Space);
    EXPECT_EQ(inputs(), "100|5|1|1|1|1");
    EXPECT_EQ(results(), "105|1|105");
    retype("Text1", "200");
    tabTo("Command1");
    press(Qt::Key_Enter);
    EXPECT_EQ(results(), "210|1|210");
    press(Qt::Key_Escape);  // Esc on a button still presses Clear
    EXPECT_EQ(inputs(), "1|1|1|1|1|1");
    EXPECT_EQ(results(), "0|1|0");
}

TEST_F(Behaviour, enter_in_a_result_field_presses_calculate) {
    tabTo("Text11");
    press(Qt::Key_Return);
    EXPECT_EQ(results(), "105|1|105");
}

TEST_F(Behaviour, typing_into_beam_count_echoes_at_once) {
    QStringList echoes;
    QObject::connect(&field("TxtContent"), &QLineEdit::textChanged, form.get(),
                     [&](const QString& t) { echoes << t; });
    retype("Text9", "25");
    EXPECT_EQ(echoes, (QStringList{"2", "25"}));
    press(Qt::Key_Backspace);
    press(Qt::Key_Backspace);
    EXPECT_EQ(text("TxtContent"), "0");
    type(".");
    EXPECT_EQ(text("TxtContent"), "0") << "a lone point reads as 0";
    EXPECT_EQ(desktop.take(), (Calls{Call::Warning(kBeamWarning, kRangeTitle),
                                     Call::Warning(kBeamWarning, kRangeTitle)}));
    EXPECT_EQ(text("Text8"), "") << "no calculation ran";
}

TEST_F(Behaviour, filter_discards_refused_characters_without_a_change) {
    tabTo("Text2");
    press(Qt::Key_End);
    QSignalSpy changes(&field("Text2"), &QLineEdit::textChanged);
    type("a -,+e");
    press(Qt::Key_A, Qt::ControlModifier);  // typed as control character 1
    EXPECT_EQ(text("Text2"), "5");
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(desktop.calls().empty());
}

TEST_F(Behaviour, clipboard_shortcuts_typed_as_control_characters_do_nothing) {
    QApplication::clipboard()->setText(QStringLiteral("abc"));
    tabTo("Text3");
    // As a keyboard sends them: the key with Ctrl, carrying its control character.
    const std::pair<Qt::Key, char> shortcuts[] = {
        {Qt::Key_V, '\x16'}, {Qt::Key_X, '\x18'}, {Qt::Key_C, '\x03'}, {Qt::Key_Z, '\x1a'}};
    for (const auto& [key, character] : shortcuts) {
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), key,
                            QString(QChar::fromLatin1(character)), Qt::ControlModifier);
        press(key, Qt::ControlModifier);
    }
    EXPECT_EQ(text("Text3"), "1");
    EXPECT_EQ(QApplication::clipboard()->text(), "abc");
    EXPECT_TRUE(desktop.calls().empty());
}

TEST_F(Behaviour, shift_insert_pastes_unfiltered_and_is_checked) {
    QApplication::clipboard()->setText(QStringLiteral("1.2.3"));
    tabTo("Text3");
    press(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(text("Text3"), "1.2.3");
    EXPECT_EQ(desktop.take(), (Calls{Call::Warning(kRatioWarning, kRangeTitle)}));
    press(Qt::Key_Return);
    EXPECT_EQ(results(), "126|1|126") << "1.2.3 reads as 1.2";
}

TEST_F(Behaviour, pastes_land_folded_and_compute_as_shown) {
    QApplication::clipboard()->setText(QStringLiteral("1,000"));
    tabTo("Text1");
    press(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(text("Text1"), "1000");
    QApplication::clipboard()->setText(QStringLiteral("１。２"));
    tabTo("Text3");
    press(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(text("Text3"), "1.2");
    press(Qt::Key_Return);
    EXPECT_EQ(results(), "1260|1|1260");
    EXPECT_TRUE(desktop.calls().empty());
}

// As a keyboard sends them with a full-width layout or a Chinese input method's punctuation:
// the key, carrying the full-width character.
TEST_F(Behaviour, full_width_characters_type_as_ascii) {
    tabTo("Text3");
    const std::pair<Qt::Key, char16_t> keys[] = {
        {Qt::Key_1, u'１'}, {Qt::Key_Period, u'。'}, {Qt::Key_5, u'５'}, {Qt::Key_Comma, u'，'}};
    for (const auto& [key, character] : keys) {
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), key,
                            QString(QChar(character)), Qt::NoModifier);
    }
    EXPECT_EQ(text("Text3"), "1.5");
    EXPECT_TRUE(desktop.calls().empty());
}

TEST_F(Behaviour, editing_keys_work_in_inputs) {
    tabTo("Text1");
    press(Qt::Key_Home);
    press(Qt::Key_Delete);
    EXPECT_EQ(text("Text1"), "00");
    press(Qt::Key_End);
    type("7");
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    type("3");
    EXPECT_EQ(text("Text1"), "0307");
    press(Qt::Key_Backspace);
    EXPECT_EQ(text("Text1"), "007");
}

TEST_F(Behaviour, result_fields_take_focus_and_selection_but_no_typing) {
    press(Qt::Key_Return);
    tabTo("Text8");
    type("9");
    press(Qt::Key_Delete);
    EXPECT_EQ(text("Text8"), "105");
    field("Text8").selectAll();
    EXPECT_EQ(field("Text8").selectedText(), "105");
}

TEST_F(Behaviour, tab_order_runs_inputs_buttons_then_results) {
    QStringList order;
    for (int i = 0; i < 11; ++i) {
        press(Qt::Key_Tab);
        order << focusName();
    }
    EXPECT_EQ(order, (QStringList{"Text2", "Text3", "Text4", "Text5", "Text9", "Command2",
                                  "Command1", "Text8", "TxtContent", "Text11", "Text1"}));
}

TEST_F(Behaviour, focus_selects_the_whole_input) {
    tabTo("Text5");
    EXPECT_EQ(field("Text5").selectedText(), "1");
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focusName(), "Text4");
    EXPECT_EQ(field("Text4").selectedText(), "1");
}

TEST_F(Behaviour, zero_roller_shows_no_result_for_the_counter_only) {
    retype("Text5", "0");
    press(Qt::Key_Return);
    EXPECT_EQ(results(), "105|1|" + kNoResult);
    EXPECT_EQ(inputs(), "100|5|1|1|0|1");
    EXPECT_EQ(desktop.take(), (Calls{Call::Warning(kRollerWarning, kRangeTitle)}));
}

TEST_F(Behaviour, zero_beams_and_lone_points_show_no_result) {
    retype("Text9", ".");
    press(Qt::Key_Return);
    EXPECT_EQ(results(), kNoResult + "|0|" + kNoResult);
    retype("Text5", ".");
    press(Qt::Key_Return);
    EXPECT_EQ(results(), kNoResult + "|0|" + kNoResult) << "0/0 too";
    EXPECT_EQ(inputs(), "100|5|1|1|.|.");
    press(Qt::Key_Escape);
    EXPECT_EQ(results(), "0|1|0") << "Clear replaces the marker";
}

TEST_F(Behaviour, results_beyond_the_double_range_show_no_result) {
    retype("Text1", QString(400, u'9'));
    press(Qt::Key_Return);
    EXPECT_EQ(results(), kNoResult + "|1|" + kNoResult);
    EXPECT_EQ(text("Text1"), QString(400, u'9'));
}

TEST_F(Behaviour, huge_pastes_stay_responsive_with_one_warning_per_change) {
    QApplication::clipboard()->setText(QString(1'000'000, u'5'));
    tabTo("Text1");
    press(Qt::Key_Insert, Qt::ShiftModifier);
    tabTo("Text5");
    press(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_GT(text("Text1").size(), 1000);
    EXPECT_EQ(desktop.take(), (Calls{Call::Warning(kRollerWarning, kRangeTitle)}));
    press(Qt::Key_Return);
    EXPECT_EQ(text("TxtContent"), "1");
    EXPECT_EQ(text("Text8"), kNoResult) << "a length of 10^32767 metres overflows";
    EXPECT_EQ(text("Text11"), kNoResult) << "both overflow: infinity over infinity";

    // A pasted text with a long fraction still reads and rounds.
    QApplication::clipboard()->setText(QStringLiteral("2.") + QString(20'000, u'4'));
    tabTo("Text1");
    press(Qt::Key_Insert, Qt::ShiftModifier);
    retype("Text5", "1");
    press(Qt::Key_Return);
    EXPECT_EQ(text("Text8"), "3") << "2.444... × 1.05 is 2.57";
}

TEST_F(Behaviour, no_at_exit_keeps_every_field) {
    retype("Text2", "9");
    press(Qt::Key_Return);
    const QString before = inputs() + results();
    desktop.answerNext(MessageAnswer::No);
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(inputs() + results(), before);
    EXPECT_EQ(desktop.take(),
              (Calls{Call::Message(QStringLiteral("Orlimo：确认要退出“Vantrel”程序吗？"),
                                   QStringLiteral("Orlimo提醒"), platform::MessageIcon::Information,
                                   platform::MessageButtons::YesNo)}));
    desktop.answerNext(MessageAnswer::Yes);
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(desktop.take().size(), 1U);
}

TEST_F(Behaviour, window_system_close_request_asks_too) {
    desktop.answerNext(MessageAnswer::No);
    QWindow* window = form->windowHandle();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(desktop.take().size(), 1U);
}

}  // namespace
}  // namespace vantrel::testing
