// Resource numbers shared by the program's resource script and the Win32 binding.
#pragma once

#define VANTREL_ICON 1
#define VANTREL_BACKGROUND 101
#define VANTREL_BACKGROUND_2X 102
#define VANTREL_FONT_SANS 201
#define VANTREL_FONT_SERIF_BOLD 202
