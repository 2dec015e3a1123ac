// MD5, SHA-1 and RC4, as encrypted Excel 97-2003 workbooks use them: the two digests make the
// keys from a password, RC4 decrypts the records with them. Bytes go in and out as strings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::plan {

// The 16 bytes of the MD5 digest of `bytes`.
std::string Md5(std::string_view bytes);
// The 20 bytes of the SHA-1 digest of `bytes`.
std::string Sha1(std::string_view bytes);

// The RC4 keystream of a key of 1 to 256 bytes, given out one byte after another.
class Rc4 {
public:
    explicit Rc4(std::string_view key);
    unsigned char next();
    // Each of the `n` bytes at `data` combined with the next byte of the keystream.
    void apply(unsigned char* data, std::size_t n);
    void skip(std::size_t n);

private:
    std::array<unsigned char, 256> s_{};
    unsigned char i_ = 0;
    unsigned char j_ = 0;
};

}  // namespace vantrel::plan
