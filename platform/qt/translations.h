#pragma once

class QCoreApplication;

namespace vantrel::platform {

// Loads Qt's own Simplified Chinese texts (message box buttons, the text fields' context menu,
// print messages) whatever the system locale. Without the translation file Qt's English texts
// stay, and the program works as before. Returns whether the translation was loaded.
bool InstallChineseQtTexts(QCoreApplication& app);

}  // namespace vantrel::platform
