/*
 * Shows message boxes, starts programs and prints the window in a Qt session. Text arrives as
 * UTF-16 views and is converted before the QString overloads do the work. A start is first planned
 * by PlanLaunch, which starts nothing, and then carried out by LaunchProgram. A print is drawn at
 * once, submitted on a thread of its own and answered through a queued call, so the submitting
 * thread does not touch the table of pending prints. Failures are told through Warn.
 */
#include "platform/qt/qt_desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include "platform/qt/text.h"
#include "platform/qt/window_frame.h"

namespace vantrel::platform {
namespace {

const QString kFailureTitle = QStringLiteral("Vantrel");

// How long a started program is given to show its window, to be maximized.
constexpr auto kStartedWindowWait = std::chrono::seconds(10);

}  // namespace

// The title bar takes about its height for the window icon and for the close box each.
void KeepTitleReadable(QMessageBox& box) {
    QFont bold = box.font();
    bold.setBold(true);
    // Twice the bold text height stands for the title bar's, and three of those are added to the
    // text: a height of 15 and a title 60 wide give 60 + 3 * 30 = 150.
    const int titleBar = QFontMetrics(bold).height() * 2;
    const int wanted = QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + 3 * titleBar;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        // The box sizes itself to its layout; a spacer across it sets the least width.
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}

QStringList InstalledCalculatorCandidates() {
    return QString::fromUtf8(VANTREL_CALCULATORS).split(u',', Qt::SkipEmptyParts);
}

LaunchPlan PlanLaunch(const QString& commandLine,
                      const std::vector<DesktopApplication>& calculators,
                      const QStringList& fallback) {
    LaunchPlan plan;
    plan.arguments = QProcess::splitCommand(commandLine);
    const QString program = plan.arguments.isEmpty() ? QString() : plan.arguments.takeFirst();
    if (program.compare(u"explorer.exe", Qt::CaseInsensitive) == 0) {
        // With no argument the address stays empty; LaunchProgram then passes over the page
        // branch, finds no program either and shows this message. Arguments after the first are
        // dropped.
        plan.page = QUrl(plan.arguments.value(0));
        plan.arguments.clear();
        plan.whenMissing = QStringLiteral("无法打开网页：本机没有找到打开网页的程序（xdg-open）。");
        return plan;
    }
    if (program.compare(u"calc.exe", Qt::CaseInsensitive) == 0) {
        plan.whenMissing = QStringLiteral("无法启动计算器：本机没有安装计算器程序。");
        if (!calculators.empty()) {
            plan.application = calculators.front();
            plan.windowClass = calculators.front().windowClass();
            return plan;
        }
        // The first name found as an executable wins, and that name doubles as the window class.
        // If none is found, `program` stays empty, which the caller reports.
        for (const QString& candidate : fallback) {
            plan.program = QStandardPaths::findExecutable(candidate);
            if (!plan.program.isEmpty()) {
                plan.windowClass = candidate;
                break;
            }
        }
        return plan;
    }
    plan.whenMissing = QStringLiteral("无法启动程序：没有找到“%1”。").arg(program);
    if (!program.isEmpty()) {
        plan.program = QStandardPaths::findExecutable(program);
        plan.windowClass = QFileInfo(program).fileName();
    }
    return plan;
}

QtDesktop::QtDesktop(Desktop* reporter) : reporter_(reporter) {}

MessageAnswer QtDesktop::ShowMessage(std::u16string_view text, std::u16string_view title,
                                     MessageIcon icon, MessageButtons buttons) {
    return ShowMessage(ToQString(text), ToQString(title), icon, buttons);
}

void QtDesktop::LaunchProgram(std::u16string_view commandLine, WindowState state) {
    LaunchProgram(ToQString(commandLine), state);
}

void QtDesktop::PrintWindowImage() {
    if (owner_ != nullptr) {
        PrintClientArea(owner_->clientArea());
    }
}

MessageAnswer QtDesktop::ShowMessage(const QString& text, const QString& title, MessageIcon icon,
                                     MessageButtons buttons) {
    QMessageBox box(
        icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::Information, title, text,
        buttons == MessageButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
        owner_ != nullptr ? owner_->window() : QApplication::activeWindow());
    if (buttons == MessageButtons::YesNo) {
        box.setDefaultButton(QMessageBox::Yes);
    }
    KeepTitleReadable(box);
    box.exec();
    if (buttons == MessageButtons::Ok) {
        return MessageAnswer::Ok;
    }
    // Closing the box in any way but Yes counts as No.
    return box.clickedButton() == box.button(QMessageBox::Yes) ? MessageAnswer::Yes
                                                               : MessageAnswer::No;
}

void QtDesktop::LaunchProgram(const QString& commandLine, WindowState state) {
    // This program's own desktop id is excluded, so that calc.exe does not start this program
    // again if it is listed as a calculator itself.
    const LaunchPlan plan =
        PlanLaunch(commandLine,
                   FindCalculators(InstalledCalculatorCandidates(),
                                   QGuiApplication::desktopFileName() + QStringLiteral(".desktop")),
                   InstalledCalculatorCandidates());
    if (!plan.page.isEmpty()) {
        // The user's chosen browser, through the desktop portal where the program is sandboxed.
        // It decides how its window opens: a browser that is running opens a tab.
        if (!plan.page.isValid() || !QDesktopServices::openUrl(plan.page)) {
            Warn(plan.whenMissing);
        }
        return;
    }
    qint64 pid = 0;
    if (plan.application) {
        const LaunchResult started = plan.application->Launch();
        if (!started.started) {
            Warn(QStringLiteral("无法启动程序“%1”。").arg(plan.application->program()));
            return;
        }
        pid = started.pid;  // 0 where D-Bus started it: its window is known by its class
    } else if (plan.program.isEmpty()) {
        Warn(plan.whenMissing);
        return;
    } else if (!QProcess::startDetached(plan.program, plan.arguments, QString(), &pid)) {
        Warn(QStringLiteral("无法启动程序“%1”。").arg(plan.program));
        return;
    }
    // Minimized is the system's wish for its web shell, which is never started as a program.
    if (state == WindowState::MaximizedWithFocus) {
        MaximizeWhenShown(pid, plan.windowClass, kStartedWindowWait);
    }
}

void QtDesktop::PrintClientArea(QWidget& clientArea) {
    // The page is the window as it stands now; only the talk with the print server waits.
    const QByteArray pdf = RenderWindowPdf(clientArea);
    const int id = nextPrint_++;
    // Pushed once for each print and popped once in PrintAnswered; the two must stay paired, or
    // the busy cursor outlasts the job.
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    PendingPrint& pending = printing_[id];
    pending.clientArea = &clientArea;
    // The thread gets its own handle on the PDF and touches no widget. It posts its result to the
    // thread `answers_` lives in, where PrintAnswered runs from the event loop.
    pending.job = std::jthread([this, id, pdf] {
        const PrintResult result = SubmitPdf(pdf, QStringLiteral("Vantrel"));
        QMetaObject::invokeMethod(
            &answers_, [this, id, result] { PrintAnswered(id, result); }, Qt::QueuedConnection);
    });
}

void QtDesktop::PrintAnswered(int id, const PrintResult& result) {
    const auto pending = printing_.find(id);
    // Copied out first, since erasing destroys the entry. The erase also joins the thread, which
    // is brief because posting the answer was its last act.
    const QPointer<QWidget> clientArea = pending->second.clientArea;
    printing_.erase(pending);  // the thread has nothing left to do but end
    QGuiApplication::restoreOverrideCursor();
    if (ChoosePrinterInstead(result) && clientArea != nullptr) {
        PrintThroughDialog(*clientArea);
        return;
    }
    const QString failure = PrintFailureText(result);
    if (!failure.isEmpty()) {
        Warn(failure);
    }
}

void QtDesktop::PrintThroughDialog(QWidget& clientArea) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(WindowPageLayout());
    printer.setDocName(QStringLiteral("Vantrel"));
    printer.setCreator(QStringLiteral("Vantrel"));
    QPrintDialog dialog(&printer, owner_ != nullptr ? owner_->window() : clientArea.window());
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    if (dialog.exec() != QDialog::Accepted) {
        return;  // cancelled: nothing printed, nothing said
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        // An output file name means the user chose to print to a file. Otherwise a refusal without
        // detail is made up, to get the sentence about a printer not accepting jobs.
        Warn(printer.outputFileName().isEmpty()
                 ? PrintFailureText({PrintOutcome::Refused, printer.printerName(), {}})
                 : QStringLiteral("无法打印：无法写入文件“%1”。").arg(printer.outputFileName()));
        return;
    }
    // Drawn afresh from the live widget rather than from the PDF sent before, at the printer's own
    // resolution, so it shows the window as it is once the dialog has closed.
    DrawWindowPage(clientArea, printer, painter);
    painter.end();
}

// Clearing the map joins each thread while `answers_` still exists, as the threads post to it;
// left to member destruction, the order of declaration would decide.
QtDesktop::~QtDesktop() {
    // Threads still asking the print server end within their time bounds.
    printing_.clear();
}

// Without a reporter the call still goes through the Desktop interface, to this object's own
// ShowMessage.
void QtDesktop::Warn(const QString& text) {
    Desktop& boxes = reporter_ != nullptr ? *reporter_ : *this;
    boxes.ShowMessage(ToView(text), ToView(kFailureTitle), MessageIcon::Warning,
                      MessageButtons::Ok);
}

}  // namespace vantrel::platform
