// The parts of a ZIP package (an .xlsx or .ods workbook), inflated a block at a time. A part
// may inflate to no more than a bound set by its packed size, so a small file that would
// inflate to gigabytes is refused after reading a bounded amount.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::plan {

// A package that cannot be read: not a ZIP file, damaged, encrypted, or a part too large.
// `message` is for the user, in Chinese.
struct ZipError : std::runtime_error {
    explicit ZipError(const std::string& what) : std::runtime_error(what) {}
};

class ZipArchive {
public:
    struct Entry {
        std::string name;
        std::uint64_t packed = 0;
        std::uint64_t size = 0;    // as the directory says; the data may say otherwise
        std::uint64_t offset = 0;  // of the local header
        std::uint32_t crc = 0;
        std::uint16_t method = 0;
        std::uint16_t flags = 0;
    };

    // Reads the central directory. Throws ZipError.
    explicit ZipArchive(const std::string& path);
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // The entry of that part name, compared without case and without a leading '/'; null when
    // the package has none.
    const Entry* find(std::string_view name) const;
    const std::vector<Entry>& entries() const { return entries_; }
    std::FILE* file() const { return file_.get(); }
    std::uint64_t size() const { return size_; }  // of the file, in bytes

private:
    struct Close {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Close> file_;  // closed on every way out, a throw's too
    std::uint64_t size_ = 0;
    std::vector<Entry> entries_;
};

// The most a central directory may take: some 200,000 parts, where a workbook has hundreds.
inline constexpr std::uint64_t kMaxDirectoryBytes = 16 << 20;
// The most ZipPart::all() gives, for the parts read whole.
inline constexpr std::size_t kMaxWholePartBytes = 16 << 20;

// The most a part may inflate to: kMaxRatio times its packed size, and at least kFloorBytes.
// Real sheets pack 5 to 30 times; a part beyond this is a bomb, not a sheet.
inline constexpr std::uint64_t kMaxRatio = 100;
inline constexpr std::uint64_t kFloorBytes = 64ull << 20;

// One part, inflated as it is read. Parts of one archive may be read on different threads.
class ZipPart {
public:
    // Throws ZipError when the part's data cannot be found or its method is not supported.
    ZipPart(const ZipArchive& archive, const ZipArchive::Entry& entry);
    ~ZipPart();
    ZipPart(const ZipPart&) = delete;
    ZipPart& operator=(const ZipPart&) = delete;

    // The next block of the inflated part into `out` (replacing what it held); false at its
    // end. Throws ZipError when the data is damaged, fails its check sum, or inflates past
    // the bound.
    bool next(std::string& out);

    // The whole part (for the small ones: relationships, workbook, styles). Throws ZipError
    // for one that inflates past kMaxWholePartBytes.
    std::string all();

private:
    void Read(void* to, std::size_t size);  // at at_, which it moves on

    std::FILE* file_;
    const ZipArchive::Entry& entry_;
    std::uint64_t at_ = 0;    // where the next packed byte stands in the file
    std::uint64_t left_ = 0;  // packed bytes still to read
    std::uint64_t inflated_ = 0;
    std::uint64_t limit_ = 0;
    std::uint32_t crc_ = 0;
    bool ended_ = false;
    z_stream stream_{};
    bool inflating_ = false;
    std::vector<unsigned char> in_;
};

}  // namespace vantrel::plan
