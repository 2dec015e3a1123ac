// MD5, SHA-1 and RC4 against their published test vectors, with messages whose lengths fall on
// either side of where the padding takes a block of its own.
#include "plan/read/ciphers.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::plan {
namespace {

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        out += digits[u >> 4];
        out += digits[u & 15];
    }
    return out;
}

TEST(Digests, GiveThePublishedValues) {
    struct Case {
        std::string message;
        const char* md5;
        const char* sha1;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"a", "0cc175b9c0f1b6a831c399e269772661", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0",
         "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b",
         "32d10c7b8cf96570ca04ce37f2a19d84240d3a89"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f", "761c457bf73b14d27e9e9265c46f4b4dda11f940"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "8215ef0796a20bcaaae116d3876c664a", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        // The length still fits the last block, then no longer does, then fills it.
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65",
         "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218",
         "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {std::string(63, 'a'), "b06521f39153d618550606be297466d5",
         "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367",
         "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {std::string(1'000'000, 'a'), "7707d6ae4e027c70eea2a935c2296f21",
         "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.substr(0, 20) + " (" + std::to_string(c.message.size()) + ")");
        EXPECT_EQ(Hex(Md5(c.message)), c.md5);
        EXPECT_EQ(Hex(Sha1(c.message)), c.sha1);
    }
}

TEST(Rc4, GivesThePublishedKeystream) {
    struct Case {
        const char* key;
        std::string plain;
        const char* cipher;
    };
    for (const Case& c :
         {Case{"Key", "Plaintext", "bbf316e8d940af0ad3"}, Case{"Wiki", "pedia", "1021bf0420"},
          Case{"Secret", "Attack at dawn", "45a01f645fc35b383552544b9bf5"}}) {
        SCOPED_TRACE(c.key);
        std::string bytes = c.plain;
        Rc4(c.key).apply(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
        EXPECT_EQ(Hex(bytes), c.cipher);
        Rc4(c.key).apply(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
        EXPECT_EQ(bytes, c.plain) << "the same keystream decrypts";
    }

    // A 40-bit key, at the offsets where a skipped part of the keystream ends.
    const std::string key("\x01\x02\x03\x04\x05", 5);
    const auto keystream = [&](std::size_t offset) {
        Rc4 rc4(key);
        rc4.skip(offset);
        std::string out(16, '\0');
        rc4.apply(reinterpret_cast<unsigned char*>(out.data()), out.size());
        return Hex(out);
    };
    EXPECT_EQ(keystream(0), "b2396305f03dc027ccc3524a0a1118a8");
    EXPECT_EQ(keystream(16), "6982944f18fc82d589c403a47a0d0919");
    EXPECT_EQ(keystream(1024), "30abbcc7c20b01609f23ee2d5f6bb7df");
    EXPECT_EQ(keystream(4080), "068326a2118416d21f9d04b2cd1ca050");
}

}  // namespace
}  // namespace vantrel::plan
