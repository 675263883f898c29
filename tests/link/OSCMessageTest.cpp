// OSC 1.0 messages: the byte vectors of encoding and the table of decodings.
#include "link/OSCClient.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace selvy::link {

// Kept in the message's own namespace so that GoogleTest finds it by argument-dependent lookup. It
// prints the address and the argument count only, so two messages that differ just in an
// argument's value look alike in a failure.
void PrintTo(const OSCClient::Message& message, std::ostream* out)
{
    *out << message.address << " (" << message.args.size() << " arguments)";
}

}  // namespace selvy::link

namespace {

using selvy::link::OSCClient;
using Bytes = std::vector<uint8_t>;
using Message = OSCClient::Message;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The left operand is taken by value, so in a chain such as `bytesOf("/a") + nuls(2) +
// bytesOf(",s")` the growing temporary is handed on and only the right operand's bytes are copied.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Spells out the padding of an OSC string: at least one NUL, then up to a multiple of four. "/a"
// takes two, "/abc" takes four. The parentheses matter, since braces would ask for a list of two
// elements instead of `count` zeros.
Bytes nuls(size_t count) { return Bytes(count, 0); }

// Each case is used in both directions, so `bytes` must be exactly what `encode` writes and also
// decode back to `message`.
struct EncodeCase {
    const char* label;
    Message message;
    Bytes bytes;
};

void PrintTo(const EncodeCase& c, std::ostream* out) { *out << c.label; }

const std::vector<EncodeCase>& encodeCases()
{
    // The sums behind the first two: "/selvy/ping" is 11 characters and 1 NUL, "," takes 3 more,
    // 12 + 4 = 16 bytes. "/selvy/dialog" is 13 and 3, ",s" is 2 and 2, "{}" is 2 and 2, 16 + 4 + 4
    // = 24 bytes.
    static const std::vector<EncodeCase> cases = {
        {"ping without arguments is sixteen bytes", Message{"/selvy/ping", {}},
         bytesOf("/selvy/ping") + nuls(1) + bytesOf(",") + nuls(3)},
        {"dialog with one string is twenty four bytes", Message{"/selvy/dialog", {std::string("{}")}},
         bytesOf("/selvy/dialog") + nuls(3) + bytesOf(",s") + nuls(2) + bytesOf("{}") + nuls(2)},
        {"empty string takes four NULs", Message{"/a", {std::string()}}, bytesOf("/a") + nuls(2) + bytesOf(",s") + nuls(2) + nuls(4)},
        {"four byte string takes four more NULs", Message{"/a", {std::string("abcd")}},
         bytesOf("/a") + nuls(2) + bytesOf(",s") + nuls(2) + bytesOf("abcd") + nuls(4)},
        {"three byte string takes one NUL", Message{"/a", {std::string("abc")}},
         bytesOf("/a") + nuls(2) + bytesOf(",s") + nuls(2) + bytesOf("abc") + nuls(1)},
        {"int minus one is all ones", Message{"/a", {int32_t{-1}}}, bytesOf("/a") + nuls(2) + bytesOf(",i") + nuls(2) + Bytes{0xFF, 0xFF, 0xFF, 0xFF}},
        {"int one is big endian", Message{"/a", {int32_t{1}}}, bytesOf("/a") + nuls(2) + bytesOf(",i") + nuls(2) + Bytes{0, 0, 0, 1}},
        {"float one is the IEEE pattern", Message{"/a", {1.0f}}, bytesOf("/a") + nuls(2) + bytesOf(",f") + nuls(2) + Bytes{0x3F, 0x80, 0, 0}},
        {"int float string tags take eight bytes", Message{"/a", {int32_t{2}, 0.5f, std::string("x")}},
         bytesOf("/a") + nuls(2) + bytesOf(",ifs") + nuls(4) + Bytes{0, 0, 0, 2} + Bytes{0x3F, 0, 0, 0} + bytesOf("x") + nuls(3)},
        {"address of four bytes takes four NULs", Message{"/abc", {}}, bytesOf("/abc") + nuls(4) + bytesOf(",") + nuls(3)},
    };
    return cases;
}

class OSCEncoding : public testing::TestWithParam<EncodeCase> {};

TEST_P(OSCEncoding, WritesTheExactBytes)
{
    EXPECT_EQ(GetParam().message.encode(), GetParam().bytes);
}

TEST_P(OSCEncoding, DecodesBackToTheSameMessage)
{
    EXPECT_EQ(Message::decode(GetParam().bytes), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Vectors, OSCEncoding, testing::ValuesIn(encodeCases()), selvy::test::LabelName{});

// `expected` keeps two outcomes apart: nullopt when the bytes give no message at all, and a
// message with an empty argument list when the address is readable but no usable type tags follow
// it.
struct DecodeCase {
    const char* label;
    Bytes bytes;
    std::optional<Message> expected;
};

void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.label; }

const std::vector<DecodeCase>& decodeCases()
{
    // Eight bytes of address and tags promising an int and a string. The case that uses it adds
    // only two of the int's four bytes, and the whole message is refused, not returned with fewer
    // arguments.
    const Bytes tagsIS = bytesOf("/a") + nuls(2) + bytesOf(",is") + nuls(1);
    // In ",sbs" the first tag reads "one", the unknown `b` stops the reading, and "two" is not
    // returned although its tag is known. In the UTF-8 case 0xFF can't start a character and 0xC3
    // lacks its second byte, so each becomes U+FFFD, the bytes EF BF BD.
    static const std::vector<DecodeCase> cases = {
        {"no bytes is nothing", Bytes{}, std::nullopt},
        {"bytes without a NUL are nothing", bytesOf("/selvy/ping"), std::nullopt},
        {"lone padded address has no arguments", bytesOf("/ab") + nuls(1), Message{"/ab", {}}},
        {"address without padding has no arguments", bytesOf("/abc") + nuls(1), Message{"/abc", {}}},
        {"bytes not starting with a comma give no arguments", bytesOf("/a") + nuls(2) + bytesOf("xs") + nuls(2) + bytesOf("q") + nuls(3),
         Message{"/a", {}}},
        {"type tags without NUL give no arguments", bytesOf("/a") + nuls(2) + bytesOf(",sss"), Message{"/a", {}}},
        {"comma alone gives no arguments", bytesOf("/a") + nuls(2) + bytesOf(",") + nuls(3), Message{"/a", {}}},
        {"int cut short is nothing", tagsIS + Bytes{0, 1}, std::nullopt},
        {"float cut short is nothing", bytesOf("/a") + nuls(2) + bytesOf(",f") + nuls(2) + Bytes{0x3F, 0x80, 0}, std::nullopt},
        {"string without NUL is nothing", bytesOf("/a") + nuls(2) + bytesOf(",s") + nuls(2) + bytesOf("abcd"), std::nullopt},
        {"string past the end is nothing", bytesOf("/a") + nuls(2) + bytesOf(",s") + nuls(2), std::nullopt},
        {"unknown tag ends the list", bytesOf("/a") + nuls(2) + bytesOf(",sbs") + nuls(4) + bytesOf("one") + nuls(1) + Bytes{0, 0, 0, 4} +
                                         bytesOf("two") + nuls(1),
         Message{"/a", {std::string("one")}}},
        {"bytes after the last argument are ignored", bytesOf("/a") + nuls(2) + bytesOf(",i") + nuls(2) + Bytes{0, 0, 0, 7} + bytesOf("junk"),
         Message{"/a", {int32_t{7}}}},
        {"invalid UTF8 becomes replacement characters", Bytes{'/', 0xFF, 0, 0} + bytesOf(",s") + nuls(2) + Bytes{'a', 0xC3, 0, 0},
         Message{"/\xEF\xBF\xBD", {std::string("a\xEF\xBF\xBD")}}},
        {"negative int reads signed", bytesOf("/a") + nuls(2) + bytesOf(",i") + nuls(2) + Bytes{0xFF, 0xFF, 0xFF, 0xFE}, Message{"/a", {int32_t{-2}}}},
    };
    return cases;
}

class OSCDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(OSCDecoding, ReadsWhatTheBytesHold)
{
    EXPECT_EQ(Message::decode(GetParam().bytes), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, OSCDecoding, testing::ValuesIn(decodeCases()), selvy::test::LabelName{});

TEST(OSCRoundTrip, RandomMessagesDecodeToThemselves)
{
    // A fixed seed, so a failing round comes back under the same number when the same build runs
    // again.
    std::mt19937 random(12);
    for (int round = 0; round < 500; ++round) {
        // The address is 7 to 15 characters long, which meets each remainder of four. With 0 to 5
        // arguments the tag string has 1 to 6 characters and fills four or eight bytes.
        Message message{"/selvy/" + std::string(random() % 9, 'x'), {}};
        const int count = static_cast<int>(random() % 6);
        for (int i = 0; i < count; ++i) {
            switch (random() % 3) {
            case 0: message.args.emplace_back(static_cast<int32_t>(random())); break;
            // Finite by construction, at most 99999 / 7. A NaN would be unequal to itself and fail
            // the comparison even after a perfect round trip.
            case 1: message.args.emplace_back(static_cast<float>(random() % 100000) / 7.0f); break;
            // Letters only: a NUL inside the string would end it early in decoding, and invalid
            // UTF-8 would come back replaced. The length runs from 0 to 10, so the empty string
            // occurs too.
            default: message.args.emplace_back(std::string(random() % 11, static_cast<char>('a' + random() % 26))); break;
            }
        }
        const Bytes bytes = message.encode();
        ASSERT_EQ(bytes.size() % 4, 0u);
        ASSERT_EQ(Message::decode(bytes), message) << "round " << round;
    }
}

}  // namespace
