// What the window and the menus need of the desktop: modal message boxes, starting another
// program, printing the window. They reach the desktop through this interface only, so that
// tests can record every call in order instead of showing boxes.
#pragma once

#include <QString>

class QWidget;

namespace vantrel::platform {

enum class MessageIcon { Warning, Information };
enum class MessageButtons { Ok, YesNo };  // with YesNo, Yes is the default button
enum class MessageAnswer { Ok, Yes, No };
enum class WindowState { MinimizedWithFocus, MaximizedWithFocus };

class Desktop {
public:
    virtual ~Desktop() = default;

    // A modal box; returns the button pressed once it is closed.
    virtual MessageAnswer ShowMessage(const QString& text, const QString& title, MessageIcon icon,
                                      MessageButtons buttons) = 0;

    // Starts the program named by the command line and returns at once.
    virtual void LaunchProgram(const QString& commandLine, WindowState state) = 0;

    // Prints an image of the given client area, controls as they stand, on the default
    // printer, without a dialog.
    virtual void PrintWindowImage(QWidget& clientArea) = 0;
};

}  // namespace vantrel::platform
