#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

/// What the harnesses share: a scratch folder of this process and a way to turn one input
/// into the file a reader opens.
namespace selvy::fuzz {

/// A folder of this process below the system's temporary folder, made on first use and
/// emptied of nothing: each harness overwrites its own files.
const std::filesystem::path& scratch();

/// Writes `bytes` to `file`, replacing it. Aborts when the file cannot be written, since
/// every later run would then test nothing.
void writeInput(const std::filesystem::path& file, std::string_view bytes);

/// The file bytes of a gzipped document: the first input byte chooses whether the rest is
/// XML text that is gzipped here, as Live stores it (even), or the file as it is (odd), so
/// mutations reach both the XML parser and the inflater. Empty for an empty input.
std::string setFileBytes(const uint8_t* data, size_t size);

}  // namespace selvy::fuzz
