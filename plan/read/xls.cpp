#include "plan/read/xls.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plan/failures.h"
#include "plan/read/cell_values.h"
#include "plan/read/ciphers.h"
#include "plan/read/workbooks.h"
#include "plan/text.h"
#include "plan/utf8.h"
#include "platform/plan_system.h"

namespace vantrel::plan {
namespace {

// A larger file is refused: its Workbook stream, held whole, and what is made of it stay well
// inside the program's memory.
constexpr std::int64_t kMaxFileBytes = std::int64_t{128} << 20;
// The cells' texts a sheet may show in one reading: a real one's are about as many bytes as
// its records, however often its strings repeat.
constexpr std::size_t kShownFloor = std::size_t{64} << 20;
constexpr std::size_t kShownPerByte = 2;
// A BIFF8 sheet's grid is 256 columns wide; its 65,536 rows are all a record can name.
constexpr int kColumns = 256;

[[noreturn]] void Damaged(const std::string& what) {
    Unreadable(Formatted("不是可以读取的 Excel 97–2003 工作簿（%1）", what));
}

// A record type or code unit as messages show it: four lower-case hexadecimal digits at least.
std::string Hex(unsigned value) {
    std::string hex;
    for (; value != 0 || hex.size() < 4; value >>= 4) {
        hex.insert(hex.begin(), "0123456789abcdef"[value & 0xF]);
    }
    return hex;
}

// Numbers in the file are little-endian. The pointer must have enough readable bytes behind it, as
// none of these three readers checks.
std::uint16_t U16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t U32(const unsigned char* p) {
    // Each byte is widened before the shift, since 0x80 or more shifted by 24 as an int would run
    // into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
double F64(const unsigned char* p) {
    std::uint64_t bits = 0;
    // Starts from the highest byte, so the result does not depend on the byte order of the
    // machine.
    for (int i = 7; i >= 0; --i) {
        bits = bits << 8 | p[i];
    }
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;  // 0xFFFFFFFF, a free sector, ends one too

// The sectors of one chain, each taken once: a sector seen again is a loop, one past the table
// or the file is not there. So no chain is longer than the file has sectors.
class ChainWalk {
public:
    ChainWalk(std::size_t sectors, std::string what)
        : seen_(sectors, false), what_(std::move(what)) {}
    void visit(std::uint32_t s) {
        if (s >= seen_.size()) {
            Damaged(Formatted("%1指向文件之外的扇区 %2", what_, s));
        }
        if (seen_[s]) {
            Damaged(Formatted("%1的扇区链成环，扇区 %2 出现了两次", what_, s));
        }
        seen_[s] = true;
    }

private:
    std::vector<bool> seen_;
    std::string what_;
};

// The streams of a compound file (OLE2), each read whole, none larger than the file. Only the
// allocation table and the stream asked for are held, each sector read from the file as needed.
class CompoundFile {
public:
    explicit CompoundFile(const std::string& path)
        : file_(platform::OpenFile(path, "rb"), std::fclose) {
        if (!file_) {
            Unreadable(ReadFailureText(errno));
        }
        const std::int64_t size =
            ::fseeko(file_.get(), 0, SEEK_END) == 0 ? std::int64_t{::ftello(file_.get())} : -1;
        if (size < 0 || ::fseeko(file_.get(), 0, SEEK_SET) != 0) {
            Unreadable(ReadFailureText(errno));
        }
        if (size > kMaxFileBytes) {
            Unreadable(Formatted("Excel 97–2003 工作簿大于 %1 MB，无法读取，请另存为 .xlsx",
                                 kMaxFileBytes >> 20));
        }
        unsigned char h[512];
        if (size < 512 || std::fread(h, 1, 512, file_.get()) != 512 ||
            std::memcmp(h, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
            Damaged("文件头不是复合文件的");
        }
        const unsigned shift = U16(h + 0x1E);
        const unsigned miniShift = U16(h + 0x20);
        if ((shift != 9 && shift != 12) || miniShift != 6) {
            Damaged("复合文件的扇区大小不对");
        }
        sector_ = std::size_t{1} << shift;
        const auto bytes = static_cast<std::size_t>(size);
        sectors_ = bytes >= sector_ ? bytes / sector_ - 1 : 0;
        cutoff_ = U32(h + 0x38);
        miniFatStart_ = U32(h + 0x3C);

        // The sectors of the allocation table: 109 in the header, the rest in the DIFAT chain,
        // as many as the header counts and no more than the file has.
        const std::uint32_t fatCount = U32(h + 0x2C);
        if (fatCount > sectors_) {
            Damaged(Formatted("分配表（FAT）声称有 %1 个扇区，文件只有 %2 个", fatCount, sectors_));
        }
        std::vector<std::uint32_t> fatSectors;
        fatSectors.reserve(fatCount);
        for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i) {
            fatSectors.push_back(U32(h + 0x4C + 4 * i));
        }
        ChainWalk difat(sectors_, "主分配表（DIFAT）");
        std::vector<unsigned char> sector(sector_);
        for (std::uint32_t s = U32(h + 0x44); fatSectors.size() < fatCount;) {
            if (s >= kEndOfChain) {
                Damaged(Formatted("主分配表（DIFAT）只列出了 %1 个分配表扇区，应有 %2 个",
                                  fatSectors.size(), fatCount));
            }
            difat.visit(s);
            read(s, 0, sector.data(), sector_);
            for (std::size_t i = 0; i + 1 < sector_ / 4 && fatSectors.size() < fatCount; ++i) {
                fatSectors.push_back(U32(sector.data() + 4 * i));
            }
            s = U32(sector.data() + sector_ - 4);
        }
        // No entry past the file's sectors is ever followed, so none is kept.
        ChainWalk fat(sectors_, "分配表（FAT）");
        for (const std::uint32_t s : fatSectors) {
            fat.visit(s);
            read(s, 0, sector.data(), sector_);
            for (std::size_t i = 0; i < sector_ / 4 && fat_.size() < sectors_; ++i) {
                fat_.push_back(U32(sector.data() + 4 * i));
            }
        }

        for (const std::uint32_t s : chain(U32(h + 0x30), "目录", std::nullopt)) {
            read(s, 0, sector.data(), sector_);
            for (std::size_t at = 0; at + 128 <= sector_; at += 128) {
                const unsigned char* e = sector.data() + at;
                const std::size_t nameBytes = std::min<std::size_t>(U16(e + 0x40), 64);
                std::u16string name;
                for (std::size_t i = 0; i + 2 <= nameBytes; i += 2) {
                    if (const char16_t c = U16(e + i)) {
                        name += c;
                    }
                }
                // The root entry first; of the rest only streams are ever read.
                if (entries_.empty() || e[0x42] == 2) {
                    // With 512-byte sectors the size's high half is left to chance.
                    const std::uint64_t streamSize =
                        U32(e + 0x78) | (sector_ == 512 ? 0 : std::uint64_t{U32(e + 0x7C)} << 32);
                    entries_.push_back({std::move(name), e[0x42], U32(e + 0x74), streamSize});
                }
            }
        }
        if (entries_.empty() || entries_[0].type != 5) {
            Damaged("目录中没有根条目");
        }
    }

    bool has(std::u16string_view name) const { return find(name) != nullptr; }

    std::vector<unsigned char> stream(std::u16string_view name) {
        const Entry* entry = find(name);
        if (entry == nullptr) {
            Damaged(Formatted("没有“%1”流", Utf8(name)));
        }
        const std::string what = Formatted("“%1”流", Utf8(entry->name));
        std::vector<unsigned char> out;
        if (entry->size >= cutoff_) {
            const std::vector<std::uint32_t> sectors = chain(entry->start, what, entry->size);
            out.resize(static_cast<std::size_t>(entry->size));  // no more than the file, checked
            for (std::size_t i = 0, at = 0; at < out.size(); ++i, at += sector_) {
                read(sectors[i], 0, out.data() + at, std::min(sector_, out.size() - at));
            }
            return out;
        }
        // Small streams live in the mini stream, itself the root entry's stream, in sectors of
        // 64 bytes that the mini allocation table chains.
        const Entry& root = entries_[0];
        const std::vector<std::uint32_t> container =
            chain(root.start, "小流（mini stream）", root.size);
        const std::size_t miniSectors = std::min<std::size_t>(
            static_cast<std::size_t>(std::min<std::uint64_t>((root.size + 63) / 64, SIZE_MAX)),
            container.size() * (sector_ / 64));
        std::vector<std::uint32_t> miniFat;
        std::vector<unsigned char> sector(sector_);
        for (const std::uint32_t s : chain(miniFatStart_, "小分配表（mini FAT）", std::nullopt)) {
            read(s, 0, sector.data(), sector_);
            for (std::size_t i = 0; i < sector_ / 4 && miniFat.size() < miniSectors; ++i) {
                miniFat.push_back(U32(sector.data() + 4 * i));
            }
        }
        if (entry->size > miniSectors * 64) {
            Damaged(Formatted("%1声称有 %2 字节，比小流还大", what, entry->size));
        }
        out.resize(static_cast<std::size_t>(entry->size));  // within the mini stream, checked
        ChainWalk walk(miniFat.size(), what);
        std::uint32_t s = entry->start;
        for (std::size_t at = 0; at < out.size(); at += 64) {
            if (s >= kEndOfChain) {
                Damaged(Formatted("%1在 %2 字节处就断了，声称有 %3 字节", what, at, entry->size));
            }
            walk.visit(s);
            const std::size_t inMini = std::size_t{s} * 64;
            read(container[inMini / sector_], inMini % sector_, out.data() + at,
                 std::min<std::size_t>(64, out.size() - at));
            s = miniFat[s];
        }
        return out;
    }

private:
    struct Entry {
        std::u16string name;
        unsigned char type;
        std::uint32_t start;
        std::uint64_t size;
    };

    // Matches only entries of type 2, which are streams, so a storage of the same name is passed
    // over. The name must match exactly, case included.
    const Entry* find(std::u16string_view name) const {
        for (const Entry& entry : entries_) {
            if (entry.type == 2 && entry.name == name) {
                return &entry;
            }
        }
        return nullptr;
    }

    // `n` bytes from `offset` in sector `s`, one of the file's whole sectors.
    void read(std::uint32_t s, std::size_t offset, unsigned char* to, std::size_t n) {
        if (s >= sectors_) {
            Damaged(Formatted("扇区 %1 在文件之外", s));
        }
        const auto at = static_cast<off_t>((std::size_t{s} + 1) * sector_ + offset);
        if (::fseeko(file_.get(), at, SEEK_SET) != 0 || std::fread(to, 1, n, file_.get()) != n) {
            Unreadable(ReadFailureText(errno));
        }
    }

    // The sectors of the chain from `s`: all of it, or as many as `size` bytes take, the size
    // checked against the file before any is followed.
    std::vector<std::uint32_t> chain(std::uint32_t s, const std::string& what,
                                     std::optional<std::uint64_t> size) const {
        if (size && *size > std::uint64_t{sectors_} * sector_) {
            Damaged(Formatted("%1声称有 %2 字节，比整个文件还大", what, *size));
        }
        const std::size_t wanted =
            size ? static_cast<std::size_t>((*size + sector_ - 1) / sector_) : sectors_;
        ChainWalk walk(fat_.size(), what);
        std::vector<std::uint32_t> out;
        while (out.size() < wanted && s < kEndOfChain) {
            walk.visit(s);
            out.push_back(s);
            s = fat_[s];
        }
        if (size && out.size() < wanted) {
            Damaged(Formatted("%1在 %2 字节处就断了，声称有 %3 字节", what, out.size() * sector_,
                              *size));
        }
        return out;
    }

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
    std::size_t sector_ = 512;
    std::size_t sectors_ = 0;  // whole sectors after the header
    std::uint32_t cutoff_ = 4096;
    std::uint32_t miniFatStart_ = kEndOfChain;
    std::vector<std::uint32_t> fat_;  // an entry for each of the file's sectors at most
    std::vector<Entry> entries_;
};

// The records of a BIFF8 stream, CONTINUE records joined to the one before for reading strings.
struct Record {
    std::uint16_t type = 0;
    std::size_t at = 0;  // of the data
    std::size_t size = 0;
};

class Biff {
public:
    explicit Biff(std::vector<unsigned char> stream) : data_(std::move(stream)) {}

    // The record at `offset`; false at `end` (of the stream, or of the sheet being read).
    bool record(std::size_t offset, Record& r, std::size_t end) const {
        if (offset + 4 > end) {
            if (offset < end) {
                Damaged(Formatted("第 %1 字节处的记录不完整", offset));
            }
            return false;
        }
        r.type = U16(&data_[offset]);
        r.size = U16(&data_[offset + 2]);
        r.at = offset + 4;
        if (r.at + r.size > end) {
            Damaged(Formatted("第 %1 字节处的记录（类型 0x%2，%3 字节）越过了%4的结尾", offset,
                              Hex(r.type), r.size, end == data_.size() ? "Workbook 流" : "工作表"));
        }
        return true;
    }
    const unsigned char* at(std::size_t offset) const { return data_.data() + offset; }
    std::size_t size() const { return data_.size(); }

private:
    std::vector<unsigned char> data_;
};

// What is wrong with a text of the file for a cell or a name; empty when nothing.
std::string TextFault(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == 0) {
            return "含有 NUL 字符";
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return Formatted("含有不成对的 UTF-16 代理项 0x%1", Hex(c));
        }
    }
    return {};
}

// Reads strings that may run on into CONTINUE records: at each record boundary inside the
// characters a new option byte says whether they are one or two bytes wide.
class StringReader {
public:
    StringReader(const Biff& biff, const Record& first, std::size_t end)
        : biff_(biff), limit_(end) {
        at_ = first.at;
        end_ = first.at + first.size;
    }
    bool nextRecord() {
        Record next;
        if (!biff_.record(end_, next, limit_) || next.type != 0x003C) {
            return false;
        }
        at_ = next.at;
        end_ = next.at + next.size;
        return true;
    }
    // Whether the record and the CONTINUE records after it are read to their end.
    bool atEnd() { return at_ >= end_ && !nextRecord(); }
    unsigned char byte() {
        if (at_ >= end_ && !nextRecord()) {
            Damaged(Formatted("第 %1 字节处的记录在字符串中间断了", end_));
        }
        return *biff_.at(at_++);
    }
    std::uint16_t u16() {
        const unsigned lo = byte();
        return static_cast<std::uint16_t>(lo | byte() << 8);
    }
    std::uint32_t u32() {
        const std::uint32_t lo = u16();
        return lo | static_cast<std::uint32_t>(u16()) << 16;
    }
    // Every byte skipped is one the records hold, so a claimed length costs no more than them.
    void skip(std::size_t n) {
        while (n > 0) {
            if (at_ >= end_ && !nextRecord()) {
                Damaged(Formatted("第 %1 字节处的记录在字符串中间断了", end_));
            }
            const std::size_t step = std::min(n, end_ - at_);
            at_ += step;
            n -= step;
        }
    }
    // An XLUnicodeRichExtendedString (or, with `count16` false and no extras, a short one). The
    // characters are read as the records hold them, never reserved from the count.
    std::u16string string(bool count16 = true) {
        const std::size_t count = count16 ? u16() : byte();
        const unsigned char flags = byte();
        bool wide = (flags & 1) != 0;
        const std::size_t runs = (flags & 8) != 0 ? u16() : 0;
        const std::size_t extra = (flags & 4) != 0 ? u32() : 0;
        std::u16string text;
        while (text.size() < count) {
            if (at_ >= end_) {
                if (!nextRecord()) {
                    Damaged(Formatted("第 %1 字节处的字符串比它的记录还长", end_));
                }
                wide = (byte() & 1) != 0;  // a new option byte for the rest
                continue;
            }
            if (wide) {
                if (end_ - at_ < 2) {
                    Damaged(Formatted("第 %1 字节处的字符被记录切断了", at_));
                }
                text += static_cast<char16_t>(U16(biff_.at(at_)));
                at_ += 2;
            } else {
                text += static_cast<char16_t>(*biff_.at(at_));
                ++at_;
            }
        }
        skip(runs * 4 + extra);
        return text;
    }

private:
    const Biff& biff_;
    std::size_t limit_;
    std::size_t at_ = 0;
    std::size_t end_ = 0;
};

// A number from an RK value: a 30-bit integer or the high bits of a double, maybe divided by 100.
double RkValue(std::uint32_t rk) {
    double value = 0;
    if ((rk & 2) != 0) {
        // The value is made signed before the shift, so that negative integers keep their sign.
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) != 0 ? value / 100 : value;
}

std::string ErrorText(unsigned char code) {
    switch (code) {
        case 0x00:
            return "#NULL!";
        case 0x07:
            return "#DIV/0!";
        case 0x0F:
            return "#VALUE!";
        case 0x17:
            return "#REF!";
        case 0x1D:
            return "#NAME?";
        case 0x24:
            return "#NUM!";
        default:
            return "#N/A";
    }
}

// The password Excel encrypts a workbook with when only its structure or a sheet is protected:
// every program opens such a file without asking for one.
constexpr std::u16string_view kDefaultPassword = u"VelvetSweatshop";

std::string Bytes(const unsigned char* p, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(p), n);
}
std::string LittleEndian32(std::uint32_t value) {
    std::string out;
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>(value >> (8 * i) & 0xFF);
    }
    return out;
}

