#pragma once

#include "liveset/SetLimits.h"

#include <string>
#include <string_view>

namespace selvy::detail {

/// The length a gzip stream states in its trailer (modulo 4 GiB), when it is plausible for
/// data of this size; 0 otherwise (zlib data, damaged or implausible trailers).
size_t statedInflatedSize(std::string_view data);
/// Inflates gzip or zlib data (window bits 47). Empty input gives empty output.
/// Throws `GzipError` on damaged, truncated or uncompressed data; `what` names `source`.
/// Throws `SetLimitError` when the data inflates to more than `maxBytes`.
std::string inflate(std::string_view data, const std::string& source, size_t maxBytes = SetLimits::kMaxInflatedBytes);
/// A block of memory from `allocateParserMemory` (ParseArena.h), released with
/// `freeParserMemory` unless handed on: the XML parser can own it and free it.
struct MallocBuffer {
    char* data = nullptr;
    size_t size = 0;
    MallocBuffer() = default;
    MallocBuffer(const MallocBuffer&) = delete;
    MallocBuffer& operator=(const MallocBuffer&) = delete;
    MallocBuffer(MallocBuffer&& other) noexcept : data(other.data), size(other.size) { other.data = nullptr; other.size = 0; }
    ~MallocBuffer();
    /// Hands the memory over; the buffer is empty afterwards.
    char* release();
};
/// `inflate` into memory of its own, so that a large set is neither zero-filled nor copied on
/// its way to the XML parser (from the thread's parse arena when one is open).
MallocBuffer inflateToBuffer(std::string_view data, const std::string& source, size_t maxBytes = SetLimits::kMaxInflatedBytes);

}  // namespace selvy::detail
