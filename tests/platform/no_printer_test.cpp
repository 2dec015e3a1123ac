// Printing with no print server to reach: one warning, nothing else happens. The test runs
// against a print server that does not exist.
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.desktop.pendingPrints() == 0; }, 10'000));
    EXPECT_EQ(window.recorder.take(),
              (std::vector<DesktopCall>{DesktopCall::Warning(
                  QStringLiteral("无法打印：无法连接打印服务。"), QStringLiteral("Vantrel"))}));
    EXPECT_EQ(window.form.findChild<QLineEdit*>(QStringLiteral("Text1"))->text(), "100");
    EXPECT_TRUE(window.form.isVisible());
}

}  // namespace
}  // namespace vantrel::testing
