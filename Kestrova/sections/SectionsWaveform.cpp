/*
 * Turns a job, its timeline and a recording's peaks into outlines, bands, grid lines, labels and
 * colours, keeping nothing between calls. Both outlines run through one peak reducer and differ in
 * how they map seconds to x: the mix asks the timeline directly, while the guide recording is
 * first shifted by its start and turned into a beat. A hash condenses the waveform layer's inputs
 * into one number that a caller can compare with the last one. Scrubbing runs the other way, from
 * x to a snapped beat to seconds.
 */
#include "sections/SectionsWaveform.h"

#include "common/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace kestrova::sections {

namespace {

/// Columns across `width` points for `count` peaks.
std::size_t columnCount(std::size_t count, double width)
{
    // Casting NaN or a huge double to an integer is undefined, so a non-finite width becomes 0 and
    // the rest are capped before the cast.
    const double clamped = std::isfinite(width) ? std::clamp(width, 0.0, 1.0e7) : 0.0;
    const auto whole = static_cast<std::size_t>(clamped);
    // Two columns are the least wherever there are two peaks, so a very narrow outline keeps a
    // left and a right end: with 300 peaks, a width of 1.5 gives 2 columns and a width of 640.7
    // gives 300.
    return whole < 2 ? std::min<std::size_t>(count, 2) : std::min(count, whole);
}

void mix(uint64_t& hash, uint64_t value)
{
    // FNV-1a over the value's bytes: cheap, and every input moves it.
    for (int i = 0; i < 8; ++i) {
        hash ^= (value >> (8 * i)) & 0xFF;
        hash *= 1099511628211ULL;
    }
}

void mixDouble(uint64_t& hash, double value)
{
    // Hashes the bit pattern, so even the smallest change of a value counts, and 0.0 and -0.0
    // differ.
    uint64_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    mix(hash, bits);
}

void mixText(uint64_t& hash, std::string_view text)
{
    // The length goes in first so that neighbouring texts cannot run together: "ab" then "c" feeds
    // other values than "a" then "bc".
    mix(hash, text.size());
    for (const char c : text) mix(hash, static_cast<unsigned char>(c));
}

std::string paletteEntry(std::size_t index)
{
    const std::vector<std::string>& hexes = Palette::hexes();
    if (hexes.empty()) return "808080";
    // An index past the end takes the last colour.
    return hexes[std::min(index, hexes.size() - 1)];
}

}  // namespace

std::vector<OutlinePoint> peakOutline(const std::vector<float>& peaks, double duration, double width, double middle, double scale,
                                      const std::function<double(double seconds)>& xOfSeconds)
{
    const std::size_t n = peaks.size();
    const std::size_t columns = columnCount(n, width);
    if (columns == 0) return {};
    std::vector<OutlinePoint> top(columns);
    std::vector<double> half(columns);
    for (std::size_t j = 0; j < columns; ++j) {
        // Integer division cuts the peaks into adjoining ranges without gap or overlap: 10 peaks
        // in 4 columns give 0-1, 2-4, 5-6 and 7-9.
        const std::size_t a = j * n / columns;
        const std::size_t b = std::max(a + 1, (j + 1) * n / columns);
        float peak = 0;
        for (std::size_t k = a; k < std::min(n, b); ++k) peak = std::max(peak, peaks[k]);
        half[j] = std::max(static_cast<double>(peak) * scale, 0.5);
        // The middle of the range as a share of all peaks: with 10 peaks over 20 seconds, the
        // range from 2 up to 5 has its middle at 3.5, which is 7 seconds.
        const double t = (static_cast<double>(a + b) * 0.5 / static_cast<double>(n)) * duration;
        top[j] = {xOfSeconds(t), middle - half[j]};
    }
    std::vector<OutlinePoint> outline = top;
    outline.reserve(2 * columns);
    // The test comes before the decrement because j is unsigned and would never drop below 0.
    // Walking back from the right continues where the upper edge ended, so the points go once
    // round the shape.
    for (std::size_t j = columns; j-- > 0;) outline.push_back({top[j].x, middle + half[j]});
    return outline;
}

