#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

/// The choices a song build is made with: what becomes of each stem, which control tracks
/// and lanes are written, and where tracks send their sound. Plain values.
namespace selvy::songbuild {

/// What a build does with one stem.
enum class StemKeep {
    leaveOut,  ///< the stem gets no track
    muted,     ///< the stem gets a muted track
    playing,   ///< the stem gets a track that plays
};

/// "leaveOut", "muted" or "playing".
std::string_view rawValue(StemKeep keep);
/// The value whose raw text equals `raw` exactly; absent for any other text.
std::optional<StemKeep> stemKeepFromRaw(std::string_view raw);

/// Which control tracks and lanes a build writes and keeps. A value made without arguments
/// writes everything except the AbleSet Cues hosting, lyrics and numbers.
struct ControlTracks {
    bool songTitle = true;     ///< the title clip on "SONG TITLE"; off: the track goes
    bool tempo = true;         ///< the TEMPO clips; off: the track goes (automation stays)
    bool timeSig = true;       ///< the TIME SIG clips; off: the track goes (automation stays)
    bool click = true;         ///< click clips and click rack; off: "CLICK" goes
    bool sections = true;      ///< section clips, section locators and "SONG END"
    bool guide = true;         ///< the spoken guide; off: "+GUIDE" goes
    bool loopGuide = true;     ///< also "+LOOPGUIDE" (with `guide`)
    bool ableSetCues = false;  ///< guide lanes on AbleSet's Cues plug-in instead of the Drum Rack
    bool jumpGuide = true;     ///< also "+JUMPGUIDE" (with `guide` and `ableSetCues`)
    bool osc = true;           ///< the OSC command lane "OSC Commands +OSC"
    bool lyrics = false;       ///< lyric lanes are handed to the build
    bool numbers = false;      ///< chosen beside `lyrics`; the builds do not read it

    bool operator==(const ControlTracks&) const = default;
};

/// One output routing of a Live track as its `DeviceChain/AudioOutputRouting` holds it.
struct AudioOutput {
    std::string target;  ///< e.g. "AudioOut/Main"
    std::string upper;   ///< the upper display string
    std::string lower;   ///< the lower display string; "" when none

    /// "AudioOut/Main", "Main", "".
    static AudioOutput main();
    /// "AudioOut/GroupTrack", "Group", "".
    static AudioOutput groupTrack();
    /// "AudioOut/None", "Sends Only", "": the track plays only through its sends.
    static AudioOutput sendsOnly();
    /// Hardware output n (1-based): "AudioOut/External/M" + (n - 1), "Ext. Out", n.
    /// An n below 1 counts as 1.
    static AudioOutput externalMono(int64_t n);
    /// The pair starting at hardware output n (1-based): "AudioOut/External/S" + (n - 1) / 2,
    /// "Ext. Out", "n/n+1". An n below 1 counts as 1.
    static AudioOutput externalStereo(int64_t n);

    bool operator==(const AudioOutput&) const = default;
};

}  // namespace selvy::songbuild

template <>
struct std::hash<selvy::songbuild::StemKeep> {
    size_t operator()(selvy::songbuild::StemKeep keep) const noexcept
    {
        return std::hash<int>{}(static_cast<int>(keep));
    }
};
