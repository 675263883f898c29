/*
 * Moves clip edges and warp markers so that playback follows the seconds of the sample files on
 * the merged tempo map. The passes convert between timeline beats and seconds with the tempo map,
 * and between clip beats and file seconds with the warp markers. File lengths come from an
 * `AudioLengths` cache; handing one cache to several passes avoids probing a file again, while the
 * shorter overloads use a cache that lasts for one call. The rewarp pass chooses its method by the
 * marks the transposition left and strips them at the end, so it must run while they are still
 * there.
 */
#include "merger/ALSMergerClipAudio.h"

#include "audio/StemProbe.h"
#include "foundation/NumberFormat.h"
#include "foundation/Text.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"
#include "merger/ALSMergerEdits.h"
#include "merger/ALSMergerProbes.h"
#include "merger/ALSMergerSelection.h"
#include "merger/ALSMergerTime.h"
#include "merger/ALSMergerWarp.h"
#include "merger/detail/ElementValues.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace selvy::ALSMerger {

namespace {

// The two rewarp slacks and the join window are in beats; the trim slack is in seconds.
constexpr double kRewarpBeatSlack = 0.000001;
constexpr double kRewarpMarkerSlack = 0.000000001;
constexpr double kTrimSlackSeconds = 0.05;
// A clip that starts within this distance of a join counts as incoming; an outgoing clip must
// reach further than this on both sides of it.
constexpr double kCrossfadeJoinWindow = 1.0;

std::string beatText(double value) { return NumberFormat::shortest(value); }

bool clipIsWarped(pugi::xml_node clip) { return std::string_view(clip.child("IsWarped").attribute("Value").value()) == "true"; }

double clipNumberOr(pugi::xml_node clip, const char* child, double fallback) { return childNumber(clip, child).value_or(fallback); }

/// A track's arrangement clip list: through ClipTimeable first, as audio tracks keep it.
pugi::xml_node stemClipList(pugi::xml_node track)
{
    if (pugi::xml_node events = XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events"))
        return events;
    return XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events");
}

/// Control lanes keep their clips as they are; a track without a name is a stem.
bool isControlLaneTrack(pugi::xml_node track)
{
    const std::optional<std::string> name = effectiveName(track);
    return name && isControlLaneName(*name);
}

/// Lays fresh markers on a clip the transposition warped, so that its audio runs at its own
/// speed from `nativeFrom` on whatever the merged tempo does.
void rewarpNative(pugi::xml_node clip, double start, double end, double nativeFrom, const std::vector<TempoMap::Point>& tempo,
                  AudioLengths& lengths)
{
    const double secStart = secondsAtBeat(tempo, start);
    // The end can only move earlier. With a 60 s file played from second 10 by a clip that starts
    // at timeline second 20, the audio runs out at second 70. Without a known length the given end
    // stands.
    if (const std::optional<std::filesystem::path> file = sampleFileURL(clip))
        if (const std::optional<double> duration = lengths.seconds(*file))
            end = std::min(end, beatAtSeconds(tempo, *duration + secStart - nativeFrom));
    // Nothing has been edited yet, so a clip with no length left keeps its old markers and edges.
    if (end <= start) return;

    // Live plays the audio between two markers at an even rate, so each tempo point inside the
    // clip needs a marker of its own. A clip over beats 16–48 with tempo points at 0, 32 and 48
    // gets markers at 16, 32 and 48.
    std::vector<double> beats = {start};
    std::vector<double> pointBeats;
    pointBeats.reserve(tempo.size());
    for (const TempoMap::Point& point : tempo) pointBeats.push_back(point.beat);
    std::sort(pointBeats.begin(), pointBeats.end());
    // Points at the clip's edges or on the previous marker are passed over, so no two markers
    // share a beat. Comparing with the last one only works because the beats are sorted.
    for (const double beat : pointBeats)
        if (beat > start + kRewarpMarkerSlack && beat < end - kRewarpMarkerSlack && beat - beats.back() > kRewarpMarkerSlack) beats.push_back(beat);
    beats.push_back(end);

    pugi::xml_node markers = clip.child("WarpMarkers");
    while (pugi::xml_node child = markers.first_child()) markers.remove_child(child);
    for (size_t i = 0; i < beats.size(); ++i) {
        pugi::xml_node marker = markers.append_child("WarpMarker");
        marker.append_attribute("Id").set_value(std::to_string(i).c_str());
        // File seconds advance exactly as timeline seconds do. At a steady 120 BPM, a clip from
        // beat 8 with `nativeFrom` 1.5 has its start at second 4; beat 12 is second 6, so its
        // marker gets SecTime 3.5 and BeatTime 4.
        marker.append_attribute("SecTime").set_value(beatText(secondsAtBeat(tempo, beats[i]) + nativeFrom - secStart).c_str());
        marker.append_attribute("BeatTime").set_value(beatText(beats[i] - start).c_str());
    }

    setChildValue(clip, "CurrentEnd", beatText(end));
    const std::string length = beatText(end - start);
    // The new markers count beats from the clip's start, so the loop has to begin at 0 and end at
    // the clip's length to play the same stretch.
    if (pugi::xml_node loop = clip.child("Loop")) {
        setChildValue(loop, "LoopStart", "0");
        setChildValue(loop, "LoopEnd", length);
        setChildValue(loop, "HiddenLoopStart", "0");
        setChildValue(loop, "HiddenLoopEnd", length);
        setChildValue(loop, "OutMarker", length);
    }
    if (pugi::xml_node scroller = clip.child("ScrollerTimePreserver")) {
        setChildValue(scroller, "LeftTime", "0");
        setChildValue(scroller, "RightTime", length);
    }
}

/// The warped clips of the stems' arrangement lists, in document order.
template <typename Visit>
void forEachWarpedStemClip(pugi::xml_node tracks, Visit&& visit)
{
    for (pugi::xml_node track : tracks.children("AudioTrack")) {
        if (isControlLaneTrack(track)) continue;
        // A track with neither list gives a null node, whose loop simply runs zero times.
        const pugi::xml_node events = stemClipList(track);
        // The visitor may change what is inside the clip but must not remove the clip itself,
        // because the loop steps on from it.
        for (pugi::xml_node clip : events.children("AudioClip"))
            if (clipIsWarped(clip) && clip.child("WarpMarkers")) visit(clip);
    }
}

/// The second of its file at which a clip starts playing.
double firstAudioSecond(pugi::xml_node clip)
{
    // An unwarped clip's LoopStart is already a second of the file; a warped clip's loop start is
    // a beat and must go through the markers.
    if (!clipIsWarped(clip)) return childNumber(clip.child("Loop"), "LoopStart").value_or(0);
    const std::vector<std::pair<double, double>> pairs = warpMarkerPairs(clip);
    // Fewer than two markers give no rate to work with, so the file's beginning is assumed.
    if (pairs.size() < 2) return 0;
    std::vector<std::pair<double, double>> turned;
    turned.reserve(pairs.size());
    // Swapped to (beat, seconds) so that the lookup goes from beat to second: with markers at 0 s
    // on beat 0 and 10 s on beat 20, a loop start at beat 4 gives second 2.
    for (const auto& [seconds, beat] : pairs) turned.emplace_back(beat, seconds);
    return interpolate(turned, loopStartBeat(clip, pairs));
}

/// The clips one crossfade works on: outgoing clips with the incoming clip of their track, and
/// outgoing clips of tracks where nothing begins at the join.
struct CrossfadeJoin {
    std::vector<std::pair<pugi::xml_node, pugi::xml_node>> pairs;  // outgoing, incoming
    std::vector<pugi::xml_node> unpaired;
};

CrossfadeJoin joinAt(const std::vector<pugi::xml_node>& stems, double start)
{
    CrossfadeJoin join;
    for (pugi::xml_node track : stems) {
        const pugi::xml_node events = stemClipList(track);
        if (!events) continue;
        pugi::xml_node outgoing;
        double outgoingStart = 0;
        pugi::xml_node incoming;
        for (pugi::xml_node clip : events.children("AudioClip")) {
            // The fallbacks here are chosen to fail the tests below, so a clip without a readable
            // start or end is never taken as outgoing.
            const double clipStart = clipNumberOr(clip, "CurrentStart", 1e18);
            const double clipEnd = clipNumberOr(clip, "CurrentEnd", -1e18);
            // Where several clips run across the join, the one that started last wins. For a join
            // at 64, a clip over 0–80 qualifies, while one that ends at 64.5 does not.
            if (clipStart < start - kCrossfadeJoinWindow && clipEnd > start + kCrossfadeJoinWindow && (!outgoing || clipStart > outgoingStart)) {
                outgoing = clip;
                outgoingStart = clipStart;
            }
            if (!incoming && std::abs(clipNumberOr(clip, "CurrentStart", -1e18) - start) <= kCrossfadeJoinWindow) incoming = clip;
        }
        // With nothing running across the join there is nothing to fade from, so an incoming clip
        // on such a track keeps its start.
        if (!outgoing) continue;
        if (incoming)
            join.pairs.emplace_back(outgoing, incoming);
        else
            join.unpaired.push_back(outgoing);
    }
    return join;
}

void fadeOutAtJoin(pugi::xml_node clip, double start, double joinBeat, const std::string& joinText, const std::vector<TempoMap::Point>& tempo)
{
    // The clip is shortened even if it has no Fades element; only the fade itself is then left
    // out.
    endClipAtBeat(clip, joinText, tempo, joinBeat);
    pugi::xml_node fades = clip.child("Fades");
    if (!fades) return;
    // Fade lengths are in beats on a warped clip and in seconds on an unwarped one. From beat 64
    // to 72 at 120 BPM that is 8 or 4.
    const double length = clipIsWarped(clip) ? joinBeat - start : secondsAtBeat(tempo, joinBeat) - secondsAtBeat(tempo, start);
    setChildValue(fades, "FadeOutLength", beatText(length));
    setChildValue(fades, "IsDefaultFadeOut", "false");
    setChildValue(fades, "ClipFadesAreInitialized", "true");
}

/// A clip's warp markers as (seconds, beat) points ordered by beat (stable), readable ones only.
std::vector<ValueAtPosition> markersByBeat(pugi::xml_node markers)
{
    std::vector<ValueAtPosition> points;
    for (pugi::xml_node marker : markers.children("WarpMarker")) {
        const std::optional<double> seconds = detail::numberIn(marker.attribute("SecTime"));
        const std::optional<double> beat = detail::numberIn(marker.attribute("BeatTime"));
        if (seconds && beat) points.push_back({*seconds, *beat});
    }
    std::stable_sort(points.begin(), points.end(), [](const ValueAtPosition& a, const ValueAtPosition& b) { return a.position < b.position; });
    return points;
}

// Finds the clip beat at which the warp map reaches the file's end, drops the markers beyond it
// and puts a closing marker there. All checks come before the first edit, so a clip that fails one
// is left whole.
void trimClipAtAudioEnd(pugi::xml_node clip, AudioLengths& lengths)
{
    if (!clipIsWarped(clip)) return;
    pugi::xml_node markers = clip.child("WarpMarkers");
    if (!markers) return;
    const std::optional<std::filesystem::path> file = sampleFileURL(clip);
    if (!file) return;
    const std::optional<double> duration = lengths.seconds(*file);
    if (!duration) return;
    const double currentStart = clipNumberOr(clip, "CurrentStart", 0);
    const double span = clipNumberOr(clip, "CurrentEnd", currentStart) - currentStart;
    if (!(span > 0)) return;
    const std::vector<ValueAtPosition> points = markersByBeat(markers);
    if (points.size() < 2) return;
    const double loopStart = childNumber(clip.child("Loop"), "LoopStart").value_or(0);
    // With markers at 0 s on beat 0 and 16 s on beat 32, a clip playing beats 0–32 of a 12 s file
    // ends at second 16, past 12.05, and goes on to be trimmed.
    if (!(interpolate(points, loopStart + span) > *duration + kTrimSlackSeconds)) return;

    double lo = loopStart;
    double hi = loopStart + span;
    // Halves the range around the beat where the file runs out, here beat 24 in the example above.
    // This relies on seconds that rise with the beats. Sixty halvings shrink a range of 32 beats
    // to less than a billionth of a beat.
    for (int step = 0; step < 60; ++step) {
        const double mid = (lo + hi) * 0.5;
        if (interpolate(points, mid) < *duration)
            lo = mid;
        else
            hi = mid;
    }
    const double audioEnd = (lo + hi) * 0.5;
    const double newSpan = audioEnd - loopStart;
    if (newSpan <= 0) return;

    for (pugi::xml_node marker = markers.child("WarpMarker"); marker;) {
        // Taken before the removal, since a removed marker can no longer lead to its sibling.
        const pugi::xml_node next = marker.next_sibling("WarpMarker");
        const std::optional<double> beat = detail::numberIn(marker.attribute("BeatTime"));
        if (beat && *beat > audioEnd + kRewarpMarkerSlack) markers.remove_child(marker);
        marker = next;
    }
    // The closing marker keeps the rate of the last stretch now that the marker beyond it is gone:
    // 12 s on beat 24 still means two beats a second.
    pugi::xml_node closing = markers.append_child("WarpMarker");
    closing.append_attribute("Id");  // numbered below, first as Live writes it
    closing.append_attribute("SecTime").set_value(beatText(*duration).c_str());
    closing.append_attribute("BeatTime").set_value(beatText(audioEnd).c_str());

    // The closing marker was appended last in the document, so Ids are dealt out by beat; the
    // elements themselves are not moved. An unreadable beat sorts as 0.
    std::vector<std::pair<double, pugi::xml_node>> ordered;
    for (pugi::xml_node marker : markers.children("WarpMarker"))
        ordered.emplace_back(detail::numberIn(marker.attribute("BeatTime")).value_or(0), marker);
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t k = 0; k < ordered.size(); ++k) XMLElement::setAttributeValue(ordered[k].second, "Id", std::to_string(k));

    // CurrentEnd is a timeline beat, while the loop values below are clip beats. A clip at beat
    // 100 with its loop start at 4 and its audio ending at 24 gets CurrentEnd 120 and LoopEnd 24.
    setChildValue(clip, "CurrentEnd", beatText(currentStart + newSpan));
    if (pugi::xml_node loop = clip.child("Loop")) {
        const std::string end = beatText(audioEnd);
        setChildValue(loop, "LoopEnd", end);
        setChildValue(loop, "HiddenLoopEnd", end);
        setChildValue(loop, "OutMarker", end);
    }
}

// `upper` must already be upper-cased, as a lower-case letter in front would pass for a separator.
// Bytes from 0x80 up belong to multi-byte UTF-8 characters and count as letters.
bool startsWordAt(std::string_view upper, size_t at)
{
    if (at == 0) return true;
    const char before = upper[at - 1];
    return !((before >= 'A' && before <= 'Z') || (before >= '0' && before <= '9') || static_cast<unsigned char>(before) >= 0x80);
}

}  // namespace

