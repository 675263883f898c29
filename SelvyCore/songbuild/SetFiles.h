#pragma once

#include "racks/ReadSet.h"

#include <filesystem>
#include <pugixml.hpp>
#include <string_view>
#include <type_traits>
#include <utility>

/// Which file a song's set is saved to, and the frame every read-only reader of a set file
/// runs in.
namespace selvy::songbuild {

/// The file to save a song's set named `name` to, inside `folder`: folder / (name + ".als"),
/// unless the folder holds no entry of that name (letter case ignored) and exactly one
/// visible ".als" whose session name equals `name` (letter case ignored), such as an earlier
/// set carrying #tags, which is then reused rather than duplicated. `userLibrary` holds the
/// artist-initials store that session names read. An unreadable folder counts as empty.
/// Never fails.
std::filesystem::path songSetURL(const std::filesystem::path& folder, std::string_view name,
                                 const std::filesystem::path& userLibrary);

/// `readSet` for readers that answer a map.
template <typename Reader>
auto readSetMap(const std::filesystem::path& setFile, Reader&& reader) -> std::invoke_result_t<Reader, pugi::xml_node>
{
    return racks::readSet(setFile, std::forward<Reader>(reader));
}

}  // namespace selvy::songbuild
