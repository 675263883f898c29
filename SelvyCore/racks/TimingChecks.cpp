/*
 * Measures stem folders, converts between seconds, beats and bar lines, and compares a song card's
 * meter and tempo with those in its folder name. The folder functions go through one listing setup
 * and, where they look for stems, one file filter, so they agree on what a stem is and on which
 * comes first. The conversions work only on the tempo and meter changes passed in. The comparison
 * reads no files: it parses the folder name and sets it against the card. Apart from constant name
 * sets, no state is kept between calls.
 */
#include "racks/TimingChecks.h"

#include "audio/AudioKinds.h"
#include "foundation/FileNames.h"
#include "foundation/FolderListing.h"
#include "audio/StemProbe.h"
#include "foundation/Text.h"
#include "importer/SetTime.h"
#include "importer/TrackMatching.h"
#include "library/LibraryConverter.h"
#include "library/LibraryScanner.h"
#include "music/TimeSignature.h"
#include "music/SetNumbers.h"
#include "music/TempoSequence.h"
#include "racks/detail/RackHelpers.h"
#include "music/SteadyTempo.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace selvy::racks {

namespace fs = std::filesystem;

namespace {

// Cards below this version are not compared at all, so they report no differences.
constexpr int kMinimumCardVersion = 17;
// In BPM: a folder tempo of 120 against a played 120.005 passes, while 120.5 is reported.
constexpr double kTempoTolerance = 0.01;
// Absorbs rounding in summed bar lengths, so a meter change that falls on a bar line is taken
// there and not one bar later.
constexpr double kBarEpsilon = 0.000001;
constexpr double kBarWalkBeyond = 64;
using detail::kFourFour;

/// Stems are taken in Finder order, hidden names too: only AppleDouble files are passed over.
const FolderListing::Options kStemListing{.skipHidden = false};

using FileNames::lowerExtension;

std::string withoutExtension(const std::string& name)
{
    // Only the last dot counts: "Click.v2.wav" becomes "Click.v2".
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool isAppleDouble(const std::string& name) { return name.starts_with("._"); }

bool isStemFile(const std::string& name, const std::set<std::string, std::less<>>& exts)
{
    // The extension is lower-cased before the lookup, so the set passed in must hold lower-case
    // names without exception.
    return !isAppleDouble(name) && exts.contains(lowerExtension(name));
}

std::string replaced(std::string text, char from, char to)
{
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

}  // namespace

const std::set<std::string, std::less<>>& stemProbeExtensions()
{
    // Built on the first call from the audio kinds flagged as stems, then shared, so the returned
    // reference stays valid.
    static const auto extensions = audio::extensionsFor<std::set<std::string, std::less<>>>(&audio::AudioKind::stem);
    return extensions;
}

double maxStemSeconds(const std::vector<fs::path>& stems)
{
    double longest = 0;
    for (const fs::path& stem : stems) {
        // A file that cannot be probed is passed over and does not spoil the result for the
        // others.
        if (const std::optional<StemProbe::Info> info = StemProbe::info(stem)) longest = std::max(longest, info->duration);
    }
    return longest;
}

double maxStemSeconds(const fs::path& stemsDir, const std::set<std::string, std::less<>>& exts)
{
    std::vector<fs::path> stems;
    for (const FolderListing::Entry& file : FolderListing::entries(stemsDir, kStemListing)) {
        // Only paths are gathered here; the overload above does the measuring.
        if (isStemFile(file.name, exts)) stems.push_back(file.path);
    }
    return maxStemSeconds(stems);
}

std::optional<double> lastClickSeconds(const fs::path& stemsDir)
{
    for (const FolderListing::Entry& file : FolderListing::entries(stemsDir, kStemListing)) {
        if (!isStemFile(file.name, stemProbeExtensions())) continue;
        // The extension is cut off first, so only the base name can supply the match.
        if (Text::lower(withoutExtension(file.name)).find("click") == std::string::npos) continue;
        // Returns on the first match even when the probe finds nothing, so the result depends on
        // the listing order.
        return StemProbe::peaks(file.path, 0.12f, 0.05);
    }
    return std::nullopt;
}

std::set<std::string> defaultNoShift(const fs::path& stemsDir)
{
    static const std::set<std::string, std::less<>> noShiftNames = {"drums", "aux drums", "percussion", "perc", "loop", "claps", "fx"};
    std::set<std::string> names;
    for (const FolderListing::Entry& file : FolderListing::entries(stemsDir, kStemListing)) {
        if (!isStemFile(file.name, stemProbeExtensions())) continue;
        const std::string base = withoutExtension(file.name);
        // Normalising serves the comparison only; callers get the base name as it stands on disk.
        if (noShiftNames.contains(MultiTracksImporter::normalizedTrackName(base))) names.insert(base);
    }
    return names;
}

double beatsForSeconds(const std::vector<TempoMap::Point>& changes, const LibraryConverter::Meta& meta, double seconds)
{
    if (seconds > 0) {
        // An offset the tempo points cannot place falls through to the single-tempo conversion
        // below.
        if (const std::optional<double> beat = MultiTracksImporter::beatFromTempoPoints(changes, seconds)) return *beat;
    }
    // The first change's tempo takes precedence over the song's own, which is used only when there
    // are no changes.
    const double bpm = changes.empty() ? meta.bpm : changes.front().bpm;
    return music::beatsAtTempo(seconds, bpm, music::TempoRules::Rounding::Thousandth);
}

double realTime(const std::vector<TempoMap::Point>& changes, double toBeat)
{
    return music::TempoSequence(changes, music::tempoRules::fromFirstChange).secondsAt(toBeat);
}

double nearestBarLine(const std::vector<liveset::TimeSignatureEvent>& meters, double beat)
{
    // A beat that is no number has no bar line near it; without this the walk below would
    // never reach it.
    if (!std::isfinite(beat)) return 0;
    const std::vector<liveset::TimeSignatureEvent> fallback = {{0, kFourFour}};
    // Binds to the caller's list or to the local 4/4 fallback, which therefore has to outlive the
    // walk.
    const std::vector<liveset::TimeSignatureEvent>& changes = meters.empty() ? fallback : meters;
    double line = 0;
    size_t current = 0;
    // The next meter is looked up at each bar line, so a change inside a bar waits for that bar to
    // end: in 4/4, one at beat 6 starts at 8.
    while (true) {
        while (current + 1 < changes.size() && changes[current + 1].beat <= line + kBarEpsilon) ++current;
        const TimeSignature meter = TimeSignature::fromAbletonEncoded(changes[current].code);
        const double barLength = TimeSignature::barBeats(meter.numerator, meter.denominator);
        // The negated comparison also catches NaN; without this exit such a bar would give no
        // usable next line.
        if (!(barLength > 0) || !std::isfinite(barLength)) return line;
        // Under the last meter every bar is alike: skip the whole bars before the beat
        // instead of walking them, so a far-off beat cannot stall the caller.
        if (current + 1 == changes.size() && beat - line > barLength) line += std::floor((beat - line) / barLength - 1) * barLength;
        // The skip stops at least one bar short of the beat, so the comparison below still
        // decides. For beat 1001 in 4/4 it jumps to 996, the walk steps to 1000, and 1000 wins
        // over 1004.
        const double next = line + barLength;
        // A bar too short to move the line at this distance (a meter over 2^60) ends the walk.
        if (!(next > line)) return line;
        if (beat <= next) return beat - line <= next - beat ? line : next;
        line = next;
        if (line > beat + kBarWalkBeyond) return line;
    }
}

std::string TimingMismatch::description() const { return field + ": the folder says " + folder + ", the session plays " + session; }

std::vector<TimingMismatch> timingMismatches(const CardTiming& card, std::string_view folderName)
{
    std::vector<TimingMismatch> mismatches;
    if (card.version < kMinimumCardVersion) return mismatches;
    const LibraryScanner::ParsedName parsed = LibraryScanner::parseName(folderName);

    // Both sides must state a meter; a folder name without one is no mismatch.
    if (card.alsTimeSig && !card.alsTimeSig->empty() && !Text::trimWhitespace(parsed.timesig).empty()) {
        // Both sides are brought to the colon form, so "6/8" and "6:8" agree. The comparison is
        // textual: 2:2 and 4:4 count as different.
        const std::string folder = replaced(parsed.timesig, '/', ':');
        const std::string session = replaced(*card.alsTimeSig, '/', ':');
        if (folder != session) mismatches.push_back({"Time signature", folder, session});
    }
    // A card tempo of 0 or less is treated as absent, and so is a folder tempo that does not parse
    // or is not positive.
    if (card.alsTempo && *card.alsTempo > 0) {
        const std::optional<double> folderTempo = music::parseNumber(parsed.bpm);
        if (folderTempo && *folderTempo > 0 && std::abs(*folderTempo - *card.alsTempo) > kTempoTolerance) {
            mismatches.push_back({"Tempo", LibraryConverter::bpmString(*folderTempo) + " BPM",
                                  LibraryConverter::bpmString(*card.alsTempo) + " BPM"});
        }
    }
    return mismatches;
}

}  // namespace selvy::racks
