// Functions looked up at run time: those of later Windows versions than 7, and those of DLLs
// the program needs only now and then (printing), loaded when first asked for.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace vantrel::platform {

// A DLL of the system, loaded from the system folder only (never from beside the program);
// null when it cannot be loaded. It stays loaded.
HMODULE SystemLibrary(const wchar_t* name);

// The function NAME of MODULE as a pointer of type Function, or null.
template <typename Function>
Function SystemFunction(HMODULE module, const char* name) {
    if (module == nullptr) {
        return nullptr;
    }
    // Through the generic function pointer type: GetProcAddress's own type is no other's.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace vantrel::platform
