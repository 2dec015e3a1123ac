// main() for tests that need a QApplication, with the window's fonts and Qt's Chinese texts
// as the program has them. Offscreen, unless VANTREL_TEST_PLATFORM asks for xcb and a display
// is there (tests that need one skip otherwise). The locale is pinned to C.UTF-8 unless
// VANTREL_TEST_LOCALE names another, so no result depends on the machine's.
#include <QApplication>

#include <gtest/gtest.h>

#include "platform/qt/fonts.h"
#include "platform/qt/translations.h"

// System libraries keep some allocations for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libxcb\n"
           "leak:libX11.so\n"
           "leak:libcups.so\n";
}

int main(int argc, char** argv) {
    // CTest gives a discovered test one environment value: VANTREL_TEST_ENV carries more, as
    // blank-separated NAME=VALUE pairs.
    for (const QByteArray& pair : qgetenv("VANTREL_TEST_ENV").split(' ')) {
        if (const qsizetype eq = pair.indexOf('='); eq > 0) {
            qputenv(pair.left(eq).constData(), pair.mid(eq + 1));
        }
    }
    const QByteArray locale = qgetenv("VANTREL_TEST_LOCALE");
    qputenv("LC_ALL", locale.isEmpty() ? QByteArray("C.UTF-8") : locale);
    const bool xcb =
        qgetenv("VANTREL_TEST_PLATFORM") == "xcb" && !qEnvironmentVariableIsEmpty("DISPLAY");
    qputenv("QT_QPA_PLATFORM", xcb ? "xcb" : "offscreen");

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    vantrel::platform::InstallChineseQtTexts(app);
    QApplication::setFont(vantrel::platform::WindowFont());
    return RUN_ALL_TESTS();
}
