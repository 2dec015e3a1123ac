// The applications installed for the desktop, as GIO reads their desktop entries
// (freedesktop.org desktop entries and base directories): here, to find the user's
// calculator and start it the way the desktop's own menus do.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

typedef struct _GDesktopAppInfo GDesktopAppInfo;

namespace vantrel::platform {

// How a start went: the process id of the program started, or 0 where D-Bus started it;
// otherwise GIO's reason.
struct LaunchResult {
    bool started = false;
    qint64 pid = 0;
    QString error;
};

// An installed application as GIO has read its desktop entry; copies share the entry.
class DesktopApplication {
public:
    explicit DesktopApplication(GDesktopAppInfo* info);  // takes a reference of its own

    QString id() const;           // desktop-file id, e.g. org.gnome.Calculator.desktop
    QString program() const;      // the program its Exec line starts, as written there
    QString windowClass() const;  // StartupWMClass, else the program's file name

    // Starts the application without files, as the desktop's menus do: through D-Bus where the
    // entry is DBusActivatable and a session bus answers, else by its Exec line, with the
    // field codes %i, %c, %k expanded and those for files dropped; never through a shell.
    // Returns at once.
    LaunchResult Launch() const;

private:
    std::shared_ptr<GDesktopAppInfo> info_;
};

// The desktop names of the running session ($XDG_CURRENT_DESKTOP, e.g. "GNOME", "KDE").
QStringList CurrentDesktops();

// The installed applications listing the Calculator category that are shown in the running
// session, best first: the current desktop's own calculator, then those whose program is named
// in `preferred` (in that order), then the rest by id. GIO reads the entries of
// $XDG_DATA_HOME and $XDG_DATA_DIRS, a user's entry of an id hiding the system's, and leaves out
// those that are hidden or whose TryExec or Exec program is not installed; those not shown in
// the session's desktops (OnlyShowIn, NotShowIn), NoDisplay ones and `excludedId` are left out
// here.
std::vector<DesktopApplication> FindCalculators(const QStringList& preferred,
                                                const QString& excludedId);

}  // namespace vantrel::platform