std::optional<double> AudioLengths::seconds(const std::filesystem::path& file)
{
    const auto [at, added] = m_known.try_emplace(file.string());
    // A failed probe is stored too, as an empty value, so an unreadable file is tried only once
    // per cache. The key is the path's text, so two spellings of one path are probed separately.
    if (added) at->second = StemProbe::infoSync(file);
    return at->second;
}

bool isControlLaneName(std::string_view name)
{
    static constexpr std::array<std::string_view, 10> kWords = {"TEMPO", "CLICK", "GUIDE", "CUE",        "SECTION",
                                                                 "LYRIC", "OSC",   "LIGHT", "SONG TITLE", "TIME SIG"};
    const std::string upper = Text::upper(name);
    // The search goes on after a rejected hit: "RESCUE CUE" fails at position 3 and matches at 7.
    // Only the beginning of a word is checked, so "CUES" matches as well.
    for (const std::string_view word : kWords)
        for (size_t at = upper.find(word); at != std::string::npos; at = upper.find(word, at + 1))
            if (startsWordAt(upper, at)) return true;
    return false;
}

void rewarpAudioClips(pugi::xml_node tracks, const std::vector<TempoMap::Point>& tempoMap, const std::vector<double>& songStarts,
                      AudioLengths& lengths)
{
    // Sorted so that the first start found beyond a clip's beginning is also the nearest one.
    std::vector<double> starts = songStarts;
    std::sort(starts.begin(), starts.end());
    forEachWarpedStemClip(tracks, [&](pugi::xml_node clip) {
        const double start = clipNumberOr(clip, "CurrentStart", 0);
        const double end = clipNumberOr(clip, "CurrentEnd", start);
        // A marked clip gets markers for the whole tempo map, so it needs no separate retiming at
        // a song start.
        if (const pugi::xml_attribute mark = clip.attribute(kNativeWarpFromAttribute)) {
            rewarpNative(clip, start, end, music::parseNumber(mark.value()).value_or(0), tempoMap, lengths);
            return;
        }
        // For a clip over beats 0–100 and song starts at 0, 64 and 96, this finds 64. A clip that
        // ends on the next song's start, within the slack, is left as it is.
        const auto later = std::find_if(starts.begin(), starts.end(), [start](double s) { return s > start + kRewarpBeatSlack; });
        if (later != starts.end() && end > *later + kRewarpBeatSlack) rewarpAcrossTempoChange(clip, tempoMap, *later);
    });
    // Must follow the walk, which tells the two kinds of clip apart by these marks.
    stripNativeWarpMarks(tracks);
}

