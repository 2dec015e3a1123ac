// Stand-ins for the desktop, in plain C++: RecordingDesktop records every message box, launch
// and print in order and answers message boxes from a script; RecordingWindow keeps the
// window's texts, selections and focus as a toolkit would and lets a test type, press and
// close, raising the same events in the same order. Reactions run on them without any toolkit.
#pragma once

#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"

namespace vantrel::testing {

std::string Utf8(std::u16string_view text);
std::u16string Utf16(std::string_view utf8);

// A text as a test writes it: UTF-16, or UTF-8 in a plain literal.
struct TestText : std::u16string {
    TestText(std::u16string_view text) : std::u16string(text) {}
    TestText(const char16_t* text) : std::u16string(text) {}
    TestText(const std::u16string& text) : std::u16string(text) {}
    TestText(const char* utf8) : std::u16string(Utf16(utf8)) {}
    TestText(const std::string& utf8) : std::u16string(Utf16(utf8)) {}
    // Any UTF-16 string class that shows its code units (a QString, say).
    template <typename S>
    requires requires(const S& s) {
        s.utf16();
        s.size();
    }
    TestText(const S& text)
        : std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                         static_cast<std::size_t>(text.size())) {}
};

struct DesktopCall {
    enum class Kind { Message, Launch, Print };
    Kind kind = Kind::Message;
    std::u16string text;   // message text, or the command line
    std::u16string title;  // message title
    platform::MessageIcon icon = platform::MessageIcon::Warning;
    platform::MessageButtons buttons = platform::MessageButtons::Ok;
    platform::WindowState state = platform::WindowState::MinimizedWithFocus;

    static DesktopCall Message(TestText text, TestText title, platform::MessageIcon icon,
                               platform::MessageButtons buttons);
    static DesktopCall Warning(TestText text, TestText title);
    static DesktopCall Information(TestText text, TestText title);
    static DesktopCall Launch(TestText commandLine, platform::WindowState state);
    static DesktopCall Print();

    friend bool operator==(const DesktopCall&, const DesktopCall&) = default;
};

void PrintTo(const DesktopCall& call, std::ostream* out);

class RecordingDesktop final : public platform::Desktop {
public:
    platform::MessageAnswer ShowMessage(std::u16string_view text, std::u16string_view title,
                                        platform::MessageIcon icon,
                                        platform::MessageButtons buttons) override;
    void LaunchProgram(std::u16string_view commandLine, platform::WindowState state) override;
    void PrintWindowImage() override;

    // Answers for the next Yes/No boxes, in order; with none left a Yes/No box answers Yes.
    void answerNext(platform::MessageAnswer answer) { answers_.push_back(answer); }

    // Everything recorded since the last take, which it clears.
    std::vector<DesktopCall> take();
    const std::vector<DesktopCall>& calls() const { return calls_; }

    // Runs at every message box, while it is "open": lets a test look at the window then.
    std::function<void(const DesktopCall&)> onMessage;

private:
    std::vector<DesktopCall> calls_;
    std::deque<platform::MessageAnswer> answers_;
};

class RecordingWindow final : public platform::Window {
public:
    // The controls' start texts from the description; no control has the focus yet.
    explicit RecordingWindow(const platform::WindowDescription& description);

    void SetEvents(platform::WindowEvents& events) override { events_ = &events; }
    void SetMenuBar(std::span<const platform::MenuItem> items,
                    platform::MenuEvents& events) override;
    std::u16string Text(platform::ControlId field) const override;
    void SetText(platform::ControlId field, std::u16string_view text) override;
    void Select(platform::ControlId field, int start, int length) override;
    void Focus(platform::ControlId field) override;

    // What a user does. Keys go to the control with the focus; typing replaces the selection
    // one character at a time with the character the field takes for each, Backspace (8)
    // deletes it or the character before the caret. A paste replaces the selection with the
    // text the field takes for the pasted one, in one change.
    void show();  // the focus to the first control in tab order
    void tabTo(std::string_view name);
    void type(std::u16string_view characters);
    void paste(std::u16string_view text);
    void enter();   // Enter: presses the focused button, else the default button
    void escape();  // Esc: presses the cancel button
    void press(std::string_view button);
    bool requestClose();
    void choose(std::string_view menuEntry);

    std::u16string text(std::string_view name) const;
    std::u16string selectedText(std::string_view name) const;
    std::string_view focus() const;
    // Every change of a field's text as "name=text", in the order the texts changed.
    std::vector<std::string> changes;

private:
    struct Field {
        std::u16string text;
        int selectionStart = 0;
        int selectionLength = 0;
        int caret = 0;
    };
    platform::ControlId id(std::string_view name) const;
    void change(platform::ControlId field, std::u16string text, int caret);

    const platform::WindowDescription& description_;
    std::vector<Field> fields_;  // by row; texts of labels and buttons too
    platform::WindowEvents* events_ = nullptr;
    std::vector<platform::MenuItem> menu_;
    platform::MenuEvents* menuEvents_ = nullptr;
    platform::ControlId focus_ = static_cast<platform::ControlId>(-1);
};

}  // namespace vantrel::testing
