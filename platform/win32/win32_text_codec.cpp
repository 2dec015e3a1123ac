// The encodings through the system's code pages (MultiByteToWideChar, WideCharToMultiByte),
// with UTF-8 and UTF-16 done by the parts every system shares.
#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "platform/text_codec.h"

namespace vantrel::platform {
namespace {

constexpr UINT kGb18030 = 54936;

// The UTF-8 of `units` of UTF-16 appended to `out` (which the code-page functions make
// without a surrogate out of its pair).
void AppendUtf16(std::string& out, const wchar_t* units, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        char32_t c = static_cast<char16_t>(units[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(units[++i]) - 0xDC00);
        }
        text_codec::AppendUtf8(out, c);
    }
}

// How a code page's characters are made of bytes: by its lead bytes, which start a character
// of two (in GB18030 also one of four, when a digit follows).
class CharacterBytes {
public:
    explicit CharacterBytes(UINT codePage) : gb18030_(codePage == kGb18030) {
        CPINFOEXW info{};
        single_ = GetCPInfoExW(codePage, 0, &info) != 0 && info.MaxCharSize == 1;
        for (unsigned b = 0x80; b < 0x100 && !single_; ++b) {
            lead_[b] = gb18030_ ? b != 0x80 && b != 0xFF
                                : IsDBCSLeadByteEx(codePage, static_cast<BYTE>(b)) != 0;
        }
    }

    // The length of the character starting at `p[at]`, as far as `size` lets it be told.
    std::size_t length(const unsigned char* p, std::size_t at, std::size_t size) const {
        if (!lead_[p[at]]) {
            return 1;
        }
        if (gb18030_ && at + 1 < size && p[at + 1] >= 0x30 && p[at + 1] <= 0x39) {
            return 4;
        }
        return 2;
    }

    // The bytes of `text` up to the last character it holds whole.
    std::size_t whole(std::string_view text) const {
        if (single_) {
            return text.size();
        }
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        // A byte below '0' is no part of a longer character: the characters start again
        // after the last of them, and are counted from there.
        std::size_t at = text.size();
        while (at > 0 && p[at - 1] >= 0x30) {
            --at;
        }
        while (at < text.size()) {
            const std::size_t next = at + length(p, at, text.size());
            if (next > text.size()) {
                break;
            }
            at = next;
        }
        return at;
    }

    bool single() const { return single_; }

private:
    bool gb18030_;
    bool single_ = false;
    std::array<bool, 256> lead_{};
};

class CodePageDecoder : public TextDecoder {
public:
    explicit CodePageDecoder(UINT codePage) : codePage_(codePage), bytes_(codePage) {}

    Decoded decode(std::string_view bytes, std::string& out, bool last) override {
        std::string joined;
        if (!carried_.empty()) {
            joined = carried_;
            joined.append(bytes);
            bytes = joined;
        }
        const std::uint64_t first = seen_ - carried_.size();
        seen_ += bytes.size() - carried_.size();
        carried_.clear();
        const std::size_t whole = bytes_.whole(bytes);
        if (!convert(bytes.substr(0, whole), out)) {
            // The first character that does not convert with all before it: the bad bytes.
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
            std::vector<std::size_t> starts;
            for (std::size_t at = 0; at < whole; at += bytes_.length(p, at, whole)) {
                starts.push_back(at);
            }
            starts.push_back(whole);
            std::size_t low = 0;                   // the characters before starts[low] convert
            std::size_t high = starts.size() - 2;  // those up to starts[high + 1] do not
            while (low < high) {
                const std::size_t middle = low + (high - low) / 2;
                std::string scratch;
                if (convert(bytes.substr(0, starts[middle + 1]), scratch)) {
                    low = middle + 1;
                } else {
                    high = middle;
                }
            }
            convert(bytes.substr(0, starts[low]), out);
            return {Decoded::Fault::Bad, first + starts[low]};
        }
        if (whole < bytes.size()) {
            if (last) {
                return {Decoded::Fault::CutOff, first + whole};
            }
            carried_ = bytes.substr(whole);
        }
        return {};
    }

private:
    // The UTF-8 of `bytes`, whole characters, appended to `out`; false where some are not
    // in the code page.
    bool convert(std::string_view bytes, std::string& out) {
        if (bytes.empty()) {
            return true;
        }
        const int size = static_cast<int>(bytes.size());
        wide_.resize(bytes.size());
        const int made = MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, bytes.data(), size,
                                             wide_.data(), size);
        if (made <= 0) {
            return false;
        }
        AppendUtf16(out, wide_.data(), static_cast<std::size_t>(made));
        return true;
    }

