#pragma once

#include <string>
#include <string_view>

namespace selvy::detail {

/// Inflates gzip or zlib data (window bits 47). Empty input gives empty output.
/// Throws `GzipError` on damaged, truncated or uncompressed data; `what` names `source`.
std::string inflate(std::string_view data, const std::string& source);
/// Deflates into a gzip stream: level -1, window bits 31, memory level 9, default strategy.
/// Empty input gives empty output. Throws `GzipError`.
std::string deflateGzip(std::string_view data, const std::string& source);

}  // namespace selvy::detail
