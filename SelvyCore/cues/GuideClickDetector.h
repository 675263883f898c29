#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Whether a built set carries a guide lane and a click lane, and which audio file of a stem
/// folder is the click or the guide recording. Never throws; safe on any thread.
namespace selvy::GuideClickDetector {

/// Which control lanes a set has.
struct Availability {
    bool guide = false;
    bool click = false;
    bool operator==(const Availability&) const = default;
};

/// The stem audio extensions: wav, aif, aiff, m4a, mp3, flac, caf, ogg.
const std::vector<std::string>& stemAudioExtensions();

/// The first audio file of the folder (Finder order) whose name does not begin with ".",
/// whose extension is a stem audio extension (any case) and whose name without extension
/// contains the keyword (any case); absent when none does or the folder cannot be listed.
std::optional<std::filesystem::path> audioFile(std::string_view keyword, const std::filesystem::path& folder);

/// Top-level MIDI tracks of the set: guide when one is named "+GUIDE…" or "+LOOPGUIDE…" (any
/// case) or hosts the AbleSet Cues plug-in, click when one is named "CLICK…" (any case).
/// Both false when the set cannot be read or has no tracks.
Availability midiPresent(const std::filesystem::path& set);

}  // namespace selvy::GuideClickDetector
