/*
 * Makes random identifiers and converts them to and from their 36-character text. `parse` and
 * `text` share one layout, two hexadecimal digits per byte in array order, so what `text` writes
 * `parse` reads back to the same bytes.
 */
#include "foundation/Uuid.h"

#include <cerrno>
#include <random>
#include <sys/random.h>

namespace selvy {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isDashPosition(size_t i)
{
    return i == 8 || i == 13 || i == 18 || i == 23;
}

}  // namespace

Uuid Uuid::random()
{
    Uuid uuid;
    // The kernel's random source, as a crypto library would seed itself from; 16 bytes never
    // come back short once it is ready.
    ssize_t got = 0;
    // A signal can interrupt the wait for the random source; only that failure is retried.
    do {
        got = getrandom(uuid.bytes.data(), uuid.bytes.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(uuid.bytes.size())) {
        // The source is not available; identities only need to be distinct.
        std::random_device device;
        for (auto& byte : uuid.bytes) byte = static_cast<uint8_t>(device());
    }
    // The high half of byte 6 holds the version: 0xAB becomes 0x4B.
    uuid.bytes[6] = static_cast<uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);
    // The top two bits of byte 8 become 10, the standard variant: 0xFF becomes 0xBF.
    uuid.bytes[8] = static_cast<uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);
    return uuid;
}

std::optional<Uuid> Uuid::parse(std::string_view text)
{
    if (text.size() != 36) return std::nullopt;
    Uuid uuid;
    size_t byte = 0;
    for (size_t i = 0; i < text.size();) {
        if (isDashPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        // Groups between dashes have even lengths, so a pair never straddles a dash, and the last
        // one starts at 34. With the length checked above, `i + 1` stays in range and exactly 16
        // bytes are filled.
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        uuid.bytes[byte++] = static_cast<uint8_t>(high * 16 + low);
        i += 2;
    }
    return uuid;
}

std::string Uuid::text() const
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) result += '-';
        result += digits[bytes[i] >> 4];
        result += digits[bytes[i] & 0x0F];
    }
    return result;
}

size_t hashValue(const Uuid& uuid)
{
    // The explicit length makes zero bytes count instead of ending the view.
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(uuid.bytes.data()), uuid.bytes.size()));
}

}  // namespace selvy
