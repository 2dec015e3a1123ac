/*
 * Finds a system DLL, preferring a copy already loaded in the process.
 */
#include "platform/win32/win32_system_library.h"

#include <string>

namespace vantrel::platform {

HMODULE SystemLibrary(const wchar_t* name) {
    if (HMODULE loaded = GetModuleHandleW(name); loaded != nullptr) {
        return loaded;
    }
    std::wstring path(MAX_PATH, L'\0');
    const UINT length = GetSystemDirectoryW(path.data(), static_cast<UINT>(path.size()));
    // On success the length excludes the terminating null; a buffer too small yields the size
    // needed instead.
    if (length == 0 || length >= path.size()) {
        return nullptr;
    }
    path.resize(length);
    path += L'\\';
    path += name;
    return LoadLibraryW(path.c_str());
}

}  // namespace vantrel::platform
