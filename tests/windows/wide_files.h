// Files read, written and listed by their wide names, as a Windows program does, and a
// console's lines read back, for the tests of the planner's Windows side.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/win32_plan_failures.h"

namespace vantrel::platform {

// The file's bytes, "(missing)" where there is none. Shared for writing too: a test may keep a
// program's standard error open in it.
inline std::string ReadAll(const std::wstring& path) {
    std::string bytes;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "(missing)";
    }
    char block[65536];
    DWORD got = 0;
    while (ReadFile(file, block, sizeof block, &got, nullptr) && got > 0) {
        bytes.append(block, got);
    }
    CloseHandle(file);
    return bytes;
}

inline void WriteAll(const std::wstring& path, const std::string& bytes) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// The names in a folder, sorted, as UTF-8.
inline std::vector<std::string> Listing(const std::wstring& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(Utf8FromWide(name));
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// Row `row` of a console screen buffer as a person reads it, in UTF-8, the blanks after the
// text left out. A wide character fills two cells; a console of a Chinese Windows gives it back
// once, others twice: shown once.
inline std::string ConsoleLine(HANDLE screen, SHORT row) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(screen, &info)) {
        return "(no screen buffer)";
    }
    std::wstring cells(static_cast<std::size_t>(info.dwSize.X), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, cells.data(), static_cast<DWORD>(cells.size()),
                                COORD{0, row}, &read);
    cells.resize(read);
    std::wstring shown;
    for (const wchar_t c : cells) {
        if (shown.empty() || c != shown.back() || c < 0x2E80) {
            shown += c;
        }
    }
    while (!shown.empty() && shown.back() == L' ') {
        shown.pop_back();
    }
    return Utf8FromWide(shown);
}

}  // namespace vantrel::platform
