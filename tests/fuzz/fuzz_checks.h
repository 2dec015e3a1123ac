// What the readers' fuzz targets share: the promises every reader keeps about what it accepts,
// the row protocol the planner drives a sheet through, and a file for the readers that open a
// path.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "plan/table.h"

namespace vantrel::fuzz {

[[noreturn]] inline void Broken(const char* what) {
    std::fprintf(stderr, "promise broken: %s\n", what);
    std::abort();
}

// UTF-8 as the readers promise it: shortest forms only, no surrogate, nothing past U+10FFFF,
// and no NUL.
inline bool IsCleanUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if (c == 0) {
                return false;
            }
            ++p;
            continue;
        }
        int more = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (end - p <= more || p[1] < low || p[1] > high) {
            return false;
        }
        for (int i = 2; i <= more; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF) {
                return false;
            }
        }
        p += more + 1;
    }
    return true;
}

inline void CheckText(std::string_view text, const char* what) {
    if (!IsCleanUtf8(text)) {
        std::fprintf(stderr, "promise broken: %s %s:", what,
                     text.find('\0') != std::string_view::npos ? "holds a NUL" : "is not UTF-8");
        for (std::size_t i = 0; i < text.size() && i < 64; ++i) {
            std::fprintf(stderr, " %02x", static_cast<unsigned char>(text[i]));
        }
        std::fprintf(stderr, "\n");
        std::abort();
    }
}

// What one row was, to compare readings of the same sheet without keeping its cells.
struct RowSeen {
    std::int64_t line = 0;
    std::size_t width = 0;
    std::uint64_t cells = 0;  // a hash of every cell up to the width; 0 where only measured
};

inline std::uint64_t HashCells(const plan::Row& row, std::size_t width) {
    std::uint64_t h = 14695981039346656037ull;
    auto mix = [&h](std::string_view bytes) {
        for (const char c : bytes) {
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        }
        h = (h ^ 0xFF) * 1099511628211ull;
    };
    for (std::size_t i = 0; i < width; ++i) {
        const plan::Cell& cell = row[i];
        mix(cell.text);
        const std::uint64_t number =
            cell.number ? std::bit_cast<std::uint64_t>(*cell.number) : 0x7FF4000000000001ull;
        mix(std::string_view(reinterpret_cast<const char*>(&number), sizeof number));
        const char kind = static_cast<char>(cell.kind);
        mix(std::string_view(&kind, 1));
    }
    return h;
}

// Checks a row the source gave and what it says of it.
inline RowSeen Seen(const plan::RowSource& in, const plan::Row& row, std::size_t mostColumns) {
    for (const plan::Cell& cell : row) {
        CheckText(cell.text, "a cell's text");
    }
    RowSeen seen{in.line(), plan::UsedWidth(row), 0};
    if (seen.width > mostColumns) {
        Broken("a row wider than the format's grid");
    }
    seen.cells = HashCells(row, seen.width);
    return seen;
}

// With VANTREL_FUZZ_SHOW set, each row's line and width are printed as they are read, to see
// what a reproducer does.
inline void Show(const char* reading, const RowSeen& seen) {
    static const bool show = std::getenv("VANTREL_FUZZ_SHOW") != nullptr;
    if (show) {
        std::fprintf(stderr, "%s: line %lld width %zu\n", reading,
                     static_cast<long long>(seen.line), seen.width);
    }
}

inline void CheckOrder(std::vector<RowSeen>& rows, const RowSeen& seen, std::size_t mostRows) {
    Show("first", seen);
    if (seen.line < 1 || (!rows.empty() && seen.line <= rows.back().line)) {
        Broken("a row's line is not after the row before");
    }
    if (rows.size() >= mostRows) {
        Broken("more rows than the format can hold");
    }
    rows.push_back(seen);
}

inline void CheckSame(const RowSeen& a, const RowSeen& b, bool cellsToo, const char* what) {
    if (a.line != b.line || a.width != b.width || (cellsToo && a.cells != b.cells)) {
        std::fprintf(stderr, "line %lld width %zu, then line %lld width %zu\n",
                     static_cast<long long>(a.line), a.width, static_cast<long long>(b.line),
                     b.width);
        Broken(what);
    }
}