    UINT codePage_;
    CharacterBytes bytes_;
    std::wstring wide_;
    std::string carried_;
    std::uint64_t seen_ = 0;
};

class CodePageEncoder : public TextEncoder {
public:
    explicit CodePageEncoder(UINT codePage) : codePage_(codePage) {}

    Encoded encode(std::string_view utf8, std::string& out) override {
        wide_.clear();
        for (std::size_t at = 0; at < utf8.size();) {
            appendUnits(text_codec::NextUtf8(utf8, at), wide_);
        }
        BOOL defaulted = FALSE;
        const std::size_t start = out.size();
        if (put(wide_, out, &defaulted) && !defaulted) {
            return {0, utf8.size()};
        }
        out.resize(start);
        // Some character is not in the code page: each is made apart, to be told and written
        // as one '?' (a character of two UTF-16 units too).
        Encoded encoded{0, utf8.size()};
        for (std::size_t at = 0; at < utf8.size();) {
            const std::size_t character = at;
            std::wstring units;
            appendUnits(text_codec::NextUtf8(utf8, at), units);
            defaulted = FALSE;
            const std::size_t before = out.size();
            if (!put(units, out, &defaulted) || defaulted) {
                out.resize(before);
                out += '?';
                if (encoded.unheld++ == 0) {
                    encoded.firstUnheld = character;
                }
            }
        }
        return encoded;
    }

private:
    static void appendUnits(char32_t c, std::wstring& units) {
        if (c >= 0x10000) {
            units += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += static_cast<wchar_t>(c);
        }
    }

    // `units` in the code page appended to `out`; `defaulted` says whether some had no bytes.
    // GB18030 holds every character, and takes no default (nor any flag).
    bool put(const std::wstring& units, std::string& out, BOOL* defaulted) {
        if (units.empty()) {
            return true;
        }
        const bool all = codePage_ == kGb18030;
        const int count = static_cast<int>(units.size());
        const std::size_t start = out.size();
        out.resize(start + 4 * units.size());
        const int made = WideCharToMultiByte(
            codePage_, all ? 0 : WC_NO_BEST_FIT_CHARS, units.data(), count, out.data() + start,
            static_cast<int>(out.size() - start), all ? nullptr : "?", all ? nullptr : defaulted);
        out.resize(start + static_cast<std::size_t>(made > 0 ? made : 0));
        return made > 0;
    }

    UINT codePage_;
    std::wstring wide_;
};

// The code page of a name the system has, or 0.
UINT CodePage(const text_codec::Encoding& encoding) {
    return encoding.codePage != 0 && IsValidCodePage(encoding.codePage) != 0 ? encoding.codePage
                                                                             : 0;
}

}  // namespace

std::unique_ptr<TextDecoder> OpenTextDecoder(std::string_view encoding) {
    const text_codec::Encoding* found = text_codec::Find(encoding);
    if (found == nullptr) {
        return nullptr;
    }
    if (found->form != text_codec::Form::System) {
        return text_codec::OpenUnicodeDecoder(found->form);
    }
    const UINT codePage = CodePage(*found);
    return codePage != 0 ? std::make_unique<CodePageDecoder>(codePage) : nullptr;
}

std::unique_ptr<TextEncoder> OpenTextEncoder(std::string_view encoding) {
    const text_codec::Encoding* found = text_codec::Find(encoding);
    if (found == nullptr) {
        return nullptr;
    }
    if (found->form != text_codec::Form::System) {
        return text_codec::OpenUnicodeEncoder(found->form);
    }
    const UINT codePage = CodePage(*found);
    return codePage != 0 ? std::make_unique<CodePageEncoder>(codePage) : nullptr;
}

}  // namespace vantrel::platform