// The keys of an RC4-encrypted Workbook stream, one for each 1024-byte block of it, made from
// a password and the salt of its FILEPASS record.
class BlockKeys {
public:
    // RC4 with MD5 (version 1.1): the password's digest cut to 40 bits, mixed with the salt.
    static BlockKeys Md5Keys(std::u16string_view password, std::string_view salt) {
        const std::string hashed = Md5(Utf16Le(password)).substr(0, 5);
        std::string mixed;
        for (int i = 0; i < 16; ++i) {
            mixed += hashed;
            mixed += salt;
        }
        return BlockKeys(false, Md5(mixed).substr(0, 5), 16);
    }
    // RC4 CryptoAPI with SHA-1: the salted password's digest; a key of `keyBytes`, one of 40
    // bits padded with zeros to 128.
    static BlockKeys Sha1Keys(std::u16string_view password, std::string_view salt,
                              std::size_t keyBytes) {
        return BlockKeys(true, Sha1(std::string(salt) + Utf16Le(password)), keyBytes);
    }

    std::string key(std::uint32_t block) const {
        const std::string input = base_ + LittleEndian32(block);
        std::string key = (sha1_ ? Sha1(input) : Md5(input)).substr(0, keyBytes_);
        if (sha1_ && keyBytes_ == 5) {
            key.resize(16, '\0');
        }
        return key;
    }

private:
    BlockKeys(bool sha1, std::string base, std::size_t keyBytes)
        : sha1_(sha1), base_(std::move(base)), keyBytes_(keyBytes) {}
    static std::string Utf16Le(std::u16string_view text) {
        std::string out;
        for (const char16_t c : text) {
            out += static_cast<char>(c & 0xFF);
            out += static_cast<char>(c >> 8);
        }
        return out;
    }

