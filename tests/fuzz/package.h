// Inputs that name a package's parts instead of being one: "parts", a NUL, then each part's name
// and its bytes, each ended by a NUL (the last may run to the end). Made into a ZIP file here
// with true check sums and sizes, so that what the fuzzer changes in a part reaches the XML
// reader instead of failing the part's check sum.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::fuzz {

inline constexpr std::string_view kPartsMark{"parts\0", 6};

inline bool NamesParts(std::string_view input) {
    return input.starts_with(kPartsMark);
}

inline std::vector<std::pair<std::string_view, std::string_view>> Parts(std::string_view input) {
    input.remove_prefix(kPartsMark.size());
    std::vector<std::pair<std::string_view, std::string_view>> parts;
    auto take = [&input] {
        const std::size_t end = input.find('\0');
        const std::string_view field = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        return field;
    };
    while (!input.empty()) {
        const std::string_view name = take();
        parts.emplace_back(name, take());
    }
    return parts;
}

inline void Put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

inline std::string Deflated(std::string_view data) {
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The package of those parts, each deflated but "mimetype", which OpenDocument has stored.
inline std::string Package(
    const std::vector<std::pair<std::string_view, std::string_view>>& parts) {
    std::string file;
    std::string directory;
    for (const auto& [name, data] : parts) {
        const bool stored = name == "mimetype";
        const std::string packed = stored ? std::string(data) : Deflated(data);
        const auto crc =
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
        const std::size_t offset = file.size();
        for (const bool central : {false, true}) {
            std::string& out = central ? directory : file;
            Put(out, central ? 0x02014b50 : 0x04034b50, 4);
            if (central) {
                Put(out, 20, 2);
            }
            Put(out, 20, 2);
            Put(out, 0, 2);               // flags
            Put(out, stored ? 0 : 8, 2);  // stored or deflated
            Put(out, 0, 4);               // time and date
            Put(out, crc, 4);
            Put(out, packed.size(), 4);
            Put(out, data.size(), 4);
            Put(out, name.size(), 2);
            Put(out, 0, 2);
            if (central) {
                Put(out, 0, 2);
                Put(out, 0, 2);
                Put(out, 0, 2);
                Put(out, 0, 4);
                Put(out, offset, 4);
            }
            out += name;
        }
        file += packed;
    }
    const std::size_t at = file.size();
    file += directory;
    Put(file, 0x06054b50, 4);
    Put(file, 0, 4);
    Put(file, parts.size(), 2);
    Put(file, parts.size(), 2);
    Put(file, directory.size(), 4);
    Put(file, at, 4);
    Put(file, 0, 2);
    return file;
}

}  // namespace vantrel::fuzz
