// Starting other programs for real: stand-ins for the URL opener and the calculators, placed
// on PATH, record the arguments they are started with.
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "menus/menu_tree.h"
#include "platform/qt_desktop.h"
#include "platform/text.h"
#include "real_desktop_window.h"
#include "recording_desktop.h"
#include "settings/settings.h"
#include "window/main_form.h"

namespace vantrel::testing {
namespace {

using platform::WindowState;

class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bin.isValid());
        savedPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()));
    }
    void TearDown() override { qputenv("PATH", savedPath); }

    // A program that writes each of its arguments on a line of <name>.args.
    void standIn(const QString& name) {
        QFile script(bin.filePath(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(
            "#!/bin/sh\nPATH=/usr/bin:/bin\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\n"
            "mv \"$0.args.tmp\" \"$0.args\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The arguments a stand-in was started with, once it has run (bounded wait).
    QStringList argumentsOf(const QString& name) const {
        QElapsedTimer clock;
        clock.start();
        QFile record(bin.filePath(name + ".args"));
        while (!record.exists() && clock.elapsed() < 10'000) {
            QTest::qWait(20);
        }
        if (!record.open(QIODevice::ReadOnly)) {
            return {QStringLiteral("<not started>")};
        }
        QStringList lines = QString::fromUtf8(record.readAll()).split(u'\n');
        lines.removeLast();
        return lines;
    }

    QTemporaryDir bin;
    QByteArray savedPath;
};

TEST_F(Launcher, plans_follow_the_command_line_without_a_shell) {
    standIn("xdg-open");
    standIn("xcalc");
    standIn("tool");
    struct Row {
        QString line;
        QString program;  // file name; empty: nothing to start
        QStringList arguments;
    };
    const Row rows[] = {
        {"explorer.exe \"http://a.example/x.html\"", "xdg-open", {"http://a.example/x.html"}},
        {"EXPLORER.EXE \"http://a.example/a b.html\"", "xdg-open", {"http://a.example/a b.html"}},
        {"explorer.exe \"http://a.example/;rm -rf x\"", "xdg-open", {"http://a.example/;rm -rf x"}},
        {"calc.exe", "xcalc", {}},
        {"tool --flag \"two words\"", "tool", {"--flag", "two words"}},
        {"missing-program", "", {}},
        {"", "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line.toStdString());
        const auto plan = platform::PlanLaunch(row.line, {"gnome-calculator", "xcalc"});
        if (row.program.isEmpty()) {
            EXPECT_TRUE(plan.program.isEmpty());
            continue;
        }
        ASSERT_FALSE(plan.program.isEmpty());
        EXPECT_EQ(plan.program, bin.filePath(row.program));
        EXPECT_EQ(plan.arguments, row.arguments);
    }
}

TEST_F(Launcher, web_entry_hands_the_address_to_the_url_opener_as_one_argument) {
    standIn("xdg-open");
    RealDesktopWindow window;
    window.entry("co")->trigger();
    EXPECT_EQ(argumentsOf("xdg-open"), QStringList{platform::ToQString(settings::HomePageUrl)});
    EXPECT_TRUE(window.recorder.calls().empty()) << "no warning";
}

TEST_F(Launcher, calculator_entry_starts_the_first_installed_calculator) {
    const QStringList candidates = platform::InstalledCalculatorCandidates();
    ASSERT_GE(candidates.size(), 2);
    standIn(candidates[1]);
    standIn(candidates.last());
    RecordingDesktop recorder;
    platform::QtDesktop desktop(&recorder);
    desktop.LaunchProgram(QStringLiteral("calc.exe"), WindowState::MaximizedWithFocus);
    EXPECT_EQ(argumentsOf(candidates[1]), QStringList{});
    EXPECT_FALSE(QFile::exists(bin.filePath(candidates.last() + ".args")));
    EXPECT_TRUE(recorder.calls().empty());
}

TEST_F(Launcher, missing_programs_are_reported_in_plain_chinese) {
    RealDesktopWindow window;
    window.entry("zd")->trigger();
    window.entry("sx")->trigger();
    EXPECT_EQ(window.recorder.take(),
              (std::vector<DesktopCall>{
                  DesktopCall::Warning("无法打开网页：本机没有找到打开网页的程序（xdg-open）。",
                                       "Vantrel"),
                  DesktopCall::Warning("无法启动计算器：本机没有安装计算器程序。", "Vantrel")}));
}

}  // namespace
}  // namespace vantrel::testing
