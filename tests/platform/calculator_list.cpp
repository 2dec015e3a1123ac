// Prints the calculators found installed, best first, a line each: the desktop-file id, the
// program and the window class, tab-separated. Arguments: the id left out, then the programs
// preferred. A process of its own for each session a test stands for, since GIO reads the
// session's desktops ($XDG_CURRENT_DESKTOP) once per process.
#include <cstdio>

#include "platform/qt/desktop_entries.h"

// GLib keeps its caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libglib-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libgobject-2.0.so\n";
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s EXCLUDED-ID [PREFERRED-PROGRAM...]\n", argv[0]);
        return 2;
    }
    QStringList preferred;
    for (int i = 2; i < argc; ++i) {
        preferred << QString::fromLocal8Bit(argv[i]);
    }
    for (const auto& application :
         vantrel::platform::FindCalculators(preferred, QString::fromLocal8Bit(argv[1]))) {
        std::printf("%s\t%s\t%s\n", application.id().toUtf8().constData(),
                    application.program().toUtf8().constData(),
                    application.windowClass().toUtf8().constData());
    }
    return 0;
}
