// Starting other programs for real: stand-ins for the URL opener and the calculators, placed
// on PATH and in private desktop-entry folders, record the arguments they are started with.
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include "menus/menu_tree.h"
#include "platform/qt/desktop_entries.h"
#include "platform/qt/qt_desktop.h"
#include "platform/qt/text.h"
#include "real_desktop_window.h"
#include "recording_desktop.h"
#include "settings/settings.h"
#include "window/main_form.h"
#include "x_server.h"

namespace vantrel::testing {
namespace {

using platform::WindowState;

// The desktop-entry folders of this process. GIO reads $XDG_DATA_HOME and $XDG_DATA_DIRS once
// per process and then follows the changes in the folders, so all tests of a process share
// them: each test removes its entries again and waits until GIO has seen the ones it writes.
struct DataFolders {
    DataFolders() {
        QDir(home.path()).mkpath(QStringLiteral("applications"));
        QDir(system.path()).mkpath(QStringLiteral("applications"));
        // The machine's own applications stay out of it.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(system.path()));
    }
    QTemporaryDir home;    // XDG_DATA_HOME
    QTemporaryDir system;  // XDG_DATA_DIRS
};

QStringList IdsOf(const std::vector<platform::DesktopApplication>& applications) {
    QStringList ids;
    for (const auto& application : applications) {
        ids << application.id();
    }
    return ids;
}

class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        static DataFolders folders;
        home = QDir(folders.home.filePath(QStringLiteral("applications")));
        system = QDir(folders.system.filePath(QStringLiteral("applications")));
        ASSERT_TRUE(bin.isValid() && folders.home.isValid() && folders.system.isValid());
        for (const char* name :
             {"PATH", "XDG_CURRENT_DESKTOP", "BROWSER", "DBUS_SESSION_BUS_ADDRESS", "LANGUAGE"}) {
            saved.emplace_back(name, qgetenv(name));
        }
        qputenv("PATH", QFile::encodeName(bin.path()));
        // GIO reads the session's desktops once per process: none, in this one.
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("BROWSER");
        // No session bus, so that an entry asking for D-Bus activation is started by its Exec
        // line, and none is autolaunched for the tests.
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                "unix:path=" + QFile::encodeName(bin.filePath(QStringLiteral("no-bus"))));
    }
    void TearDown() override {
        for (const QDir& folder : {home, system}) {
            for (const QString& name : folder.entryList(QDir::Files)) {
                QFile::remove(folder.filePath(name));
            }
        }
        for (const auto& [name, value] : saved) {
            if (value.isNull()) {
                qunsetenv(name);
            } else {
                qputenv(name, value);
            }
        }
    }

    // A desktop entry in an applications folder.
    static void entry(const QDir& folder, const QString& id, const QString& body) {
        QFile file(folder.filePath(id));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\n" + body.toUtf8());
    }

    // Whether GIO shows exactly the calculators `ids` (in any order), once it has seen the
    // entries written (bounded wait).
    static ::testing::AssertionResult gioShows(QStringList ids) {
        ids.sort();
        QStringList shown;
        const bool seen = QTest::qWaitFor(
            [&] {
                shown = IdsOf(platform::FindCalculators({}, {}));
                shown.sort();
                return shown == ids;
            },
            10'000);
        if (seen) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "GIO shows " << shown.join(u' ').toStdString();
    }

    // A program that writes its arguments, each ended by a NUL, to <name>.args.
    void standIn(const QString& name) {
        QFile script(bin.filePath(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(
            "#!/bin/sh\nPATH=/usr/bin:/bin\n"
            "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$0.args.tmp\"\n"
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
        QStringList arguments = QString::fromUtf8(record.readAll()).split(QChar(u'\0'));
        arguments.removeLast();
        return arguments;
    }

    QTemporaryDir bin;
    QDir home;    // $XDG_DATA_HOME/applications
    QDir system;  // the applications folder of $XDG_DATA_DIRS
    std::vector<std::pair<const char*, QByteArray>> saved;
};

bool OnX11() {
    return QGuiApplication::platformName() == u"xcb";
}

TEST_F(Launcher, plans_follow_the_command_line_without_a_shell) {
    standIn("xcalc");
    standIn("tool");
    standIn("kcalc");
    entry(system, "org.kde.kcalc.desktop", "Categories=Calculator;\nExec=kcalc --mode\n");
    ASSERT_TRUE(gioShows({"org.kde.kcalc.desktop"}));
    const auto entries = platform::FindCalculators({}, {});
    struct Row {
        QString line;
        std::vector<platform::DesktopApplication> calculators;
        QString page;         // an address for the browser
        QString application;  // the desktop entry started
        QString program;      // otherwise the file name; empty: nothing to start
        QStringList arguments;
    };
    const Row rows[] = {
        {"explorer.exe \"http://a.example/x.html\"", {}, "http://a.example/x.html", "", "", {}},
        {"EXPLORER.EXE \"http://a.example/a b.html\"",
         {},
         "http://a.example/a%20b.html",
         "",
         "",
         {}},
        {"explorer.exe \"http://a.example/;rm -rf x\"",
         {},
         "http://a.example/;rm%20-rf%20x",
         "",
         "",
         {}},
        {"calc.exe", {}, "", "", "xcalc", {}},
        {"calc.exe", entries, "", "org.kde.kcalc.desktop", "", {}},
        {"tool --flag \"two words\"", {}, "", "", "tool", {"--flag", "two words"}},
        {"missing-program", {}, "", "", "", {}},
        {"", {}, "", "", "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line.toStdString());
        const auto plan =
            platform::PlanLaunch(row.line, row.calculators, {"gnome-calculator", "xcalc"});
        EXPECT_EQ(plan.page.toString(QUrl::FullyEncoded), row.page);
        EXPECT_EQ(plan.application ? plan.application->id() : QString(), row.application);
        if (row.program.isEmpty()) {
            EXPECT_TRUE(plan.program.isEmpty());
            continue;
        }
        ASSERT_FALSE(plan.program.isEmpty());
        EXPECT_EQ(plan.program, bin.filePath(row.program));
        EXPECT_EQ(plan.arguments, row.arguments);
    }
}

// The Exec line read as desktops read it: the string escapes of the value
// first, then the quoting, then the field codes; no shell.
TEST_F(Launcher, calculators_start_with_the_arguments_their_exec_line_gives) {
    standIn("argvlog");
    standIn("arg log");
    struct Row {
        QString id;
        QString keys;
        QString program;  // the stand-in that records
        QStringList arguments;
    };
    const Row rows[] = {
        {"quoting.desktop",
         R"(Exec=argvlog "two words" "q\\"uote" "q2\"uote" "dollar \\$HOME" "back\\\\slash" "tick \\`x")",
         "argvlog",
         {"two words", "q\"uote", "q2\"uote", "dollar $HOME", "back\\slash", "tick `x"}},
        {"escapes.desktop",
         R"(Exec=argvlog\sspace "tab\there" "new\nline" "x\\\\s")",
         "argvlog",
         {"space", "tab\there", "new\nline", "x\\s"}},
        {"field-codes.desktop",
         "Name=Field codes\nName[zh_CN]=字段代码\nIcon=accessories-calculator\n"
         "Exec=argvlog %i %c %k %f %F %u %U 100%%\n",
         "argvlog",
         {"--icon", "accessories-calculator", "字段代码", system.filePath("field-codes.desktop"),
          "100%"}},
        {"no-icon.desktop", "Name=No icon\nExec=argvlog %i %c\n", "argvlog", {"No icon"}},
        {"program-path.desktop",
         "Exec=\"" + bin.filePath("arg log") + "\" --flag\n",
         "arg log",
         {"--flag"}},
        // Without a session bus GIO starts it by its Exec line.
        {"org.example.Activated.desktop",
         "DBusActivatable=true\nExec=argvlog by-exec\n",
         "argvlog",
         {"by-exec"}},
    };
    // %c is the Name of the user's language.
    qputenv("LANGUAGE", "zh_CN");
    QStringList ids;
    for (const Row& row : rows) {
        entry(system, row.id, "Categories=Calculator;\n" + row.keys + u'\n');
        ids << row.id;
    }
    ASSERT_TRUE(gioShows(ids));
    const auto found = platform::FindCalculators({}, {});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id.toStdString());
        const auto application = std::find_if(found.begin(), found.end(),
                                              [&](const auto& a) { return a.id() == row.id; });
        ASSERT_NE(application, found.end());
        QFile::remove(bin.filePath(row.program + ".args"));
        const platform::LaunchResult started = application->Launch();
        EXPECT_TRUE(started.started) << started.error.toStdString();
        EXPECT_GT(started.pid, 0);
        EXPECT_EQ(argumentsOf(row.program), row.arguments);
    }
}

// Each session in a process of its own, as GIO reads the session's desktops once.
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
    entry(home, "zz-other.desktop", calculator + "Exec=other-calc\nStartupWMClass=Mine\n");

    struct Row {
        QString desktops;  // XDG_CURRENT_DESKTOP
        QStringList ids;
    };
    const Row rows[] = {
        // An entry ranks by the program it starts: not-kde.desktop starts kcalc.
        {"",
         {"org.gnome.Calculator.desktop", "not-kde.desktop", "org.kde.kcalc.desktop",
          "galculator.desktop", "zz-other.desktop"}},
        {"KDE",
         {"org.kde.kcalc.desktop", "org.gnome.Calculator.desktop", "galculator.desktop",
          "zz-other.desktop"}},
        {"XFCE",
         {"galculator.desktop", "org.gnome.Calculator.desktop", "not-kde.desktop",
          "org.kde.kcalc.desktop", "zz-other.desktop"}},
        {"LXQt",
         {"only-lxqt.desktop", "org.gnome.Calculator.desktop", "not-kde.desktop",
          "org.kde.kcalc.desktop", "galculator.desktop", "zz-other.desktop"}},
        // The first desktop of the session that an entry names decides.
        {"KDE:LXQt",
         {"only-lxqt.desktop", "org.kde.kcalc.desktop", "org.gnome.Calculator.desktop",
          "galculator.desktop", "zz-other.desktop"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.desktops.toStdString());
        QProcess list;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), row.desktops);
        list.setProcessEnvironment(environment);
        list.start(QStringLiteral(VANTREL_CALCULATOR_LIST),
                   {"example.orlimo.Vantrel.desktop", "gnome-calculator", "kcalc", "galculator"});
        ASSERT_TRUE(list.waitForFinished(30'000));
        EXPECT_EQ(list.exitCode(), 0) << list.readAllStandardError().toStdString();
        QStringList ids;
        for (const QString& line :
             QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(u'\t');
            ASSERT_EQ(fields.size(), 3) << line.toStdString();
            ids << fields[0];
            if (fields[0] == u"org.kde.kcalc.desktop") {
                EXPECT_EQ(fields[1], "kcalc");
                EXPECT_EQ(fields[2], "KCalc");
            } else if (fields[0] == u"zz-other.desktop") {
                EXPECT_EQ(fields[2], "Mine");
            } else if (fields[0] == u"galculator.desktop") {
                EXPECT_EQ(fields[2], "galculator");
            }
        }
        EXPECT_EQ(ids, row.ids);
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
    ASSERT_TRUE(gioShows({"org.kde.kcalc.desktop"}));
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
    ASSERT_TRUE(gioShows({}));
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
    ASSERT_TRUE(gioShows({"test-calc.desktop"}));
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
    ASSERT_TRUE(gioShows({}));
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
