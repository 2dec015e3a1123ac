// The desktop bindings on Linux with Qt: QMessageBox for messages, the desktop's URL handling
// for web pages, the calculator's desktop entry started through GIO, the print server for
// printing.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "platform/desktop.h"
#include "platform/qt/desktop_entries.h"
#include "platform/qt/print_job.h"
#include "platform/qt/qt_window.h"

class QMessageBox;

namespace vantrel::platform {

// How a command line of the system's own programs is carried out here.
struct LaunchPlan {
    QUrl page;  // set: an address for the user's browser, opened by the desktop
    std::optional<DesktopApplication> application;  // else set: the desktop entry to start
    QString program;  // otherwise the full path of the program to start; empty when missing
    QStringList arguments;
    QString windowClass;  // how the started program's window is known
    QString whenMissing;  // the warning to show when nothing can be started
};

// "explorer.exe" with an address opens the address in the user's browser; "calc.exe" starts
// the first of `calculators` (the installed desktop calculators, best first) by its desktop
// entry, else the first installed of `fallback`; any other program is looked up on PATH. The
// line is split like a shell would, but no shell runs.
//   explorer.exe "http://a.example/x.html" -> page http://a.example/x.html
LaunchPlan PlanLaunch(const QString& commandLine,
                      const std::vector<DesktopApplication>& calculators,
                      const QStringList& fallback);

// Widens `box` to what its title bar needs: the title in a bold face, the window icon and the
// close box (a box sizes itself to its text, and a short text would cut a long title off).
void KeepTitleReadable(QMessageBox& box);

// The desktop calculators tried by program name, in order, when no installed desktop entry
// names a calculator (fixed at build time).
QStringList InstalledCalculatorCandidates();

class QtDesktop final : public Desktop {
public:
    // Failures to launch or print are reported as warnings through `reporter`'s message boxes,
    // or through this binding's own when there is none.
    explicit QtDesktop(Desktop* reporter = nullptr);

    // The window every box belongs to: modal to it, above it and centred over it, whichever
    // window is active when the box is raised; and the window printing prints.
    void setOwner(QtWindow* window) { owner_ = window; }

    MessageAnswer ShowMessage(std::u16string_view text, std::u16string_view title, MessageIcon icon,
                              MessageButtons buttons) override;
    MessageAnswer ShowMessage(const QString& text, const QString& title, MessageIcon icon,
                              MessageButtons buttons);
    void LaunchProgram(std::u16string_view commandLine, WindowState state) override;
    void LaunchProgram(const QString& commandLine, WindowState state);
    // The owner's client area, through PrintClientArea; nothing without an owner.
    void PrintWindowImage() override;
    // Returns at once: the print server is asked on a thread of its own, and a failure is
    // reported once it has answered, or not answered in time. Where there is no default
    // printer or no print server, the desktop's print dialog opens instead, with the same page.
    void PrintClientArea(QWidget& clientArea);

    // Print jobs handed to the print server and not yet answered.
    int pendingPrints() const { return static_cast<int>(printing_.size()); }

    ~QtDesktop() override;

private:
    void Warn(const QString& text);
    void PrintAnswered(int id, const PrintResult& result);
    void PrintThroughDialog(QWidget& clientArea);

    Desktop* reporter_;
    QPointer<QtWindow> owner_;
    QObject answers_;  // where the print threads' answers arrive, on the window's thread
    struct PendingPrint {
        QPointer<QWidget> clientArea;
        std::jthread job;
    };
    std::map<int, PendingPrint> printing_;
    int nextPrint_ = 0;
};

}  // namespace vantrel::platform