std::vector<OutlinePoint> mixOutline(const std::vector<float>& peaks, double duration, const SectionsTimeline& timeline, double width,
                                     double height)
{
    // Written as a negated comparison so that a NaN duration is turned away together with 0 and
    // negative ones.
    if (peaks.empty() || !(duration > 0)) return {};
    // A full peak stops 4 points short of either edge: at a height of 100 it reaches from y 4 to y
    // 96.
    return peakOutline(peaks, duration, width, height / 2, height / 2 - 4,
                       [&](double seconds) { return timeline.xOfSeconds(music::Seconds(seconds), width); });
}

double guideRecordingBeat(const ConvertJob& job, const SectionsTimeline& timeline, double recordingSeconds)
{
    // With an audio start of 2.5, second 10 of the recording is second 7.5 of the song.
    const double offset = job.isManual ? job.audioStartSec.value_or(0) : 0;
    return timeline.beatAt(music::Seconds(recordingSeconds - offset));
}

double guideRecordingSeconds(const ConvertJob& job, const SectionsTimeline& timeline, double beat)
{
    const double offset = job.isManual ? job.audioStartSec.value_or(0) : 0;
    // Beats before the recording begins all give 0, so converting there and back returns the same
    // beat only from the recording's start onwards.
    return std::max(0.0, timeline.secondsAt(beat).value() + offset);
}

std::vector<OutlinePoint> guideOutline(const ConvertJob& job, const std::vector<float>& peaks, double duration, const SectionsTimeline& timeline,
                                       double width, double height)
{
    if (peaks.empty() || !(duration > 0)) return {};
    return peakOutline(peaks, duration, width, height / 2, height / 2 - 2,
                       [&](double seconds) { return timeline.xOfBeat(guideRecordingBeat(job, timeline, seconds), width); });
}

std::string sectionColorHex(const ConvertJob& job, std::size_t index, const SectionColorLookup& lookup, const FamilySpelling& familySpelling)
{
    if (index < job.sectionColors.size() && !job.sectionColors[index].empty()) return job.sectionColors[index];
    // A section without a name is still looked up, under an empty name.
    const std::string name = index < job.sectionNames.size() ? job.sectionNames[index] : std::string();
    if (lookup) {
        if (std::optional<std::string> hex = lookup(name)) return *hex;
        if (familySpelling)
            if (std::optional<std::string> hex = lookup(familySpelling(name))) return *hex;
    }
    return paletteEntry(12);
}

std::string countInColorHex(const SectionColorLookup& lookup)
{
    if (lookup)
        if (std::optional<std::string> hex = lookup("Count-In")) return *hex;
    return paletteEntry(67);
}

std::optional<std::pair<double, double>> leadInShade(const SectionsTimeline& timeline, double width)
{
    if (!(timeline.leadInBeatCount() > 0)) return std::nullopt;
    return std::make_pair(0.0, timeline.xOfBeat(0, width));
}

std::vector<SectionBand> sectionBands(const ConvertJob& job, const SectionsTimeline& timeline, double width)
{
    // Sorts indexes instead of beats, so each band can still say which section it belongs to and
    // the job's own order stays untouched.
    std::vector<std::size_t> order(job.sectionBeats.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return job.sectionBeats[a] < job.sectionBeats[b]; });
    std::vector<SectionBand> bands;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const double x0 = timeline.xOfBeat(job.sectionBeats[order[k]], width);
        const double x1 = k + 1 < order.size() ? timeline.xOfBeat(job.sectionBeats[order[k + 1]], width) : width;
        // Of several sections on one beat, the last in job order gets the band, as the others have
        // no width. Starts of 16, 0 and 16 give section 1 from beat 0 to 16 and section 2 from 16
        // to the right edge.
        if (x1 > x0) bands.push_back({x0, x1, order[k]});
    }
    return bands;
}

std::vector<SpacingLine> spacingLines(const SectionsTimeline& timeline, double fromBeat, double toBeat)
{
    const double step = timeline.placeSpacing();
    if (!(step > 0) || !std::isfinite(step)) return {};
    const double low = std::max(fromBeat, timeline.leadInBeats());
    // The tolerance keeps a line on the song's last beat that rounding has pushed slightly past
    // it.
    const double high = std::min(toBeat, timeline.songBeats() + beatTolerance);
    std::vector<SpacingLine> lines;
    // Each beat is computed as k * step, as adding the step over and over would let rounding
    // errors pile up. With a step of 0.5 and a low of -3.8, k starts at -7, which is beat -3.5.
    for (double k = std::ceil(low / step); lines.size() < maxSpacingLines; k += 1) {
        const double beat = k * step;
        if (beat > high) break;
        lines.push_back({beat, std::abs(beat - std::round(beat)) <= beatTolerance});
    }
    return lines;
}

