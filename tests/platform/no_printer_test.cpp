// Printing with no default printer: one warning, nothing else happens. The test runs against
// a print server that does not exist.
#include <QAction>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include "menus/menu_tree.h"
#include "platform/qt_desktop.h"
#include "recording_desktop.h"
#include "window/main_form.h"

namespace vantrel::testing {
namespace {

TEST(NoPrinter, print_entry_warns_and_changes_nothing) {
    RecordingDesktop recorder;
    platform::QtDesktop desktop(&recorder);
    window::MainForm form(desktop);
    menus::BuildMenuBar(*form.menuBar(), desktop, form.clientArea());
    form.showCentred();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    form.findChild<QAction*>(QStringLiteral("dy"))->trigger();
    EXPECT_EQ(
        recorder.take(),
        (std::vector<DesktopCall>{DesktopCall::Warning(
            QStringLiteral("无法打印：本机没有设置默认打印机。"), QStringLiteral("Vantrel"))}));
    EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("Text1"))->text(), "100");
    EXPECT_TRUE(form.isVisible());
}

}  // namespace
}  // namespace vantrel::testing
