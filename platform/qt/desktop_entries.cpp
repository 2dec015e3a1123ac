/*
 * Finds calculators in GIO's list of installed applications and starts them through GIO too.
 * FindCalculators filters that list, ranks what is left and returns it best first as
 * DesktopApplication objects. Each of these holds its own reference to a GDesktopAppInfo and asks
 * it for the id, program and window class when called, so it can outlive the list it came from.
 * Launch hands the same object back to GIO and reports the outcome in a LaunchResult.
 */
#include "platform/qt/desktop_entries.h"

// A member in GIO's headers has the name Qt keeps as a keyword macro; this file has no signals.
#undef signals
#include <gio/gdesktopappinfo.h>

#include <QFileInfo>

#include <algorithm>
#include <map>

namespace vantrel::platform {
namespace {

// Each calculator a desktop ships as its own, by the names XDG_CURRENT_DESKTOP uses.
const std::map<QString, QStringList>& OwnCalculators() {
    static const std::map<QString, QStringList> own{
        {QStringLiteral("GNOME"),
         {QStringLiteral("org.gnome.Calculator.desktop"),
          QStringLiteral("gnome-calculator.desktop")}},
        {QStringLiteral("KDE"),
         {QStringLiteral("org.kde.kcalc.desktop"), QStringLiteral("kcalc.desktop")}},
        {QStringLiteral("XFCE"), {QStringLiteral("galculator.desktop")}},
        {QStringLiteral("MATE"), {QStringLiteral("mate-calc.desktop")}},
        {QStringLiteral("X-Cinnamon"), {QStringLiteral("org.gnome.Calculator.desktop")}},
    };
    return own;
}

QString FromUtf8(const char* text) {
    // GIO returns null for a value an entry lacks; callers then see an empty string.
    return text != nullptr ? QString::fromUtf8(text) : QString();
}

bool Intersects(const QStringList& a, const QStringList& b) {
    return std::any_of(a.begin(), a.end(), [&](const QString& x) { return b.contains(x); });
}

// The desktops an entry is shown in only (OnlyShowIn), as GIO reads the list.
QStringList OnlyShownIn(GDesktopAppInfo* info) {
    QStringList desktops;
    // The list is null when the key is absent, which both the loop and g_strfreev accept. Its
    // strings are copied before it is freed.
    gchar** list = g_desktop_app_info_get_string_list(info, "OnlyShowIn", nullptr);
    for (gchar** item = list; item != nullptr && *item != nullptr; ++item) {
        desktops << QString::fromUtf8(*item);
    }
    g_strfreev(list);
    return desktops;
}

}  // namespace

// The reference added here is the one g_object_unref drops later, so the caller still owns and
// releases its own.
DesktopApplication::DesktopApplication(GDesktopAppInfo* info)
    : info_(G_DESKTOP_APP_INFO(g_object_ref(info)), g_object_unref) {}

QString DesktopApplication::id() const {
    return FromUtf8(g_app_info_get_id(G_APP_INFO(info_.get())));
}

QString DesktopApplication::program() const {
    return FromUtf8(g_app_info_get_executable(G_APP_INFO(info_.get())));
}

QString DesktopApplication::windowClass() const {
    const QString wmClass = FromUtf8(g_desktop_app_info_get_startup_wm_class(info_.get()));
    // Only the file name is used as the fallback: /usr/bin/kcalc and kcalc both give kcalc.
    return wmClass.isEmpty() ? QFileInfo(program()).fileName() : wmClass;
}

LaunchResult DesktopApplication::Launch() const {
    LaunchResult result;
    // The program started has this process's environment, and with it the session's display.
    GAppLaunchContext* context = g_app_launch_context_new();
    GError* error = nullptr;
    // No URIs are passed. The callback reaches `result` through its data pointer, since a lambda
    // with captures can't serve as a C callback. GIO doesn't call it when it starts the
    // application by D-Bus activation, so `pid` then keeps its initial value.
    result.started = g_desktop_app_info_launch_uris_as_manager(
        info_.get(), nullptr, context, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
        [](GDesktopAppInfo*, GPid pid, gpointer data) {
            static_cast<LaunchResult*>(data)->pid = pid;
        },
        &result, &error);
    g_object_unref(context);
    if (error != nullptr) {
        // The message belongs to the error, so it is copied before the error is freed.
        result.error = QString::fromUtf8(error->message);
        g_error_free(error);
    }
    return result;
}

QStringList CurrentDesktops() {
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
}

std::vector<DesktopApplication> FindCalculators(const QStringList& preferred,
                                                const QString& excludedId) {
    struct Found {
        DesktopApplication application;
        QString id;
        int rank;  // 0: the desktop's own; 1 + i: preferred[i]; after those, the rest
    };
    const QStringList desktops = CurrentDesktops();
    QStringList own;
    for (const QString& desktop : desktops) {
        if (const auto it = OwnCalculators().find(desktop); it != OwnCalculators().end()) {
            own << it->second;
        }
    }
    std::vector<Found> found;
    GList* all = g_app_info_get_all();
    for (GList* item = all; item != nullptr; item = item->next) {
        if (!G_IS_DESKTOP_APP_INFO(item->data)) {
            continue;
        }
        auto* info = G_DESKTOP_APP_INFO(item->data);
        const QString id = FromUtf8(g_app_info_get_id(G_APP_INFO(info)));
        // Shown: not NoDisplay, and shown in the session's desktops.
        if (id == excludedId || !g_app_info_should_show(G_APP_INFO(info)) ||
            !FromUtf8(g_desktop_app_info_get_categories(info))
                 .split(u';', Qt::SkipEmptyParts)
                 .contains(u"Calculator")) {
            continue;
        }
        DesktopApplication application(info);
        // The rank of an entry that is neither own nor preferred: 3 when two names are preferred.
        int rank = static_cast<int>(preferred.size()) + 1;
        // An OnlyShowIn that names a current desktop makes the entry that desktop's own, even if
        // the table lacks it.
        if (own.contains(id) || Intersects(OnlyShownIn(info), desktops)) {
            rank = 0;
        } else if (const qsizetype at =
                       preferred.indexOf(QFileInfo(application.program()).fileName());
                   at >= 0) {
            rank = static_cast<int>(at) + 1;
        }
        found.push_back({std::move(application), id, rank});
    }
    // Drops the list's references, those to skipped entries included; the entries kept live on
    // through the reference each DesktopApplication took.
    g_list_free_full(all, g_object_unref);
    // Equal ranks go by id, so the result doesn't depend on the order in which GIO lists the
    // applications.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.id < b.id;
    });
    std::vector<DesktopApplication> applications;
    for (Found& f : found) {
        applications.push_back(std::move(f.application));
    }
    return applications;
}

}  // namespace vantrel::platform
