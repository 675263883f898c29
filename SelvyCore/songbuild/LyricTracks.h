#pragma once

#include "liveset/TimedName.h"
#include "music/MusicalTime.h"

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

/// The lyric and text lanes of a song's set: one MIDI track per lane, made from the
/// template's lyrics track, whose clips show the lane's lines as AbleSet's lyrics display
/// reads them.
namespace selvy::songbuild {

/// One lyric or text lane of a job.
struct TextTrack {
    std::string name;                              ///< the track's name, kept exactly
    std::string body;                              ///< lines; "{Verse}" opens a section; chords in "[…]"
    bool stripChords = false;                      ///< leave the chords out of the clips
    // Taps are stored as the job saved them and written back unchanged, so they stay numbers.
    std::vector<std::optional<double>> lineBeats;  ///< per line of the body, the beat the user tapped
    std::vector<double> stops;                     ///< beats where the lane goes blank until the next line
    bool operator==(const TextTrack&) const = default;
};

/// Replaces the set's "Lyrics +LYRICS" and "Numbers +LYRICS" tracks by one track per lane
/// with a name, right above the first group track, in lane order, with fresh Ids. The
/// template tracks go even when no lane is given. A set without a lyric track (a song built
/// without lanes) takes the model from the built-in template; no lane track is made without
/// a group track. Throws the clip writer's `BuildError` for a lane whose clips
/// cannot be written; the lanes written before stay.
void layOutLyricTracks(pugi::xml_node root, const std::vector<TextTrack>& lanes, const std::vector<liveset::TimedName>& sections,
                       music::BeatPosition end);

}  // namespace selvy::songbuild
