// The program's window and menus on the real desktop binding, whose launch and print
// failures are recorded instead of shown.
#pragma once

#include <QAction>
#include <QMenuBar>
#include <QTest>

#include "menus/menu_tree.h"
#include "platform/qt/qt_desktop.h"
#include "platform/qt/qt_window.h"
#include "recording_desktop.h"
#include "window/main_form.h"

namespace vantrel::testing {

struct RealDesktopWindow {
    RealDesktopWindow() {
        desktop.setOwner(&form);
        menus::BuildMenuBar(form, commands);
        form.showCentred();
    }

    [[nodiscard]] bool active() { return QTest::qWaitForWindowActive(&form); }

    QAction* entry(const char* name) const {
        return form.findChild<QAction*>(QString::fromLatin1(name));
    }

    RecordingDesktop recorder;
    platform::QtDesktop desktop{&recorder};
    platform::QtWindow form{window::MainFormDescription()};
    window::MainForm reactions{form, desktop};
    menus::MenuCommands commands{desktop};
};

}  // namespace vantrel::testing