    bool sha1_;
    std::string base_;
    std::size_t keyBytes_;
};

// Whether the password of `keys` is the one the verifier was encrypted with: the verifier and
// its digest are decrypted one after the other with block 0's key.
bool Verifies(const BlockKeys& keys, std::string verifier, std::string digest, bool sha1) {
    Rc4 rc4(keys.key(0));
    rc4.apply(reinterpret_cast<unsigned char*>(verifier.data()), verifier.size());
    rc4.apply(reinterpret_cast<unsigned char*>(digest.data()), digest.size());
    return (sha1 ? Sha1(verifier) : Md5(verifier)) == digest;
}

// The keystream at the positions of the Workbook stream: each 1024-byte block has a key of its
// own, and the bytes left in the clear use up the keystream as the encrypted ones do.
class StreamCipher {
public:
    explicit StreamCipher(BlockKeys keys) : keys_(std::move(keys)) {}
    // Decrypts the bytes from `from` to `to` of `stream`, positions after those decrypted before.
    void decrypt(unsigned char* stream, std::size_t from, std::size_t to) {
        for (std::size_t at = from; at < to;) {
            const auto block = static_cast<std::uint32_t>(at / kBlock);
            if (!rc4_ || block != block_) {
                rc4_.emplace(keys_.key(block));
                block_ = block;
                position_ = block * kBlock;
            }
            rc4_->skip(at - position_);
            const std::size_t n = std::min(to, (std::size_t{block} + 1) * kBlock) - at;
            rc4_->apply(stream + at, n);
            at += n;
            position_ = at;
        }
    }

private:
    static constexpr std::size_t kBlock = 1024;
    BlockKeys keys_;
    std::optional<Rc4> rc4_;
    std::uint32_t block_ = 0;
    std::size_t position_ = 0;  // of the next keystream byte
};