std::vector<TimelineMarker> meterMarkers(const SectionsTimeline& timeline)
{
    std::vector<TimelineMarker> markers;
    // A step at beat 0 is the opening meter, not a change, so it gets no marker.
    for (const MeterStep& step : timeline.meterSegments())
        if (step.beat > beatTolerance) markers.push_back({step.beat, std::to_string(step.num) + "/" + std::to_string(step.den)});
    return markers;
}

std::vector<TimelineMarker> tempoMarkers(const SectionsTimeline& timeline)
{
    std::vector<TimelineMarker> markers;
    for (const TempoStep& step : timeline.tempoMap())
        if (step.beat > beatTolerance) markers.push_back({step.beat, std::to_string(static_cast<long long>(std::round(step.bpm))) + " BPM"});
    return markers;
}

std::optional<std::string> sectionNameAt(const ConvertJob& job, const SectionsTimeline& timeline, double beat)
{
    std::optional<std::size_t> best;
    double bestStart = 0;
    for (std::size_t i = 0; i < job.sectionNames.size(); ++i) {
        // A name without a start beat counts as starting at 0.
        const double start = i < job.sectionBeats.size() ? job.sectionBeats[i] : 0.0;
        if (start > beat + beatTolerance) continue;
        // Sections may come in any order, so all are checked. The strict comparison keeps the
        // first of equal starts, and the test for an empty `best` lets a section starting at or
        // before 0 win at all.
        if (!best || start > bestStart) {
            best = i;
            bestStart = start;
        }
    }
    if (best) return job.sectionNames[*best];
    // Reached only when no section has started by this beat, so a section's name wins over the
    // count-in.
    if (job.countInOn && beat >= timeline.countInStartBeat() - beatTolerance) return std::string("COUNT-IN");
    return std::nullopt;
}

uint64_t waveformSignature(const ConvertJob& job, const SectionsTimeline& timeline, double width, std::size_t peakCount, double audioSeconds,
                           const std::vector<std::string>& sectionColors)
{
    // The hash depends on the order of the values, so moving a line below changes the token even
    // for an unchanged song.
    uint64_t hash = 14695981039346656037ULL;
    mixDouble(hash, width);
    mix(hash, peakCount);
    mixDouble(hash, std::max(0.0, audioSeconds));
    mixDouble(hash, timeline.leadInBeatCount());
    mixDouble(hash, timeline.songBeats());
    for (const MeterStep& step : timeline.meterSegments()) {
        mixDouble(hash, step.beat);
        mix(hash, static_cast<uint64_t>(step.num));
        mix(hash, static_cast<uint64_t>(step.den));
    }
    for (const TempoStep& step : timeline.tempoMap()) {
        mixDouble(hash, step.beat);
        mixDouble(hash, step.bpm);
    }
    for (std::size_t i = 0; i < job.sectionBeats.size(); ++i) {
        mixDouble(hash, job.sectionBeats[i]);
        // A section without a colour is mixed as an empty text, so its start still counts.
        mixText(hash, i < sectionColors.size() ? std::string_view(sectionColors[i]) : std::string_view());
    }
    mix(hash, job.countInOn ? 1 : 0);
    mixDouble(hash, timeline.countInStartBeat());
    return hash;
}

music::Seconds scrubPosition(const SectionsTimeline& timeline, double x, double width, double audioSeconds)
{
    // Snapping happens in beats, before the conversion, because the grid is even in beats and not
    // in seconds when the tempo changes.
    const double beat = timeline.snapToSpacing(timeline.beatOfX(x, width));
    const double t = timeline.secondsAt(beat).value();
    // Holding low at or below 0 and high at or above 0 keeps them in the order std::clamp
    // requires, whatever the lead-in or audio length.
    const double low = std::min(0.0, timeline.secondsAt(timeline.leadInBeats()).value());
    const double high = std::max(0.0, audioSeconds);
    return music::Seconds(std::clamp(std::isfinite(t) ? t : 0.0, low, high));
}

}  // namespace kestrova::sections
