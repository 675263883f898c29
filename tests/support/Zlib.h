#pragma once

#include <string>

namespace selvy::test {

/// The text compressed as a zlib stream (not gzip), as some writers store sets.
std::string zlibCompress(const std::string& text);

}  // namespace selvy::test
