#include "recording_desktop.h"

#include <algorithm>
#include <stdexcept>

namespace vantrel::testing {

using platform::ControlId;
using platform::Kind;
using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

std::string Utf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string Utf16(std::string_view utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        i += extra + 1;
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

DesktopCall DesktopCall::Message(TestText text, TestText title, MessageIcon icon,
                                 MessageButtons buttons) {
    DesktopCall call;
    call.kind = Kind::Message;
    call.text = std::move(text);
    call.title = std::move(title);
    call.icon = icon;
    call.buttons = buttons;
    return call;
}

DesktopCall DesktopCall::Warning(TestText text, TestText title) {
    return Message(std::move(text), std::move(title), MessageIcon::Warning, MessageButtons::Ok);
}

DesktopCall DesktopCall::Information(TestText text, TestText title) {
    return Message(std::move(text), std::move(title), MessageIcon::Information, MessageButtons::Ok);
}

DesktopCall DesktopCall::Launch(TestText commandLine, platform::WindowState state) {
    DesktopCall call;
    call.kind = Kind::Launch;
    call.text = std::move(commandLine);
    call.state = state;
    return call;
}

DesktopCall DesktopCall::Print() {
    DesktopCall call;
    call.kind = Kind::Print;
    return call;
}

void PrintTo(const DesktopCall& call, std::ostream* out) {
    switch (call.kind) {
        case DesktopCall::Kind::Message:
            *out << "Message{" << (call.icon == MessageIcon::Warning ? "warning" : "information")
                 << ", " << (call.buttons == MessageButtons::Ok ? "OK" : "Yes/No") << ", title \""
                 << Utf8(call.title) << "\", text \"" << Utf8(call.text) << "\"}";
            return;
        case DesktopCall::Kind::Launch:
            *out << "Launch{\"" << Utf8(call.text) << "\", "
                 << (call.state == platform::WindowState::MinimizedWithFocus ? "minimized"
                                                                             : "maximized")
                 << "}";
            return;
        case DesktopCall::Kind::Print:
            *out << "Print{}";
            return;
    }
}

MessageAnswer RecordingDesktop::ShowMessage(std::u16string_view text, std::u16string_view title,
                                            MessageIcon icon, MessageButtons buttons) {
    calls_.push_back(DesktopCall::Message(text, title, icon, buttons));
    if (onMessage) {
        onMessage(calls_.back());
    }
    if (buttons == MessageButtons::Ok) {
        return MessageAnswer::Ok;
    }
    if (answers_.empty()) {
        return MessageAnswer::Yes;
    }
    const MessageAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

void RecordingDesktop::LaunchProgram(std::u16string_view commandLine, platform::WindowState state) {
    calls_.push_back(DesktopCall::Launch(commandLine, state));
}

void RecordingDesktop::PrintWindowImage() {
    calls_.push_back(DesktopCall::Print());
}

std::vector<DesktopCall> RecordingDesktop::take() {
    std::vector<DesktopCall> taken;
    taken.swap(calls_);
    return taken;
}

// --- RecordingWindow -------------------------------------------------------------------------

RecordingWindow::RecordingWindow(const platform::WindowDescription& description)
    : description_(description) {
    for (const platform::Control& c : description.controls) {
        fields_.push_back({platform::Joined(c.text)});
    }
}

void RecordingWindow::SetMenuBar(std::span<const platform::MenuItem> items,
                                 platform::MenuEvents& events) {
    menu_.assign(items.begin(), items.end());
    menuEvents_ = &events;
}

ControlId RecordingWindow::id(std::string_view name) const {
    for (ControlId i = 0; i < description_.controls.size(); ++i) {
        if (description_.controls[i].name == name) {
            return i;
        }
    }
    throw std::invalid_argument("no control " + std::string(name));
}

std::u16string RecordingWindow::Text(ControlId field) const {
    return fields_.at(field).text;
}

void RecordingWindow::change(ControlId field, std::u16string text, int caret) {
    Field& f = fields_.at(field);
    const bool changed = f.text != text;
    f.text = std::move(text);
    f.caret = caret;
    f.selectionStart = caret;
    f.selectionLength = 0;
    if (changed) {
        changes.push_back(std::string(description_.controls[field].name) + "=" + Utf8(f.text));
        if (events_ != nullptr) {
            events_->TextChanged(field);
        }
    }
}

void RecordingWindow::SetText(ControlId field, std::u16string_view text) {
    change(field, std::u16string(text), static_cast<int>(text.size()));
}

void RecordingWindow::Select(ControlId field, int start, int length) {
    Field& f = fields_.at(field);
    const int size = static_cast<int>(f.text.size());
    f.selectionStart = std::clamp(start, 0, size);
    f.selectionLength = std::clamp(length, 0, size - f.selectionStart);
    f.caret = f.selectionStart + f.selectionLength;
}

void RecordingWindow::Focus(ControlId field) {
    if (focus_ == field) {
        return;  // no focus event where the focus already is
    }
    focus_ = field;
    const Kind kind = description_.controls[field].kind;
    if ((kind == Kind::Input || kind == Kind::Output) && events_ != nullptr) {
        events_->FocusGained(field);
    }
}

void RecordingWindow::show() {
    const platform::Control* first = nullptr;
    for (const platform::Control& c : description_.controls) {
        if (c.tabIndex >= 0 && (first == nullptr || c.tabIndex < first->tabIndex)) {
            first = &c;
        }
    }
    Focus(id(first->name));
}

void RecordingWindow::tabTo(std::string_view name) {
    Focus(id(name));
}

void RecordingWindow::type(std::u16string_view characters) {
    for (const char16_t typed : characters) {
        const Kind kind = description_.controls[focus_].kind;
        const char32_t c = kind == Kind::Input ? events_->CharacterTyped(focus_, typed) : 0;
        if (c == 0) {
            continue;
        }
        const Field& f = fields_.at(focus_);
        std::u16string text = f.text;
        int at = f.caret;
        if (f.selectionLength > 0) {
            text.erase(f.selectionStart, f.selectionLength);
            at = f.selectionStart;
        } else if (c == 8 && at > 0) {
            text.erase(--at, 1);
        }
        if (c != 8) {
            text.insert(text.begin() + at++, static_cast<char16_t>(c));
        }
        change(focus_, std::move(text), at);
    }
}

void RecordingWindow::paste(std::u16string_view pasted) {
    if (description_.controls[focus_].kind != Kind::Input) {
        return;
    }
    const std::u16string landing = events_->TextPasting(focus_, pasted);
    const Field& f = fields_.at(focus_);
    std::u16string text = f.text;
    const int at = f.selectionLength > 0 ? f.selectionStart : f.caret;
    text.replace(at, f.selectionLength, landing);
    change(focus_, std::move(text), at + static_cast<int>(landing.size()));
}

void RecordingWindow::enter() {
    const Kind kind = description_.controls[focus_].kind;
    if (kind == Kind::DefaultButton || kind == Kind::CancelButton) {
        events_->Pressed(focus_);
        return;
    }
    for (ControlId i = 0; i < description_.controls.size(); ++i) {
        if (description_.controls[i].kind == Kind::DefaultButton) {
            events_->Pressed(i);
        }
    }
}

void RecordingWindow::escape() {
    for (ControlId i = 0; i < description_.controls.size(); ++i) {
        if (description_.controls[i].kind == Kind::CancelButton) {
            events_->Pressed(i);
        }
    }
}

void RecordingWindow::press(std::string_view button) {
    events_->Pressed(id(button));
}

bool RecordingWindow::requestClose() {
    return events_->CloseRequested();
}

void RecordingWindow::choose(std::string_view menuEntry) {
    for (platform::MenuId i = 0; i < menu_.size(); ++i) {
        if (menu_[i].name == menuEntry) {
            menuEvents_->MenuChosen(i);
            return;
        }
    }
    throw std::invalid_argument("no menu entry " + std::string(menuEntry));
}

std::u16string RecordingWindow::text(std::string_view name) const {
    return fields_.at(id(name)).text;
}

std::u16string RecordingWindow::selectedText(std::string_view name) const {
    const Field& f = fields_.at(id(name));
    return f.text.substr(f.selectionStart, f.selectionLength);
}

std::string_view RecordingWindow::focus() const {
    return focus_ < description_.controls.size() ? description_.controls[focus_].name
                                                 : std::string_view();
}

}  // namespace vantrel::testing
