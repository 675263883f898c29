/*
 * Builds a silent AIFF file in memory, working out the chunk sizes first because each size
 * precedes its content.
 */
#include "packs/detail/SilentAiff.h"

namespace selvy::detail {

namespace {

void putBigEndian(std::string& out, uint64_t value, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

}  // namespace

// For 44100 the highest set bit is 15, so the exponent is 16383 + 15 = 16398 and the mantissa is
// 44100 shifted left by 48. Zero has no set bit to find, so it returns before the search.
std::string extended80(uint32_t value)
{
    std::string out;
    if (value == 0) return std::string(10, '\0');
    int highBit = 31;
    while (!(value & (1u << highBit))) --highBit;
    // The mantissa holds its leading 1 explicitly in bit 63.
    const uint64_t mantissa = static_cast<uint64_t>(value) << (63 - highBit);
    putBigEndian(out, 16383 + highBit, 2);
    putBigEndian(out, mantissa, 8);
    return out;
}

std::string silentAiff(uint32_t frames, uint32_t sampleRate, uint16_t channels)
{
    constexpr uint16_t bitsPerSample = 16;
    const uint64_t dataBytes = static_cast<uint64_t>(frames) * channels * (bitsPerSample / 8);
    const uint64_t commSize = 18;
    // The 8 bytes are the offset and block size fields. One mono frame gives 2 data bytes, an SSND
    // size of 10 and a FORM size of 4 + 26 + 18 = 48.
    const uint64_t ssndSize = 8 + dataBytes;
    // Chunks are padded to an even size; 16-bit samples always are.
    const uint64_t formSize = 4 + (8 + commSize) + (8 + ssndSize);

    std::string out;
    out.reserve(8 + formSize);
    out += "FORM";
    putBigEndian(out, formSize, 4);
    out += "AIFF";
    out += "COMM";
    putBigEndian(out, commSize, 4);
    putBigEndian(out, channels, 2);
    putBigEndian(out, frames, 4);
    putBigEndian(out, bitsPerSample, 2);
    out += extended80(sampleRate);
    out += "SSND";
    putBigEndian(out, ssndSize, 4);
    putBigEndian(out, 0, 4);  // offset
    putBigEndian(out, 0, 4);  // block size
    out.append(dataBytes, '\0');
    return out;
}

}  // namespace selvy::detail
