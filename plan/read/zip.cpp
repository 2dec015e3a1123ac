#include "plan/read/zip.h"
#include "platform/plan_system.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace vantrel::plan {
namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kZip64End = 0x06064b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::size_t kBlock = 1 << 18;

std::uint16_t U16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t U32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t U64(const unsigned char* p) {
    return static_cast<std::uint64_t>(U32(p)) | static_cast<std::uint64_t>(U32(p + 4)) << 32;
}

[[noreturn]] void Damaged() {
    throw ZipError("ZIP 文件已损坏");
}

[[noreturn]] void Damaged(const std::string& why) {
    throw ZipError("ZIP 文件已损坏：" + why);
}

// Every read of the file says where, as the parts' reads on other threads do.
void ReadAt(std::FILE* file, std::uint64_t offset, void* to, std::size_t size) {
    if (!platform::ReadAt(file, offset, to, size)) {
        Damaged();
    }
}

std::string Lower(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

std::string_view Relative(std::string_view name) {
    while (!name.empty() && name.front() == '/') {
        name.remove_prefix(1);
    }
    return name;
}

}  // namespace

ZipArchive::ZipArchive(const std::string& path) : file_(platform::OpenFile(path, "rb")) {
    if (file_ == nullptr) {
        throw ZipError("无法打开文件");
    }
    std::FILE* const file = file_.get();
    const off_t end = ::fseeko(file, 0, SEEK_END) == 0 ? ::ftello(file) : -1;
    if (end < 0) {
        Damaged();
    }
    size_ = static_cast<std::uint64_t>(end);
    // The end record stands in the last 22 bytes, or before a comment of up to 64 KiB.
    const std::uint64_t tail = std::min<std::uint64_t>(size_, 22 + 0xFFFF);
    if (tail < 22) {
        throw ZipError("不是 ZIP 文件");
    }
    std::vector<unsigned char> last(static_cast<std::size_t>(tail));
    ReadAt(file, size_ - tail, last.data(), last.size());
    std::size_t at = last.size() - 22;
    for (;; --at) {
        if (U32(&last[at]) == kEndOfDirectory) {
            break;
        }
        if (at == 0) {
            throw ZipError("不是 ZIP 文件");
        }
    }
    // The directory stands before its end record, and the ZIP64 records between them.
    std::uint64_t before = size_ - tail + at;
    std::uint64_t count = U16(&last[at + 10]);
    std::uint64_t directorySize = U32(&last[at + 12]);
    std::uint64_t directory = U32(&last[at + 16]);
    if ((count == 0xFFFF || directorySize == 0xFFFFFFFF || directory == 0xFFFFFFFF) && at >= 20 &&
        U32(&last[at - 20]) == kZip64Locator) {
        const std::uint64_t zip64At = U64(&last[at - 20 + 8]);
        std::array<unsigned char, 56> zip64{};
        if (before < 20 + zip64.size() || zip64At > before - 20 - zip64.size()) {
            Damaged("ZIP64 目录结尾记录的位置超出了文件");
        }
        ReadAt(file, zip64At, zip64.data(), zip64.size());
        if (U32(zip64.data()) != kZip64End) {
            Damaged("ZIP64 目录结尾记录不在它说的位置");
        }
        count = U64(&zip64[32]);
        directorySize = U64(&zip64[40]);
        directory = U64(&zip64[48]);
        before = zip64At;
    }
    if (directory > before || directorySize > before - directory) {
        Damaged("中央目录超出了文件");
    }
    if (count > directorySize / 46) {
        Damaged("中央目录说有 " + std::to_string(count) + " 个条目，放不下");
    }
    if (directorySize > kMaxDirectoryBytes) {
        throw ZipError("中央目录超过 " + std::to_string(kMaxDirectoryBytes >> 20) +
                       " MB，不像是工作簿");
    }
    std::vector<unsigned char> all(static_cast<std::size_t>(directorySize));
    ReadAt(file, directory, all.data(), all.size());
    std::size_t p = 0;
    entries_.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        if (p + 46 > all.size() || U32(&all[p]) != kDirectoryEntry) {
            Damaged("中央目录的第 " + std::to_string(i + 1) + " 个条目不完整");
        }
        Entry entry;
        entry.flags = U16(&all[p + 8]);
        entry.method = U16(&all[p + 10]);
        entry.crc = U32(&all[p + 16]);
        entry.packed = U32(&all[p + 20]);
        entry.size = U32(&all[p + 24]);
        const std::size_t nameSize = U16(&all[p + 28]);
        const std::size_t extraSize = U16(&all[p + 30]);
        const std::size_t commentSize = U16(&all[p + 32]);
        entry.offset = U32(&all[p + 42]);
        if (nameSize + extraSize + commentSize > all.size() - p - 46) {
            Damaged("中央目录的第 " + std::to_string(i + 1) + " 个条目超出了目录");
        }
        entry.name.assign(reinterpret_cast<const char*>(&all[p + 46]), nameSize);
        // Sizes too large for the entry's own fields are in its ZIP64 extra field, in order.
        const std::size_t extraEnd = p + 46 + nameSize + extraSize;
        for (std::size_t x = p + 46 + nameSize; x + 4 <= extraEnd;) {
            const std::uint16_t id = U16(&all[x]);
            const std::size_t length = U16(&all[x + 2]);
            std::size_t v = x + 4;
            const std::size_t stop = std::min(v + length, extraEnd);
            if (id == 0x0001) {
                for (std::uint64_t* field : {&entry.size, &entry.packed, &entry.offset}) {
                    if (*field == 0xFFFFFFFF && v + 8 <= stop) {
                        *field = U64(&all[v]);
                        v += 8;
                    }
                }
            }
            x += 4 + length;
        }
        if (entry.offset > size_ || 30 > size_ - entry.offset ||
            entry.packed > size_ - entry.offset - 30) {
            throw ZipError("ZIP 文件已损坏：“" + entry.name + "”的数据超出了文件");
        }
        entries_.push_back(std::move(entry));
        p += 46 + nameSize + extraSize + commentSize;
    }
}

