/*
 * Walks the XML tree of a set and turns its arrangement into plain values: lyric lines, controller
 * lanes, cues, the opening meter and tempo, and the names of absent samples. The functions that
 * take a node do the reading, and those that take a file path run the same kind of reading through
 * `readSet`. Tracks come from `setTracks` and clips from `clipsOf`; a clip whose start does not
 * read is dropped before anything else in it is used. `arrangementLanes` builds on
 * `customControlLanes`, which maps a track's controller targets before it reads that track's
 * clips. The tree is not changed, and the only shared state is two constant tables filled on first
 * use.
 */
#include "racks/SetReaders.h"

#include "audio/AudioKinds.h"
#include "foundation/FileNames.h"
#include "foundation/Text.h"
#include "music/TimeSignature.h"
#include "liveset/SetClips.h"
#include "liveset/SetLocators.h"
#include "music/SetNumbers.h"
#include "liveset/SetSelections.h"
#include "liveset/SetTracks.h"
#include "liveset/TempoAutomation.h"
#include "liveset/XMLElement.h"
#include "liveset/ALSMergerElements.h"
#include "racks/ReadSet.h"
#include "liveset/SetLimits.h"
#include "racks/detail/RackHelpers.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <system_error>

namespace selvy::racks {

namespace fs = std::filesystem;

namespace {

using detail::kMinimumClipLength;
// Serves both as a distance in beats and as a difference in tempo, so rounding in stored decimals
// makes neither a new position nor a tempo change.
constexpr double kTimingEpsilon = 1e-6;

/// A finite number read from the whole text; NaN and infinities have no place in time.
std::optional<double> finiteNumber(const std::optional<std::string>& text)
{
    // Missing text and text that does not parse end in the same empty answer, so callers need a
    // single check.
    const std::optional<double> value = text ? music::parseNumber(*text) : std::nullopt;
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

// Returns the children of `Tracks` whatever their kind; a caller that wants MIDI tracks alone
// filters by element name itself.
std::vector<pugi::xml_node> setTracks(pugi::xml_node root)
{
    const pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    const pugi::xml_node tracks = XMLElement::firstChildNamed(liveSet, "Tracks");
    if (!tracks) return {};
    return XMLElement::childElements(tracks);
}

std::vector<pugi::xml_node> clipsOf(pugi::xml_node container) { return liveset::clipElements(XMLElement::childElements(container)); }

// The floor also covers an end that lies before the start: with a start of 16 and an end of 12 the
// difference is −4, and the clip still gets the minimum length.
double clipLength(pugi::xml_node clip, double start)
{
    const std::optional<double> end = XMLElement::childNumber(clip, "CurrentEnd", XMLElement::Numbers::FiniteOnly);
    if (!end) return kMinimumClipLength;
    return std::max(*end - start, kMinimumClipLength);
}

template <typename Item>
void sortByBeat(std::vector<Item>& items)
{
    // Items on the same beat keep their document order, which decides the result wherever only the
    // front item is used. The beats must not be NaN, since the comparison would then no longer be
    // a valid ordering; the readers here filter such values out beforehand.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.beat < b.beat; });
}

using detail::contains;

/// The meter automation the set's first meter is read from: a `TimeSignature` carrying
/// events itself, else the envelope aimed at the set's meter parameter, else the main
/// track's meter automation.
pugi::xml_node meterEventList(pugi::xml_node root)
{
    const pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    if (!liveSet) return {};
    const std::vector<pugi::xml_node> meters = XMLElement::descendantsNamed(liveSet, "TimeSignature");
    for (pugi::xml_node meter : meters) {
        // An `Events` element without a single `EnumEvent` does not count, so the search goes on
        // to the next `TimeSignature`.
        if (XMLElement::elementAtPath(meter, "ArrangerAutomation/Events/EnumEvent"))
            return XMLElement::elementAtPath(meter, "ArrangerAutomation/Events");
    }
    for (pugi::xml_node meter : meters) {
        // `TimeSignature` elements are collected by name at any depth, so having both `Manual` and
        // `AutomationTarget` is what singles out the parameter an envelope can aim at.
        if (!XMLElement::firstChildNamed(meter, "Manual") || !XMLElement::firstChildNamed(meter, "AutomationTarget")) continue;
        const std::optional<std::string> id = XMLElement::attributeValue(XMLElement::firstChildNamed(meter, "AutomationTarget"), "Id");
        // Only the first such parameter is tried. When it has no Id, when no envelope aims at it,
        // or when the first envelope that does has no events, the breaks lead to the main track's
        // automation below.
        if (!id) break;
        for (pugi::xml_node envelope : XMLElement::descendantsNamed(liveSet, "AutomationEnvelope")) {
            if (XMLElement::valueAtPath(envelope, "EnvelopeTarget/PointeeId") != *id) continue;
            if (const pugi::xml_node events = XMLElement::elementAtPath(envelope, "Automation/Events")) return events;
            break;
        }
        break;
    }
    return ALSMerger::tempoAndMeterEvents(root).meter;
}

std::optional<std::string> firstMeterLabel(pugi::xml_node root)
{
    struct MeterEvent {
        double beat = 0;
        int64_t code = 0;
    };
    // Events are gathered and sorted first because the earliest one is wanted, not the first
    // listed. An event whose value is not an integer is left out, while one whose time does not
    // read is placed on beat 0.
    std::vector<MeterEvent> events;
    for (pugi::xml_node event : XMLElement::childrenNamed(meterEventList(root), "EnumEvent")) {
        const std::optional<std::string> value = XMLElement::attributeValue(event, "Value");
        const std::optional<int64_t> code = value ? music::parseInteger(*value) : std::nullopt;
        if (!code) continue;
        const double time = finiteNumber(XMLElement::attributeValue(event, "Time")).value_or(0);
        // Times before the start are moved to beat 0. Of two events at −5 and 0, both then lie on
        // beat 0 and the one listed first gives the label.
        events.push_back({std::max(time, 0.0), *code});
    }
    if (events.empty()) return std::nullopt;
    sortByBeat(events);
    const TimeSignature meter = TimeSignature::fromAbletonEncoded(events.front().code);
    return std::to_string(meter.numerator) + ":" + std::to_string(meter.denominator);
}

/// Controller target element Id → MIDI controller, from the track's first `MidiControllers`.
std::map<std::string, int64_t> controllerMap(pugi::xml_node track)
{
    std::map<std::string, int64_t> controllers;
    // An empty map is a valid answer: `readCustomClip` then skips the envelopes altogether.
    const std::vector<pugi::xml_node> lists = XMLElement::descendantsNamed(track, "MidiControllers");
    if (lists.empty()) return controllers;
    constexpr std::string_view prefix = "ControllerTargets.";
    for (pugi::xml_node target : XMLElement::childElements(lists.front())) {
        const std::string_view element = target.name();
        if (!element.starts_with(prefix)) continue;
        const std::string_view digits = element.substr(prefix.size());
        // Checked digit by digit so that a signed or mixed suffix such as "-1" or "3a" is passed
        // over instead of being read as a number.
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        const std::optional<int64_t> number = music::parseInteger(digits);
        const std::optional<std::string> id = XMLElement::attributeValue(target, "Id");
        if (!number || !id) continue;
        // `ControllerTargets.3` is stored as controller 1. Targets 0 and 1 become −2 and −1, which
        // stay in the map as negative numbers. If two targets carry the same Id, the later one
        // wins.
        controllers[*id] = *number - 2;
    }
    return controllers;
}

ReadCustomClip readCustomClip(pugi::xml_node clip, double start, const std::map<std::string, int64_t>& controllers)
{
    ReadCustomClip read;
    read.beat = start;
    read.length = clipLength(clip, start);
    read.name = SetLimits::boundedName(XMLElement::valueAtPath(clip, "Name").value_or(""));
    // One number is added per key track, not per note event: a key struck eight times within one
    // `KeyTrack` appears once. The keys keep document order and are not sorted.
    for (pugi::xml_node keyTrack : liveset::elementsWithNotes(XMLElement::descendantsNamed(clip, "KeyTrack"))) {
        const std::optional<std::string> key = XMLElement::valueAtPath(keyTrack, "MidiKey");
        if (const std::optional<int64_t> note = key ? music::parseInteger(*key) : std::nullopt) read.notes.push_back(*note);
    }
    // Without controller targets no envelope could be matched, so the envelopes need not be
    // walked.
    if (controllers.empty()) return read;
    for (pugi::xml_node envelope : XMLElement::childrenNamed(XMLElement::elementAtPath(clip, "Envelopes/Envelopes"), "ClipEnvelope")) {
        const std::optional<std::string> pointee = XMLElement::valueAtPath(envelope, "EnvelopeTarget/PointeeId");
        const auto controller = pointee ? controllers.find(*pointee) : controllers.end();
        // An envelope aimed at something other than one of this track's controller targets is
        // passed over.
        if (controller == controllers.end()) continue;
        // The lane is added even when none of its points read, so a matched envelope always shows
        // up, possibly with an empty point list.
        ReadCCLane lane{controller->second, {}};
        for (pugi::xml_node event : XMLElement::childrenNamed(XMLElement::elementAtPath(envelope, "Automation/Events"), "FloatEvent")) {
            if (const std::optional<ReadCCPoint> point = readCCPoint(event)) lane.points.push_back(*point);
        }
        sortByBeat(lane.points);
        read.ccLanes.push_back(std::move(lane));
    }
    return read;
}

// Expects a trimmed name, since a leading blank would hide a reserved prefix. "+LYRICS" rules a
// name out wherever it stands, the reserved words only at the start: "CLICK 2" and "TEMPORARY" are
// refused, "MY CLICK" is accepted. Case matters.
bool isCustomLaneName(const std::string& name)
{
    if (name.empty() || contains(name, "+LYRICS")) return false;
    const auto& reserved = reservedControlTrackPrefixes();
    return std::none_of(reserved.begin(), reserved.end(), [&](const std::string& prefix) { return name.starts_with(prefix); });
}

// Filled on the first call from the audio kinds marked `setSample` and kept from then on, so the
// returned reference stays valid.
const std::set<std::string, std::less<>>& sampleAudioExtensions()
{
    static const auto extensions = audio::extensionsFor<std::set<std::string, std::less<>>>(&audio::AudioKind::setSample);
    return extensions;
}

bool somethingAt(const fs::path& path)
{
    // The `error_code` form is used so that a failing file system query does not throw. Whatever
    // lies at the path counts, a folder as well as a file.
    std::error_code ec;
    return fs::exists(path, ec);
}

}  // namespace

const std::vector<std::string>& reservedControlTrackPrefixes()
{
    static const std::vector<std::string> prefixes = {"SONG TITLE", "TEMPO",   "TIME SIG",   "CLICK",
                                                      "SECTIONS +CC", "+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"};
    return prefixes;
}

std::optional<ReadCCPoint> readCCPoint(pugi::xml_node event)
{
    const std::optional<double> time = finiteNumber(XMLElement::attributeValue(event, "Time"));
    // Times between −1000 and 0 are kept and moved to 0 further down; −1000 itself is already
    // dropped.
    if (!time || *time <= -1000) return std::nullopt;
    const std::optional<double> value = finiteNumber(XMLElement::attributeValue(event, "Value"));
    if (!value) return std::nullopt;
    double curve = 0;
    // A control height of 1/3 stands for a straight line and gives 0. A height of 0 gives about
    // −1.52, and 1 gives about 3.03, which is cut to 3.
    if (const std::optional<double> y = finiteNumber(XMLElement::attributeValue(event, "CurveControl1Y")))
        curve = std::clamp((*y - 1.0 / 3.0) / 0.22, -3.0, 3.0);
    // Clamping comes before the cast because converting a double too large for `int64_t` is
    // undefined. A value of 63.5 becomes 64, and 300 becomes 127.
    const double rounded = std::clamp(std::round(*value), 0.0, 127.0);
    return ReadCCPoint{std::max(*time, 0.0), static_cast<int64_t>(rounded), curve};
}

std::vector<LyricLane> lyricLanes(pugi::xml_node root)
{
    std::vector<LyricLane> lanes;
    for (pugi::xml_node track : setTracks(root)) {
        const std::string name = liveset::trackName(track);
        if (!contains(name, "+LYRICS")) continue;
        const pugi::xml_node container = XMLElement::arrangerEvents(track);
        if (!container) continue;
        LyricLane lane{Text::trimHorizontal(name), {}};
        for (pugi::xml_node clip : clipsOf(container)) {
            const std::optional<double> start = XMLElement::childNumber(clip, "CurrentStart", XMLElement::Numbers::FiniteOnly);
            std::optional<std::string> text = XMLElement::valueAtPath(clip, "Name");
            // Only a truly empty name is skipped; one made of blanks passes this test and stays a
            // line.
            if (!start || !text || text->empty()) continue;
            lane.lines.push_back({*start, SetLimits::boundedName(*text)});
        }
        sortByBeat(lane.lines);
        lanes.push_back(std::move(lane));
    }
    return lanes;
}

std::vector<ClipSpan> clipSpans(pugi::xml_node track)
{
    std::vector<ClipSpan> spans;
    for (pugi::xml_node clip : clipsOf(XMLElement::arrangerEvents(track))) {
        const std::optional<double> start = XMLElement::childNumber(clip, "CurrentStart", XMLElement::Numbers::FiniteOnly);
        if (!start) continue;
        // Unlike `clipLength` this applies no minimum, so a clip from 4 to 4 stays (4, 4), and an
        // end before the start is passed on as stored.
        spans.push_back({*start, XMLElement::childNumber(clip, "CurrentEnd", XMLElement::Numbers::FiniteOnly).value_or(*start)});
    }
    return spans;
}

SongTimingFacts songTimingFacts(pugi::xml_node root)
{
    SongTimingFacts facts;
    facts.timeSig = firstMeterLabel(root);

    const std::vector<TempoMap::Point> points = liveset::tempoEvents(root);
    if (points.empty()) return facts;
    const double firstBeat = points.front().beat;
    double tempo = points.front().bpm;
    size_t index = 0;
    // Moves past the points on the opening beat, keeping the last tempo among them. Points (0,
    // 120), (0, 128), (16, 128), (32, 140) open at 128; the point at 16 changes nothing, and the
    // one at 32 makes `tempoChanges` 1.
    for (; index < points.size() && std::abs(points[index].beat - firstBeat) <= kTimingEpsilon; ++index) tempo = points[index].bpm;
    facts.tempo = tempo;
    for (; index < points.size(); ++index) {
        // Guards against later entries that lie on or before the opening beat; they must not count
        // as changes after it.
        if (points[index].beat - firstBeat <= kTimingEpsilon) continue;
        // `tempo` moves only when a change is counted. Steps each below the threshold are
        // therefore measured from the last counted tempo and count once they add up to it.
        if (std::abs(points[index].bpm - tempo) >= kTimingEpsilon) {
            tempo = points[index].bpm;
            ++facts.tempoChanges;
        }
    }
    return facts;
}

std::vector<CustomControlLane> customControlLanes(pugi::xml_node root)
{
    std::vector<CustomControlLane> lanes;
    for (pugi::xml_node track : setTracks(root)) {
        if (!XMLElement::isNamed(track, "MidiTrack")) continue;
        // Trimmed before the test so that a reserved name with leading blanks is still recognized.
        std::string name = Text::trimHorizontal(liveset::trackName(track));
        if (!isCustomLaneName(name)) continue;
        const pugi::xml_node container = XMLElement::arrangerEvents(track);
        if (!container) continue;
        // Built once per track and used for all its clips, because the envelopes name their target
        // by Id alone.
        const std::map<std::string, int64_t> controllers = controllerMap(track);
        CustomControlLane lane{std::move(name), {}};
        for (pugi::xml_node clip : clipsOf(container)) {
            if (const std::optional<double> start = XMLElement::childNumber(clip, "CurrentStart", XMLElement::Numbers::FiniteOnly))
                lane.clips.push_back(readCustomClip(clip, *start, controllers));
        }
        if (lane.clips.empty()) continue;
        sortByBeat(lane.clips);
        lanes.push_back(std::move(lane));
    }
    return lanes;
}

std::vector<LaneCue> arrangementCues(pugi::xml_node track)
{
    std::vector<LaneCue> cues;
    for (pugi::xml_node clip : clipsOf(XMLElement::arrangerEvents(track))) {
        const std::optional<double> start = XMLElement::childNumber(clip, "CurrentStart", XMLElement::Numbers::FiniteOnly);
        std::optional<std::string> name = XMLElement::valueAtPath(clip, "Name");
        if (!start || !name || name->empty()) continue;
        cues.push_back({*start, SetLimits::boundedName(*name), clipLength(clip, *start)});
    }
    sortByBeat(cues);
    return cues;
}

// Only the space character separates words; a tab stays part of one. For "  +GUIDE main" the two
// leading blanks give empty pieces, `begin` moves to 2, the next blank is found at 8 and "+GUIDE"
// is returned. `begin` grows on every pass, so the loop ends.
std::string firstWord(std::string_view text)
{
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t end = std::min(text.find(' ', begin), text.size());
        if (end > begin) return std::string(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return std::string(text);
}

std::vector<ArrangementLane> arrangementLanes(pugi::xml_node root)
{
    if (!XMLElement::firstChildNamed(root, "LiveSet")) return {};
    const std::vector<pugi::xml_node> tracks = setTracks(root);
    std::vector<ArrangementLane> lanes;
    // The list order is the order of the guide lanes in the result. Each prefix takes the first
    // matching track at most, and a guide lane is kept even when it has no cues.
    for (std::string_view prefix : {"+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"}) {
        const auto track = std::find_if(tracks.begin(), tracks.end(), [&](pugi::xml_node t) { return liveset::trackName(t).starts_with(prefix); });
        if (track == tracks.end()) continue;
        lanes.push_back({firstWord(liveset::trackName(*track)), arrangementCues(*track), false});
    }
    for (const CustomControlLane& custom : customControlLanes(root)) {
        if (custom.name.starts_with("+JUMPGUIDE") || custom.clips.empty()) continue;
        ArrangementLane lane{custom.name, {}, true};
        // Notes and controller lanes are left behind here. Clips without a name remain as cues
        // with an empty name, whereas `arrangementCues` drops them from the guide lanes.
        for (const ReadCustomClip& clip : custom.clips) lane.cues.push_back({clip.beat, clip.name, clip.length});
        lanes.push_back(std::move(lane));
    }
    return lanes;
}

std::vector<ArrangementLane> arrangementLanes(const fs::path& source)
{
    // The lambda is needed because `arrangementLanes` is overloaded, so its bare name could not be
    // handed to `readSet`.
    return readSet(source, [](pugi::xml_node root) { return arrangementLanes(root); });
}

std::vector<std::string> missingSampleFiles(pugi::xml_node root, const fs::path& projectDir)
{
    std::vector<std::string> missing;
    std::set<std::string> reported;
    for (pugi::xml_node fileRef : XMLElement::descendantsNamed(root, "FileRef")) {
        const std::string path = XMLElement::valueAtPath(fileRef, "Path").value_or("");
        const std::string relativePath = XMLElement::valueAtPath(fileRef, "RelativePath").value_or("");
        // `Path` is preferred for the extension test and for the reported name; `RelativePath`
        // steps in only when `Path` is empty.
        const std::string& candidate = path.empty() ? relativePath : path;
        if (candidate.empty()) continue;
        if (!sampleAudioExtensions().contains(FileNames::lowerExtension(candidate))) continue;
        if (!path.empty() && somethingAt(path)) continue;
        // Being found in either place is enough. Normalizing resolves ".." in the text alone:
        // "/Songs/One" with "../Shared/kick.wav" is looked up as "/Songs/Shared/kick.wav".
        if (!relativePath.empty() && somethingAt((projectDir / relativePath).lexically_normal())) continue;
        std::string name = fs::path(candidate).filename().string();
        // Repeats are judged by file name, not by path, so two absent files called "kick.wav" in
        // different folders are reported once.
        if (reported.insert(name).second) missing.push_back(std::move(name));
    }
    return missing;
}

std::vector<liveset::TimedName> laneClips(const fs::path& source, std::string_view trackPrefix)
{
    const std::string prefix(trackPrefix);
    return readSet(source, [&](pugi::xml_node root) { return liveset::clipsOnTrack(root, prefix); });
}

std::vector<liveset::TimedName> guideCueClips(const fs::path& source) { return laneClips(source, "+GUIDE"); }

std::vector<liveset::TimedName> sourceSections(pugi::xml_node root) { return liveset::locatorList(root); }

std::vector<liveset::TimedName> readLocators(const std::filesystem::path& setFile) { return readSet(setFile, liveset::locatorList); }

std::vector<liveset::TimedName> readSectionsClips(const std::filesystem::path& setFile)
{
    return readSet(setFile, [](pugi::xml_node root) { return liveset::clipsOnTrack(root, "SECTIONS +CC"); });
}

std::vector<liveset::TimeSignatureLabel> readTimeSignatureLabels(const std::filesystem::path& setFile)
{
    return readSet(setFile, timeSignatureLabelsOf);
}

// Works in two steps, events first and then their labels. `readTimeSignatureLabels` passes this
// very function to `readSet`, so an open set and a set file are read alike.
std::vector<liveset::TimeSignatureLabel> timeSignatureLabelsOf(pugi::xml_node root) { return liveset::timeSignatureLabels(liveset::timeSignatureEvents(root)); }

}  // namespace selvy::racks
