#include "recording_desktop.h"

#include <QWidget>

namespace vantrel::testing {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

DesktopCall DesktopCall::Message(const QString& text, const QString& title, MessageIcon icon,
                                 MessageButtons buttons) {
    DesktopCall call;
    call.kind = Kind::Message;
    call.text = text;
    call.title = title;
    call.icon = icon;
    call.buttons = buttons;
    return call;
}

DesktopCall DesktopCall::Warning(const QString& text, const QString& title) {
    return Message(text, title, MessageIcon::Warning, MessageButtons::Ok);
}

DesktopCall DesktopCall::Information(const QString& text, const QString& title) {
    return Message(text, title, MessageIcon::Information, MessageButtons::Ok);
}

DesktopCall DesktopCall::Launch(const QString& commandLine, platform::WindowState state) {
    DesktopCall call;
    call.kind = Kind::Launch;
    call.text = commandLine;
    call.state = state;
    return call;
}

DesktopCall DesktopCall::Print(const QString& objectName) {
    DesktopCall call;
    call.kind = Kind::Print;
    call.printed = objectName;
    return call;
}

void PrintTo(const DesktopCall& call, std::ostream* out) {
    switch (call.kind) {
        case DesktopCall::Kind::Message:
            *out << "Message{" << (call.icon == MessageIcon::Warning ? "warning" : "information")
                 << ", " << (call.buttons == MessageButtons::Ok ? "OK" : "Yes/No") << ", title \""
                 << call.title.toStdString() << "\", text \"" << call.text.toStdString() << "\"}";
            return;
        case DesktopCall::Kind::Launch:
            *out << "Launch{\"" << call.text.toStdString() << "\", "
                 << (call.state == platform::WindowState::MinimizedWithFocus ? "minimized"
                                                                             : "maximized")
                 << "}";
            return;
        case DesktopCall::Kind::Print:
            *out << "Print{" << call.printed.toStdString() << "}";
            return;
    }
}

MessageAnswer RecordingDesktop::ShowMessage(const QString& text, const QString& title,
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

void RecordingDesktop::LaunchProgram(const QString& commandLine, platform::WindowState state) {
    calls_.push_back(DesktopCall::Launch(commandLine, state));
}

void RecordingDesktop::PrintWindowImage(QWidget& clientArea) {
    calls_.push_back(DesktopCall::Print(clientArea.objectName()));
}

std::vector<DesktopCall> RecordingDesktop::take() {
    std::vector<DesktopCall> taken;
    taken.swap(calls_);
    return taken;
}

}  // namespace vantrel::testing
