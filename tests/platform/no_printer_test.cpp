// Printing with no default printer: one warning, nothing else happens. The test runs against
// a print server that does not exist.
#include <QAction>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include "real_desktop_window.h"

namespace vantrel::testing {
namespace {

TEST(NoPrinter, print_entry_warns_and_changes_nothing) {
    RealDesktopWindow window;
    ASSERT_TRUE(window.active());

    window.entry("dy")->trigger();
    EXPECT_EQ(
        window.recorder.take(),
        (std::vector<DesktopCall>{DesktopCall::Warning(
            QStringLiteral("无法打印：本机没有设置默认打印机。"), QStringLiteral("Vantrel"))}));
    EXPECT_EQ(window.form.findChild<QLineEdit*>(QStringLiteral("Text1"))->text(), "100");
    EXPECT_TRUE(window.form.isVisible());
}

}  // namespace
}  // namespace vantrel::testing
