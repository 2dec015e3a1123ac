// vantrel.exe: the warping calculator's window and its menus on the Win32 binding, and the
// message loop.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "menus/menu_tree.h"
#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_window.h"
#include "window/main_form.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    vantrel::platform::Win32Desktop desktop;
    vantrel::platform::Win32Window window(vantrel::window::MainFormDescription());
    desktop.setOwner(&window);
    vantrel::window::MainForm form(window, desktop);
    vantrel::menus::MenuCommands commands(desktop);
    vantrel::menus::BuildMenuBar(window, commands);
    window.showCentred();
    return window.run();
}
