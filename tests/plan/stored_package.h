// A ZIP package of stored parts written in code: all a workbook reader needs, nothing a test
// does not.
#pragma once

#include <QFile>
#include <QString>

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::plan {

inline void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// False where the file cannot be written.
inline bool WriteStoredPackage(const QString& path,
                               const std::vector<std::pair<std::string, std::string>>& parts) {
    std::string file;
    std::string directory;
    for (const auto& [name, data] : parts) {
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        const auto offset = static_cast<std::uint32_t>(file.size());
        for (const bool central : {false, true}) {
            std::string& out = central ? directory : file;
            PutLittleEndian(out, central ? 0x02014b50 : 0x04034b50, 4);
            if (central) {
                PutLittleEndian(out, 20, 2);
            }
            PutLittleEndian(out, 20, 2);
            PutLittleEndian(out, 0, 2);  // flags
            PutLittleEndian(out, 0, 2);  // stored
            PutLittleEndian(out, 0, 4);  // time and date
            PutLittleEndian(out, crc, 4);
            PutLittleEndian(out, static_cast<std::uint32_t>(data.size()), 4);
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
        file += data;
    }
    const auto at = static_cast<std::uint32_t>(file.size());
    file += directory;
    PutLittleEndian(file, 0x06054b50, 4);
    PutLittleEndian(file, 0, 4);
    PutLittleEndian(file, static_cast<std::uint32_t>(parts.size()), 2);
    PutLittleEndian(file, static_cast<std::uint32_t>(parts.size()), 2);
    PutLittleEndian(file, static_cast<std::uint32_t>(directory.size()), 4);
    PutLittleEndian(file, at, 4);
    PutLittleEndian(file, 0, 2);
    std::FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (out == nullptr) {
        return false;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && written;
}

}  // namespace vantrel::plan
