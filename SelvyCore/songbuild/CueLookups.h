#pragma once

#include "liveset/MidiClipContent.h"
#include "liveset/TimedName.h"
#include "racks/GuideCueEntries.h"

#include <cmath>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// The cues a build hands to the guide lanes, and the small look-ups the guide analysis and
/// the click writers share. Pure functions.
namespace selvy::songbuild {

/// The notes of the click Drum Rack's pads under the names the build code uses.
inline constexpr int64_t accentNote = liveset::kAccentPad;
inline constexpr int64_t quarterNote = liveset::kQuarterPad;
inline constexpr int64_t eighthNote = liveset::kEighthPad;
inline constexpr int64_t sixteenthNote = liveset::kSixteenthPad;

/// The click notes of one bar (`clickNotesForBar`).
inline std::vector<liveset::ClipNote> barClickNotes(int64_t numerator, int64_t denominator, const std::set<std::string>& mutedPads)
{
    return liveset::clickNotesForBar(numerator, denominator, mutedPads);
}

/// A cue handed to the guide-lane writers: name, beat and the user's own recording, if any.
using CueEntry = racks::GuideCueEntry;

/// Analysis rows (beat, name) as cue entries without recordings, in list order.
std::vector<CueEntry> cueEntries(const std::vector<liveset::TimedName>& rows);

/// Cue entries as (beat, name), recordings dropped, in list order.
std::vector<liveset::TimedName> cueNamesAndBeats(const std::vector<CueEntry>& entries);

/// The entries with every beat moved by `offset`; names and recordings kept.
std::vector<CueEntry> shiftedCueEntries(const std::vector<CueEntry>& entries, double offset);

/// True when a cue's name equals `name` ignoring letter case and its beat lies within 4
/// beats (inclusive) of `beat`. False for an empty list.
bool hasCue(const std::vector<liveset::TimedName>& cues, std::string_view name, double beat);  // cue beats of the job and of the guide analysis, stored and heard as numbers

/// The point whose beat is nearest `beat` (the first of equally near points); absent for an
/// empty list.
template <typename Point>
    requires requires(const Point& p) {
        { p.beat } -> std::convertible_to<double>;
    }
std::optional<Point> nearestPoint(const std::vector<Point>& points, double beat)  // cue beats of the job and of the guide analysis, stored and heard as numbers
{
    const Point* best = nullptr;
    double bestDistance = 0;
    for (const Point& point : points) {
        const double distance = std::fabs(static_cast<double>(point.beat) - beat);
        if (!best || distance < bestDistance) {
            best = &point;
            bestDistance = distance;
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

/// The first file, in list order, whose lower-cased extension (without the dot) is in
/// `extensions`, whose name does not start "._" and whose lower-cased base name contains
/// "guide"; absent otherwise.
std::optional<std::filesystem::path> guideStemFile(const std::vector<std::filesystem::path>& files,
                                                   const std::set<std::string>& extensions);

}  // namespace selvy::songbuild