// The keys of the FILEPASS record's encryption when the default password opens it; a file
// whose password is really asked for, or encrypted by XOR obfuscation, is refused as encrypted.
BlockKeys DefaultPasswordKeys(const unsigned char* d, std::size_t size) {
    const auto truncated = [size] {
        Damaged(Formatted("加密记录（FILEPASS）只有 %1 字节，不完整", size));
    };
    if (size < 6) {
        truncated();
    }
    if (U16(d) != 1) {
        Unreadable(EncryptedWorkbookText());  // XOR obfuscation, its default password not tried
    }
    const unsigned major = U16(d + 2);
    const unsigned minor = U16(d + 4);
    if (major == 1 && minor == 1) {
        if (size < 6 + 48) {
            truncated();
        }
        const BlockKeys keys = BlockKeys::Md5Keys(kDefaultPassword, Bytes(d + 6, 16));
        if (!Verifies(keys, Bytes(d + 22, 16), Bytes(d + 38, 16), false)) {
            Unreadable(EncryptedWorkbookText());
        }
        return keys;
    }
    if (major < 2 || major > 4 || minor != 2) {
        Unreadable(EncryptedWorkbookText());
    }
    // RC4 CryptoAPI: flags, the header's size and the header, then the verifier.
    if (size < 14) {
        truncated();
    }
    const std::uint32_t headerSize = U32(d + 10);
    if (headerSize < 32 || std::uint64_t{headerSize} + 14 + 60 > size) {
        truncated();
    }
    const unsigned char* header = d + 14;
    const unsigned char* verifier = header + headerSize;
    const std::uint32_t algorithm = U32(header + 8);
    const std::uint32_t hash = U32(header + 12);
    const std::uint32_t keyBits = U32(header + 16) == 0 ? 40 : U32(header + 16);
    if ((algorithm != 0 && algorithm != 0x6801) || (hash != 0 && hash != 0x8004)) {
        Unreadable(EncryptedWorkbookText());  // not RC4 with SHA-1
    }
    if (keyBits < 40 || keyBits > 128 || keyBits % 8 != 0 || U32(verifier) != 16 ||
        U32(verifier + 36) != 20) {
        Damaged(Formatted(
            "加密记录（FILEPASS）的密钥长度（%1 位）、盐（%2 字节）或校验值（%3 字节）不对",
            keyBits, U32(verifier), U32(verifier + 36)));
    }
    const BlockKeys keys =
        BlockKeys::Sha1Keys(kDefaultPassword, Bytes(verifier + 4, 16), keyBits / 8);
    if (!Verifies(keys, Bytes(verifier + 20, 16), Bytes(verifier + 40, 20), true)) {
        Unreadable(EncryptedWorkbookText());
    }
    return keys;
}

// Decrypts, in place, a Workbook stream encrypted with the default password: the records after
// FILEPASS, all but their headers and what stays in the clear. A stream with no FILEPASS among
// its globals is left as it is; the records are checked as ever when they are read.
void DecryptIfProtected(std::vector<unsigned char>& stream) {
    const std::size_t size = stream.size();
    if (size < 4 || U16(stream.data()) != 0x0809) {
        return;
    }
    std::optional<StreamCipher> cipher;
    for (std::size_t offset = 0; offset + 4 <= size;) {
        const std::uint16_t type = U16(&stream[offset]);
        const std::size_t at = offset + 4;
        const std::size_t length = std::min<std::size_t>(U16(&stream[offset + 2]), size - at);
        offset = at + length;
        if (!cipher) {
            if (type == 0x002F) {
                cipher.emplace(DefaultPasswordKeys(&stream[at], length));
            } else if (type == 0x000A) {
                return;  // the globals end unencrypted
            }
            continue;
        }
        switch (type) {
            case 0x0809:  // BOF
            case 0x002F:  // FILEPASS
            case 0x00E1:  // INTERFACEHDR
            case 0x0138:  // the revision records and the sharing locks
            case 0x0194:
            case 0x0195:
            case 0x0196:
                break;
            case 0x0085:  // BOUNDSHEET: where the sheet starts stays in the clear
                if (length > 4) {
                    cipher->decrypt(stream.data(), at + 4, at + length);
                }
                break;
            default:
                cipher->decrypt(stream.data(), at, at + length);
                break;
        }
    }
}

