// The Windows binding's own parts beyond the planner's seam (platform/plan_system.h).
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace vantrel::platform {

// What the console's control handler does with an event (on a thread of its own, as the
// console calls it): Ctrl+C, Ctrl+Break, the console closed or the system shutting down remove
// the files beside their destinations and end the program with STATUS_CONTROL_C_EXIT; any
// other event is left to the next handler (FALSE).
BOOL WINAPI RemoveTemporariesAndEnd(DWORD event);

}  // namespace vantrel::platform
