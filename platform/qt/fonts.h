// The window's two fonts. Each starts with a face built into the program that holds the
// characters of Vantrel's own texts, backed by the installed faces for everything else.
#pragma once

#include <QFont>

namespace vantrel::platform {

// Reads the system's font configuration and the caches of its font folders, which choosing the
// first font needs. Safe on any thread, before or while the application is set up.
void ReadFontConfiguration();

// The window's default font: a 9 pt CJK sans face, regular weight (the built-in cut of Noto
// Sans CJK SC, then the installed faces).
QFont WindowFont();

// Bold "宋体" (SimSun) 9 pt; where SimSun is not installed, the built-in cut of Noto Serif CJK
// SC Bold, then an installed Song-style CJK face, then any CJK face. Each character is one pixel
// wider than the regular face, as an emboldened bitmap Song face is: the gap in the result line,
// counted in blanks, is measured in those units.
QFont SongBoldFont();

}  // namespace vantrel::platform
