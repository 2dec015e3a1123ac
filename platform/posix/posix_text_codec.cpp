// The encodings through iconv: the system's own tables, the C library's on Linux.
#include <iconv.h>

#include <array>
#include <cerrno>
#include <string>

#include "platform/text_codec.h"

namespace vantrel::platform {
namespace {

// An iconv descriptor, closed with its owner.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) {
            iconv_close(cd_);
        }
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    [[nodiscard]] bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // As much of `in` as converts, at the end of `out`; `in` is moved past it. The error
    // number that stopped it, 0 when all was taken.
    int convert(std::string_view& in, std::string& out) {
        // Room for every byte as three of UTF-8, or two bytes of a code page for one of UTF-8.
        char* from = const_cast<char*>(in.data());
        std::size_t left = in.size();
        for (;;) {
            const std::size_t start = out.size();
            out.resize(start + 3 * left + 16);
            char* to = out.data() + start;
            std::size_t room = out.size() - start;
            const std::size_t done = iconv(cd_, &from, &left, &to, &room);
            out.resize(out.size() - room);
            if (done != static_cast<std::size_t>(-1) || errno != E2BIG) {
                const int error = done == static_cast<std::size_t>(-1) ? errno : 0;
                in.remove_prefix(in.size() - left);
                return error;
            }
        }
    }

private:
    iconv_t cd_;
};

// The bytes from 0x80 to 0x9F that a code page of one byte a character leaves undefined, as
// iconv reads them; none for another.
std::array<bool, 32> UndefinedControls(const text_codec::Encoding& encoding) {
    std::array<bool, 32> undefined{};
    Iconv probe("UTF-8", encoding.iconvName);
    for (std::size_t b = 0; encoding.controls && probe.ok() && b < undefined.size(); ++b) {
        const char byte = static_cast<char>(0x80 + b);
        std::string_view in(&byte, 1);
        std::string out;
        undefined[b] = probe.convert(in, out) == EILSEQ;
    }
    return undefined;
}

class IconvDecoder : public TextDecoder {
public:
    explicit IconvDecoder(const text_codec::Encoding& encoding)
        : iconv_("UTF-8", encoding.iconvName), controls_(UndefinedControls(encoding)) {}
    [[nodiscard]] bool ok() const { return iconv_.ok(); }

    Decoded decode(std::string_view bytes, std::string& out, bool last) override {
        // A character the last block cut off is finished first, by as little of this one.
        std::string joined;
        if (!carried_.empty()) {
            joined = carried_;
            joined.append(bytes);
            bytes = joined;
        }
        const std::uint64_t first = seen_ - carried_.size();
        seen_ += bytes.size() - carried_.size();
        carried_.clear();
        std::string_view rest = bytes;
        int error = iconv_.convert(rest, out);
        while (error == EILSEQ && IsControl(rest.front())) {
            text_codec::AppendUtf8(out, static_cast<unsigned char>(rest.front()));
            rest.remove_prefix(1);
            error = iconv_.convert(rest, out);
        }
        const std::uint64_t at = first + (bytes.size() - rest.size());
        if (error == EILSEQ) {
            return {Decoded::Fault::Bad, at};
        }
        if (error == EINVAL) {
            if (last) {
                return {Decoded::Fault::CutOff, at};
            }
            carried_ = rest;
        }
        return {};
    }

private:
    bool IsControl(char byte) const {
        const unsigned b = static_cast<unsigned char>(byte);
        return b >= 0x80 && b < 0xA0 && controls_[b - 0x80];
    }

    Iconv iconv_;
    std::array<bool, 32> controls_;
    std::string carried_;
    std::uint64_t seen_ = 0;
};

class IconvEncoder : public TextEncoder {
public:
    explicit IconvEncoder(const text_codec::Encoding& encoding)
        : iconv_(encoding.iconvName, "UTF-8"), controls_(UndefinedControls(encoding)) {}
    [[nodiscard]] bool ok() const { return iconv_.ok(); }

    Encoded encode(std::string_view utf8, std::string& out) override {
        Encoded encoded{0, utf8.size()};
        std::string_view rest = utf8;
        while (iconv_.convert(rest, out) == EILSEQ && !rest.empty()) {
            std::size_t at = 0;
            const char32_t c = text_codec::NextUtf8(rest, at);
            if (c >= 0x80 && c < 0xA0 && controls_[c - 0x80]) {
                out += static_cast<char>(c);
            } else {
                // A character the encoding has no bytes for.
                if (encoded.unheld++ == 0) {
                    encoded.firstUnheld = utf8.size() - rest.size();
                }
                out += '?';
            }
            rest.remove_prefix(at);
        }
        return encoded;
    }

private:
    Iconv iconv_;
    std::array<bool, 32> controls_;
};

}  // namespace

std::unique_ptr<TextDecoder> OpenTextDecoder(std::string_view encoding) {
    const text_codec::Encoding* found = text_codec::Find(encoding);
    if (found == nullptr) {
        return nullptr;
    }
    if (found->form != text_codec::Form::System) {
        return text_codec::OpenUnicodeDecoder(found->form);
    }
    auto decoder = std::make_unique<IconvDecoder>(*found);
    return decoder->ok() ? std::move(decoder) : nullptr;
}

std::unique_ptr<TextEncoder> OpenTextEncoder(std::string_view encoding) {
    const text_codec::Encoding* found = text_codec::Find(encoding);
    if (found == nullptr) {
        return nullptr;
    }
    if (found->form != text_codec::Form::System) {
        return text_codec::OpenUnicodeEncoder(found->form);
    }
    auto encoder = std::make_unique<IconvEncoder>(*found);
    return encoder->ok() ? std::move(encoder) : nullptr;
}

}  // namespace vantrel::platform
