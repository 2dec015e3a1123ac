// The encodings through iconv: the system's own tables, the C library's on Linux.
#include <iconv.h>

#include <cerrno>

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

class IconvDecoder : public TextDecoder {
public:
    explicit IconvDecoder(const char* from) : iconv_("UTF-8", from) {}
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
        const int error = iconv_.convert(rest, out);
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
    Iconv iconv_;
    std::string carried_;
    std::uint64_t seen_ = 0;
};

class IconvEncoder : public TextEncoder {
public:
    explicit IconvEncoder(const char* to) : iconv_(to, "UTF-8") {}
    [[nodiscard]] bool ok() const { return iconv_.ok(); }

    Encoded encode(std::string_view utf8, std::string& out) override {
        Encoded encoded{0, utf8.size()};
        std::string_view rest = utf8;
        while (iconv_.convert(rest, out) == EILSEQ && !rest.empty()) {
            // A character the encoding has no bytes for.
            if (encoded.unheld++ == 0) {
                encoded.firstUnheld = utf8.size() - rest.size();
            }
            out += '?';
            std::size_t at = 0;
            text_codec::NextUtf8(rest, at);
            rest.remove_prefix(at);
        }
        return encoded;
    }

private:
    Iconv iconv_;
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
    auto decoder = std::make_unique<IconvDecoder>(found->iconvName);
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
    auto encoder = std::make_unique<IconvEncoder>(found->iconvName);
    return encoder->ok() ? std::move(encoder) : nullptr;
}

}  // namespace vantrel::platform
