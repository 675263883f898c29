#pragma once

#include "liveset/TempoMap.h"

#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

/// The merge's clip passes that follow audio rather than beats: clips the transposition had
/// to warp keep sounding at their own speed on the merged tempo map, overlapping song joins
/// crossfade, and warped clips stop where their sample file ends. Each runs once over the
/// merged set's LiveSet › Tracks, edits clips in place and never fails: a missing element,
/// number or sample file leaves that clip (or join) alone.
namespace selvy::ALSMerger {

/// Lengths of sample files in seconds (frames ÷ rate), each file read once however many
/// clips play it. Absent for a file that cannot be opened or has no frames or rate.
class AudioLengths {
public:
    std::optional<double> seconds(const std::filesystem::path& file);

private:
    std::unordered_map<std::string, std::optional<double>> m_known;
};

/// A crossfaded join: the later song's start and the beats the material before it runs on.
using CrossfadeWindow = std::pair<double, double>;

/// True for the names of control lanes (click, guide, cues, sections, lyrics, tempo, time
/// signature, song title, OSC, lights): one of those words, upper-cased, beginning a word of
/// the name, so a stem called "Rescue" or "Backsection" stays a stem.
bool isControlLaneName(std::string_view name);

/// The clips on audio stems (not control lanes) that the transposition warped, marked with
/// "SelvyNativeWarpFrom", get warp markers at every tempo point inside them so that one second
/// of audio passes per second of playback on `tempoMap`, and end where their file ends; other
/// warped clips that run across a later song start (`songStarts`) are retimed there to keep
/// their speed. Afterwards no clip below `tracks` carries the mark.
void rewarpAudioClips(pugi::xml_node tracks, const std::vector<TempoMap::Point>& tempoMap, const std::vector<double>& songStarts,
                      AudioLengths& lengths);
void rewarpAudioClips(pugi::xml_node tracks, const std::vector<TempoMap::Point>& tempoMap, const std::vector<double>& songStarts);

/// For each window, on the grouped audio stems: the clip that runs across the later song's
/// start ends at the join beat (the window's end, earlier when an outgoing file runs out)
/// fading out from the start, and the clip that begins there starts at the join beat in
/// Live's crossfade-in state.
void applyCrossfades(pugi::xml_node tracks, const std::vector<CrossfadeWindow>& crossfades, const std::vector<TempoMap::Point>& tempoMap,
                     AudioLengths& lengths);
void applyCrossfades(pugi::xml_node tracks, const std::vector<CrossfadeWindow>& crossfades, const std::vector<TempoMap::Point>& tempoMap);

/// Every warped clip on an audio stem (arrangement and clip slots alike) whose warp map puts
/// its end more than 0.05 s past the end of its file ends at the beat where the audio ends,
/// with a closing warp marker there.
void trimWarpToAudioEnd(pugi::xml_node tracks, AudioLengths& lengths);
void trimWarpToAudioEnd(pugi::xml_node tracks);

}  // namespace selvy::ALSMerger
