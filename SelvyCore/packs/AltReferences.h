#pragma once

#include "packs/NamedFile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
class GuidePackIndex;
}

/// Alternate reference recordings of a guide family's cues (takes learned from songs' own
/// guide stems, kept in the family's "_AltRefs" folder, one folder per cue) and the family's
/// own spelling of a cue. Reads the disk on every call; safe on any thread; never throws.
namespace selvy::GuidePack {

/// The family's "_AltRefs" folder in the system folder's "Guide Samples"; absent when the
/// family path cannot be a folder path.
std::optional<std::filesystem::path> altRefsFolderURL(std::string_view family, const std::filesystem::path& userLibrary);

/// The folder a cue's references live in: the cue name trimmed, upper-cased, each "/" made
/// "_". Absent when that cannot be one folder name ("", ".", "..", control characters).
std::optional<std::string> altRefCueFolderName(std::string_view spelledCue);

/// Every recording (not starting with ".") in every cue folder of the family's "_AltRefs",
/// as (cue folder name, file), folders and files in Finder order; empty when there are none.
std::vector<NamedFile> altReferences(std::string_view family, const std::filesystem::path& userLibrary);

/// The family's own spelling of a cue: the cue name under which the family lists the
/// recording that plays it; the cue unchanged when the family has no recording of it.
std::string canonicalName(const GuidePackIndex& pack, std::string_view cue, std::string_view family);

}  // namespace selvy::GuidePack
