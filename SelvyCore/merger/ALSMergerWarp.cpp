/*
 * Cuts, restarts and re-times audio clips in place by rewriting their warp markers and time
 * fields. Each edit first turns an arrangement beat into a clip beat or a sample second, using the
 * clip's old CurrentStart and LoopStart, then rebuilds or extends the markers, and writes the
 * clip's own bounds last. Marker pairs travel as (seconds, beat) or (beat, seconds), whichever
 * value is looked up comes first, and helpers swap them where needed. LoopStart counts beats in a
 * warped clip and sample seconds in an unwarped one, so nearly every step depends on IsWarped.
 */
#include "merger/ALSMergerWarp.h"

#include "foundation/NumberFormat.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"
#include "merger/detail/ElementValues.h"
#include "merger/ALSMergerTime.h"
#include "music/SetNumbers.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace selvy::ALSMerger {

namespace {

// How near an existing marker must be to a cut to serve as the marker for it.
constexpr double kBeatTolerance = 0.000001;
// Slack for strict comparisons, so that rounding noise does not count as a real distance.
constexpr double kTiny = 0.000000001;

/// The number in the `Value` of the first child at `path`; absent when missing or unreadable.
std::optional<double> valueAt(pugi::xml_node clip, const char* path)
{
    return detail::numberIn(XMLElement::elementAtPath(clip, path).attribute("Value"));
}

// A clip without IsWarped reads as an empty string here and so counts as unwarped.
bool isWarped(pugi::xml_node clip) { return std::string_view(clip.child("IsWarped").attribute("Value").value()) == "true"; }

std::string text(double value) { return NumberFormat::shortest(value); }

/// The (beat, seconds) form of (seconds, beat) pairs, for reading seconds at a clip beat.
std::vector<std::pair<double, double>> swapped(const std::vector<std::pair<double, double>>& pairs)
{
    std::vector<std::pair<double, double>> out;
    out.reserve(pairs.size());
    for (const auto& [seconds, beat] : pairs) out.emplace_back(beat, seconds);
    return out;
}

pugi::xml_node appendMarker(pugi::xml_node markers)
{
    return markers.append_child("WarpMarker");
}

void setMarker(pugi::xml_node marker, const std::string& id, double seconds, double beat)
{
    XMLElement::setAttributeValue(marker, "Id", id);
    XMLElement::setAttributeValue(marker, "SecTime", text(seconds));
    XMLElement::setAttributeValue(marker, "BeatTime", text(beat));
}

/// Appends a marker whose Id is the next free one, counted after the append.
void appendNextMarker(pugi::xml_node markers, double seconds, double beat)
{
    // With Ids 1 and 4 present the new marker gets 5; after removeMarkers the next two get 1 and
    // 2.
    pugi::xml_node marker = appendMarker(markers);
    setMarker(marker, std::to_string(nextWarpMarkerId(markers)), seconds, beat);
}

// Asks for the first marker again after each removal, because a removed node cannot be used to
// step to the next. Children with other names stay.
void removeMarkers(pugi::xml_node markers)
{
    while (pugi::xml_node marker = markers.child("WarpMarker")) markers.remove_child(marker);
}

/// Rounded to the nearest millionth of a beat, halves away from zero.
double snapped(double beat) { return std::round(beat * 1'000'000) / 1'000'000; }

}  // namespace

