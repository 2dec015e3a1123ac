// A folder of a test's own under the system's temporary folder, removed with all it holds when
// the test is done, and the files a test writes and reads there. Paths are UTF-8, as the planner
// takes them, on Linux and on Windows alike.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vantrel::plan {

inline std::filesystem::path PathOf(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// False where the file cannot be written whole.
inline bool WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

// The file's bytes; empty where it cannot be read.
inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(PathOf(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file name's suffix after its last dot, in lower case; empty where it has none.
inline std::string SuffixOf(const std::string& path) {
    std::string suffix = Utf8Of(PathOf(path).extension());
    if (!suffix.empty()) {
        suffix.erase(0, 1);
    }
    for (char& c : suffix) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return suffix;
}

class ScratchFolder {
public:
    ScratchFolder() {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::temp_directory_path(error);
        std::random_device seed;
        std::mt19937_64 pick(seed());
        for (int tries = 0; tries < 100 && root_.empty(); ++tries) {
            const std::filesystem::path candidate =
                base / ("vantrel-test-" + std::to_string(pick() % 100000000000ULL));
            if (std::filesystem::create_directory(candidate, error)) {
                root_ = candidate;
            }
        }
    }
    ~ScratchFolder() {
        if (!root_.empty()) {
            std::error_code error;
            std::filesystem::remove_all(root_, error);
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool valid() const { return !root_.empty(); }
    std::string path() const { return Utf8Of(root_); }
    // `name` (UTF-8) in the folder.
    std::string filePath(std::string_view name) const { return Utf8Of(root_ / PathOf(name)); }
    // `bytes` written to `name` in the folder: its path.
    std::string write(std::string_view name, std::string_view bytes) const {
        const std::string path = filePath(name);
        EXPECT_TRUE(WriteBytes(path, bytes)) << path;
        return path;
    }
    // The names it holds, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(root_, error)) {
            found.push_back(Utf8Of(entry.path().filename()));
        }
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    std::filesystem::path root_;
};

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A scratch file holding `bytes`, open to be read from its start and written, in a folder of
// the test program's own (removed with it when the program ends). Unlike std::tmpfile, whose
// names the Windows C runtime makes in the drive's root and may give two programs at once, its
// name is the program's alone. Null where it cannot be made.
inline File ScratchFile(std::string_view bytes = {}) {
    static const ScratchFolder folder;
    static std::atomic<int> made{0};
    const std::filesystem::path path = PathOf(folder.filePath("scratch" + std::to_string(++made)));
#ifdef _WIN32
    File file(_wfopen(path.c_str(), L"w+b"), std::fclose);
#else
    File file(std::fopen(path.c_str(), "w+b"), std::fclose);
#endif
    if (file != nullptr && ((!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(),
                                                           file.get()) != bytes.size()) ||
                            std::fflush(file.get()) != 0)) {
        file.reset();
    }
    if (file != nullptr) {
        std::rewind(file.get());
    }
    return file;
}

}  // namespace vantrel::plan
