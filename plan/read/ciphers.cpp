#include "plan/read/ciphers.h"

#include <utility>

namespace vantrel::plan {
namespace {

std::uint32_t RotateLeft(std::uint32_t x, unsigned n) {
    return x << n | x >> (32 - n);
}

// The message padded as both digests pad it: a 1 bit, zeros, and its length in bits in the
// last 8 bytes of a 64-byte block, little-endian for MD5 and big-endian for SHA-1.
std::string Padded(std::string_view bytes, bool bigEndian) {
    std::string out(bytes);
    out += '\x80';
    out.resize((out.size() + 8 + 63) / 64 * 64, '\0');
    const std::uint64_t bits = std::uint64_t{bytes.size()} * 8;
    for (std::size_t i = 0; i < 8; ++i) {
        out[out.size() - 8 + (bigEndian ? 7 - i : i)] = static_cast<char>(bits >> (8 * i) & 0xFF);
    }
    return out;
}

constexpr std::uint32_t kMd5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
constexpr unsigned kMd5Shifts[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

}  // namespace

std::string Md5(std::string_view bytes) {
    std::uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    const std::string message = Padded(bytes, false);
    for (std::size_t block = 0; block < message.size(); block += 64) {
        std::uint32_t m[16];
        for (std::size_t i = 0; i < 16; ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(message.data() + block + 4 * i);
            m[i] = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                   std::uint32_t{p[3]} << 24;
        }
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
        for (unsigned i = 0; i < 64; ++i) {
            std::uint32_t f = 0;
            unsigned g = 0;
            switch (i / 16) {
                case 0:
                    f = (b & c) | (~b & d);
                    g = i;
                    break;
                case 1:
                    f = (d & b) | (~d & c);
                    g = (5 * i + 1) % 16;
                    break;
                case 2:
                    f = b ^ c ^ d;
                    g = (3 * i + 5) % 16;
                    break;
                default:
                    f = c ^ (b | ~d);
                    g = (7 * i) % 16;
                    break;
            }
            const std::uint32_t rotated =
                RotateLeft(a + f + kMd5Sines[i] + m[g], kMd5Shifts[i / 16][i % 4]);
            a = d;
            d = c;
            c = b;
            b += rotated;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
    }
    std::string out;
    for (const std::uint32_t word : h) {
        for (unsigned i = 0; i < 4; ++i) {
            out += static_cast<char>(word >> (8 * i) & 0xFF);
        }
    }
    return out;
}

std::string Sha1(std::string_view bytes) {
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const std::string message = Padded(bytes, true);
    for (std::size_t block = 0; block < message.size(); block += 64) {
        std::uint32_t w[80];
        for (std::size_t i = 0; i < 16; ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(message.data() + block + 4 * i);
            w[i] = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                   std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
        }
        for (std::size_t i = 16; i < 80; ++i) {
            w[i] = RotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        }
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (unsigned i = 0; i < 80; ++i) {
            std::uint32_t f = 0;
            std::uint32_t k = 0;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const std::uint32_t t = RotateLeft(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = RotateLeft(b, 30);
            b = a;
            a = t;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::string out;
    for (const std::uint32_t word : h) {
        for (int i = 3; i >= 0; --i) {
            out += static_cast<char>(word >> (8 * i) & 0xFF);
        }
    }
    return out;
}

Rc4::Rc4(std::string_view key) {
    for (std::size_t i = 0; i < 256; ++i) {
        s_[i] = static_cast<unsigned char>(i);
    }
    if (key.empty()) {
        return;  // no key is ever empty here; the identity keeps it defined all the same
    }
    unsigned char j = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        j = static_cast<unsigned char>(j + s_[i] + static_cast<unsigned char>(key[i % key.size()]));
        std::swap(s_[i], s_[j]);
    }
}

unsigned char Rc4::next() {
    ++i_;
    j_ = static_cast<unsigned char>(j_ + s_[i_]);
    std::swap(s_[i_], s_[j_]);
    return s_[static_cast<unsigned char>(s_[i_] + s_[j_])];
}

void Rc4::apply(unsigned char* data, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        data[k] ^= next();
    }
}

void Rc4::skip(std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        next();
    }
}

}  // namespace vantrel::plan
