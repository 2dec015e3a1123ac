// Starting other programs for real: stand-ins for the URL opener and the calculators, placed
// on PATH and in private desktop-entry folders, record the arguments they are started with.
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "menus/menu_tree.h"
#include "platform/desktop_entries.h"
#include "platform/qt_desktop.h"
#include "platform/text.h"
#include "real_desktop_window.h"
#include "recording_desktop.h"
#include "settings/settings.h"
#include "window/main_form.h"
#include "x_server.h"

namespace vantrel::testing {
namespace {

using platform::WindowState;

class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bin.isValid() && home.isValid() && system.isValid());
        for (const char* name :
             {"PATH", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP", "BROWSER"}) {
            saved.emplace_back(name, qgetenv(name));
        }
        qputenv("PATH", QFile::encodeName(bin.path()));
        // The machine's own applications stay out of it.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(system.path()));
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("BROWSER");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            if (value.isNull()) {
                qunsetenv(name);
            } else {
                qputenv(name, value);
            }
        }
    }

    // A desktop entry under <folder>/applications.
    static void entry(const QTemporaryDir& folder, const QString& id, const QString& body) {
        QDir(folder.path()).mkpath(QStringLiteral("applications"));
        QFile file(folder.filePath(QStringLiteral("applications/") + id));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\n" + body.toUtf8());
    }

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
    QTemporaryDir home;    // XDG_DATA_HOME
    QTemporaryDir system;  // XDG_DATA_DIRS
    std::vector<std::pair<const char*, QByteArray>> saved;
};

bool OnX11() {
    return QGuiApplication::platformName() == u"xcb";
}