// The Workbook stream of an .xls file. Throws ReadError.
std::vector<unsigned char> WorkbookStream(const std::string& path) {
    CompoundFile file(path);
    if (!file.has(u"Workbook")) {
        Unreadable(file.has(u"Book") ? std::string("是 Excel 5.0/95 工作簿，太旧，请另存为 .xlsx")
                   : file.has(u"EncryptedPackage")
                       ? EncryptedWorkbookText()
                       : std::string("是 OLE2 文件，但不是 Excel 工作簿"));
    }
    std::vector<unsigned char> stream = file.stream(u"Workbook");
    DecryptIfProtected(stream);
    return stream;
}

// The shared strings one after another as the file keeps their characters, one byte each
// where all fit in one (so never more bytes than the file's), each with what is wrong with it,
// if anything: the fault is told only when a cell shows the string.
class SharedStrings {
public:
    void add(std::u16string_view text) {
        const bool wide =
            std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
        for (const char16_t c : text) {
            bytes_ += static_cast<char>(c & 0xFF);
            if (wide) {
                bytes_ += static_cast<char>(c >> 8);
            }
        }
        const std::string fault = TextFault(text);
        ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
        flags_.push_back(static_cast<unsigned char>(
            (wide ? kWide : 0) | (fault.empty()                            ? 0
                                  : fault.find("NUL") != std::string::npos ? kNul
                                                                           : kSurrogate)));
    }
    std::size_t size() const { return ends_.size(); }
    bool empty(std::size_t i) const { return begin(i) == ends_[i]; }
    // Empty for a string a cell may show.
    std::string fault(std::size_t i) const {
        if ((flags_[i] & kNul) != 0) {
            return "含有 NUL 字符";
        }
        if ((flags_[i] & kSurrogate) != 0) {
            return "含有不成对的 UTF-16 代理项";
        }
        return {};
    }
    std::string utf8(std::size_t i) const {
        const std::string_view bytes =
            std::string_view(bytes_).substr(begin(i), ends_[i] - begin(i));
        if ((flags_[i] & kWide) != 0) {
            std::u16string text;
            for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) {
                text += static_cast<char16_t>(static_cast<unsigned char>(bytes[k]) |
                                              static_cast<unsigned char>(bytes[k + 1]) << 8);
            }
            return Utf8(std::u16string_view(text));
        }
        std::string out;
        for (const char c : bytes) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x80) {
                out += c;
            } else {
                out += static_cast<char>(0xC0 | u >> 6);
                out += static_cast<char>(0x80 | (u & 0x3F));
            }
        }
        return out;
    }

private:
    static constexpr unsigned char kWide = 1;
    static constexpr unsigned char kNul = 2;
    static constexpr unsigned char kSurrogate = 4;

    std::size_t begin(std::size_t i) const { return i == 0 ? 0 : ends_[i - 1]; }

    std::string bytes_;
    std::vector<std::uint32_t> ends_;  // the bytes stay below the file's size
    std::vector<unsigned char> flags_;
};

// What the workbook's globals say: its sheets, shared strings, what each cell style shows and
// the date system.
struct Globals {
    struct Sheet {
        std::string name;  // UTF-8
        std::size_t offset;
        bool hidden;
        bool worksheet;  // not a chart, macro sheet or module
    };

    explicit Globals(const std::string& path) : biff(WorkbookStream(path)) {
        Record r;
        std::map<int, std::string> formats;
        std::vector<int> xfFormats;
        std::size_t offset = 0;
        for (; biff.record(offset, r, biff.size()); offset = r.at + r.size) {
            const unsigned char* d = biff.at(r.at);
            if (offset == 0 && (r.type != 0x0809 || r.size < 4 || U16(d) != 0x0600)) {
                Unreadable("不是 Excel 97–2003（BIFF8）工作簿");
            }
            if (r.type == 0x0085 && r.size >= 8) {
                StringReader reader(biff, r, biff.size());
                reader.skip(6);
                const std::u16string name = reader.string(false);
                if (const std::string fault = TextFault(name); !fault.empty()) {
                    Damaged(Formatted("第 %1 个工作表的名称（BOUNDSHEET 记录）%2",
                                      sheets.size() + 1, fault));
                }
                sheets.push_back({Utf8(std::u16string_view(name)), U32(d), d[4] != 0, d[5] == 0});
                byName.try_emplace(sheets.back().name, sheets.size() - 1);
            } else if (r.type == 0x0022 && r.size >= 2) {
                date1904 = U16(d) == 1;
            } else if (r.type == 0x041E && r.size >= 2) {
                // A format code only classifies the cells; it is never shown.
                StringReader code(biff, r, biff.size());
                const int id = code.u16();
                formats[id] = Utf8(code.string());
            } else if (r.type == 0x00E0 && r.size >= 4) {
                xfFormats.push_back(U16(d + 2));
            } else if (r.type == 0x00FC && r.size >= 8) {
                // The counts are claims: each string is read from the bytes the records hold,
                // and those run out first.
                StringReader sst(biff, r, biff.size());
                sst.skip(4);
                const std::uint32_t unique = sst.u32();
                for (std::uint32_t i = 0; i < unique; ++i) {
                    if (sst.atEnd()) {
                        Damaged(Formatted("共享字符串表（SST 记录）声称有 %1 个字符串，只有 %2 个",
                                          unique, i));
                    }
                    strings.add(sst.string());
                }
            } else if (r.type == 0x000A) {
                offset = r.at + r.size;
                break;  // the end of the workbook's globals
            }
        }
        globalsEnd = offset;
        // Each format classified once, however many styles name it.
        std::map<int, CellKind> kindOf;
        for (const int id : xfFormats) {
            auto kind = kindOf.find(id);
            if (kind == kindOf.end()) {
                const auto code = formats.find(id);
                kind = kindOf
                           .emplace(id, KindOfNumberFormat(
                                            id, code != formats.end() ? code->second : ""))
                           .first;
            }
            kinds.push_back(kind->second);
        }
        for (const Sheet& sheet : sheets) {
            starts.push_back(sheet.offset);
        }
        std::sort(starts.begin(), starts.end());
    }