std::vector<std::pair<double, double>> warpMarkerPairs(pugi::xml_node clip)
{
    std::vector<std::pair<double, double>> pairs;
    for (pugi::xml_node marker : clip.child("WarpMarkers").children("WarpMarker")) {
        const std::optional<double> seconds = detail::numberIn(marker.attribute("SecTime"));
        const std::optional<double> beat = detail::numberIn(marker.attribute("BeatTime"));
        // A marker with just one readable number is dropped, since it ties no second to a beat.
        if (seconds && beat) pairs.emplace_back(*seconds, *beat);
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return pairs;
}

double loopStartBeat(pugi::xml_node clip, const std::vector<std::pair<double, double>>& pairs)
{
    const double loopStart = valueAt(clip, "Loop/LoopStart").value_or(0);
    // LoopStart is already a beat here; below it is a sample second that has to go through the
    // markers.
    if (isWarped(clip)) return loopStart;
    return interpolate(pairs, loopStart);
}

std::optional<double> unwarpedSampleSecond(pugi::xml_node clip, const std::vector<TempoMap::Point>& tempo, double beat)
{
    if (tempo.empty() || isWarped(clip)) return std::nullopt;
    const double loopStart = valueAt(clip, "Loop/LoopStart").value_or(0);
    const double currentStart = valueAt(clip, "CurrentStart").value_or(0);
    // The sample runs at its own speed, so it advances by the song time passed since the clip's
    // start. At a steady 120 BPM with LoopStart 3 and CurrentStart 8, beat 12 gives 6 + 3 - 4 = 5
    // seconds.
    return secondsAtBeat(tempo, beat) + loopStart - secondsAtBeat(tempo, currentStart);
}

int64_t nextWarpMarkerId(pugi::xml_node warpMarkers)
{
    // Starts as absent rather than 0, so a list with only negative Ids still continues from its
    // own largest.
    std::optional<int64_t> largest;
    for (pugi::xml_node marker : warpMarkers.children("WarpMarker"))
        if (const std::optional<int64_t> id = music::parseInteger(marker.attribute("Id").value()))
            largest = largest ? std::max(*largest, *id) : *id;
    return largest ? *largest + 1 : 1;
}

void sortWarpMarkers(pugi::xml_node warpMarkers)
{
    std::vector<std::pair<double, pugi::xml_node>> markers;
    // The markers are gathered before any is moved, because moving them during the walk would
    // change the list being walked.
    for (pugi::xml_node marker : warpMarkers.children("WarpMarker"))
        markers.emplace_back(detail::numberIn(marker.attribute("SecTime")).value_or(0), marker);
    std::stable_sort(markers.begin(), markers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Each move puts a marker at the very end, so moving them in sorted order leaves them in that
    // order.
    for (const auto& [seconds, marker] : markers) warpMarkers.append_move(marker);
}

void endClipAtBeat(pugi::xml_node clip, std::string_view endText, const std::vector<TempoMap::Point>& tempo, double endBeat)
{
    if (pugi::xml_node markers = clip.child("WarpMarkers")) {
        const double currentStart = valueAt(clip, "CurrentStart").value_or(0);
        // Without tempo points an unwarped clip yields no sample second and takes the marker
        // branch below, as a warped one does.
        if (const std::optional<double> sample = unwarpedSampleSecond(clip, tempo, endBeat)) {
            const double loopStart = valueAt(clip, "Loop/LoopStart").value_or(0);
            removeMarkers(markers);
            appendNextMarker(markers, loopStart, 0);
            // Two points fix the speed: with LoopStart 3, CurrentStart 8 and a cut at beat 12 at
            // 120 BPM they are 3 s at beat 0 and 5 s at beat 4.
            appendNextMarker(markers, *sample, endBeat - currentStart);
            if (pugi::xml_node loop = clip.child("Loop")) {
                for (const char* name : {"LoopEnd", "OutMarker", "HiddenLoopEnd"}) {
                    pugi::xml_node bound = loop.child(name);
                    const std::optional<double> value = detail::numberIn(bound.attribute("Value"));
                    // Bounds are only ever lowered; a sample that already ends before the cut
                    // keeps its end.
                    if (value && *value > *sample + kTiny) XMLElement::setAttributeValue(bound, "Value", text(*sample));
                }
            }
        } else {
            const std::vector<std::pair<double, double>> pairs = warpMarkerPairs(clip);
            // The cut in clip beats: a clip starting at 16 with loop start 4, ended at 24, is cut
            // at clip beat 12.
            const double cut = endBeat - currentStart + loopStartBeat(clip, pairs);
            // A marker already at the cut is kept, so no second one lands on the same beat.
            const bool marked = std::any_of(pairs.begin(), pairs.end(), [cut](const auto& p) { return std::abs(p.second - cut) <= kBeatTolerance; });
            if (!marked) {
                appendNextMarker(markers, interpolate(swapped(pairs), cut), cut);
                sortWarpMarkers(markers);
            }
        }
    }
    if (pugi::xml_node end = clip.child("CurrentEnd")) XMLElement::setAttributeValue(end, "Value", endText);
}

void startClipAtBeat(pugi::xml_node clip, std::string_view startText, const std::vector<TempoMap::Point>& tempo,
                     double startBeat)
{
    pugi::xml_node markers = clip.child("WarpMarkers");
    if (!markers) return;
    // The old start and loop start have to be read before they are overwritten further down, as
    // the conversions measure from them.
    const double currentStart = valueAt(clip, "CurrentStart").value_or(0);
    double startSecond = 0;
    if (const std::optional<double> sample = unwarpedSampleSecond(clip, tempo, startBeat)) {
        const double loopStart = valueAt(clip, "Loop/LoopStart").value_or(0);
        removeMarkers(markers);
        const double shift = startBeat - currentStart;
        // A later start keeps the old start as a marker at a negative beat: moving from beat 8 to
        // 12 with LoopStart 3 at 120 BPM gives 3 s at -4 and 5 s at 0. Without a forward shift
        // that marker would fall on or after beat 0, so the speed comes from the song's next beat
        // instead, half a second at 120 BPM.
        if (shift > kTiny) {
            appendNextMarker(markers, loopStart, -shift);
            appendNextMarker(markers, *sample, 0);
        } else {
            const double beatSeconds = secondsAtBeat(tempo, startBeat + 1) - secondsAtBeat(tempo, startBeat);
            appendNextMarker(markers, *sample, 0);
            appendNextMarker(markers, *sample + beatSeconds, 1);
        }
        startSecond = *sample;
    } else {
        const std::vector<std::pair<double, double>> pairs = warpMarkerPairs(clip);
        // The clip beat that becomes 0. Moving a clip from 16 to 20 with loop start 4 gives 8, and
        // a marker at beat 10 moves to 2.
        const double newStart = startBeat - currentStart + loopStartBeat(clip, pairs);
        // The pairs hold the old beats, so the lookup uses the old beat as well.
        startSecond = interpolate(swapped(pairs), newStart);
        for (pugi::xml_node marker : markers.children("WarpMarker"))
            if (const std::optional<double> beat = detail::numberIn(marker.attribute("BeatTime")))
                XMLElement::setAttributeValue(marker, "BeatTime", text(*beat - newStart));
        appendNextMarker(markers, startSecond, 0);
        sortWarpMarkers(markers);
    }

    const bool warped = isWarped(clip);
    // A clip without a readable end gets length 0.
    const double end = valueAt(clip, "CurrentEnd").value_or(startBeat);
    if (pugi::xml_node loop = clip.child("Loop")) {
        // A warped clip's bounds are beats counted from the new start. An unwarped clip's are
        // sample seconds, so its end stays valid and just LoopStart moves.
        if (warped) {
            const std::string length = text(end - startBeat);
            setChildValue(loop, "LoopStart", "0");
            setChildValue(loop, "LoopEnd", length);
            setChildValue(loop, "HiddenLoopStart", "0");
            setChildValue(loop, "HiddenLoopEnd", length);
            setChildValue(loop, "OutMarker", length);
        } else {
            setChildValue(loop, "LoopStart", text(startSecond));
        }
    }
    if (pugi::xml_node scroller = clip.child("ScrollerTimePreserver"))
        setChildValue(scroller, "LeftTime", warped ? "0" : text(startSecond));
    if (pugi::xml_node start = clip.child("CurrentStart")) XMLElement::setAttributeValue(start, "Value", startText);
    XMLElement::setAttributeValue(clip, "Time", startText);
}

void rewarpAcrossTempoChange(pugi::xml_node clip, const std::vector<TempoMap::Point>& tempo, double changeBeat)
{
    if (std::string_view(XMLElement::elementAtPath(clip, "Loop/LoopOn").attribute("Value").value()) == "true") return;
    pugi::xml_node markers = clip.child("WarpMarkers");
    if (!markers) return;
    // Sorted by beat, unlike warpMarkerPairs, because the sample is looked up by clip beat below.
    std::vector<std::pair<double, double>> pairs;  // (beat, seconds)
    for (pugi::xml_node marker : markers.children("WarpMarker")) {
        const std::optional<double> beat = detail::numberIn(marker.attribute("BeatTime"));
        const std::optional<double> seconds = detail::numberIn(marker.attribute("SecTime"));
        if (beat && seconds) pairs.emplace_back(*beat, *seconds);
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (pairs.size() < 2) return;

    const double start = valueAt(clip, "CurrentStart").value_or(0);
    const double end = valueAt(clip, "CurrentEnd").value_or(start);
    const double loopStart = valueAt(clip, "Loop/LoopStart").value_or(0);
    // The clip beat that sounds at the tempo change.
    const double local = changeBeat - start + loopStart;
    const auto sampleAt = [&pairs](double clipBeat) { return interpolate(pairs, clipBeat); };
    const double atChange = secondsAtBeat(tempo, changeBeat);
    // Seconds per beat just before the change, measured over a thousandth of a beat: 0.5 at 120
    // BPM. It divides below, so zero, negative and NaN values end the call before anything is
    // altered.
    const double rate = (atChange - secondsAtBeat(tempo, changeBeat - 0.001)) / 0.001;
    if (!(rate > 0)) return;

    // Both ends are excluded: the change gets its own marker and the clip's end is added
    // separately.
    const auto inside = [&](double beat) { return changeBeat + kTiny < beat && beat < end - kTiny; };
    std::vector<double> candidates;
    for (const TempoMap::Point& point : tempo)
        if (inside(point.beat)) candidates.push_back(point.beat);
    for (const auto& [beat, seconds] : pairs) {
        (void)seconds;
        // Finds when the old marker would have sounded at the old speed, then which beat has that
        // time now. With 120 BPM up to beat 16 and 60 after it, a marker 8 beats past the change
        // sounds at 8 + 8 * 0.5 = 12 s, which is now beat 20.
        const double time = atChange + (beat - local) * rate;
        const double placed = time > 0 ? beatAtSeconds(tempo, time) : 0;
        if (inside(placed)) candidates.push_back(placed);
    }
    candidates.push_back(end);
    // Rounding makes near-equal candidates identical, and sorting puts them side by side, which
    // std::unique needs to drop them.
    for (double& candidate : candidates) candidate = snapped(candidate);
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    std::vector<std::pair<double, double>> laid;  // (beat, seconds)
    // Markers before the change stay as they are, since the tempo under them has not moved.
    for (const auto& pair : pairs)
        if (pair.first < local - kTiny) laid.push_back(pair);
    // Pins the sample at the change, so the new spacing after it cannot bend the audio before it.
    laid.emplace_back(local, sampleAt(local));
    for (double candidate : candidates)
        if (candidate > changeBeat + kTiny)
            laid.emplace_back(candidate - changeBeat + local, sampleAt(local + (secondsAtBeat(tempo, candidate) - atChange) / rate));

    while (pugi::xml_node child = markers.first_child()) markers.remove_child(child);
    // The old children are gone, so Ids restart from 0 in beat order.
    for (size_t i = 0; i < laid.size(); ++i) setMarker(appendMarker(markers), std::to_string(i), laid[i].second, laid[i].first);
}

void stripNativeWarpMarks(pugi::xml_node element)
{
    for (pugi::xml_node clip : XMLElement::descendantsNamed(element, "AudioClip")) clip.remove_attribute(kNativeWarpFromAttribute);
}

}  // namespace selvy::ALSMerger
