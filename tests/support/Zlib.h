#pragma once

#include <string>

namespace selvy::test {

/// The text compressed as a zlib stream (not gzip), as some writers store sets.
std::string zlibCompress(const std::string& text);
/// The text in one gzip stream (default level, window bits 31, memory level 9), the way a set
/// file is framed; the bytes of a set written by hand, whole or cut short.
std::string gzipCompress(const std::string& text);

}  // namespace selvy::test