    // Where the substream starting at `offset` must end at the latest: where the next one
    // starts, or the stream's end.
    std::size_t endOfSheet(std::size_t offset) const {
        const auto next = std::upper_bound(starts.begin(), starts.end(), offset);
        // A sheet said to start past the stream's end ends none before it.
        return next != starts.end() ? std::min(*next, biff.size()) : biff.size();
    }

    Biff biff;
    std::vector<Sheet> sheets;
    std::unordered_map<std::string, std::size_t> byName;  // the first of each name
    std::vector<std::size_t> starts;                      // of the sheets' substreams, in order
    std::size_t globalsEnd = 0;
    SharedStrings strings;
    std::vector<CellKind> kinds;  // what each cell style shows
    bool date1904 = false;
};

// The globals of the file last opened, while a sheet of it is being read: a workbook's sheets
// are opened one after another, and each would otherwise read the whole file again.
std::shared_ptr<const Globals> GlobalsOf(const std::string& path) {
    static std::mutex mutex;
    static std::weak_ptr<const Globals> last;
    static std::string lastKey;
    // The file told by where it is, its size and when it was written; the UTF-8 name made a
    // path as such, whatever the system's code page.
    const std::filesystem::path file(std::u8string(path.begin(), path.end()));
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(file, failed);
    const auto size = std::filesystem::file_size(file, failed);
    const auto written = std::filesystem::last_write_time(file, failed).time_since_epoch().count();
    const std::u8string where = absolute.u8string();
    const std::string key = Formatted("%1\n%2\n%3", std::string(where.begin(), where.end()),
                                      static_cast<std::uint64_t>(size), std::int64_t{written});
    const std::lock_guard lock(mutex);
    if (std::shared_ptr<const Globals> kept = last.lock(); kept && key == lastKey) {
        return kept;
    }
    auto globals = std::make_shared<const Globals>(path);
    last = globals;
    lastKey = key;
    return globals;
}

static_assert(kMaxFileBytes < (std::int64_t{1} << 31), "a record's offset is kept in 31 bits");

// Where a cell stands, as messages name it: "第 12 行 C 列".
std::string CellWhere(int row, int column) {
    std::string letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26) {
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    }
    return Formatted("第 %1 行 %2 列", row + 1, letters);
}

// The rows of one sheet's substream, from its BOF record to its own EOF. Its value records are
// found first, and each row is made of them only when it is read: the sheet is never held as
// cells, and a row costs what its records and the merges over it hold.
class XlsSource : public RowSource {
public:
    XlsSource(std::shared_ptr<const Globals> globals, const Globals::Sheet& sheet)
        : globals_(std::move(globals)), name_(sheet.name) {
        const Biff& biff = globals_->biff;
        const std::size_t start = sheet.offset;
        end_ = globals_->endOfSheet(start);
        budget_ = kShownFloor + kShownPerByte * biff.size();
        Record r;
        if (start < globals_->globalsEnd || start >= biff.size() || !biff.record(start, r, end_) ||
            r.type != 0x0809) {
            Damaged(Formatted("工作表“%1”的位置 %2（BOUNDSHEET 记录）处不是工作表的开头", name_,
                              start));
        }
        std::vector<std::uint64_t> merges;  // first row << 24 | column << 16 | last row
        int depth = 0;  // of substreams: a chart within the sheet has its own BOF and EOF
        bool ended = false;
        bool stringFollows = false;  // a formula whose string result is in the next STRING
        int formulaRow = 0;
        int formulaColumn = 0;
        for (std::size_t offset = start; biff.record(offset, r, end_); offset = r.at + r.size) {
            const unsigned char* d = biff.at(r.at);
            if (r.type == 0x0809) {
                ++depth;
                continue;
            }
            if (r.type == 0x000A) {
                if (--depth == 0) {
                    ended = true;
                    break;
                }
                continue;
            }
            if (depth > 1) {
                continue;
            }
            if (r.type == 0x0207 && stringFollows) {
                if (r.size < 2 || U16(d) != 0) {
                    add(formulaRow, formulaColumn, offset, true);  // an empty text is no value
                }
                stringFollows = false;
            }
            if (r.size < 6) {
                continue;
            }
            const int row = U16(d);
            const int column = U16(d + 2);
            switch (r.type) {
                case 0x00FD:  // a shared string
                    if (r.size >= 10) {
                        const std::uint32_t index = U32(d + 6);
                        if (index >= globals_->strings.size()) {
                            Unreadable(Formatted("第 %1 行的单元格引用了不存在的共享字符串 %2",
                                                 row + 1, index));
                        }
                        if (!globals_->strings.empty(index)) {
                            add(row, column, offset);
                        }
                    }
                    break;
                case 0x0204:  // a string of its own
                    if (r.size < 8 || U16(d + 6) != 0) {
                        add(row, column, offset);
                    }
                    break;
                case 0x0203:
                    if (r.size >= 14) {
                        add(row, column, offset);
                    }
                    break;
                case 0x027E:
                    if (r.size >= 10) {
                        add(row, column, offset);
                    }
                    break;
                case 0x00BD:  // several RK numbers in a row
                    if (const std::size_t n = (r.size - 6) / 6; n > 0) {
                        checkColumn(row, column + static_cast<int>(n) - 1);
                        add(row, column, offset);
                    }
                    break;
                case 0x0205:  // a logical or error value
                    if (r.size >= 8) {
                        add(row, column, offset);
                    }
                    break;
                case 0x0006:  // a formula, with the value it had when saved
                    if (r.size >= 20) {
                        if (U16(d + 12) != 0xFFFF || d[6] == 1 || d[6] == 2) {
                            add(row, column, offset);
                        } else if (d[6] == 0) {
                            stringFollows = true;
                            formulaRow = row;
                            formulaColumn = column;
                        }
                    }
                    break;
                case 0x00E5:  // MERGEDCELLS
                    for (std::size_t i = 0, n = U16(d); i < n && 2 + 8 * (i + 1) <= r.size; ++i) {
                        const unsigned char* m = d + 2 + 8 * i;
                        const std::uint64_t first = U16(m);
                        const std::uint64_t last = U16(m + 2);
                        const std::uint64_t left = U16(m + 4);
                        // Only a merge reaching below its top and inside the grid shows a
                        // value in more rows; no cell stands beyond the grid.
                        if (last > first && left < kColumns) {
                            merges.push_back(first << 24 | left << 16 | last);
                        }
                    }
                    break;
                default:
                    break;
            }
        }
        if (!ended) {
            Damaged(end_ == biff.size()
                        ? Formatted("工作表“%1”没有结尾（缺少 EOF 记录）", name_)
                        : Formatted("工作表“%1”在下一个工作表开始之前没有结尾（缺少 EOF 记录）",
                                    name_));
        }
        std::sort(entries_.begin(), entries_.end());
        resolveMerges(merges);
    }

