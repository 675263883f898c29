#pragma once

#include "liveset/TempoAutomation.h"
#include "liveset/TimedName.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

/// Lanes and timing facts read back out of a built set for the song card, the Song Library
/// and the editors. Every reader only reads, never throws, and takes a missing element or a
/// value that does not read as the empty answer.
///
/// The tracks are the children of root › `LiveSet` › `Tracks`; a track's name is its
/// "Name/EffectiveName" `Value`; its clips are the elements ending in "Clip" in its
/// arrangement container (the audio path first, then the MIDI path). Numbers count only when
/// the whole attribute text reads as one finite number. A clip lasts its end minus its start,
/// at least 0.25 beat, and 0.25 beat when its end does not read.
namespace selvy::racks {

/// A controller point read back from a set.
struct ReadCCPoint {
    double beat = 0;  // times read from a set, as stored
    int64_t value = 0;
    double curve = 0;
    bool operator==(const ReadCCPoint&) const = default;
};

/// A controller lane read back from a set.
struct ReadCCLane {
    int64_t controller = 0;
    std::vector<ReadCCPoint> points;
    bool operator==(const ReadCCLane&) const = default;
};

/// A custom-lane clip read back from a set.
struct ReadCustomClip {
    double beat = 0;  // times read from a set, as stored
    double length = 0;
    std::string name;
    std::vector<int64_t> notes;
    std::vector<ReadCCLane> ccLanes;
    bool operator==(const ReadCustomClip&) const = default;
};

/// One line of a lyrics lane: a clip's start and name.
struct LyricLine {
    double beat = 0;  // times read from a set, as stored
    std::string text;
    bool operator==(const LyricLine&) const = default;
};

/// A lyrics lane ("… +LYRICS") and its lines in beat order.
struct LyricLane {
    std::string name;
    std::vector<LyricLine> lines;
    bool operator==(const LyricLane&) const = default;
};

/// Where a clip lies, in beats.
struct ClipSpan {
    double start = 0;
    double end = 0;
    bool operator==(const ClipSpan&) const = default;
};

/// What a set plays at its start: the first meter ("4:4"), the opening tempo and how many
/// times the tempo changes after it.
struct SongTimingFacts {
    std::optional<std::string> timeSig;
    std::optional<double> tempo;
    int64_t tempoChanges = 0;
    bool operator==(const SongTimingFacts&) const = default;
};

/// A custom control lane: a MIDI track of the user's with its clips in beat order.
struct CustomControlLane {
    std::string name;
    std::vector<ReadCustomClip> clips;
    bool operator==(const CustomControlLane&) const = default;
};

/// A clip of a lane as the song map shows it.
struct LaneCue {
    double beat = 0;  // times read from a set, as stored
    std::string name;
    double length = 0;
    bool operator==(const LaneCue&) const = default;
};

/// A lane of the song map: a guide lane (`isCustom` false) or a custom control lane.
struct ArrangementLane {
    std::string name;
    std::vector<LaneCue> cues;
    bool isCustom = false;
    bool operator==(const ArrangementLane&) const = default;
};

/// The names a custom control lane can never start with, in order: "SONG TITLE", "TEMPO",
/// "TIME SIG", "CLICK", "SECTIONS +CC", "+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE".
const std::vector<std::string>& reservedControlTrackPrefixes();

/// A controller point of a clip envelope's `FloatEvent`: beat = its time (negative as 0),
/// value = its value rounded half away from zero and clamped to 0…127, curve =
/// ("CurveControl1Y" − 1/3) ÷ 0.22 clamped to −3…3 (0 when unreadable). Absent when the time
/// does not read or is −1000 or less (the event before the clip), or the value is not finite.
std::optional<ReadCCPoint> readCCPoint(pugi::xml_node event);

/// One lane per track whose name contains "+LYRICS", in track order: the name trimmed of
/// blanks and tabs, the named clips (untrimmed names) sorted by beat. A lane without lines
/// is kept; a track without a clip container gives none.
std::vector<LyricLane> lyricLanes(pugi::xml_node root);

/// (start, end) of each clip of the track whose start reads, in document order; the end is
/// the start when it does not read. Nothing is clamped.
std::vector<ClipSpan> clipSpans(pugi::xml_node track);

/// The first time-signature event's meter (from the set's meter automation), the tempo at
/// the first tempo point (the last point on that beat) and the number of later points that
/// change the tempo by 1e-6 or more.
SongTimingFacts songTimingFacts(pugi::xml_node root);

/// The user's own MIDI lanes: every `MidiTrack` with a clip container whose trimmed name is
/// not empty, holds no "+LYRICS" and starts with no reserved prefix, that has clips. Each
/// clip with its notes (keys of key tracks that hold notes) and its controller envelopes
/// (targets "ControllerTargets.N" of the track read as controller N − 2).
std::vector<CustomControlLane> customControlLanes(pugi::xml_node root);

/// The clips of one track as (beat, name, length), named clips only, sorted by beat.
std::vector<LaneCue> arrangementCues(pugi::xml_node track);

/// The text up to its first blank (empty pieces skipped); the text itself when it has no
/// word.
std::string firstWord(std::string_view text);

/// The first "+GUIDE", "+LOOPGUIDE" and "+JUMPGUIDE" track (each lane named by the first
/// word of its track name), then the custom control lanes with clips, "+JUMPGUIDE…" ones
/// left out.
std::vector<ArrangementLane> arrangementLanes(pugi::xml_node root);
/// The same read from a set file; empty when it cannot be read.
std::vector<ArrangementLane> arrangementLanes(const std::filesystem::path& source);

/// The file names (each once, in document order) of audio samples the element's `FileRef`s
/// point at that exist neither at their `Path` nor at their `RelativePath` taken from
/// `projectDir`. Only audio extensions count (wav, aif, aiff, m4a, mp3, flac, aac, ogg).
std::vector<std::string> missingSampleFiles(pugi::xml_node root, const std::filesystem::path& projectDir);

/// The named clips of the set file's first track whose name starts with `trackPrefix`, as
/// (beat, name) sorted by beat; empty when the file cannot be read.
std::vector<liveset::TimedName> laneClips(const std::filesystem::path& source, std::string_view trackPrefix);
/// `laneClips` of the "+GUIDE" lane.
std::vector<liveset::TimedName> guideCueClips(const std::filesystem::path& source);

/// The set's locators, as `locatorList` reads them.
std::vector<liveset::TimedName> sourceSections(pugi::xml_node root);

// Read entries that let the views read a built set without opening it for editing. Each opens
// the file read-only and gives the empty answer for a file it cannot read.

/// The set file's locators (`locatorList`).
std::vector<liveset::TimedName> readLocators(const std::filesystem::path& setFile);

/// (start, name) of every arrangement clip on the first "SECTIONS +CC…" track, by start.
std::vector<liveset::TimedName> readSectionsClips(const std::filesystem::path& setFile);

/// The set file's meter changes as "n/d" labels.
std::vector<liveset::TimeSignatureLabel> readTimeSignatureLabels(const std::filesystem::path& setFile);

/// The meter changes of an open set as "n/d" labels.
std::vector<liveset::TimeSignatureLabel> timeSignatureLabelsOf(pugi::xml_node root);

}  // namespace selvy::racks
