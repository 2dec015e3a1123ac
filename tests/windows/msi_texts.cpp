// Prints texts of an installer package as Windows Installer reads them (through msi.dll, in
// the package's codepage), one a line in UTF-8, so that the tests see what a user is shown:
//
//   msi_texts PACKAGE.msi "SELECT `Description` FROM `Shortcut`" ...
//
// Exits 1 when the package or a query cannot be read.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which they need.
#include <msi.h>
#include <msiquery.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
    std::string out(text.size() * 3 + 1, '\0');
    out.resize(static_cast<std::size_t>(
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                            static_cast<int>(out.size()), nullptr, nullptr)));
    return out;
}

bool PrintQuery(MSIHANDLE database, const wchar_t* query) {
    MSIHANDLE view = 0;
    if (MsiDatabaseOpenViewW(database, query, &view) != ERROR_SUCCESS ||
        MsiViewExecute(view, 0) != ERROR_SUCCESS) {
        return false;
    }
    MSIHANDLE record = 0;
    while (MsiViewFetch(view, &record) == ERROR_SUCCESS) {
        DWORD length = 0;
        wchar_t none[1] = {};
        MsiRecordGetStringW(record, 1, none, &length);
        std::wstring text(length + 1, L'\0');
        length += 1;
        MsiRecordGetStringW(record, 1, text.data(), &length);
        text.resize(length);
        std::printf("%s\n", Utf8(text).c_str());
        MsiCloseHandle(record);
    }
    MsiCloseHandle(view);
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: msi_texts PACKAGE.msi QUERY...\n");
        return 2;
    }
    MSIHANDLE database = 0;
    if (MsiOpenDatabaseW(argv[1], reinterpret_cast<LPCWSTR>(MSIDBOPEN_READONLY), &database) !=
        ERROR_SUCCESS) {
        std::fprintf(stderr, "msi_texts: cannot open the package\n");
        return 1;
    }
    bool read = true;
    for (int i = 2; i < argc; ++i) {
        read = PrintQuery(database, argv[i]) && read;
    }
    MsiCloseHandle(database);
    return read ? 0 : 1;
}
