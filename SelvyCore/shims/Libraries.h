#pragma once

#include <string>

namespace selvy::shims {

/// Why libarchive cannot be used (e.g. "libarchive.so.13 is not installed or cannot be loaded
/// (...)"); empty when it can. `archive_read_new` and `archive_write_new` give null then.
const std::string& libarchiveFailure();

}  // namespace selvy::shims