void rewarpAudioClips(pugi::xml_node tracks, const std::vector<TempoMap::Point>& tempoMap, const std::vector<double>& songStarts)
{
    AudioLengths lengths;
    rewarpAudioClips(tracks, tempoMap, songStarts, lengths);
}

void applyCrossfades(pugi::xml_node tracks, const std::vector<CrossfadeWindow>& crossfades, const std::vector<TempoMap::Point>& tempoMap,
                     AudioLengths& lengths)
{
    if (crossfades.empty()) return;
    std::vector<pugi::xml_node> stems;
    for (pugi::xml_node track : XMLElement::childElements(tracks))
        if (isGroupedStemTrack(track)) stems.push_back(track);

    for (const auto& [start, length] : crossfades) {
        const double end = start + length;
        // Looked up afresh for each window, so a later join sees the clip edges an earlier one has
        // moved.
        const CrossfadeJoin join = joinAt(stems, start);
        // Outgoing clips alone make no crossfade; at least one track must have a clip to fade
        // into.
        if (join.pairs.empty()) continue;

        // All tracks share one join beat, set by the outgoing file that runs out first. A window
        // from 64 of 8 beats gives 72, or 70 if one file ends there.
        double joinBeat = end;
        std::vector<pugi::xml_node> outgoing;
        for (const auto& pair : join.pairs) outgoing.push_back(pair.first);
        outgoing.insert(outgoing.end(), join.unpaired.begin(), join.unpaired.end());
        for (pugi::xml_node clip : outgoing) {
            const std::optional<std::filesystem::path> file = sampleFileURL(clip);
            const std::optional<double> duration = file ? lengths.seconds(*file) : std::nullopt;
            if (!duration) continue;
            const double clipStart = clipNumberOr(clip, "CurrentStart", 0);
            // Counts one second of file for each second of playback: a clip that starts at
            // timeline second 30 and plays from file second 5 of a 40 s file runs out at second
            // 65.
            const double audioEnd = beatAtSeconds(tempoMap, secondsAtBeat(tempoMap, clipStart) - firstAudioSecond(clip) + *duration);
            // A file that ends within a beat of the song's start is ignored, as it would leave
            // almost no room for a fade.
            if (audioEnd > start + kCrossfadeJoinWindow) joinBeat = std::min(joinBeat, audioEnd);
        }
        // A window without length leaves the join untouched.
        if (joinBeat <= start + kRewarpBeatSlack) continue;

        // Both sides get the same text, so the outgoing end and the incoming start match to the
        // last digit.
        const std::string joinText = beatText(joinBeat);
        for (const auto& [out, in] : join.pairs) {
            fadeOutAtJoin(out, start, joinBeat, joinText, tempoMap);
            startClipAtBeat(in, joinText, tempoMap, joinBeat);
            if (pugi::xml_node fades = in.child("Fades")) markCrossfadeIn(fades);
        }
        for (pugi::xml_node out : join.unpaired) fadeOutAtJoin(out, start, joinBeat, joinText, tempoMap);
    }
}

void applyCrossfades(pugi::xml_node tracks, const std::vector<CrossfadeWindow>& crossfades, const std::vector<TempoMap::Point>& tempoMap)
{
    AudioLengths lengths;
    applyCrossfades(tracks, crossfades, tempoMap, lengths);
}

void trimWarpToAudioEnd(pugi::xml_node tracks, AudioLengths& lengths)
{
    for (pugi::xml_node track : XMLElement::descendantsNamed(tracks, "AudioTrack")) {
        if (isControlLaneTrack(track)) continue;
        for (pugi::xml_node clip : XMLElement::descendantsNamed(track, "AudioClip")) trimClipAtAudioEnd(clip, lengths);
    }
}

void trimWarpToAudioEnd(pugi::xml_node tracks)
{
    AudioLengths lengths;
    trimWarpToAudioEnd(tracks, lengths);
}

}  // namespace selvy::ALSMerger
