// The desktop bindings on Linux with Qt: QMessageBox for messages, detached processes for the
// web shell and the calculator, Qt's print support (CUPS) for printing.
#pragma once

#include <QObject>
#include <QStringList>

#include <map>
#include <thread>

#include "platform/desktop.h"
#include "platform/print_job.h"

namespace vantrel::platform {

// A program to start, with its arguments, as it stands on this system.
struct LaunchPlan {
    QString program;  // full path; empty when the program needed is not installed
    QStringList arguments;
    QString whenMissing;  // the warning to show when it is not
};

// How a command line of the system's own programs is carried out here. "explorer.exe" with an
// address opens the address with the desktop's URL opener (xdg-open); "calc.exe" starts the
// first installed of `calculators`; any other program is looked up on PATH. The line is split
// like a shell would, but no shell runs.
//   explorer.exe "http://a.example/x.html" -> /usr/bin/xdg-open http://a.example/x.html
LaunchPlan PlanLaunch(const QString& commandLine, const QStringList& calculators);

// The desktop calculators tried for "calc.exe", in order (fixed at build time).
QStringList InstalledCalculatorCandidates();

class QtDesktop final : public Desktop {
public:
    // Failures to launch or print are reported as warnings through `reporter`'s message boxes,
    // or through this binding's own when there is none.
    explicit QtDesktop(Desktop* reporter = nullptr);

    // The window every box belongs to: modal to it, above it and centred over it, whichever
    // window is active when the box is raised.
    void setOwner(QWidget* window) { owner_ = window; }

    MessageAnswer ShowMessage(const QString& text, const QString& title, MessageIcon icon,
                              MessageButtons buttons) override;
    void LaunchProgram(const QString& commandLine, WindowState state) override;
    // Returns at once: the print server is asked on a thread of its own, and a failure is
    // reported once it has answered, or not answered in time.
    void PrintWindowImage(QWidget& clientArea) override;

    // Print jobs handed to the print server and not yet answered.
    int pendingPrints() const { return static_cast<int>(printing_.size()); }

    ~QtDesktop() override;

private:
    void Warn(const QString& text);
    void PrintAnswered(int id, const PrintResult& result);

    Desktop* reporter_;
    QWidget* owner_ = nullptr;
    QObject answers_;  // where the print threads' answers arrive, on the window's thread
    std::map<int, std::jthread> printing_;
    int nextPrint_ = 0;
};

}  // namespace vantrel::platform
