// Printing the window for real: through the menu entry, to the default CUPS queue (a PDF
// queue the test command sets up), then the PDF rendered and looked at.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>

#include <gtest/gtest.h>

#include "modal_answer.h"
#include "printed_page.h"
#include "real_desktop_window.h"

namespace vantrel::testing {
namespace {

// The private print queue the test command sets up, or a skip where there is none.
#define REQUIRE_PRINT_QUEUE()                                                               \
    do {                                                                                    \
        if (qEnvironmentVariableIsEmpty("VANTREL_TEST_PRINT_DIR") ||                        \
            QPrinterInfo::defaultPrinter().isNull()) {                                      \
            if (qEnvironmentVariableIsSet("VANTREL_REQUIRE_PRINTER")) {                     \
                FAIL() << "the test command set up a print queue, but there is no default"; \
            }                                                                               \
            GTEST_SKIP() << "no private print queue (the test command makes one as root)";  \
        }                                                                                   \
    } while (false)

TEST(RealPrint, print_entry_puts_the_window_at_its_size_centred_at_the_top) {
    REQUIRE_PRINT_QUEUE();
    const QString folder = qEnvironmentVariable("VANTREL_TEST_PRINT_DIR");
    for (const QString& old : QDir(folder).entryList({QStringLiteral("*.pdf")})) {
        QDir(folder).remove(old);
    }

    RealDesktopWindow window;
    ASSERT_TRUE(window.active());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // results in red

    QAction* print = window.entry("dy");
    ASSERT_NE(print, nullptr);
    print->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.desktop.pendingPrints() == 0; }, 20'000));
    EXPECT_TRUE(window.recorder.calls().empty()) << "no warning";
    EXPECT_EQ(window.form.findChild<QLineEdit*>(QStringLiteral("Text8"))->text(), "105")
        << "nothing changed";

    const QString pdf = WaitForPdf(folder, 60'000);
    ASSERT_FALSE(pdf.isEmpty()) << "no PDF arrived in " << folder.toStdString();

    // At 96 dpi, one pixel of the page is one pixel of the window.
    const QImage page = Render(pdf, 96);
    ASSERT_FALSE(page.isNull());
    const QRect ink = InkBox(page);
    EXPECT_NEAR(ink.width(), 574, 3) << "about 152 mm wide";
    EXPECT_NEAR(ink.height(), 332, 3);
    EXPECT_NEAR(ink.left(), page.width() - 1 - ink.right(), 3) << "centred across the page";
    EXPECT_LT(ink.top(), 96) << "at the top of the page, within an inch";

    // The picture at the window's top-left, and the red result where it belongs.
    const QColor picture = page.pixelColor(ink.topLeft() + QPoint(100, 150));
    EXPECT_GT(picture.blue(), picture.red() + 20);
    int red = 0;
    const QRect text8(ink.topLeft() + QPoint(312, 232), QSize(65, 21));
    for (int y = text8.top(); y <= text8.bottom(); ++y) {
        for (int x = text8.left(); x <= text8.right(); ++x) {
            const QColor c = page.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 90 && c.blue() < 90;
        }
    }
    EXPECT_GT(red, 10);

    // Both buttons are on the page, Calculate (the default button) too.
    for (const QRect button : {QRect(356, 199, 64, 19), QRect(437, 199, 67, 19)}) {
        int dark = 0;
        for (int y = button.top(); y <= button.bottom(); ++y) {
            for (int x = button.left(); x <= button.right(); ++x) {
                dark += qGray(page.pixel(ink.topLeft() + QPoint(x, y))) < 110;
            }
        }
        EXPECT_GT(dark, 20) << "button at " << button.x();
    }

    // Sharp at printer resolution: the red caption of Label13 drawn as outlines has about as
    // many fully red pixels as antialiased ones at 300 dpi; a screen image blown up to the
    // page would be mostly blur.
    const QImage fine = Render(pdf, 300);
    const double scale = 300.0 / 96.0;
    const QPoint origin = InkBox(fine).topLeft();
    int solid = 0;
    int blurred = 0;
    for (int y = static_cast<int>(267 * scale); y < static_cast<int>(292 * scale); ++y) {
        for (int x = static_cast<int>(280 * scale); x < static_cast<int>(400 * scale); ++x) {
            const QColor c = fine.pixelColor(origin + QPoint(x, y));
            if (c.red() > 200 && c.green() < 200 && c.blue() < 200) {
                (c.green() < 60 ? solid : blurred) += 1;
            }
        }
    }
    EXPECT_GT(solid, 500);
    EXPECT_GT(solid, 0.7 * blurred) << solid << " solid, " << blurred << " blurred";
}

// Waits for every print to be answered while watching the window's event loop; returns the
// longest time it went without running.
int LongestStallMs(RealDesktopWindow& window, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { longest = std::max(longest, sinceTick.restart()); });
    tick.start(5);
    while (window.desktop.pendingPrints() > 0 && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, sinceTick.elapsed());
    }
    EXPECT_EQ(window.desktop.pendingPrints(), 0) << "the print was never answered";
    return static_cast<int>(longest);
}

