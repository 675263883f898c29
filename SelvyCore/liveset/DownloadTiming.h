#pragma once

#include "liveset/TempoAutomation.h"
#include "liveset/TempoMap.h"
#include "music/StoredTime.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The tempo and meter points a download set brings, checked before any set is made from
/// them: every builder that takes a download's timing refuses what Live cannot play alike.
namespace selvy::liveset {

/// Why `bpm` is no tempo Live plays (20 to 999 BPM, a finite number); absent when it is one.
std::optional<std::string> tempoProblem(double bpm);

/// Throws `FileError` naming the download set when one of its tempo or meter points lies at
/// no finite beat or past `Limits::maxEventBeat`, a tempo point is no tempo Live plays, or a
/// meter point is no meter Live plays; and, for a set without tempo points, when `untimedBPM`
/// (the tempo the song then plays: its folder name's, or one chosen for it) is no tempo Live plays.
void checkDownloadTiming(const std::filesystem::path& downloadSet, const std::vector<TempoMap::Point>& tempo,
                         const std::vector<TimeSignatureEvent>& meters, double untimedBPM);

/// Throws `FileError` naming the download set for a meter change at `beat` whose stored value
/// is no whole number, so no meter at all.
[[noreturn]] void refuseUnreadableMeter(const std::filesystem::path& downloadSet, music::StoredBeatPosition beat, std::string_view value);

/// Throws `FileError` naming the download set and the tempo point whose stored value is no
/// finite number ("nan", "inf", a word): Live reads no tempo there, and passing over the
/// point would build the song at a tempo the download never had.
[[noreturn]] void refuseUnreadableTempo(const std::filesystem::path& downloadSet, const UnreadableTempoPoint& point);

}  // namespace selvy::liveset
