/*
 * Retunes the pitch device in a set's XML in both places that hold the pitch: its float parameter
 * and the plugin's saved state. That state is nested, hexadecimal text around a property list
 * around Base64 around raw bytes, so `setPitchState` unwraps it layer by layer, overwrites four
 * bytes and wraps everything up again. Each layer is checked on the way in and the XML changes
 * only after the last check, so an unexpected form leaves it as it was. The two setters do not
 * depend on each other.
 */
#include "merger/AUPitchDevice.h"

#include "foundation/NumberFormat.h"
#include "foundation/Resources.h"
#include "foundation/Text.h"
#include "liveset/XMLElement.h"
#include "music/SetNumbers.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <fstream>
#include <sstream>

namespace selvy::AUPitchDevice {

namespace {

constexpr std::string_view kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Counted in the decoded state bytes, not in the Base64 or hexadecimal text.
constexpr size_t kCentsOffset = 24;

/// Base64 decoding that skips every character outside the alphabet (a property list breaks
/// and indents its data); absent when what is left cannot be whole bytes.
std::optional<std::vector<uint8_t>> fromBase64(std::string_view text)
{
    std::vector<uint8_t> bytes;
    uint32_t buffer = 0;
    int bits = 0;
    size_t symbols = 0;
    for (char c : text) {
        const size_t value = kBase64.find(c);
        if (value == std::string_view::npos) continue;
        ++symbols;
        // Older bits may shift out of the top, since only the low `bits` bits still wait to be
        // written. Four symbols run through 6, 12, 10 and 8 waiting bits and give three bytes.
        buffer = (buffer << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    // The "=" padding was skipped and not counted. Two symbols left over give one byte and three
    // give two, but a single one holds only six bits.
    if (symbols % 4 == 1) return std::nullopt;
    return bytes;
}

// Missing bytes of the last group count as zero and their symbols become "=": the single byte 0xFF
// gives "/w==".
std::string toBase64(const std::vector<uint8_t>& bytes)
{
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t chunk = (static_cast<uint32_t>(bytes[i]) << 16) | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                               (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += kBase64[(chunk >> 18) & 63];
        out += kBase64[(chunk >> 12) & 63];
        out += i + 1 < bytes.size() ? kBase64[(chunk >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kBase64[chunk & 63] : '=';
    }
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

const std::optional<std::string>& presetXML()
{
    // The lambda runs on the first call only, so a failed read is remembered too.
    static const std::optional<std::string> text = []() -> std::optional<std::string> {
        const std::optional<std::filesystem::path> file = Resources::url("AUPitch", "xml");
        if (!file) return std::nullopt;
        std::ifstream in(*file, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        std::string content = bytes.str();
        if (!Text::isValidUtf8(content)) return std::nullopt;
        return content;
    }();
    return text;
}

void setPitchParameter(pugi::xml_node device, int semitones)
{
    // 12 semitones give 0.75, none give 0.5, and 30 is clamped to 24 and gives 1.
    const double value = std::clamp(semitones, -24, 24) / 48.0 + 0.5;
    for (pugi::xml_node parameter : XMLElement::descendantsNamed(device, "PluginFloatParameter")) {
        if (std::string_view(parameter.child("ParameterName").attribute("Value").value()) != "Pitch" ||
            !parameter.child("ParameterName").attribute("Value"))
            continue;
        if (pugi::xml_node manual = XMLElement::elementAtPath(parameter, "ParameterValue/Manual"))
            XMLElement::setAttributeValue(manual, "Value", NumberFormat::shortest(value));
    }
}

void setPitchState(pugi::xml_node device, int semitones)
{
    const std::vector<pugi::xml_node> buffers = XMLElement::descendantsNamed(device, "Buffer");
    if (buffers.empty()) return;
    std::string hex;
    // Line breaks and indentation must go first, because `dataFromHex` refuses every character
    // that is no digit.
    for (char c : std::string_view(buffers.front().child_value()))
        if (!std::isspace(static_cast<unsigned char>(c))) hex += c;
    const std::optional<std::vector<uint8_t>> plistBytes = dataFromHex(hex);
    if (!plistBytes) return;
    std::string plist(plistBytes->begin(), plistBytes->end());
    if (!Text::isValidUtf8(plist)) return;
    const size_t open = plist.find("<data>");
    const size_t close = plist.find("</data>");
    // Both tags are searched from the start, so the closing one may come first; the length `close
    // - from` would then wrap around.
    if (open == std::string::npos || close == std::string::npos || close < open + 6) return;
    const size_t from = open + 6;
    std::optional<std::vector<uint8_t>> data = fromBase64(std::string_view(plist).substr(from, close - from));
    if (!data || data->size() < kCentsOffset + 4) return;
    // 12 semitones are 1200.0, or 0x44960000, stored as 44 96 00 00 whatever the byte order of the
    // machine.
    const uint32_t cents = std::bit_cast<uint32_t>(static_cast<float>(semitones * 100.0));
    for (int i = 0; i < 4; ++i) (*data)[kCentsOffset + static_cast<size_t>(i)] = static_cast<uint8_t>(cents >> (24 - 8 * i));
    plist.replace(from, close - from, "\n\t" + toBase64(*data) + "\n\t");
    const std::string content = hexString(std::vector<uint8_t>(plist.begin(), plist.end()));
    pugi::xml_node buffer = buffers.front();
    while (pugi::xml_node child = buffer.first_child()) buffer.remove_child(child);
    buffer.append_child(pugi::node_pcdata).set_value(content.c_str());
}

std::string hexString(const std::vector<uint8_t>& bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}

std::optional<std::vector<uint8_t>> dataFromHex(std::string_view text)
{
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return bytes;
}

}  // namespace selvy::AUPitchDevice
