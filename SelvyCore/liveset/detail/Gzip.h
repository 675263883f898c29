#pragma once

#include "liveset/SetLimits.h"

#include <string>
#include <string_view>

namespace selvy::detail {

/// Inflates gzip or zlib data (window bits 47). Empty input gives empty output.
/// Throws `GzipError` on damaged, truncated or uncompressed data; `what` names `source`.
/// Throws `SetLimitError` when the data inflates to more than `maxBytes`.
std::string inflate(std::string_view data, const std::string& source, size_t maxBytes = SetLimits::kMaxInflatedBytes);
/// A block of memory from `std::malloc`, released with `std::free` unless handed on.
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
/// its way to the XML parser.
MallocBuffer inflateToBuffer(std::string_view data, const std::string& source, size_t maxBytes = SetLimits::kMaxInflatedBytes);
/// Deflates into a gzip stream: level -1, window bits 31, memory level 9, default strategy.
/// Empty input gives empty output. Throws `GzipError`.
std::string deflateGzip(std::string_view data, const std::string& source);

}  // namespace selvy::detail
