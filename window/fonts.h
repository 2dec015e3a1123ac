// The window's two fonts, resolved to faces installed here.
#pragma once

#include <QFont>

namespace vantrel::window {

// The window's default font: a 9 pt CJK sans face, regular weight.
QFont WindowFont();

// Bold "宋体" (SimSun) 9 pt; where SimSun is not installed, an installed Song-style CJK face
// (Noto Serif CJK SC first), then any CJK face. Each character is one pixel wider than the
// regular face, as an emboldened bitmap Song face is: the gap in the result line, counted in
// blanks, is measured in those units.
QFont SongBoldFont();

}  // namespace vantrel::window