// Runs `undo` at the end of the scope, passing or failing.
struct Restore {
    std::function<void()> undo;
    ~Restore() { undo(); }
};

TEST(RealPrint, a_printer_refusing_jobs_is_named_in_a_warning) {
    REQUIRE_PRINT_QUEUE();
    const QString queue = qEnvironmentVariable("VANTREL_TEST_PRINT_QUEUE");
    ASSERT_FALSE(queue.isEmpty());
    ASSERT_EQ(QProcess::execute(QStringLiteral("cupsreject"), {queue}), 0);
    Restore accept{[&] { QProcess::execute(QStringLiteral("cupsaccept"), {queue}); }};

    RealDesktopWindow window;
    ASSERT_TRUE(window.active());
    window.entry("dy")->trigger();
    EXPECT_LT(LongestStallMs(window, 20'000), 100);
    EXPECT_EQ(window.recorder.take(),
              (std::vector<DesktopCall>{DesktopCall::Warning(
                  QStringLiteral("无法打印：打印机“%1”现在不接受打印任务。").arg(queue),
                  QStringLiteral("Vantrel"))}));
}

TEST(RealPrint, a_print_server_that_does_not_answer_never_stops_the_window) {
    REQUIRE_PRINT_QUEUE();
    const pid_t server = qEnvironmentVariableIntValue("VANTREL_TEST_CUPSD");
    ASSERT_GT(server, 0) << "the test command names the print server's process";

    RealDesktopWindow window;
    ASSERT_TRUE(window.active());
    ASSERT_EQ(::kill(server, SIGSTOP), 0);
    Restore resume{[&] { ::kill(server, SIGCONT); }};
    window.entry("dy")->trigger();
    const int stall = LongestStallMs(window, 30'000);
    EXPECT_LT(stall, 100) << "the event loop stood still for " << stall << " ms";
    EXPECT_EQ(window.recorder.take(),
              (std::vector<DesktopCall>{
                  DesktopCall::Warning(QStringLiteral("无法打印：打印服务没有响应，请稍后再试。"),
                                       QStringLiteral("Vantrel"))}));
}

// With printers there but none the default, the print dialog offers them; the page printed
// through it is the same as on the default printer, and cancelling it prints nothing.
TEST(RealPrint, without_a_default_printer_the_print_dialog_offers_the_printers_there_are) {
    REQUIRE_PRINT_QUEUE();
    const QString queue = qEnvironmentVariable("VANTREL_TEST_PRINT_QUEUE");
    const QString address = qEnvironmentVariable("VANTREL_TEST_PRINT_URI");
    const QString folder = qEnvironmentVariable("VANTREL_TEST_PRINT_DIR");
    ASSERT_FALSE(address.isEmpty());
    // Taken away and put back, the queue is no longer the default.
    ASSERT_EQ(QProcess::execute(QStringLiteral("lpadmin"), {"-x", queue}), 0);
    Restore makeDefault{[&] {
        QProcess::execute(QStringLiteral("lpadmin"),
                          {"-p", queue, "-v", address, "-m", "raw", "-E"});
        QProcess::execute(QStringLiteral("lpadmin"), {"-d", queue});
    }};
    QProcess silent;
    silent.start(QStringLiteral("lpadmin"), {"-p", queue, "-v", address, "-m", "raw", "-E"});
    ASSERT_TRUE(silent.waitForFinished(10'000));
    for (const QString& old : QDir(folder).entryList({QStringLiteral("*.pdf")})) {
        QDir(folder).remove(old);
    }

    RealDesktopWindow window;
    ASSERT_TRUE(window.active());
    {
        ModalAnswer<QPrintDialog> cancel(
            [](QPrintDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
        window.entry("dy")->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return cancel.answered(); }, 10'000))
            << "the print dialog did not open";
    }
    QTest::qWait(500);
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.pdf")}).isEmpty()) << "cancelled";

    QStringList offered;
    ModalAnswer<QPrintDialog> print([&](QPrintDialog& dialog) {
        if (auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"))) {
            for (int i = 0; i < printers->count(); ++i) {
                offered << printers->itemText(i);
            }
            printers->setCurrentIndex(printers->findText(queue));
        }
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    window.entry("dy")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return print.answered(); }, 10'000));
    EXPECT_TRUE(offered.contains(queue)) << offered.join(u", ").toStdString();
    EXPECT_EQ(window.recorder.take(), std::vector<DesktopCall>{});

    const QString pdf = WaitForPdf(folder, 30'000);
    ASSERT_FALSE(pdf.isEmpty()) << "no job arrived at " << queue.toStdString();
    const QImage page = Render(pdf, 96);
    const QRect ink = InkBox(page);
    EXPECT_NEAR(ink.width(), 574, 3) << "the window's size on paper";
    EXPECT_NEAR(ink.height(), 332, 3);
    EXPECT_LT(ink.top(), 96) << "at the top of the page";
}

}  // namespace
}  // namespace vantrel::testing