    bool next(Row& row) override {
        if (at_ >= last_) {
            return false;
        }
        row.clear();
        own_.reset();
        for (; entryAt_ < entries_.size() && RowOf(entries_[entryAt_]) == at_; ++entryAt_) {
            decode(entries_[entryAt_], row);
        }
        // A merge whose top is in this row shows the top's value in the rows below it.
        for (; fillAt_ < fills_.size() && fills_[fillAt_].first == at_; ++fillAt_) {
            const Fill& fill = fills_[fillAt_];
            if (static_cast<std::size_t>(fill.column) < row.size()) {
                Active& active = active_[static_cast<std::size_t>(fill.column)];
                active.cell = row[static_cast<std::size_t>(fill.column)];
                active.last = fill.last;
                if (!active.listed) {
                    active.listed = true;
                    activeColumns_.push_back(fill.column);
                }
            }
        }
        for (std::size_t i = 0; i < activeColumns_.size();) {
            const int column = activeColumns_[i];
            Active& active = active_[static_cast<std::size_t>(column)];
            if (active.last < at_) {
                active.listed = false;
                activeColumns_[i] = activeColumns_.back();
                activeColumns_.pop_back();
                continue;
            }
            if (!own_[static_cast<std::size_t>(column)]) {
                put(row, column, active.cell);
            }
            ++i;
        }
        ++at_;
        return true;
    }
    std::int64_t line() const override { return at_; }
    void rewind() override {
        at_ = 0;
        shown_ = 0;
        entryAt_ = 0;
        fillAt_ = 0;
        for (const int column : activeColumns_) {
            active_[static_cast<std::size_t>(column)].listed = false;
        }
        activeColumns_.clear();
    }

private:
    // A value record of the sheet: its row, where it starts (for a formula's string result,
    // where the STRING record starts), and its column; in the order of the rows, and in a row
    // as the file has them, so a later record for a cell is the one that shows.
    static std::uint64_t Entry(int row, std::size_t offset, bool string, int column) {
        return std::uint64_t(row) << 40 | std::uint64_t(offset) << 9 |
               std::uint64_t(string ? 1 : 0) << 8 | std::uint64_t(column);
    }
    static int RowOf(std::uint64_t entry) { return static_cast<int>(entry >> 40); }
    static std::size_t OffsetOf(std::uint64_t entry) { return (entry >> 9) & 0x7FFFFFFF; }
    static bool StringOf(std::uint64_t entry) { return (entry >> 8 & 1) != 0; }
    static int ColumnOf(std::uint64_t entry) { return static_cast<int>(entry & 0xFF); }

    void checkColumn(int row, int column) const {
        if (column >= kColumns) {
            Unreadable(Formatted(
                "工作表“%1”第 %2 行的单元格在第 %3 列，超出了 Excel 97–2003 工作表的 %4 列", name_,
                row + 1, column + 1, kColumns));
        }
    }
    void add(int row, int column, std::size_t offset, bool string = false) {
        checkColumn(row, column);
        entries_.push_back(Entry(row, offset, string, column));
    }

    // The columns of `row` that hold a value of their own, `at` the first entry not before it.
    std::bitset<kColumns> ownColumns(int row, std::size_t& at) const {
        std::bitset<kColumns> own;
        for (; at < entries_.size() && RowOf(entries_[at]) < row; ++at) {
        }
        for (std::size_t i = at; i < entries_.size() && RowOf(entries_[i]) == row; ++i) {
            const std::size_t column = static_cast<std::size_t>(ColumnOf(entries_[i]));
            Record r;
            globals_->biff.record(OffsetOf(entries_[i]), r, end_);
            const std::size_t n = !StringOf(entries_[i]) && r.type == 0x00BD ? (r.size - 6) / 6 : 1;
            for (std::size_t k = 0; k < n; ++k) {
                own.set(column + k);
            }
        }
        return own;
    }

    // The merges that show a value, each once, ordered by their top rows. In a column, a merge
    // whose top holds a value of its own takes over from one above it; one whose top only shows
    // the merged value above runs that on as far as it reaches.
    void resolveMerges(std::vector<std::uint64_t>& merges) {
        std::sort(merges.begin(), merges.end());
        merges.erase(std::unique(merges.begin(), merges.end()), merges.end());
        std::array<int, kColumns> activeLast;
        activeLast.fill(-1);
        std::array<std::size_t, kColumns> activeFill{};
        std::size_t at = 0;
        int ownRow = -1;
        std::bitset<kColumns> own;
        for (const std::uint64_t merge : merges) {
            const int first = static_cast<int>(merge >> 24);
            const auto column = static_cast<std::size_t>(merge >> 16 & 0xFF);
            const int last = static_cast<int>(merge & 0xFFFF);
            if (first != ownRow) {
                own = ownColumns(first, at);
                ownRow = first;
            }
            if (own[column]) {
                fills_.push_back({first, static_cast<int>(column), last});
                activeLast[column] = last;
                activeFill[column] = fills_.size() - 1;
            } else if (activeLast[column] >= first && last > activeLast[column]) {
                activeLast[column] = last;
                fills_[activeFill[column]].last = last;
            }
        }
        last_ = entries_.empty() ? 0 : RowOf(entries_.back()) + 1;
        for (const Fill& fill : fills_) {
            last_ = std::max(last_, fill.last + 1);
        }
    }

