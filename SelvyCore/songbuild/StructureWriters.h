#pragma once

#include "songbuild/BuildOptions.h"
#include "library/LibraryConverter.h"
#include "liveset/TempoAutomation.h"
#include "liveset/TimedName.h"
#include "music/MusicalTime.h"

#include <cstdint>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
class GuidePackIndex;
}

/// Writers of the song's structure in a built set: the "CLICK" clips, the "SECTIONS +CC"
/// clips and the set's locators. `root` is the set's `Ableton` element.
/// Writers throw `BuildError` for a missing track or container and leave the set as far as
/// they got.
namespace selvy::songbuild {

/// Routes "CLICK" to `output` (when given) and replaces its arrangement clips with one
/// looping one-bar clip per meter segment, named "n/d Acc", playing the click pads of the
/// meter without `mutedPads`, coloured like the track's palette clip (else 13). Segments
/// end at the next meter or at `end`; meters at or past `end` are not written. An
/// empty meter list means 4/4 from beat 0.
/// Throws `trackNotFound("CLICK")`, `clipContainerNotFound("CLICK")` or `badClipXML`.
void writeClickClips(pugi::xml_node root, const std::vector<liveset::TimeSignatureEvent>& meters, const std::optional<AudioOutput>& output,
                     const std::set<std::string>& mutedPads, music::BeatPosition end);

/// Replaces the arrangement clips of "SECTIONS +CC" with one clip per section that starts
/// before `end` and has a name: named with the cue's canonical spelling ("COUNT-IN" for a
/// count-in) and the section's note in braces, coloured by `colors` (0…69) at the section's
/// beat, else by the track's palette clip of the section's cue, else 12. Sections are taken
/// by beat, then name; a section's clip ends where the next begins.
/// Throws `trackNotFound("SECTIONS +CC")`, `clipContainerNotFound("SECTIONS +CC")` or
/// `badClipXML`.
void writeSectionsClips(pugi::xml_node root, const std::vector<liveset::TimedName>& sections,
                        const std::map<music::BeatPosition, std::string>& notes, const std::map<music::BeatPosition, int64_t>& colors,
                        const GuidePackIndex* pack, std::string_view voice, music::BeatPosition end);

/// Replaces the set's locators with the title locator at beat 0 ("Title {Artist / Key: K}"),
/// one "> CUE" locator per beat that holds a named section strictly inside the song (the
/// section whose SECTIONS clip is written), and "SONG END" at `end`; Ids count from 0. Throws
/// `clipContainerNotFound("Locators")` when the set has no `Locators/Locators`.
void writeSectionLocators(pugi::xml_node root, const std::vector<liveset::TimedName>& sections, const LibraryConverter::Meta& meta,
                          music::BeatPosition end);

/// Moves the set's section locators from the sections `before` (what its SECTIONS lane held)
/// to `sections`. A section that is gone takes its own locator along (the one
/// `library::sectionsOwnLocator` picks at its beat), a section renamed in place renames its own,
/// and a section at a new beat gets a locator as `writeSectionLocators` writes it, unless one
/// named after it stands there. Every other locator stays as it is, a locator placed in Live
/// at a section's beat included. When a section at a new beat lies at or past "SONG END" (else
/// "STOP"), that locator moves to `end`; a set with neither gets "SONG END" at `end` when its
/// audio ends at or before its last section. Names are left to `nameLocatorsFromSections`. The
/// locators end in time order with Ids from 0. A set without a locator list gets one.
void syncSectionLocators(pugi::xml_node root, const std::vector<liveset::TimedName>& before, const std::vector<liveset::TimedName>& sections,
                         music::BeatPosition end);

/// The row with its name replaced by the base name of the family's recording of it, when a
/// pack is given, the voice is not empty and the family has one; else the row unchanged.
liveset::TimedName respellForPack(const liveset::TimedName& row, const GuidePackIndex* pack, std::string_view voice);


}  // namespace selvy::songbuild
