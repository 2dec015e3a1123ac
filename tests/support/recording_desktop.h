// A stand-in for the desktop that records every message box, launch and print in order and
// answers message boxes from a script, so window tests see exactly what a user would.
#pragma once

#include <QString>

#include <deque>
#include <functional>
#include <ostream>
#include <vector>

#include "platform/desktop.h"

// Readable QStrings in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace vantrel::testing {

struct DesktopCall {
    enum class Kind { Message, Launch, Print };
    Kind kind = Kind::Message;
    QString text;   // message text, or the command line
    QString title;  // message title
    platform::MessageIcon icon = platform::MessageIcon::Warning;
    platform::MessageButtons buttons = platform::MessageButtons::Ok;
    platform::WindowState state = platform::WindowState::MinimizedWithFocus;
    QString printed;  // object name of the widget printed

    static DesktopCall Message(const QString& text, const QString& title,
                               platform::MessageIcon icon, platform::MessageButtons buttons);
    static DesktopCall Warning(const QString& text, const QString& title);
    static DesktopCall Information(const QString& text, const QString& title);
    static DesktopCall Launch(const QString& commandLine, platform::WindowState state);
    static DesktopCall Print(const QString& objectName);

    friend bool operator==(const DesktopCall&, const DesktopCall&) = default;
};

void PrintTo(const DesktopCall& call, std::ostream* out);

class RecordingDesktop final : public platform::Desktop {
public:
    platform::MessageAnswer ShowMessage(const QString& text, const QString& title,
                                        platform::MessageIcon icon,
                                        platform::MessageButtons buttons) override;
    void LaunchProgram(const QString& commandLine, platform::WindowState state) override;
    void PrintWindowImage(QWidget& clientArea) override;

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

}  // namespace vantrel::testing
