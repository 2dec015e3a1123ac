// Resource numbers shared by the program's resource script and the Win32 binding.
#pragma once

#define VANTREL_ICON 1
#define VANTREL_BACKGROUND 101
#define VANTREL_BACKGROUND_2X 102
#define VANTREL_FONT_SANS 201
#define VANTREL_FONT_SERIF_BOLD 202

// The control in row n of the window's table has the child window number
// VANTREL_FIRST_CONTROL + n; menu entry n has the command number VANTREL_FIRST_MENU_ENTRY + n.
#define VANTREL_FIRST_CONTROL 100
#define VANTREL_FIRST_MENU_ENTRY 1000
