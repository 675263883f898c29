/*
 * Converts an OSC message to and from the bytes of a datagram. Encoding writes the address, then
 * the tag string, then the argument data, so a reader knows an argument's type before it reaches
 * the bytes. Decoding walks the same three parts, checking its position against the end of the
 * data before it reads an argument. Both directions rely on each part starting at a multiple of
 * four bytes from the start of the buffer.
 */
#include "link/OSCClient.h"

#include "foundation/Text.h"

#include <bit>
#include <cstring>

namespace selvy::link {

namespace {

// Padding is counted from the start of `out`, not of `text`, so `out` must already hold a multiple
// of four bytes. "abc" takes 4 bytes, while "abcd" takes 8 because its NUL opens a new group.
void appendOSCString(std::vector<uint8_t>& out, std::string_view text)
{
    out.insert(out.end(), text.begin(), text.end());
    // At least one NUL, then more up to a multiple of four.
    do {
        out.push_back(0);
    } while (out.size() % 4 != 0);
}

void appendBigEndian(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t readBigEndian(std::span<const uint8_t> bytes, size_t offset)
{
    // Each byte is widened before its shift, as a plain `int` could overflow when shifted by 24.
    return (uint32_t{bytes[offset]} << 24) | (uint32_t{bytes[offset + 1]} << 16) | (uint32_t{bytes[offset + 2]} << 8) |
           uint32_t{bytes[offset + 3]};
}

/// The first NUL at or after `from`; absent when the data holds none there.
std::optional<size_t> nulFrom(std::span<const uint8_t> bytes, size_t from)
{
    for (size_t i = from; i < bytes.size(); ++i)
        if (bytes[i] == 0) return i;
    return std::nullopt;
}

/// The bytes as text, every invalid UTF-8 sequence replaced by U+FFFD.
std::string oscText(std::span<const uint8_t> bytes, size_t from, size_t to)
{
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()) + from, to - from);
    if (Text::isValidUtf8(raw)) return std::string(raw);
    return Text::fromCodePoints(Text::codePoints(raw));
}

/// Where the data after a NUL-terminated string ending at `nul` continues: past its padding.
size_t pastPadding(size_t nul) { return (nul + 4) / 4 * 4; }

}  // namespace

std::vector<uint8_t> OSCClient::Message::encode() const
{
    std::vector<uint8_t> out;
    appendOSCString(out, address);
    std::string tags = ",";
    for (const Arg& arg : args) tags.push_back(std::holds_alternative<int32_t>(arg) ? 'i' : std::holds_alternative<float>(arg) ? 'f' : 's');
    appendOSCString(out, tags);
    for (const Arg& arg : args) {
        if (const auto* i = std::get_if<int32_t>(&arg))
            appendBigEndian(out, static_cast<uint32_t>(*i));
        else if (const auto* f = std::get_if<float>(&arg))
            appendBigEndian(out, std::bit_cast<uint32_t>(*f));
        else
            appendOSCString(out, std::get<std::string>(arg));
    }
    return out;
}

std::optional<OSCClient::Message> OSCClient::Message::decode(std::span<const uint8_t> bytes)
{
    const size_t n = bytes.size();
    const std::optional<size_t> addressEnd = nulFrom(bytes, 0);
    if (n == 0 || !addressEnd) return std::nullopt;
    Message message{.address = oscText(bytes, 0, *addressEnd), .args = {}};

    const size_t tagsStart = pastPadding(*addressEnd);
    // An address without a tag string still counts as a message, with no arguments.
    if (tagsStart >= n || bytes[tagsStart] != ',') return message;
    const std::optional<size_t> tagsEnd = nulFrom(bytes, tagsStart);
    if (!tagsEnd) return message;

    // A NUL at byte 10 puts the data at 12, a NUL at byte 12 puts it at 16. The result can lie
    // beyond `n` when the last padding is missing.
    size_t offset = pastPadding(*tagsEnd);
    for (size_t t = tagsStart + 1; t < *tagsEnd; ++t) {
        const uint8_t tag = bytes[t];
        if (tag == 'i' || tag == 'f') {
            // The order matters: with `offset` past `n`, the unsigned `n - offset` would wrap to a
            // huge value and pass as enough bytes.
            if (offset > n || n - offset < 4) return std::nullopt;
            const uint32_t word = readBigEndian(bytes, offset);
            if (tag == 'i')
                message.args.emplace_back(static_cast<int32_t>(word));
            else
                message.args.emplace_back(std::bit_cast<float>(word));
            offset += 4;
        } else if (tag == 's') {
            if (offset >= n) return std::nullopt;
            const std::optional<size_t> end = nulFrom(bytes, offset);
            if (!end) return std::nullopt;
            message.args.emplace_back(oscText(bytes, offset, *end));
            offset = pastPadding(*end);
        } else {
            // The data size of an unknown tag cannot be told, so later arguments cannot be
            // located; those already read are kept.
            break;
        }
    }
    return message;
}

}  // namespace selvy::link
