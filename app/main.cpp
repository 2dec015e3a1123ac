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
    QApplication app(argc, argv);
    fontConfiguration.join();
    QApplication::setApplicationName(QStringLiteral("vantrel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vantrel"));
    QGuiApplication::setDesktopFileName(QStringLiteral("example.orlimo.Vantrel"));
    vantrel::platform::InstallChineseQtTexts(app);
    QApplication::setFont(vantrel::window::WindowFont());

    vantrel::platform::QtDesktop desktop;
    vantrel::window::MainForm form(desktop);
    vantrel::menus::BuildMenuBar(*form.menuBar(), desktop, form.clientArea());
    form.showCentred();
    return QApplication::exec();
}
