#pragma once

#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
class GuidePackIndex;
}

/// The locators of a built song: the locator writer, the "SONG END" marker AbleSet takes as the
/// end of the song (its status and its repair), the end of a set's audio, and the cue a section
/// name stands for. Works on the caller's parsed set; saves nothing; never throws.
namespace selvy::racks {

/// Where a set's "SONG END" locator stands.
struct SongEndStatus {
    enum class Kind {
        ok,       ///< present and last
        notLast,  ///< present, but other locators follow it
        missing,  ///< no locator is named "SONG END"
    };
    Kind kind = Kind::missing;
    /// The SONG END beat (ok, notLast); the end of the audio (missing).
    double beat = 0;  // a song end read from the set's clips, as stored
    /// notLast: each later locator as its name, " at " and its beat, in time order.
    std::vector<std::string> later;
    /// missing: the beat of a closing "STOP" locator, when the last locator is one.
    std::optional<double> stopBeat;
    bool operator==(const SongEndStatus&) const = default;

    static SongEndStatus ok(double beat) { return {Kind::ok, beat, {}, std::nullopt}; }  // a song end read from the set's clips, as stored
    static SongEndStatus notLast(double beat, std::vector<std::string> later) { return {Kind::notLast, beat, std::move(later), std::nullopt}; }  // a song end read from the set's clips, as stored
    static SongEndStatus missing(double audioEnd, std::optional<double> stopBeat) { return {Kind::missing, audioEnd, {}, stopBeat}; }
};

/// Appends a `Locator` (`Id` `nextId`, then counted up; `LomId` "0", `Time`, `Name`, an empty
/// `Annotation`, `IsSongStart` "false") to the inner `Locators` element. The name is kept as
/// given, less the characters XML cannot hold. A time that is not a finite number appends
/// nothing and leaves `nextId`.
void appendLocator(std::string_view name, int64_t& nextId, pugi::xml_node locators, double time);

/// The set's "SONG END" (names compared upper-cased; the latest of several counts) against
/// its other locators and the end of its audio. `missing` with 0 and no STOP beat for a root
/// without `LiveSet`. Locators whose time does not read as a number are ignored.
SongEndStatus songEndStatus(pugi::xml_node root);

/// Makes "SONG END" mark the end of a set whose status is `missing`: a closing "STOP" locator
/// is renamed ("STOP at 388 renamed SONG END"), else a "SONG END" locator is added at the end
/// of the audio with the next free locator Id, creating the locator list when needed ("SONG END
/// added at 380, the end of the audio"). Returns that line; nothing when it changed nothing.
std::optional<std::string> repairSongEnd(pugi::xml_node root);

/// The latest `CurrentEnd` of the arrangement clips of the grouped audio tracks, else of all
/// audio tracks, else of every track; 0 when the set has no such clip.
double lastClipEndBeat(pugi::xml_node root);  // a song end read from the set's clips, as stored

/// The cue a section name stands for: through the family's own spellings when a pack and a
/// family are given, else through the section words of the guide languages, else
/// `canonicalCueName`. The name is tried as given (trimmed) and without its trailing number.
std::string canonicalSectionCue(std::string_view sectionName, const GuidePackIndex* pack, std::string_view family);

/// The text without a trailing run of white space and digits ("VERSE 2" → "VERSE"), trimmed
/// of blanks.
std::string withoutTrailingNumber(std::string_view text);

}  // namespace selvy::racks
