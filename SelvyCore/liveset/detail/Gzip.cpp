#include "liveset/detail/Gzip.h"

#include "liveset/SetFileError.h"
#include "liveset/detail/ParseArena.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace selvy::detail {

namespace {

std::string kindOf(int code)
{
    switch (code) {
    case Z_STREAM_ERROR: return "stream";
    case Z_DATA_ERROR: return "data";
    case Z_MEM_ERROR: return "memory";
    case Z_BUF_ERROR: return "buffer";
    case Z_VERSION_ERROR: return "version";
    default: return "other";
    }
}

[[noreturn]] void fail(int code, const z_stream& stream, const std::string& source, const char* action)
{
    const std::string message = stream.msg ? stream.msg : "Unknown gzip error";
    std::string sentence = "\"" + source + "\" could not be " + action + " (" + kindOf(code) + " error: " + message + ").";
    if (code == Z_BUF_ERROR) sentence += " The file looks truncated.";
    if (code == Z_DATA_ERROR && std::string_view(action).starts_with("opened"))
        sentence += " It is not a Live set file (Live saves its sets compressed), or it is damaged.";
    throw GzipError(kindOf(code), message, sentence);
}

}  // namespace

size_t statedInflatedSize(std::string_view data)
{
    if (data.size() >= 18 && static_cast<unsigned char>(data[0]) == 0x1f && static_cast<unsigned char>(data[1]) == 0x8b) {
        const auto byte = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(data[data.size() - 4 + i])); };
        const size_t stated = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
        if (stated > 0 && stated <= data.size() * 1100) return stated;
    }
    return 0;
}

namespace {

/// How much room inflating `data` should start with: the length a gzip file states in its
/// trailer (modulo 4 GiB, so never trusted beyond growing from it), else eight times the
/// compressed size.
size_t firstCapacity(std::string_view data)
{
    if (const size_t stated = statedInflatedSize(data)) return stated + 1;
    return data.size() * 8 + 4096;
}

[[noreturn]] void tooLarge(const std::string& source, size_t maxBytes)
{
    const std::string bound = maxBytes >= (size_t{1} << 20) ? std::to_string(maxBytes >> 20) + " MB" : std::to_string(maxBytes) + " bytes";
    throw SetLimitError("\"" + source + "\" inflates to more than " + bound + " of XML, more than any Live set holds; it is not read.");
}

/// Inflates `data` (gzip or zlib) into memory that `room(size)` provides: the start of at
/// least `size` bytes keeping what was written so far. Returns the number of bytes written.
template <typename Room>
size_t inflateInto(std::string_view data, const std::string& source, size_t maxBytes, Room room)
{
    // Room for one byte past the bound shows whether the data goes beyond it.
    const size_t ceiling = maxBytes + 1;
    size_t capacity = std::min(firstCapacity(data), ceiling);
    char* out = room(capacity);
    z_stream stream{};
    int rc = inflateInit2(&stream, 47);
    if (rc != Z_OK) fail(rc, stream, source, "opened as a Live set");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    size_t produced = 0;
    while (true) {
        if (produced == capacity) {
            if (capacity >= ceiling) {
                inflateEnd(&stream);
                tooLarge(source, maxBytes);
            }
            capacity = std::min(capacity * 2, ceiling);
            try {
                out = room(capacity);
            } catch (...) {
                inflateEnd(&stream);
                throw;
            }
        }
        stream.next_out = reinterpret_cast<Bytef*>(out + produced);
        stream.avail_out = static_cast<uInt>(std::min<size_t>(capacity - produced, UINT32_MAX));
        const uInt offered = stream.avail_out;
        rc = ::inflate(&stream, Z_NO_FLUSH);
        produced += offered - stream.avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc == Z_OK) continue;
        if (rc == Z_BUF_ERROR && stream.avail_out == 0) continue;
        const z_stream copy = stream;
        inflateEnd(&stream);
        // Running out of input before the end of the stream is a truncated file.
        fail(rc == Z_OK ? Z_BUF_ERROR : rc, copy, source, "opened as a Live set");
    }
    inflateEnd(&stream);
    if (produced > maxBytes) tooLarge(source, maxBytes);
    return produced;
}

}  // namespace

std::string inflate(std::string_view data, const std::string& source, size_t maxBytes)
{
    std::string out;
    if (data.empty()) return out;
    out.resize(inflateInto(data, source, maxBytes, [&](size_t size) {
        out.resize(size);
        return out.data();
    }));
    return out;
}

MallocBuffer::~MallocBuffer() { freeParserMemory(data); }

char* MallocBuffer::release()
{
    char* held = data;
    data = nullptr;
    size = 0;
    return held;
}

MallocBuffer inflateToBuffer(std::string_view data, const std::string& source, size_t maxBytes)
{
    MallocBuffer out;
    if (data.empty()) return out;
    // The first room is the stated length, so growing (a copy) is rare.
    size_t held = 0;
    out.size = inflateInto(data, source, maxBytes, [&](size_t size) {
        char* grown = static_cast<char*>(allocateParserMemory(size));
        if (!grown) throw std::bad_alloc();
        if (out.data) std::memcpy(grown, out.data, std::min(held, size));
        freeParserMemory(out.data);
        out.data = grown;
        held = size;
        return grown;
    });
    return out;
}

}  // namespace selvy::detail