// Reads a source through the protocol the planner follows, more than once, and checks that the
// readings agree: first the top rows, then the others' widths only (measured apart from their
// bytes where the source measures, else by nextWidth); after rewind(), every row again, into
// one row kept for all of them; after another, into a fresh row each, or made of their bytes
// by split() where the source splits. A refusal (ReadError) may come in the first reading;
// once a whole reading is through, the later ones must give the same rows and refuse none.
inline void ReadAll(plan::RowSource& in, std::size_t mostRows, std::size_t mostColumns) {
    std::vector<RowSeen> first;
    plan::Row row;
    bool measured = false;  // the first reading measured rows apart from their bytes
    try {
        while (first.size() < static_cast<std::size_t>(plan::kHeaderSearchRows) && in.next(row)) {
            CheckOrder(first, Seen(in, row, mostColumns), mostRows);
        }
        const bool top = first.size() == static_cast<std::size_t>(plan::kHeaderSearchRows);
        measured = top && in.measures();
        std::string bytes;
        std::size_t width = 0;
        if (measured) {
            while (bytes.clear(), in.nextBytes(bytes)) {
                const std::int64_t line = in.line();
                CheckOrder(first, {line, in.measure(bytes, line), 0}, mostRows);
            }
        } else if (top) {
            while (in.nextWidth(row, width)) {
                CheckOrder(first, {in.line(), width, 0}, mostRows);
            }
        }
    } catch (const plan::ReadError& e) {
        if (e.message.empty()) {
            Broken("a refusal that says nothing");
        }
        return;
    }

    // A source may learn in its first reading what it gives the rows after it (the .xlsx
    // reader's merged cells stand after the rows): a row may then hold more than it did, never
    // less, and the widest is as wide. The readings after that one agree in every cell.
    auto widest = [](const std::vector<RowSeen>& rows) {
        std::size_t most = 0;
        for (const RowSeen& row : rows) {
            most = std::max(most, row.width);
        }
        return most;
    };
    auto again = [&](auto&& read, const char* what, bool learnt) {
        in.rewind();
        std::vector<RowSeen> rows;
        try {
            for (RowSeen seen; read(seen); rows.push_back(seen)) {
                Show(what, seen);
                const std::size_t i = rows.size();
                if (i >= first.size()) {
                    Broken("a later reading gives more rows than the first");
                }
                if (learnt) {
                    CheckSame(first[i], seen, true, what);
                } else if (seen.line != first[i].line || seen.width < first[i].width) {
                    CheckSame(first[i], seen, false, what);
                }
            }
        } catch (const plan::ReadError&) {
            Broken("a later reading refuses a row the first took");
        }
        // Measured apart, a row is counted before anyone knows whether it holds a value, so the
        // first reading may end in empty rows (a table padded to the grid's end) that reading
        // the rows leaves out, as it leaves out every empty row after the last.
        const auto emptyAfter = [&first](std::size_t from) {
            return std::all_of(first.begin() + static_cast<std::ptrdiff_t>(from), first.end(),
                               [](const RowSeen& row) { return row.width == 0; });
        };
        if (rows.size() != first.size() && !(measured && emptyAfter(rows.size()))) {
            Broken("a later reading gives fewer rows than the first");
        }
        measured = false;
        if (widest(rows) != widest(first)) {
            Broken("the widest row differs between readings");
        }
        first = std::move(rows);
    };
    again(
        [&](RowSeen& seen) {
            if (!in.next(row)) {
                return false;
            }
            seen = Seen(in, row, mostColumns);
            return true;
        },
        "reading the rows again gives other rows", false);
    if (in.splits()) {
        std::string bytes;
        again(
            [&](RowSeen& seen) {
                bytes.clear();
                if (!in.nextBytes(bytes)) {
                    return false;
                }
                plan::Row fresh;
                const std::int64_t line = in.line();
                in.split(bytes, line, fresh);
                seen = Seen(in, fresh, mostColumns);
                seen.line = line;
                return true;
            },
            "rows split from their bytes differ from the rows read", true);
    } else {
        again(
            [&](RowSeen& seen) {
                plan::Row fresh;
                if (!in.next(fresh)) {
                    return false;
                }
                seen = Seen(in, fresh, mostColumns);
                return true;
            },
            "rows read into a fresh row differ from those read into one kept", true);
    }
}

// The sanitizers see no file left open (the C library still holds it), so the target does: the
// lowest free descriptor after an input is the one before it (taken when this is made).
class FilesOpen {
public:
    FilesOpen() : before_(Lowest()) {}
    ~FilesOpen() {
        if (Lowest() != before_) {
            Broken("a file left open");
        }
    }
    FilesOpen(const FilesOpen&) = delete;
    FilesOpen& operator=(const FilesOpen&) = delete;

private:
    static int Lowest() {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(fd);
        return fd;
    }
    int before_;
};

// A file of this process's own for the readers that open a path, removed when it ends.
class ScratchFile {
public:
    explicit ScratchFile(const char* suffix) {
        path_ = (std::filesystem::temp_directory_path() / "vantrel-fuzz-XXXXXX").string() + suffix;
        const int fd = ::mkstemps(path_.data(), static_cast<int>(std::string_view(suffix).size()));
        if (fd < 0) {
            std::perror("mkstemps");
            std::exit(1);
        }
        ::close(fd);
    }
    ~ScratchFile() { std::remove(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& write(std::string_view bytes) {
        std::FILE* out = std::fopen(path_.c_str(), "wb");
        if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
            std::fclose(out) != 0) {
            std::perror(path_.c_str());
            std::exit(1);
        }
        return path_;
    }

private:
    std::string path_;
};

}  // namespace vantrel::fuzz
