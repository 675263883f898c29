#pragma once

#include "foundation/NamedFile.h"

#include <filesystem>
#include <string_view>
#include <vector>

/// A family's own recordings: making a new, empty family, and the recordings the user adds to
/// a family's "_Imported" folder, which win over the pack's recordings of the same cue.
/// Families are family paths below Guide Samples ("Stock/English"). Callable from any thread.
namespace selvy::GuidePack {

/// A typed family name as its folder is called: white space trimmed, every "/" made "-".
/// Throws `ImportError::emptyName` for nothing left, `PackNameError` when that cannot be a
/// folder name (`PathName::problem`: "..", a control character) or starts with "." (a hidden
/// folder, never listed; dots alone among them).
std::string cleanedFamilyName(std::string_view name);

/// Makes Guide Samples/name with its "MAIN" and "_Imported" folders and answers the cleaned
/// name (`cleanedFamilyName`). A family that exists already is no error: it is left as it is
/// and its name answered. Throws what `cleanedFamilyName` throws (nothing made), `FileError`
/// when a folder cannot be made or the name is a folder holding families, which a family of
/// that name would hide (nothing made).
std::string createFamily(std::string_view name, const std::filesystem::path& userLibrary);

/// Copies a recording into the family's "_Imported" as `cueName` (cleaned as `copyRecording`
/// cleans it) with the recording's extension, replacing a same-named one only once the copy
/// is complete; the cue's own recordings in other formats go once the copy is in place, so a
/// cue has one own file. Answers the stored file. Throws `PackNameError`, or `FileError` for a
/// file that is no wav, aif, aiff, mp3 or m4a (one without an extension is taken as wav) and
/// for a copy that fails (every earlier recording then stays).
std::filesystem::path importSample(const std::filesystem::path& recording, std::string_view cueName,
                                   std::string_view family, const std::filesystem::path& userLibrary);

/// The recordings in the family's "_Imported" ("wav", "aif", "aiff", "mp3", "m4a") as
/// (base name, file) in Finder order; empty when there is no such folder or family.
std::vector<NamedFile> importedSamples(std::string_view family, const std::filesystem::path& userLibrary);

/// Replaces a stored recording by another audio file, keeping its cue (base name) and taking
/// the new file's extension (the old one when the new file has none). The old recording, and
/// any other own file of the cue, goes only once the new one is in place. Answers the stored
/// file. Throws `FileError`, also for a file of a kind `importSample` refuses.
std::filesystem::path replaceImportedSample(const std::filesystem::path& stored, const std::filesystem::path& replacement);

/// Removes a stored recording; a failure (one already gone among them) is ignored.
void deleteImportedSample(const std::filesystem::path& stored);

}  // namespace selvy::GuidePack
