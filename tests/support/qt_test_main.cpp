// main() for tests that need a QApplication: offscreen unless QT_QPA_PLATFORM says otherwise,
// with the window's fonts and Qt's Chinese texts as the program has them.
#include <QApplication>

#include <gtest/gtest.h>

#include "platform/translations.h"
#include "window/fonts.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    vantrel::platform::InstallChineseQtTexts(app);
    QApplication::setFont(vantrel::window::WindowFont());
    return RUN_ALL_TESTS();
}