    // Every cell's text counts against what the sheet may show in one reading: a shared
    // string or a merged value is shown again for a few bytes of the file each time.
    void put(Row& row, int column, Cell cell) {
        shown_ += cell.text.size();
        if (shown_ > budget_) {
            Unreadable(
                Formatted("工作表“%1”%2：单元格的文字（共享字符串和合并单元格重复显示的）"
                          "超过了 %3 MB，远多于文件本身，不是可以读取的工作表",
                          name_, RowWhere(at_ + 1), budget_ >> 20));
        }
        const auto at = static_cast<std::size_t>(column);
        if (at >= row.size()) {
            row.resize(at + 1);
        }
        row[at] = std::move(cell);
    }
    void own(Row& row, int column, Cell cell) {
        own_.set(static_cast<std::size_t>(column));
        put(row, column, std::move(cell));
    }
    void number(Row& row, int column, int xf, double value) {
        const std::vector<CellKind>& kinds = globals_->kinds;
        FoundCell found;
        found.value = FoundCell::Value::Number;
        found.number = value;
        found.shown = static_cast<std::size_t>(xf) < kinds.size()
                          ? kinds[static_cast<std::size_t>(xf)]
                          : CellKind::Number;
        found.date1904 = globals_->date1904;
        own(row, column, DecideCell(std::move(found)));
    }
    void text(Row& row, int column, std::string value) {
        FoundCell found;
        found.value = FoundCell::Value::Text;
        found.text = std::move(value);
        if (Cell cell = DecideCell(std::move(found)); !cell.text.empty()) {
            own(row, column, std::move(cell));  // an empty text is no value
        }
    }
    void text(Row& row, int column, const std::u16string& value) {
        if (const std::string fault = TextFault(value); !fault.empty()) {
            Unreadable(Formatted("工作表“%1”%2的文字%3", name_, CellWhere(at_, column), fault));
        }
        text(row, column, Utf8(std::u16string_view(value)));
    }

    // The string of a cell's own record, after `skip` bytes; one the records do not hold is
    // refused naming the cell.
    std::u16string ownString(const Record& r, std::size_t skip, int column) const {
        try {
            StringReader s(globals_->biff, r, end_);
            s.skip(skip);
            return s.string();
        } catch (const ReadError& e) {
            Unreadable(Formatted("工作表“%1”%2：%3", name_, CellWhere(at_, column), e.message));
        }
    }

    void decode(std::uint64_t entry, Row& row) {
        const Biff& biff = globals_->biff;
        const int column = ColumnOf(entry);
        Record r;
        biff.record(OffsetOf(entry), r, end_);
        const unsigned char* d = biff.at(r.at);
        if (StringOf(entry)) {
            text(row, column, ownString(r, 0, column));
            return;
        }
        switch (r.type) {
            case 0x00FD: {
                const SharedStrings& strings = globals_->strings;
                const std::uint32_t index = U32(d + 6);
                if (const std::string fault = strings.fault(index); !fault.empty()) {
                    Unreadable(Formatted("工作表“%1”%2的文字（共享字符串 %3）%4", name_,
                                         CellWhere(at_, column), index, fault));
                }
                text(row, column, strings.utf8(index));
                break;
            }
            case 0x0204:
                text(row, column, ownString(r, 6, column));
                break;
            case 0x0203:
                number(row, column, U16(d + 4), F64(d + 6));
                break;
            case 0x027E:
                number(row, column, U16(d + 4), RkValue(U32(d + 6)));
                break;
            case 0x00BD:
                for (std::size_t i = 4, c = static_cast<std::size_t>(column); i + 6 <= r.size - 2;
                     i += 6, ++c) {
                    number(row, static_cast<int>(c), U16(d + i), RkValue(U32(d + i + 2)));
                }
                break;
            case 0x0205: {
                FoundCell found;
                if (d[7] == 0) {
                    found.value = FoundCell::Value::Boolean;
                    found.number = d[6] != 0 ? 1 : 0;
                } else {
                    found.value = FoundCell::Value::Error;
                    found.text = ErrorText(d[6]);
                }
                own(row, column, DecideCell(std::move(found)));
                break;
            }
            case 0x0006: {
                if (U16(d + 12) != 0xFFFF) {
                    number(row, column, U16(d + 4), F64(d + 6));
                    break;
                }
                FoundCell found;
                found.formula = true;
                found.value = d[6] == 1 ? FoundCell::Value::Boolean : FoundCell::Value::Error;
                found.number = d[8] != 0 ? 1 : 0;
                found.text = d[6] == 2 ? ErrorText(d[8]) : std::string();
                own(row, column, DecideCell(std::move(found)));
                break;
            }
            default:
                break;
        }
    }

    struct Fill {
        int first;
        int column;
        int last;
    };
    struct Active {
        Cell cell;
        int last = -1;
        bool listed = false;
    };

    std::shared_ptr<const Globals> globals_;
    std::string name_;
    std::size_t end_ = 0;  // of the sheet's substream at the latest
    std::vector<std::uint64_t> entries_;
    std::vector<Fill> fills_;
    int last_ = 0;  // rows after the last value are no rows
    int at_ = 0;
    std::size_t entryAt_ = 0;
    std::size_t fillAt_ = 0;
    std::bitset<kColumns> own_;  // of the row being made
    std::array<Active, kColumns> active_;
    std::vector<int> activeColumns_;
    std::size_t shown_ = 0;  // bytes of the cells' texts in this reading
    std::size_t budget_ = 0;
};

}  // namespace

std::unique_ptr<RowSource> OpenXls(const std::string& path, const std::string& sheetName) {
    const std::shared_ptr<const Globals> globals = GlobalsOf(path);
    const Globals::Sheet* chosen = nullptr;
    if (sheetName.empty()) {
        for (const Globals::Sheet& sheet : globals->sheets) {
            if (sheet.worksheet && !sheet.hidden) {
                chosen = &sheet;
                break;
            }
        }
    } else if (const auto found = globals->byName.find(sheetName); found != globals->byName.end()) {
        chosen = &globals->sheets[found->second];
    }
    if (chosen == nullptr) {
        Unreadable(sheetName.empty() ? std::string("工作簿中没有可见的工作表")
                                     : Formatted("没有名为“%1”的工作表", CleanUtf8(sheetName)));
    }
    if (!chosen->worksheet) {
        Unreadable(Formatted("“%1”是图表或宏表，不是工作表，没有可以读取的行", chosen->name));
    }
    return std::make_unique<XlsSource>(globals, *chosen);
}

std::vector<std::string> XlsWorksheets(const std::string& path) {
    std::vector<std::string> names;
    const std::shared_ptr<const Globals> globals = GlobalsOf(path);
    for (const Globals::Sheet& sheet : globals->sheets) {
        if (sheet.worksheet && !sheet.hidden) {
            names.push_back(sheet.name);
        }
    }
    return names;
}

}  // namespace vantrel::plan
