// With VANTREL_PLAN_CORPUS naming a folder, every file a test gives the planner to read is kept
// there as well, named by its contents, so that the Windows program can afterwards be given
// the very same files and be held to the same output (scripts/plan-agreement.sh).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "scratch_folder.h"

namespace vantrel::plan {

inline void KeepForAgreement(const std::string& path) {
    const char* folder = std::getenv("VANTREL_PLAN_CORPUS");
    std::error_code error;
    if (folder == nullptr || *folder == '\0' ||
        !std::filesystem::is_regular_file(PathOf(path), error) ||
        std::filesystem::file_size(PathOf(path), error) > (64 << 20)) {
        return;
    }
    const std::string bytes = ReadBytes(path);
    // Two FNV-1a hashes of the bytes, from two starting values: a name no two files share.
    std::uint64_t first = 0xcbf29ce484222325ULL;
    std::uint64_t second = 0x84222325cbf29ce4ULL;
    for (const char c : bytes) {
        first = (first ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
        second = (second ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    }
    char name[40];
    std::snprintf(name, sizeof name, "%016llx%08llx", static_cast<unsigned long long>(first),
                  static_cast<unsigned long long>(second >> 32));
    const std::string suffix = SuffixOf(path);
    const std::string kept =
        std::string(folder) + '/' + name + (suffix.empty() ? "" : "." + suffix);
    if (!std::filesystem::exists(PathOf(kept), error)) {
        WriteBytes(kept, bytes);
    }
}

}  // namespace vantrel::plan
