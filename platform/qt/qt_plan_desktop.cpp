#include "platform/qt/qt_plan_desktop.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

#include "platform/qt/qt_desktop.h"
#include "platform/qt/qt_job_cards.h"

// A member in GIO's headers has the name Qt keeps as a keyword macro; this file has no signals.
#undef signals
#include <gio/gio.h>

namespace vantrel::platform {
namespace {

// How long work runs before its progress is shown, and how often the dialog catches up.
constexpr auto kProgressDelay = std::chrono::milliseconds(500);
constexpr auto kProgressTick = std::chrono::milliseconds(50);
// The progress bar's steps: the rows may be more than an int counts.
constexpr int kBarSteps = 10'000;

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Utf8Of(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The window every dialog is modal to and centred over, where one is active.
QWidget* Owner() {
    return QApplication::activeWindow();
}

// A file dialog's list of types: "工作簿和表格 (*.xlsx *.csv)"; a type without patterns
// takes every file.
QStringList NameFilters(std::span<const FileType> types) {
    QStringList filters;
    for (const FileType& type : types) {
        QStringList patterns;
        for (const std::string& pattern : type.patterns) {
            patterns << FromUtf8(pattern);
        }
        if (patterns.isEmpty()) {
            patterns << QStringLiteral("*");
        }
        filters << QStringLiteral("%1 (%2)").arg(FromUtf8(type.name), patterns.join(u' '));
    }
    return filters;
}

// The suffix a name typed without one takes in `type`: "*.xlsx" -> "xlsx", "*.tar.gz" ->
// "tar.gz"; none for "*" or a pattern with wildcards past its dot.
QString SuffixOf(const FileType& type) {
    if (type.patterns.empty()) {
        return {};
    }
    const QString pattern = FromUtf8(type.patterns.front());
    if (!pattern.startsWith(u"*.")) {
        return {};
    }
    const QString suffix = pattern.mid(2);
    const bool wild = std::any_of(suffix.begin(), suffix.end(),
                                  [](QChar c) { return c == u'*' || c == u'?' || c == u'['; });
    return wild ? QString() : suffix;
}

// Runs `job` on a thread of its own while `loop` answers the desktop's events here, and
// returns once the thread has ended, with the exception `job` ended with, if any. Should the
// loop be left before (the application quitting: every loop of the thread is), `stop` is
// called and the thread waited for all the same.
void RunBeside(QEventLoop& loop, const std::function<void()>& job,
               const std::function<void()>& stop) {
    std::atomic<bool> ended{false};
    std::exception_ptr failure;
    std::thread thread([&] {
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        ended.store(true);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    if (!ended.load()) {
        stop();
    }
    thread.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// What the work tells, from its own thread; read by the dialog's timer on this one.
class WorkProgress final : public Progress {
public:
    void tell(std::int64_t done, std::int64_t all) override {
        done_.store(done, std::memory_order_relaxed);
        all_.store(all, std::memory_order_relaxed);
    }
    bool cancelled() const override { return cancelled_.load(); }

    void cancel() { cancelled_.store(true); }
    std::int64_t done() const { return done_.load(std::memory_order_relaxed); }
    std::int64_t all() const { return all_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::int64_t> done_{0};
    std::atomic<std::int64_t> all_{0};
    std::atomic<bool> cancelled_{false};
};

// Qt's progress dialog, shown when we say: its own guess at how long the work will take is
// never asked (a dialog forced to show is not shown again by setValue()).
class ProgressDialog final : public QProgressDialog {
public:
    using QProgressDialog::forceShow;
    using QProgressDialog::QProgressDialog;
};

// The dialog brought up to what the work has told.
void CatchUp(ProgressDialog& dialog, const WorkProgress& progress) {
    const std::int64_t all = progress.all();
    const std::int64_t done = progress.done();
    if (all <= 0) {
        dialog.setRange(0, 0);  // the bar moves to and fro while the rows are not known
        dialog.setLabelText(done > 0 ? QStringLiteral("正在计算：已完成 %1 行").arg(done)
                                     : QStringLiteral("正在准备…"));
        return;
    }
    const std::int64_t shown = std::clamp<std::int64_t>(done, 0, all);
    dialog.setRange(0, kBarSteps);
    dialog.setValue(
        static_cast<int>(static_cast<double>(shown) / static_cast<double>(all) * kBarSteps));
    dialog.setLabelText(QStringLiteral("正在计算：已完成 %1 / %2 行").arg(shown).arg(all));
}

}  // namespace

std::vector<std::string> QtPlanDesktop::chooseFiles(const std::string& title,
                                                    std::span<const FileType> types) {
    // The dialog is the desktop's own where Qt has one for it (the portal's in a sandbox).
    QFileDialog dialog(Owner(), FromUtf8(title));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(NameFilters(types));
    std::vector<std::string> files;
    if (dialog.exec() != QDialog::Accepted) {
        return files;
    }
    for (const QString& file : dialog.selectedFiles()) {
        files.push_back(Utf8Of(file));
    }
    return files;
}

std::optional<std::size_t> QtPlanDesktop::chooseOne(const std::string& title,
                                                    const std::string& prompt,
                                                    std::span<const std::string> choices) {
    QDialog dialog(Owner());
    dialog.setWindowTitle(FromUtf8(title));
    auto* label = new QLabel(FromUtf8(prompt));
    label->setWordWrap(true);
    auto* list = new QListWidget;
    for (const std::string& choice : choices) {
        list->addItem(FromUtf8(choice));
    }
    list->setCurrentRow(0);
    label->setBuddy(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setEnabled(list->currentRow() >= 0);
    QObject::connect(list, &QListWidget::currentRowChanged,
                     [ok](int row) { ok->setEnabled(row >= 0); });
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(list);
    layout->addWidget(buttons);
    // The keys go to the list first: Down moves through it, Enter takes the one there.
    list->setFocus();
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(list->currentRow());
}

std::optional<std::string> QtPlanDesktop::chooseSaveFile(const std::string& title,
                                                         const std::string& folder,
                                                         const std::string& name,
                                                         std::span<const FileType> types) {
    QFileDialog dialog(Owner(), FromUtf8(title), FromUtf8(folder));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = NameFilters(types);
    dialog.setNameFilters(filters);
    if (!types.empty()) {
        dialog.selectNameFilter(filters.front());
        dialog.setDefaultSuffix(SuffixOf(types.front()));
    }
    QObject::connect(&dialog, &QFileDialog::filterSelected, [&](const QString& filter) {
        const qsizetype type = filters.indexOf(filter);
        if (type >= 0) {
            dialog.setDefaultSuffix(SuffixOf(types[static_cast<std::size_t>(type)]));
        }
    });
    dialog.selectFile(FromUtf8(name));
    // Replacing a file that is there is asked by the dialog, as it always does.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return Utf8Of(dialog.selectedFiles().front());
}

void QtPlanDesktop::runWithProgress(const std::string& title,
                                    const std::function<void(Progress&)>& work) {
    WorkProgress progress;
    ProgressDialog dialog(Owner());
    dialog.setWindowTitle(FromUtf8(title));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    // (The dialog's own button, renamed: a button set in its place would leave Escape to two
    // shortcuts, and to neither.)
    dialog.setCancelButtonText(QStringLiteral("取消"));
    auto* cancel = dialog.findChild<QPushButton*>();
    // Qt's own timer, which would show the dialog after four seconds, stops: the dialog shows
    // once the work has lasted kProgressDelay, from the timer below.
    dialog.reset();
    // 取消, Escape and closing the dialog tell the work, as does the dialog rejected another
    // way; it stays until the work has stopped (unless it was closed), saying so. (Qt connects
    // canceled() by name to cancel(), which would hide it: only a disconnection by name undoes
    // that.)
    QObject::disconnect(&dialog, SIGNAL(canceled()), &dialog, SLOT(cancel()));
    auto cancelled = [&] {
        progress.cancel();
        cancel->setEnabled(false);
        dialog.setLabelText(QStringLiteral("正在取消…"));
    };
    QObject::connect(&dialog, &QProgressDialog::canceled, cancelled);
    QObject::connect(&dialog, &QDialog::rejected, cancelled);

    QTimer tick;
    tick.setInterval(kProgressTick);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!progress.cancelled()) {
            CatchUp(dialog, progress);
        }
    });
    QTimer::singleShot(kProgressDelay, &dialog, [&] {
        CatchUp(dialog, progress);
        dialog.forceShow();
        tick.start();
    });

    QEventLoop loop;
    RunBeside(
        loop, [&] { work(progress); }, [&] { progress.cancel(); });
}

SummaryChoice QtPlanDesktop::showSummary(const std::string& title, const std::string& text,
                                         bool canOpen, bool canPrint) {
    QMessageBox box(QMessageBox::Information, FromUtf8(title), FromUtf8(text),
                    QMessageBox::NoButton, Owner());
    QPushButton* open =
        canOpen ? box.addButton(QStringLiteral("打开计划"), QMessageBox::AcceptRole) : nullptr;
    QPushButton* print =
        canPrint ? box.addButton(QStringLiteral("打印任务卡"), QMessageBox::ActionRole) : nullptr;
    QPushButton* close = box.addButton(QStringLiteral("关闭"), QMessageBox::RejectRole);
    box.setDefaultButton(close);
    box.setEscapeButton(close);
    KeepTitleReadable(box);
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    if (clicked != nullptr && clicked == open) {
        return SummaryChoice::OpenPlan;
    }
    if (clicked != nullptr && clicked == print) {
        return SummaryChoice::PrintCards;
    }
    return SummaryChoice::Close;
}

void QtPlanDesktop::showWarning(const std::string& title, const std::string& text) {
    QMessageBox box(QMessageBox::Warning, FromUtf8(title), FromUtf8(text), QMessageBox::Ok,
                    Owner());
    KeepTitleReadable(box);
    box.exec();
}

std::optional<std::string> QtPlanDesktop::openInUsersProgram(const std::string& path) {
    // GIO finds the file's type and the program the user's desktop opens it with (the
    // portal's choice in a sandbox). The program has this process's environment, and with it
    // the session's display.
    GFile* file = g_file_new_for_path(path.c_str());
    gchar* uri = g_file_get_uri(file);
    g_object_unref(file);
    GAppLaunchContext* context = g_app_launch_context_new();
    GError* error = nullptr;
    const bool opened = g_app_info_launch_default_for_uri(uri, context, &error);
    g_object_unref(context);
    g_free(uri);
    if (opened) {
        return std::nullopt;
    }
    const QString why = error != nullptr ? QString::fromUtf8(error->message) : QString();
    g_clear_error(&error);
    return Utf8Of(QStringLiteral("无法用默认程序打开“%1”：%2")
                      .arg(QFileInfo(FromUtf8(path)).fileName(), why));
}

std::optional<std::string> QtPlanDesktop::printPages(const DrawPages& draw) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("整经任务卡"));
    QPrintDialog dialog(&printer, Owner());
    dialog.setWindowTitle(QStringLiteral("打印任务卡"));
    // The pages and their size are the cards' own: the dialog offers the printers, printing
    // to a file, and copies.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QString toFile = printer.outputFileName();
    const QString printerName = printer.printerName();
    auto printout = CardPrintout(draw, std::max(1, printer.copyCount()));
    if (const auto* failed = std::get_if<std::string>(&printout)) {
        return *failed;
    }
    const QByteArray& pdf = std::get<QByteArray>(printout);
    if (!toFile.isEmpty()) {
        QSaveFile file(toFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit()) {
            return Utf8Of(QStringLiteral("无法打印：无法写入文件“%1”。").arg(toFile));
        }
        return std::nullopt;
    }
    // The print server is waited for off this thread, the desktop's events answered here.
    std::optional<std::string> failure;
    QEventLoop loop;
    RunBeside(
        loop, [&] { failure = SubmitCardPrintout(pdf, printerName); }, [] {});
    return failure;
}

}  // namespace vantrel::platform
