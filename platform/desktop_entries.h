// The applications installed for the desktop, as their desktop entries describe them
// (freedesktop.org Desktop Entry and Base Directory specifications): here, to find the user's
// calculator and start it the way the desktop's own menus do.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vantrel::platform {

struct DesktopApplication {
    QString id;             // desktop-file id, e.g. org.gnome.Calculator.desktop
    QString program;        // full path of the program its Exec line starts
    QStringList arguments;  // the rest of the Exec line, field codes removed
    QString windowClass;    // StartupWMClass, else the program's file name
};

// Where desktop entries are installed, most important first: $XDG_DATA_HOME/applications,
// then each of $XDG_DATA_DIRS (default /usr/local/share:/usr/share).
QStringList ApplicationFolders();

// The desktop names of the running session ($XDG_CURRENT_DESKTOP, e.g. "GNOME", "KDE").
QStringList CurrentDesktops();

// The installed applications listing the Calculator category that can be started here, best
// first: the current desktop's own calculator, then those whose program is named in
// `preferred` (in that order), then the rest by id. Entries that are hidden, not shown in
// the current desktop, whose TryExec or Exec program is not installed, or that are
// `excludedId`, are left out. An id found in an earlier folder hides the same id in later ones.
std::vector<DesktopApplication> FindCalculators(const QStringList& folders,
                                                const QStringList& desktops,
                                                const QStringList& preferred,
                                                const QString& excludedId);

// An Exec value split into the program and its arguments, with the field codes (%f, %U, ...)
// that stand for files or addresses removed, since none are passed. Empty when it holds none.
//   "kcalc %u"              -> kcalc
//   "sh -c \"echo 100%%\""  -> sh, -c, echo 100%
QStringList SplitExec(const QString& exec);

}  // namespace vantrel::platform