const ZipArchive::Entry* ZipArchive::find(std::string_view name) const {
    const std::string wanted = Lower(Relative(name));
    for (const Entry& entry : entries_) {
        if (Lower(Relative(entry.name)) == wanted) {
            return &entry;
        }
    }
    return nullptr;
}

ZipPart::ZipPart(const ZipArchive& archive, const ZipArchive::Entry& entry)
    : file_(archive.file()), entry_(entry) {
    if ((entry.flags & 1) != 0) {
        throw ZipError("“" + entry.name + "”已加密");
    }
    if (entry.method != 0 && entry.method != 8) {
        throw ZipError("“" + entry.name + "”的压缩方式不受支持");
    }
    std::array<unsigned char, 30> local{};
    ReadAt(file_, entry.offset, local.data(), local.size());
    if (U32(local.data()) != kLocalHeader) {
        Damaged();
    }
    at_ = entry.offset + 30 + U16(&local[26]) + U16(&local[28]);
    if (at_ > archive.size() || entry.packed > archive.size() - at_) {
        throw ZipError("ZIP 文件已损坏：“" + entry.name + "”的数据超出了文件");
    }
    left_ = entry.packed;
    limit_ = std::max(kFloorBytes, entry.packed * kMaxRatio);
    if (entry.method == 8) {
        if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) {
            throw ZipError("内存不足");
        }
        inflating_ = true;
    }
    in_.resize(kBlock);
}

ZipPart::~ZipPart() {
    if (inflating_) {
        inflateEnd(&stream_);
    }
}

// The file is shared by the parts, which may be read on several threads: each read says
// where this part stands, and moves no position of the file's.
void ZipPart::Read(void* to, std::size_t size) {
    ReadAt(file_, at_, to, size);
    at_ += size;
}

bool ZipPart::next(std::string& out) {
    out.clear();
    while (!ended_ && out.empty()) {
        if (entry_.method == 0) {
            if (left_ == 0) {
                ended_ = true;
                break;
            }
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(left_, kBlock));
            out.resize(want);
            Read(out.data(), want);
            left_ -= want;
        } else {
            if (stream_.avail_in == 0) {
                const std::size_t want =
                    static_cast<std::size_t>(std::min<std::uint64_t>(left_, in_.size()));
                Read(in_.data(), want);
                left_ -= want;
                stream_.next_in = in_.data();
                stream_.avail_in = static_cast<uInt>(want);
            }
            out.resize(kBlock);
            stream_.next_out = reinterpret_cast<Bytef*>(out.data());
            stream_.avail_out = static_cast<uInt>(out.size());
            const int status = inflate(&stream_, Z_NO_FLUSH);
            out.resize(out.size() - stream_.avail_out);
            if (status == Z_STREAM_END) {
                ended_ = true;
            } else if (status != Z_OK && !(status == Z_BUF_ERROR && left_ > 0)) {
                Damaged();
            } else if (status == Z_OK && out.empty() && stream_.avail_in == 0 && left_ == 0) {
                Damaged();  // the packed data ends before the stream does
            }
        }
        inflated_ += out.size();
        if (inflated_ > limit_) {
            throw ZipError("“" + entry_.name + "”解压后超过 " + std::to_string(limit_ >> 20) +
                           " MB（压缩前 " + std::to_string(entry_.packed) +
                           " 字节），不像是正常的表格");
        }
        crc_ = static_cast<std::uint32_t>(
            crc32(crc_, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size())));
    }
    if (ended_ && out.empty() && crc_ != entry_.crc) {
        Damaged();
    }
    return !out.empty();
}

std::string ZipPart::all() {
    std::string whole;
    std::string block;
    while (next(block)) {
        if (block.size() > kMaxWholePartBytes - whole.size()) {
            throw ZipError("“" + entry_.name + "”解压后超过 " +
                           std::to_string(kMaxWholePartBytes >> 20) + " MB，不像是正常的表格");
        }
        whole += block;
    }
    return whole;
}

}  // namespace vantrel::plan
