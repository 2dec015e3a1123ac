// vantrel: the warping calculator's window, its menus, and the event loop.
#include <QApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "menus/menu_tree.h"
#include "platform/qt_desktop.h"
#include "platform/translations.h"
#include "window/fonts.h"
#include "window/main_form.h"

namespace {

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
    std::jthread fontConfiguration(vantrel::window::ReadFontConfiguration);
    qtMessages = qInstallMessageHandler(DisplayUnreachable);
    QApplication app(argc, argv);
    qInstallMessageHandler(qtMessages);
    fontConfiguration.join();
    // No display name: Qt would add it to every title bar, whose texts are exact.
    QApplication::setApplicationName(QStringLiteral("vantrel"));
    QGuiApplication::setDesktopFileName(QStringLiteral("example.orlimo.Vantrel"));
    vantrel::platform::InstallChineseQtTexts(app);
    QApplication::setFont(vantrel::window::WindowFont());

    vantrel::platform::QtDesktop desktop;
    vantrel::window::MainForm form(desktop);
    desktop.setOwner(&form);
    vantrel::menus::BuildMenuBar(*form.menuBar(), desktop, form.clientArea());
    form.showCentred();
    return QApplication::exec();
}
