// vantrel: the warping calculator's window and its menus on the Qt binding, and the event loop.
#include <QApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "menus/menu_tree.h"
#include "planflow/plan_flow.h"
#include "platform/qt/fonts.h"
#include "platform/qt/qt_desktop.h"
#include "platform/qt/qt_plan_desktop.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/translations.h"
#include "settings/settings.h"
#include "window/main_form.h"

namespace {

// `--help` and `--version` are answered before anything else, with no display; any other
// argument is left alone.
std::optional<int> AnswerInformationRequest(int argc, char* argv[]) {
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        help = help || std::strcmp(argv[i], "--help") == 0;
        version = version || std::strcmp(argv[i], "--version") == 0;
    }
    if (help) {
        // The language of messages as the locale variables name it, whether or not that
        // locale is installed.
        const char* messages = nullptr;
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            messages = std::getenv(name);
            if (messages != nullptr && *messages != '\0') {
                break;
            }
        }
        const bool chinese = messages != nullptr && std::strncmp(messages, "zh", 2) == 0;
        std::fputs(
            chinese
                ? "用法：vantrel [--plan [文件...] | --help | --version]\n"
                  "织带整经计算器：输入目标织带长度、正常损耗、缩率、松紧带开度、\n"
                  "整经机压轮周长和设定盘头数，得到每个盘头所需的纱线长度、\n"
                  "共需要的盘头数和计数器设定值。\n"
                  "\n"
                  "  --plan [文件...]   "
                  "计算工作簿中的每一项整经任务（不给文件时在对话框中选择），\n"
                  "                     保存为整经计划\n"
                  "  --help             显示本说明后退出\n"
                  "  --version          显示版本后退出\n"
                  "\n"
                  "详见 man vantrel。\n"
                : "Usage: vantrel [--plan [FILE...] | --help | --version]\n"
                  "Warping calculator for webbing: from the webbing length, the loss, "
                  "the take-up\nand elastic ratios, the counter roller's circumference "
                  "and the number of beams,\nworks out the yarn length per beam, the "
                  "beams needed and the counter setting.\n"
                  "\n"
                  "  --plan [FILE...]   work out every job of the workbooks given (or chosen in\n"
                  "                     a dialog) into warping plans\n"
                  "  --help             show this help and exit\n"
                  "  --version          show the version and exit\n"
                  "\n"
                  "See man vantrel.\n",
            stdout);
    } else if (version) {
        std::printf("vantrel %.*s\n", static_cast<int>(vantrel::settings::Version.size()),
                    vantrel::settings::Version.data());
    } else {
        return std::nullopt;
    }
    return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

// Qt aborts when it finds no display; say plainly what is missing instead.
bool HasDisplay() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland")) {
        return true;  // offscreen, vnc and the like need no display
    }
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Set while the application connects to the display: Qt gives up with a fatal message when
// its platform plugin cannot reach one, and aborts after it.
QtMessageHandler qtMessages = nullptr;

void DisplayUnreachable(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        qtMessages(type, context, text);
        return;
    }
    const QByteArray x11 = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    std::fputs("vantrel: cannot open the graphical display", stderr);
    if (!x11.isEmpty()) {
        std::fprintf(stderr, " %s (DISPLAY)", x11.constData());
    }
    if (!wayland.isEmpty()) {
        std::fprintf(stderr, "%s %s (WAYLAND_DISPLAY)", x11.isEmpty() ? "" : " or",
                     wayland.constData());
    }
    std::fputs(
        ": no display server answers there.\n"
        "Start Vantrel in a running graphical session, or give it a virtual display with:\n"
        "xvfb-run vantrel\n",
        stderr);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (const std::optional<int> answered = AnswerInformationRequest(argc, argv)) {
        return *answered;
    }
    if (!HasDisplay()) {
        std::fputs(
            "vantrel: no graphical display found (DISPLAY and WAYLAND_DISPLAY are not set).\n"
            "Vantrel is a desktop program: start it in a graphical session, or give it a\n"
            "virtual display with: xvfb-run vantrel\n",
            stderr);
        return EXIT_FAILURE;
    }
    // Reading the font configuration (dozens of XML files) takes about as long as setting up the
    // application, and nothing needs it before the first font is chosen: do both at once.
    std::jthread fontConfiguration(vantrel::platform::ReadFontConfiguration);
    qtMessages = qInstallMessageHandler(DisplayUnreachable);
    QApplication app(argc, argv);
    qInstallMessageHandler(qtMessages);
    fontConfiguration.join();
    // No display name: Qt would add it to every title bar, whose texts are exact.
    QApplication::setApplicationName(QStringLiteral("vantrel"));
    QApplication::setApplicationVersion(
        QString::fromLatin1(vantrel::settings::Version.data(), vantrel::settings::Version.size()));
    QGuiApplication::setDesktopFileName(QStringLiteral("example.orlimo.Vantrel"));
    vantrel::platform::InstallChineseQtTexts(app);
    QApplication::setFont(vantrel::platform::WindowFont());

    // `--plan [FILE...]`: the workbooks worked out through the desktop's dialogs, in place of
    // the calculator window. The names as the system gave them (Qt has taken its own options).
    if (argc > 1 && std::strcmp(argv[1], "--plan") == 0) {
        const std::vector<std::string> files(argv + 2, argv + argc);
        QApplication::setQuitOnLastWindowClosed(false);  // one dialog after another
        vantrel::platform::QtPlanDesktop planDesktop;
        return vantrel::planflow::RunPlanFlow(planDesktop, files);
    }

    // The Qt binding of the desktop, and the window's reactions and menu commands on it.
    vantrel::platform::QtDesktop desktop;
    vantrel::platform::QtWindow window(vantrel::window::MainFormDescription());
    desktop.setOwner(&window);
    vantrel::window::MainForm form(window, desktop);
    vantrel::menus::MenuCommands commands(desktop);
    vantrel::menus::BuildMenuBar(window, commands);
    window.showCentred();
    return QApplication::exec();
}
