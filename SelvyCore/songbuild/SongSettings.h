#pragma once

#include "library/LibraryConverter.h"
#include "liveset/AudioOutput.h"
#include "music/MusicalTime.h"
#include "songbuild/BuildOptions.h"
#include "songbuild/CommandLanes.h"
#include "songbuild/CueLookups.h"
#include "songbuild/LyricTracks.h"
#include "songbuild/ReturnsAndSends.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace selvy::songbuild {

/// A map the job stores by song beat, keyed by the beat's place on the grid and moved by
/// `offset`: the job keeps the numbers it saved, the build looks them up by section start. Of
/// two stored beats on one tick the first stays.
template <typename Value>
std::map<music::BeatPosition, Value> byBeatPosition(const std::map<double, Value>& stored, music::BeatDuration offset = {})
{
    std::map<music::BeatPosition, Value> keyed;
    for (const auto& [beat, value] : stored) keyed.emplace(music::BeatPosition::fromBeats(beat) + offset, value);
    return keyed;
}

/// The converter's and the job's choices for one song, whatever it is built from: one set of
/// names for both sources. Every member has a default, so choices are written with designated
/// initialisers naming only what they set.
struct SongChoices {
    ControlTracks controls{};
    std::optional<AudioOutput> clickOutput{};  ///< none: the template's routing stays
    std::optional<AudioOutput> guideOutput{};
    AudioOutput tracksOutput = AudioOutput::main();
    /// The user's choice for the source's own click and guide stems; none: a download leaves
    /// them out, a stem folder places them as the build's own click and guide decide.
    std::optional<StemKeep> clickStem{};
    std::optional<StemKeep> guideStem{};
    /// Stem base names whose tracks get " [noshift]"; none: a download's drum-type stems, a
    /// stem folder's none.
    std::optional<std::set<std::string>> noShift{};
    std::set<std::string> mutedStems{};
    std::map<std::string, int64_t> stemColors{};         ///< stem base name → palette index
    std::map<std::string, std::string> stemRenames{};    ///< stem base name → track name
    std::string oscCommand{};
    double oscOffset = 0;
    std::vector<CustomLane> customLanes{};
    std::vector<TextTrack> lyricLanes{};                 ///< in song beats; empty when the lyrics control track is off
    std::map<std::string, std::string> trackNames{};     ///< control-track name → the user's name
    std::vector<ReturnBus> returnBuses{};
    std::map<std::string, int64_t> returnIndexByStem{};
    std::map<double, std::string> sectionNotes{};        ///< by song beat
    std::map<double, int64_t> sectionColors{};           ///< by song beat
    std::optional<std::filesystem::path> ableSetTemplate{};  ///< AbleSet folder to copy pieces from when the sound library names none
    std::optional<std::filesystem::path> guidePack{};
    std::optional<std::filesystem::path> clickSamplesFolder{};  ///< none: the system folder's "Click Samples"
    std::optional<std::string> guideVoice{};
    std::vector<CueEntry> jumpGuideCues{};               ///< in song beats
    std::map<std::string, std::string> clickPadFamilies{};
    std::map<std::string, int64_t> clickPitches{};
    std::map<std::string, bool> clickPadMutes{};
    std::vector<std::string> guidePadOrder{};
    bool countInsDuringPlayback = false;  ///< with AbleSet Cues: the count-in cues also sound during playback
    std::optional<bool> tagsInTitle{};    ///< none: the song card's earlier choice, else true
    bool laneFollowsTitle = true;
};

/// A song's settings: the choices, and what the song is named and where it is built from and
/// into. Written member by member (the choices are a base, which designated initialisers
/// cannot name).
struct SongSettings : SongChoices {
    std::filesystem::path templateSet{};    ///< normally `MultiTracksImporter::tracksTemplateURL()`
    std::filesystem::path libraryFolder{};  ///< the song library
    LibraryConverter::Meta meta{};          ///< a stem folder's bpm is 0 or less when the job has none
};

}  // namespace selvy::songbuild