TEST_F(Launcher, plans_follow_the_command_line_without_a_shell) {
    standIn("xcalc");
    standIn("tool");
    standIn("kcalc");
    const std::vector<platform::DesktopApplication> entries{
        {"org.kde.kcalc.desktop", bin.filePath("kcalc"), {"--mode"}, "kcalc"}};
    struct Row {
        QString line;
        std::vector<platform::DesktopApplication> calculators;
        QString page;     // an address for the browser
        QString program;  // file name; empty: nothing to start
        QStringList arguments;
    };
    const Row rows[] = {
        {"explorer.exe \"http://a.example/x.html\"", {}, "http://a.example/x.html", "", {}},
        {"EXPLORER.EXE \"http://a.example/a b.html\"", {}, "http://a.example/a%20b.html", "", {}},
        {"explorer.exe \"http://a.example/;rm -rf x\"",
         {},
         "http://a.example/;rm%20-rf%20x",
         "",
         {}},
        {"calc.exe", {}, "", "xcalc", {}},
        {"calc.exe", entries, "", "kcalc", {"--mode"}},
        {"tool --flag \"two words\"", {}, "", "tool", {"--flag", "two words"}},
        {"missing-program", {}, "", "", {}},
        {"", {}, "", "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line.toStdString());
        const auto plan =
            platform::PlanLaunch(row.line, row.calculators, {"gnome-calculator", "xcalc"});
        EXPECT_EQ(plan.page.toString(QUrl::FullyEncoded), row.page);
        if (row.program.isEmpty()) {
            EXPECT_TRUE(plan.program.isEmpty());
            continue;
        }
        ASSERT_FALSE(plan.program.isEmpty());
        EXPECT_EQ(plan.program, bin.filePath(row.program));
        EXPECT_EQ(plan.arguments, row.arguments);
    }
}

TEST(DesktopEntries, exec_lines_lose_their_field_codes) {
    const std::pair<QString, QStringList> rows[] = {
        {"kcalc %u", {"kcalc"}},
        {"gnome-calculator", {"gnome-calculator"}},
        {"\"/opt/My Calc/calc\" --new-window %F", {"/opt/My Calc/calc", "--new-window"}},
        {"sh -c \"echo 100%%\"", {"sh", "-c", "echo 100%"}},
        {"", {}},
    };
    for (const auto& [exec, words] : rows) {
        EXPECT_EQ(platform::SplitExec(exec), words) << exec.toStdString();
    }
}

TEST_F(Launcher, calculators_are_found_by_their_desktop_entries_best_first) {
    for (const char* name : {"gnome-calculator", "kcalc", "galculator", "other-calc", "vantrel"}) {
        standIn(name);
    }
    const QString calculator = QStringLiteral("Categories=Utility;Calculator;\n");
    entry(system, "org.gnome.Calculator.desktop", calculator + "Exec=gnome-calculator\n");
    entry(system, "org.kde.kcalc.desktop", calculator + "Exec=kcalc %u\nStartupWMClass=KCalc\n");
    entry(system, "galculator.desktop", calculator + "Exec=galculator\n");
    entry(system, "zz-other.desktop", calculator + "Exec=other-calc\n");
    entry(system, "example.orlimo.Vantrel.desktop", calculator + "Exec=vantrel\n");
    entry(system, "hidden.desktop", calculator + "Exec=kcalc\nHidden=true\n");
    entry(system, "nodisplay.desktop", calculator + "Exec=kcalc\nNoDisplay=true\n");
    entry(system, "editor.desktop", "Categories=Utility;TextEditor;\nExec=kcalc\n");
    entry(system, "not-installed.desktop", calculator + "Exec=missing-calc\n");
    entry(system, "try-exec.desktop", calculator + "Exec=kcalc\nTryExec=missing-calc\n");
    entry(system, "only-lxqt.desktop", calculator + "Exec=kcalc\nOnlyShowIn=LXQt;\n");
    entry(system, "not-kde.desktop", calculator + "Exec=kcalc\nNotShowIn=KDE;\n");
    // The user's own entry of an id replaces the system's.
    entry(home, "zz-other.desktop", calculator + "Exec=other-calc --mine\n");

    const QStringList preferred{"gnome-calculator", "kcalc", "galculator"};
    struct Row {
        QStringList desktops;
        QStringList ids;
    };
    const Row rows[] = {
        // An entry ranks by the program it starts: not-kde.desktop starts kcalc.
        {{},
         {"org.gnome.Calculator.desktop", "not-kde.desktop", "org.kde.kcalc.desktop",
          "galculator.desktop", "zz-other.desktop"}},
        {{"KDE"},
         {"org.kde.kcalc.desktop", "org.gnome.Calculator.desktop", "galculator.desktop",
          "zz-other.desktop"}},
        {{"XFCE"},
         {"galculator.desktop", "org.gnome.Calculator.desktop", "not-kde.desktop",
          "org.kde.kcalc.desktop", "zz-other.desktop"}},
        {{"LXQt"},
         {"only-lxqt.desktop", "org.gnome.Calculator.desktop", "not-kde.desktop",
          "org.kde.kcalc.desktop", "galculator.desktop", "zz-other.desktop"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.desktops.join(u':').toStdString());
        QStringList ids;
        const auto found = platform::FindCalculators(platform::ApplicationFolders(), row.desktops,
                                                     preferred, "example.orlimo.Vantrel.desktop");
        for (const auto& application : found) {
            ids << application.id;
        }
        EXPECT_EQ(ids, row.ids);
        for (const auto& application : found) {
            if (application.id == u"org.kde.kcalc.desktop") {
                EXPECT_EQ(application.program, bin.filePath("kcalc"));
                EXPECT_EQ(application.arguments, QStringList{});
                EXPECT_EQ(application.windowClass, "KCalc");
            } else if (application.id == u"zz-other.desktop") {
                EXPECT_EQ(application.arguments, QStringList{"--mine"});
            }
        }
    }
}

// Qt's own URL handling on X11, which finds the desktop's opener (xdg-open) on PATH.
TEST_F(Launcher, web_entry_hands_the_address_to_the_url_opener_as_one_argument) {
    if (!OnX11()) {
        GTEST_SKIP() << "needs the X11 platform (the test command's Xvfb)";
    }
    standIn("xdg-open");
    RealDesktopWindow window;
    window.entry("co")->trigger();
    EXPECT_EQ(argumentsOf("xdg-open"), QStringList{platform::ToQString(settings::HomePageUrl)});
    EXPECT_TRUE(window.recorder.calls().empty()) << "no warning";
}

TEST_F(Launcher, calculator_entry_starts_the_calculator_of_the_first_desktop_entry) {
    standIn("kcalc");
    standIn("xcalc");
    entry(system, "org.kde.kcalc.desktop",
          QStringLiteral("Categories=Qt;KDE;Utility;Calculator;\nExec=kcalc --new %u\n"));
    RecordingDesktop recorder;
    platform::QtDesktop desktop(&recorder);
    desktop.LaunchProgram(QStringLiteral("calc.exe"), WindowState::MaximizedWithFocus);
    EXPECT_EQ(argumentsOf("kcalc"), QStringList{"--new"});
    EXPECT_FALSE(QFile::exists(bin.filePath("xcalc.args")));
    EXPECT_TRUE(recorder.calls().empty());
}

// Without any desktop entry, the programs named at build time, in their order.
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

// The window manager is asked to maximize the calculator's window and make it active; read
// back from the X server.
TEST_F(Launcher, started_calculator_is_maximized_with_the_focus) {
    XServer x;
    if (!OnX11() || !x.connected() || qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "needs the X11 platform with a window manager (the test command's Xvfb)";
    }
    const QString xmessage =
        QStandardPaths::findExecutable(QStringLiteral("xmessage"), {"/usr/bin", "/bin"});
    if (xmessage.isEmpty()) {
        GTEST_SKIP() << "xmessage (x11-utils) is not installed";
    }
    entry(system, "test-calc.desktop",
          QStringLiteral("Categories=Utility;Calculator;\nStartupWMClass=vantrel-test-calc\n"
                         "Exec=%1 -name vantrel-test-calc -timeout 30 \"计算器\"\n")
              .arg(xmessage));
    RealDesktopWindow window;
    ASSERT_TRUE(window.active());
    window.entry("sx")->trigger();
    unsigned calc = 0;
    QStringList states;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            calc = x.clientOfClass(QStringLiteral("vantrel-test-calc"));
            states = calc != 0 ? x.states(calc) : QStringList();
            return calc != 0 && states.contains(u"_NET_WM_STATE_MAXIMIZED_VERT") &&
                   states.contains(u"_NET_WM_STATE_MAXIMIZED_HORZ") && x.activeWindow() == calc;
        },
        10'000))
        << "window " << calc << ", states " << states.join(u' ').toStdString() << ", active "
        << x.activeWindow();
    EXPECT_TRUE(window.recorder.calls().empty());
    if (calc != 0) {
        x.requestClose(calc);
    }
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
