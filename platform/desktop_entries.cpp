/*
 * Scans folders of .desktop files for calculators that can be started in this session.
 * FindCalculators does the main work: taking the folders in order, it derives an id for each file,
 * parses it with ReadEntry, drops entries that fail a test, splits Exec with SplitExec, resolves
 * the program and ranks the entry for the final sort. ApplicationFolders and CurrentDesktops turn
 * environment variables into lists that fit its first two arguments. Folder order matters, since
 * the first file with a given id wins.
 */
#include "platform/desktop_entries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <map>
#include <set>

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

// The keys of the [Desktop Entry] group, without the localized ones.
std::map<QString, QString> ReadEntry(const QString& path) {
    // A file that can't be opened gives an empty map, which the Type test in FindCalculators then
    // rejects.
    std::map<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return keys;
    }
    QTextStream in(&file);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        if (line.startsWith(u'[')) {
            // Any other group header switches reading off, so the Exec of a [Desktop Action ...]
            // group isn't taken for the entry's own.
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        // Splits at the first '=' only: "Exec=env A=1 calc" gives the value "env A=1 calc". A line
        // with no '=' or no key is dropped.
        const qsizetype eq = line.indexOf(u'=');
        if (!inEntry || eq <= 0) {
            continue;
        }
        const QString key = line.left(eq).trimmed();
        if (!key.contains(u'[')) {
            // The first value stands when a key is repeated.
            keys.try_emplace(key, line.mid(eq + 1).trimmed());
        }
    }
    return keys;
}

// Skipping empty parts copes with a closing semicolon: "Utility;Calculator;" gives two items, and
// an absent key gives none.
QStringList List(const QString& value) {
    return value.split(u';', Qt::SkipEmptyParts);
}

bool Intersects(const QStringList& a, const QStringList& b) {
    return std::any_of(a.begin(), a.end(), [&](const QString& x) { return b.contains(x); });
}

// A name with a slash is tested as a file itself, a bare one is looked up on PATH. An empty result
// means nothing was found to run.
QString FindProgram(const QString& name) {
    if (name.contains(u'/')) {
        const QFileInfo file(name);
        return file.isFile() && file.isExecutable() ? file.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(name);
}

}  // namespace

QStringList ApplicationFolders() {
    QStringList folders;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty()) {
        home = QDir::homePath() + QStringLiteral("/.local/share");
    }
    folders << home + QStringLiteral("/applications");
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) {
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    }
    for (const QString& dir : dirs.split(u':', Qt::SkipEmptyParts)) {
        folders << dir + QStringLiteral("/applications");
    }
    return folders;
}

QStringList CurrentDesktops() {
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
}

QStringList SplitExec(const QString& exec) {
    QStringList words;
    // Quotes are resolved first, so a quoted argument with blanks stays one word. A lone %% is no
    // field code: it is kept and becomes %.
    for (QString word : QProcess::splitCommand(exec)) {
        // A field code standing alone is replaced by files, addresses or names: by nothing here.
        if (word.size() == 2 && word[0] == u'%' && word[1] != u'%') {
            continue;
        }
        word.replace(QStringLiteral("%%"), QStringLiteral("%"));
        words << word;
    }
    return words;
}

std::vector<DesktopApplication> FindCalculators(const QStringList& folders,
                                                const QStringList& desktops,
                                                const QStringList& preferred,
                                                const QString& excludedId) {
    struct Found {
        DesktopApplication application;
        int rank;  // 0: the desktop's own; 1 + i: preferred[i]; after those, the rest
    };
    std::vector<Found> found;
    std::set<QString> seen;
    QStringList own;
    for (const QString& desktop : desktops) {
        if (const auto it = OwnCalculators().find(desktop); it != OwnCalculators().end()) {
            own << it->second;
        }
    }
    for (const QString& folder : folders) {
        const QString root = QDir(folder).absolutePath() + u'/';
        QDirIterator files(folder, {QStringLiteral("*.desktop")}, QDir::Files,
                           QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        QStringList paths;
        while (files.hasNext()) {
            paths << files.next();
        }
        // Sorting settles which file wins when two in one folder share an id: a-b.desktop comes
        // before a/b.desktop, as '-' sorts before '/'.
        paths.sort();
        for (const QString& path : paths) {
            // The id is the path below the folder with slashes made dashes: kde/calc.desktop
            // becomes kde-calc.desktop.
            QString id = QFileInfo(path).absoluteFilePath().mid(root.size());
            id.replace(u'/', u'-');
            // The id is recorded before the file is read, so an entry with Hidden=true still masks
            // its namesake in a later folder.
            if (!seen.insert(id).second || id == excludedId) {
                continue;  // an earlier folder's entry of this id hides this one
            }
            const auto keys = ReadEntry(path);
            auto value = [&](const char* key) {
                const auto it = keys.find(QString::fromLatin1(key));
                return it == keys.end() ? QString() : it->second;
            };
            if (value("Type") != u"Application" || value("Hidden") == u"true" ||
                value("NoDisplay") == u"true" ||
                !List(value("Categories")).contains(u"Calculator")) {
                continue;
            }
            const QStringList onlyShowIn = List(value("OnlyShowIn"));
            // An empty OnlyShowIn sets no limit. When `desktops` is empty, an entry that has one
            // is left out.
            if ((!onlyShowIn.isEmpty() && !Intersects(onlyShowIn, desktops)) ||
                Intersects(List(value("NotShowIn")), desktops)) {
                continue;
            }
            if (!value("TryExec").isEmpty() && FindProgram(value("TryExec")).isEmpty()) {
                continue;
            }
            QStringList words = SplitExec(value("Exec"));
            // takeFirst removes the program, so what stays in `words` is its arguments.
            const QString program = words.isEmpty() ? QString() : FindProgram(words.takeFirst());
            if (program.isEmpty()) {
                continue;
            }
            const QString name = QFileInfo(program).fileName();
            DesktopApplication application{
                id, program, words,
                value("StartupWMClass").isEmpty() ? name : value("StartupWMClass")};
            // With two preferred names, those rank 1 and 2 and the rest get 3.
            int rank = static_cast<int>(preferred.size()) + 1;
            // An entry limited to a current desktop counts as that desktop's own even when the
            // table lacks it.
            if (own.contains(id) || Intersects(onlyShowIn, desktops)) {
                rank = 0;
            } else if (const qsizetype at = preferred.indexOf(name); at >= 0) {
                rank = static_cast<int>(at) + 1;
            }
            found.push_back({application, rank});
        }
    }
    // `seen` keeps ids unique, so rank and then id settle the order completely.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.application.id < b.application.id;
    });
    std::vector<DesktopApplication> applications;
    for (Found& f : found) {
        applications.push_back(std::move(f.application));
    }
    return applications;
}

}  // namespace vantrel::platform
