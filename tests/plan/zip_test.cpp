// A ZIP package whose directory claims counts, sizes and places the file does not have: each
// refused before anything is taken from the claim, the file closed on the way out.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>

#include "plan/read/zip.h"
#include "scratch_folder.h"

namespace vantrel::plan {
namespace {

void Put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// One stored part's directory entry, its fields as given.
std::string DirectoryEntry(const std::string& name, std::uint32_t packed, std::uint32_t offset,
                           std::uint16_t nameSize, const std::string& extra = {}) {
    std::string out;
    Put(out, 0x02014b50, 4);
    Put(out, 20, 2);
    Put(out, 20, 2);
    Put(out, 0, 2);
    Put(out, 0, 2);
    Put(out, 0, 4);
    Put(out, 0, 4);
    Put(out, packed, 4);
    Put(out, packed, 4);
    Put(out, nameSize, 2);
    Put(out, extra.size(), 2);
    Put(out, 0, 2);
    Put(out, 0, 2);
    Put(out, 0, 2);
    Put(out, 0, 4);
    Put(out, offset, 4);
    return out + name + extra;
}

std::string EndRecord(std::uint64_t count, std::uint64_t size, std::uint64_t offset) {
    std::string out;
    Put(out, 0x06054b50, 4);
    Put(out, 0, 4);
    Put(out, count, 2);
    Put(out, count, 2);
    Put(out, size, 4);
    Put(out, offset, 4);
    Put(out, 0, 2);
    return out;
}

// A ZIP64 end record at the file's start, its locator, and the end record sending to them.
std::string Zip64(std::uint64_t count, std::uint64_t size, std::uint64_t offset,
                  std::uint64_t recordAt = 0) {
    std::string out;
    Put(out, 0x06064b50, 4);
    Put(out, 44, 8);
    Put(out, 45, 2);
    Put(out, 45, 2);
    Put(out, 0, 8);
    Put(out, count, 8);
    Put(out, count, 8);
    Put(out, size, 8);
    Put(out, offset, 8);
    Put(out, 0x07064b50, 4);
    Put(out, 0, 4);
    Put(out, recordAt, 8);
    Put(out, 1, 4);
    return out + EndRecord(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
}

// What the process holds open: its files, and on Windows its handles of every kind.
int OpenFiles() {
#ifdef _WIN32
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return static_cast<int>(count);
#else
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) {
            ++count;
        }
        closedir(dir);
    }
    return count;
#endif
}

TEST(Zip, a_directory_claiming_what_the_file_has_not_is_refused_and_the_file_closed) {
    const ScratchFolder dir;
    const std::string path = dir.filePath("book.xlsx");
    const std::string entry = DirectoryEntry("a.xml", 0, 0, 5);
    struct Case {
        const char* name;
        std::string bytes;
        std::uint64_t sparseTo = 0;  // the file made this long, with zeros, before its end
    };
    const Case cases[] = {
        {"no end record", std::string(100, 'x')},
        {"the directory past the file's end", EndRecord(1, 46, 1 << 30)},
        {"a directory larger than the file", entry + EndRecord(1, 0xFFFFFF00, 0)},
        {"more entries than the directory holds", entry + EndRecord(0xFFFE, entry.size(), 0)},
        {"a name past the directory's end",
         DirectoryEntry("a.xml", 0, 0, 0xFFFF) + EndRecord(1, entry.size(), 0)},
        {"a part's data past the file's end",
         DirectoryEntry("a.xml", 0xFFFFFF00, 0, 5) + EndRecord(1, entry.size(), 0)},
        {"a part's header past the file's end",
         DirectoryEntry("a.xml", 0, 0xFFFFFF00, 5) + EndRecord(1, entry.size(), 0)},
        {"a ZIP64 size past the file's end",
         [] {
             std::string extra;
             Put(extra, 0x0001, 2);
             Put(extra, 16, 2);
             Put(extra, std::uint64_t{1} << 60, 8);
             Put(extra, std::uint64_t{1} << 60, 8);
             const std::string big = DirectoryEntry("a.xml", 0xFFFFFFFF, 0, 5, extra);
             return big + EndRecord(1, big.size(), 0);
         }()},
        {"a ZIP64 end record past the file's end", Zip64(1, 46, 0, 1ULL << 40)},
        {"a ZIP64 count of billions", Zip64(1ULL << 40, 100, 0)},
        {"a ZIP64 directory of a terabyte", Zip64(1, 1ULL << 40, 0)},
        {"a directory larger than any workbook's", EndRecord(1, kMaxDirectoryBytes + 46, 0),
         kMaxDirectoryBytes + 100},
    };
    const int open = OpenFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.sparseTo == 0) {
            ASSERT_TRUE(WriteBytes(path, c.bytes));
        } else {
            // The bytes at the end of a file that long, zeros before them.
            ASSERT_TRUE(WriteBytes(path, {}));
            std::filesystem::resize_file(PathOf(path), c.sparseTo - c.bytes.size());
            std::ofstream out(PathOf(path), std::ios::binary | std::ios::app);
            out.write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
            out.close();
            ASSERT_TRUE(out);
        }
        try {
            const ZipArchive archive(path);
            for (const ZipArchive::Entry& part : archive.entries()) {
                ZipPart(archive, part).all();
            }
            ADD_FAILURE() << "read without complaint";
        } catch (const ZipError& e) {
            EXPECT_FALSE(std::string(e.what()).empty());
        }
    }
    EXPECT_EQ(OpenFiles(), open);
}

}  // namespace
}  // namespace vantrel::plan
