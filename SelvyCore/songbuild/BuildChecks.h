#pragma once

#include "library/LibraryConverter.h"
#include "liveset/DownloadTiming.h"
#include "liveset/TempoAutomation.h"
#include "liveset/TempoMap.h"
#include "liveset/TimedName.h"
#include "songbuild/LaneTracks.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

/// What a build checks in its outside input before it makes anything: the song's tempo and
/// meter, the names of the sections it is given, the download set's timing and every stem it
/// copies; and, before the set is saved, that no name given to a control track is another
/// track's. The bounds are those of `Limits`; each refusal is a sentence naming the value or
/// the file and what to do.
namespace selvy::songbuild {

/// A tempo or meter a song cannot be named or played in, or a section given no name. `what()`
/// is the user's sentence.
class NamingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Why `bpm` is no tempo Live plays; shared with every reader of download timing.
using liveset::tempoProblem;

/// Why meter text ("6/8" or "6:8") is no meter Live plays; absent when it is one.
std::optional<std::string> meterProblem(std::string_view text);

/// The sentence a build of the song stops with when its tempo is neither unknown (0) nor one
/// Live plays, or its meter text is neither empty nor a meter Live plays; none otherwise.
std::optional<std::string> namingProblem(const LibraryConverter::Meta& meta);

/// `namingProblem` for naming whose tempo was chosen for the song (typed, or asked for): there a
/// tempo of 0 or below is no "unknown" but a tempo Live does not play, named as every other.
std::optional<std::string> chosenNamingProblem(const LibraryConverter::Meta& meta);

/// Throws `NamingError` with `namingProblem`'s sentence when there is one.
void checkNaming(const LibraryConverter::Meta& meta);

/// The place (from 0) of the first section whose name is empty or only white space; none when
/// every section has a name.
std::optional<size_t> firstUnnamedSection(const std::vector<liveset::TimedName>& sections);

/// Why the sections cannot be written into a set: the first one (counted from 1 in the list's
/// order) whose name is empty or only white space, with its beat. Such a section would get no
/// locator and no clip, and its note and lyrics would go with them. None when every section
/// has a name.
std::optional<std::string> unnamedSectionProblem(const std::vector<liveset::TimedName>& sections);

/// Throws `NamingError` naming the song and `unnamedSectionProblem`'s section when there is one.
void checkSectionNames(const LibraryConverter::Meta& meta, const std::vector<liveset::TimedName>& sections);

/// Throws `NamingError` when a control track was given a name another track of the set has
/// too (a stem, a return, the group or another lane; letter case and blanks around it aside),
/// naming both: the set would hold two tracks of that name.
void refuseSharedTrackNames(pugi::xml_node root, const std::vector<RenamedTrack>& renamed);

/// Refuses a download set whose tempo or meter points Live cannot play, naming the set.
using liveset::checkDownloadTiming;

/// Why the file cannot be a stem; absent when it is a regular file (links followed) of 1
/// byte to `Limits::maxStemBytes` whose header reads as audio. A link that leads nowhere, to
/// a folder, a device or a pipe is refused before anything reads from it.
std::optional<std::string> stemProblem(const std::filesystem::path& file);

/// Throws `FileError` naming the first of `names` (inside `folder`) that cannot be a stem,
/// with the reason and what to do.
void checkStems(const std::filesystem::path& folder, const std::vector<std::string>& names);

}  // namespace selvy::songbuild
