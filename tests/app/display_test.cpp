// The program started where no display can be reached: a plain message naming what was tried,
// and exit status 1, never Qt's abort; asked for its help or version, an answer without one.
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Started {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString errors;
    QString output;
};

Started Start(const std::map<QString, QString>& environment, const QStringList& arguments = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
        env.remove(QString::fromLatin1(name));
    }
    for (const auto& [name, value] : environment) {
        env.insert(name, value);
    }
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VANTREL_PROGRAM), arguments);
    program.waitForFinished(30'000);
    return {program.exitCode(), program.exitStatus(),
            QString::fromUtf8(program.readAllStandardError()),
            QString::fromUtf8(program.readAllStandardOutput())};
}

// A display number no X server of this machine has: neither its socket nor its lock is there.
QString UnusedDisplay() {
    for (int n = 77;; ++n) {
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) {
            return QStringLiteral(":%1").arg(n);
        }
    }
}

TEST(Display, unreachable_display_is_named_and_exits_1) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    QTemporaryDir runtime;  // no compositor's socket in it
    const QString display = UnusedDisplay();
    const std::string displayNamed = (display + QStringLiteral(" (DISPLAY)")).toStdString();
    struct Row {
        const char* name;
        std::map<QString, QString> environment;
        const char* named;  // what the message must name
    };
    const Row rows[] = {
        {"no display set", {}, "DISPLAY and WAYLAND_DISPLAY are not set"},
        {"no X server there", {{"DISPLAY", display}}, displayNamed.c_str()},
        {"no compositor there",
         {{"WAYLAND_DISPLAY", "vantrel-none"},
          {"QT_QPA_PLATFORM", "wayland"},
          {"XDG_RUNTIME_DIR", runtime.path()}},
         "vantrel-none (WAYLAND_DISPLAY)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Started started = Start(row.environment);
        EXPECT_EQ(started.status, QProcess::NormalExit) << started.errors.toStdString();
        EXPECT_EQ(started.exitCode, 1) << started.errors.toStdString();
        EXPECT_TRUE(started.errors.contains(QString::fromLatin1(row.named)))
            << started.errors.toStdString();
        EXPECT_FALSE(started.errors.contains(QStringLiteral("Reinstalling")))
            << started.errors.toStdString();
    }
}

TEST(Display, help_and_version_need_no_display) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    struct Row {
        QStringList arguments;
        const char* locale;
        QString begins;  // how standard output must begin
    };
    const Row rows[] = {
        {{"--version"}, "C.UTF-8", QStringLiteral("vantrel " VANTREL_VERSION "\n")},
        {{"--help"},
         "C.UTF-8",
         QStringLiteral("Usage: vantrel [--plan [FILE...] | --help | --version]\n")},
        {{"--help"},
         "zh_CN.UTF-8",
         QStringLiteral("用法：vantrel [--plan [文件...] | --help | --version]\n")},
        {{"-platform", "xcb", "--version"}, "C.UTF-8", QStringLiteral("vantrel " VANTREL_VERSION)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(u' ').toStdString() + " " + row.locale);
        const Started started = Start({{"LC_ALL", QString::fromLatin1(row.locale)}}, row.arguments);
        EXPECT_EQ(started.status, QProcess::NormalExit);
        EXPECT_EQ(started.exitCode, 0) << started.errors.toStdString();
        EXPECT_TRUE(started.output.startsWith(row.begins)) << started.output.toStdString();
        EXPECT_EQ(started.errors, QString());
    }
}

}  // namespace
