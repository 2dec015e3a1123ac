// The program started where no display can be reached: a plain message naming what was tried,
// and exit status 1, never Qt's abort.
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Started {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString errors;
};

Started Start(const std::map<QString, QString>& environment) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
        env.remove(QString::fromLatin1(name));
    }
    for (const auto& [name, value] : environment) {
        env.insert(name, value);
    }
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VANTREL_PROGRAM), {});
    program.waitForFinished(30'000);
    return {program.exitCode(), program.exitStatus(),
            QString::fromUtf8(program.readAllStandardError())};
}

TEST(Display, unreachable_display_is_named_and_exits_1) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    QTemporaryDir runtime;  // no compositor's socket in it
    struct Row {
        const char* name;
        std::map<QString, QString> environment;
        const char* named;  // what the message must name
    };
    const Row rows[] = {
        {"no display set", {}, "DISPLAY and WAYLAND_DISPLAY are not set"},
        {"no X server there", {{"DISPLAY", ":77"}}, ":77 (DISPLAY)"},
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

}  // namespace
