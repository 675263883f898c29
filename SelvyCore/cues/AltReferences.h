#pragma once

#include "foundation/NamedFile.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

/// Alternate reference recordings of a family's cues (further takes, such as a cue cut out
/// of a song's guide stem), which cue detection uses beside the family's samples. They live
/// in Guide Samples/{family}/_AltRefs/{cue key}/, any file names. Callable from any thread.
namespace selvy::GuidePack {

/// A reference that cannot be saved: the cue names no usable folder, or the stretch is empty.
class AltReferenceError : public std::runtime_error {
public:
    enum class Kind { badRequest };
    AltReferenceError() : std::runtime_error("Couldn't work out what to save for that cue.") {}
    Kind kind() const { return Kind::badRequest; }
};

/// The family's "_AltRefs" folder; not created. Throws `PackNameError` for a family path
/// that cannot be a folder path.
std::filesystem::path altReferencesFolder(std::string_view family, const std::filesystem::path& userLibrary);

/// Every reference of the family as (cue folder name as stored, file): files with extension
/// "wav", "aif", "aiff" or "m4a" (any letter case) directly in a cue folder, names starting
/// with "." left out, sorted by path in plain byte order. Empty when there is none.
std::vector<NamedFile> altReferences(std::string_view family, const std::filesystem::path& userLibrary);

/// The folder name of a cue's references: trimmed, upper case, every "/" made "_"
/// ("Verse 1/2" gives "VERSE 1_2").
std::string altReferenceKey(std::string_view cueName);

/// Cuts `start`…`end` seconds of `source` into a new 24-bit WAV named by a fresh UUID in the
/// cue's folder (made when missing) and answers it; a stretch shorter than one frame writes
/// no file. Throws `AltReferenceError` when the key is empty or cannot be a folder name ("..")
/// or `start` is not before `end` (nothing is made), `PackNameError` for the family, and the
/// folder and audio errors.
std::filesystem::path saveAltReference(std::string_view family, std::string_view cueName, const std::filesystem::path& source,
                                       const std::filesystem::path& userLibrary, double start, double end);

/// Removes a reference; a failure is ignored. An emptied cue folder stays.
void deleteAltReference(const std::filesystem::path& reference);

}  // namespace selvy::GuidePack
