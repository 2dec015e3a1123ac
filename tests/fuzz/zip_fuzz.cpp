// The ZIP reader on any file: its directory read, each part found by its name and inflated a
// block at a time, whole, and ahead on a thread of its own, all three the same bytes and none
// past the bound its packed size sets. A ZipError is a refusal; anything else thrown escapes.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_checks.h"
#include "plan/read/inflate_ahead.h"
#include "plan/read/zip.h"

namespace {

using vantrel::fuzz::Broken;
using namespace vantrel::plan;

struct Inflated {
    std::uint64_t size = 0;
    uLong crc = crc32(0, nullptr, 0);
    void add(std::string_view bytes) {
        size += bytes.size();
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()),
                    static_cast<uInt>(bytes.size()));
    }
    bool operator==(const Inflated&) const = default;
};

// Inflated a block at a time by `part`; a refusal gives none.
template <typename Part>
std::optional<Inflated> Blocks(Part& part, std::uint64_t most) {
    Inflated seen;
    std::string block;
    while (part.next(block)) {
        seen.add(block);
        if (seen.size > most) {
            Broken("a part inflates past its bound");
        }
    }
    return seen;
}

void CheckRefusal(const ZipError& e) {
    static const bool show = std::getenv("VANTREL_FUZZ_SHOW") != nullptr;
    if (show) {
        std::fprintf(stderr, "refused: %s\n", e.what());
    }
    if (std::string_view(e.what()).empty()) {
        Broken("a refusal that says nothing");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vantrel::fuzz::ScratchFile file(".zip");
    const std::string& path = file.write({reinterpret_cast<const char*>(data), size});
    const vantrel::fuzz::FilesOpen files;
    // However large the directory says a part is, it cannot have more packed bytes than the file.
    const std::uint64_t most = std::max<std::uint64_t>(kFloorBytes, size * kMaxRatio);
    try {
        const ZipArchive archive(path);
        for (const ZipArchive::Entry& entry : archive.entries()) {
            if (archive.find(entry.name) == nullptr) {
                Broken("a part listed is not found by its name");
            }
            std::optional<Inflated> blocks;
            try {
                ZipPart part(archive, entry);
                blocks = Blocks(part, most);
            } catch (const ZipError& e) {
                CheckRefusal(e);
            }
            std::optional<Inflated> whole;
            try {
                ZipPart part(archive, entry);
                const std::string all = part.all();
                whole.emplace().add(all);
            } catch (const ZipError& e) {
                CheckRefusal(e);
            }
            std::optional<Inflated> ahead;
            try {
                InflatedAhead part(archive, entry);
                ahead = Blocks(part, most);
            } catch (const ZipError& e) {
                CheckRefusal(e);
            }
            if (blocks != whole || blocks != ahead) {
                for (const auto* seen : {&blocks, &whole, &ahead}) {
                    std::fprintf(stderr, seen->has_value() ? "%llu bytes, " : "refused, ",
                                 static_cast<unsigned long long>(seen->value_or(Inflated{}).size));
                }
                std::fprintf(stderr, "of \"%s\"\n", entry.name.c_str());
                Broken("a part inflates to other bytes read whole or ahead, or is refused so");
            }
        }
    } catch (const ZipError& e) {
        CheckRefusal(e);
    }
    return 0;
}
