// A ZIP package written in code, its parts stored or deflated: all a workbook reader needs,
// nothing a test does not.
#pragma once

#include <zlib.h>

#include "scratch_folder.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::plan {

// Builds a whole ZIP archive in memory and writes it to disk in one call. WritePackage fills two
// buffers side by side: the file itself, with a header, name and packed data for each part, and
// the directory, which repeats those headers with each part's position. The directory is appended
// once the last part is in, followed by the end record that says where it starts. Sizes and
// positions are cut to 32 bits and counts to 16, so packages have to stay small.
inline void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// The raw deflate stream of `data`, as a ZIP entry keeps it.
inline std::string Deflated(const std::string& data) {
    z_stream stream{};
    // Negative window bits leave out the zlib header and trailer, which a ZIP entry must not
    // carry.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // The bound depends on the settings above, so it is asked for after them; a buffer that large
    // lets the single Z_FINISH call end the stream.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

enum class Packing { Stored, Deflated };

// False where the file cannot be written. With `damaged`, the last part's check sum is wrong.
inline bool WritePackage(const std::string& path,
                         const std::vector<std::pair<std::string, std::string>>& parts,
                         Packing packing = Packing::Stored, bool damaged = false) {
    std::string file;
    std::string directory;
    for (const auto& [name, data] : parts) {
        // The check sum covers the unpacked bytes. The last part is known by its address, so an
        // earlier part with equal content keeps its right sum.
        const auto crc =
            static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                             static_cast<uInt>(data.size()))) ^
            (damaged && &data == &parts.back().second ? 1U : 0U);
        const std::string packed = packing == Packing::Deflated ? Deflated(data) : data;
        // Taken before the local header is appended, so the directory entry points at that header
        // and not at the data.
        const auto offset = static_cast<std::uint32_t>(file.size());
        for (const bool central : {false, true}) {
            std::string& out = central ? directory : file;
            PutLittleEndian(out, central ? 0x02014b50 : 0x04034b50, 4);
            if (central) {
                PutLittleEndian(out, 20, 2);
            }
            PutLittleEndian(out, 20, 2);
            PutLittleEndian(out, 0, 2);  // flags
            PutLittleEndian(out, packing == Packing::Deflated ? 8 : 0, 2);
            PutLittleEndian(out, 0, 4);  // time and date
            PutLittleEndian(out, crc, 4);
            PutLittleEndian(out, static_cast<std::uint32_t>(packed.size()), 4);
            PutLittleEndian(out, static_cast<std::uint32_t>(data.size()), 4);
            PutLittleEndian(out, static_cast<std::uint32_t>(name.size()), 2);
            PutLittleEndian(out, 0, 2);
            if (central) {
                PutLittleEndian(out, 0, 2);
                PutLittleEndian(out, 0, 2);
                PutLittleEndian(out, 0, 2);
                PutLittleEndian(out, 0, 4);
                PutLittleEndian(out, offset, 4);
            }
            out += name;
        }
        file += packed;
    }
    // One stored part "a" holding "hi" takes 30 + 1 + 2 bytes, so the directory starts at 33.
    const auto at = static_cast<std::uint32_t>(file.size());
    file += directory;
    PutLittleEndian(file, 0x06054b50, 4);
    PutLittleEndian(file, 0, 4);
    PutLittleEndian(file, static_cast<std::uint32_t>(parts.size()), 2);
    PutLittleEndian(file, static_cast<std::uint32_t>(parts.size()), 2);
    PutLittleEndian(file, static_cast<std::uint32_t>(directory.size()), 4);
    PutLittleEndian(file, at, 4);
    PutLittleEndian(file, 0, 2);
    return WriteBytes(path, file);
}

}  // namespace vantrel::plan
