#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

/// Small file steps shared by the song-folder code: moves that never overwrite, copies that
/// never leave a stray file behind.
namespace selvy::FileMoves {

/// Renames `from` to `to` only when nothing exists at `to` (not even a dangling link); the
/// check and the rename are one step where the file system supports it. Returns the error,
/// `file_exists` when `to` is taken; `from` is then untouched.
std::error_code renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

/// Renames `from` over `to` in one step, replacing a file at `to`. Returns the error.
std::error_code renameReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

/// Copies the regular file `from` byte for byte into `to`, an empty regular file the caller
/// has just made (and holds locked while it is written), gives it `from`'s permission bits and
/// flushes it to disk. Returns the error; `to` may then hold part of the copy, and the caller
/// removes it.
std::error_code copyInto(const std::filesystem::path& from, const std::filesystem::path& to);

/// Replaces what `to`, a regular file the caller made (and holds locked while it is written),
/// holds by `bytes` and flushes it to disk. Returns the error; `to` may then hold part of the
/// bytes, and the caller removes it.
std::error_code writeInto(const std::filesystem::path& to, std::string_view bytes);

/// How many random hexadecimal digits end a temporary sibling's name.
inline constexpr size_t kTemporaryDigits = 12;

/// The name of every temporary sibling of `file` for `purpose`, up to its random digits: "." +
/// the file name + "." + `purpose` + "-". A file name near the 255-byte limit gives only as
/// much of itself (cut at a character's start) as leaves room for the marks and the digits, so
/// a song's set can always be backed up and restored whatever its name.
std::string temporarySiblingPrefix(const std::filesystem::path& file, std::string_view purpose);

/// A name for a temporary file beside `file` that no one else uses: `temporarySiblingPrefix`
/// + `kTemporaryDigits` random hexadecimal digits. Nothing is created.
std::filesystem::path temporarySibling(const std::filesystem::path& file, const std::string& purpose);

/// Flushes a folder's entries to disk so that a rename in it survives a crash; errors ignored.
void syncFolder(const std::filesystem::path& folder);

}  // namespace selvy::FileMoves
