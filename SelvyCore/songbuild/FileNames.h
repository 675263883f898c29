#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Names a build gives files and folders from outside text (titles, artists, stem names):
/// always one valid path component (`PathName::isValidComponent`).
namespace selvy::songbuild {

/// The most bytes a file or folder name may hold.
inline constexpr size_t kMaxNameBytes = 255;

/// The text as part of a file name: "/" made "_", control characters made blanks, invalid
/// UTF-8 made U+FFFD, trimmed of blanks and tabs, cut at a character boundary to `maxBytes`;
/// "_" when nothing usable is left ("", ".", "..").
std::string nameComponent(std::string_view text, size_t maxBytes = kMaxNameBytes);

/// The name of a song's set and project folder ("<name>.als", "<name> Project") made from
/// its short name, short enough for both.
std::string setName(std::string_view shortName);

/// The file name of a copied stem: base, the separator (" - " for downloads, " | " for stem
/// folders) and the short name, made one component and cut so that "." and the extension
/// still fit; the extension is kept as it is.
std::string stemFileName(std::string_view baseName, std::string_view separator, std::string_view shortName,
                         std::string_view extension);

}  // namespace selvy::songbuild
