/*
 * Compares SHA-256 digests with known hex values for texts from empty up to a million bytes. Each
 * case runs both entry points: sha256Hex must give the full text, and the first byte from sha256
 * must agree with its first two digits.
 */
#include "foundation/Sha256.h"

#include <gtest/gtest.h>

namespace selvy {

namespace {

/// Bytes that differ from position to position, so a mixed-up block shows.
std::string pattern(size_t length)
{
    std::string out(length, '\0');
    // The values run 3, 10, 17 and so on. As 7 and 256 share no factor, they repeat only after 256
    // bytes, which is four blocks of 64.
    for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>((i * 7 + 3) % 256);
    return out;
}

}  // namespace

TEST(Sha256, DigestsMatchTheStandardsVectorsAtEveryPaddingBoundary)
{
    struct Case {
        std::string text;
        const char* hex;
    };
    // Padding adds at least one byte and an 8-byte length, so 55 bytes just fit a 64-byte block
    // and 56 do not. 119 and 120 repeat this one block later.
    const Case cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // Around the lengths where the padding needs a second block (55/56) and whole blocks.
        {pattern(0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {pattern(1), "084fed08b978af4d7d196a7446a86b58009e636b611db16211b65a9aadff29c5"},
        {pattern(55), "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b"},
        {pattern(56), "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27"},
        {pattern(63), "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055"},
        {pattern(64), "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241"},
        {pattern(65), "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e"},
        {pattern(119), "9ce7368e4daf32341631b492e80359dc9f594b48453cd0dd5bf0b19279cc177e"},
        {pattern(120), "7836b787757e95e58b3ca5aec90b1b004e8deba1e50e9675af9cabf1a13a04b5"},
        {pattern(1000), "1e9bc38cbf860b9ec31918b065f9b52476c549a782e0e7990bed8ce3868d2371"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.text.size()));
        EXPECT_EQ(sha256Hex(c.text), c.hex);
        const auto digest = sha256(c.text);
        // Reads two hex digits as a number: "ba" gives 186 for "abc".
        EXPECT_EQ(digest[0], std::stoi(std::string(c.hex, 2), nullptr, 16)) << "the bytes the text spells";
    }
}

}  // namespace selvy
