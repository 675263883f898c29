/*
 * Checks a download's tempo and meter points and turns the first bad one into a `FileError` worded
 * for the user. tempoProblem only returns a reason; checkDownloadTiming builds it into a longer
 * phrase and passes that to refuseDownload, which throws. Tempo points are walked before meters,
 * so a bad meter is reported only when the tempo points pass. The two functions for unreadable
 * values throw through the same message frame.
 */
#include "liveset/DownloadTiming.h"

#include "foundation/FileError.h"
#include "foundation/Limits.h"
#include "foundation/NumberFormat.h"
#include "music/ClickLoopValues.h"
#include "music/TimeSignature.h"

#include <cmath>

namespace fs = std::filesystem;

namespace selvy::liveset {

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string number(double value) { return NumberFormat::shortestTrimmed(value); }

std::string tempoRange() { return number(Limits::minTempoBPM) + " to " + number(Limits::maxTempoBPM) + " BPM"; }

// The finite test is needed for NaN, which compares false with the limit and would pass as a near
// beat.
bool farBeat(double beat) { return !std::isfinite(beat) || std::fabs(beat) > Limits::maxEventBeat; }

// `problem` must be a phrase that follows the file name, such as "has a tempo point at beat 4",
// because it is set in the middle of the sentence.
[[noreturn]] void refuseDownload(const fs::path& downloadSet, const std::string& problem)
{
    throw FileError(downloadSet, "The download set " + quoted(downloadSet.string()) + " " + problem +
                                     "; open it in Live, fix its tempo and meter and save it, or download the song again.");
}

}  // namespace

std::optional<std::string> tempoProblem(double bpm)
{
    // This must come before the range test: both comparisons below are false for NaN, which would
    // then count as a good tempo.
    if (!std::isfinite(bpm)) return "the tempo " + number(bpm) + " is not a number of beats per minute";
    // Both limits are themselves allowed: with 20 to 999, a tempo of 20 passes and 19.9 is
    // refused.
    if (bpm < Limits::minTempoBPM || bpm > Limits::maxTempoBPM)
        return "the tempo " + number(bpm) + " BPM lies outside the " + tempoRange() + " that Live plays";
    return std::nullopt;
}

void checkDownloadTiming(const fs::path& downloadSet, const std::vector<TempoMap::Point>& tempo, const std::vector<TimeSignatureEvent>& meters,
                         double untimedBPM)
{
    // Without a tempo point of its own the song plays at the tempo it was named with, which
    // then goes into the set as its tempo.
    if (tempo.empty())
        if (const std::optional<std::string> problem = tempoProblem(untimedBPM))
            refuseDownload(downloadSet, "has no tempo point of its own, and " + *problem);
    for (const TempoMap::Point& point : tempo) {
        // The position is tested first, so a point with a bad beat and a bad tempo is reported for
        // its beat.
        if (farBeat(point.beat)) refuseDownload(downloadSet, "has a tempo point at beat " + number(point.beat));
        if (const std::optional<std::string> problem = tempoProblem(point.bpm))
            refuseDownload(downloadSet, "has a tempo point at beat " + number(point.beat) + " where " + *problem);
    }
    for (const TimeSignatureEvent& meter : meters) {
        if (farBeat(meter.beat)) refuseDownload(downloadSet, "has a meter change at beat " + number(meter.beat));
        // A meter over 2^60 has bars too short for any walk over them to end.
        if (const TimeSignature played = TimeSignature::fromAbletonEncoded(meter.code);
            !music::ClickLoopValues::isPlayableMeter(played.numerator, played.denominator))
            refuseDownload(downloadSet, "has a meter change at beat " + number(meter.beat) + " to " + played.description() +
                                            ", which Live does not play");
    }
}

void refuseUnreadableMeter(const fs::path& downloadSet, music::StoredBeatPosition beat, std::string_view value)
{
    // The stored text is quoted as it stands, since there is no decoded meter to describe.
    refuseDownload(downloadSet, "has a meter change at beat " + number(beat.beats()) + " to " + quoted(std::string(value)) +
                                    ", which is no meter Live reads");
}

void refuseUnreadableTempo(const fs::path& downloadSet, const UnreadableTempoPoint& point)
{
    refuseDownload(downloadSet, "has a tempo point (point " + std::to_string(point.number) + ", at beat " + number(point.beat.beats()) +
                                    ") whose value " + quoted(point.value) + " is no tempo");
}

}  // namespace selvy::liveset
