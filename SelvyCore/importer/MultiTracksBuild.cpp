#include "importer/MultiTracksDownload.h"
#include "importer/MultiTracksImporter.h"
#include "importer/SetElements.h"

#include "foundation/NumberFormat.h"
#include "foundation/PathName.h"
#include "foundation/Text.h"
#include "music/SetNumbers.h"
#include "music/StoredTime.h"
#include "liveset/ALSDocument.h"
#include "liveset/DownloadTiming.h"
#include "liveset/SetFileError.h"
#include "liveset/XMLElement.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/detail/ChildValues.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace selvy::MultiTracksImporter {

namespace fs = std::filesystem;

namespace {

constexpr int64_t kFirstProvisionalTrackId = 90000;
constexpr double kInitialEventTime = -63072000;
constexpr int kPaletteSize = 70;

/// The integer Value of the element's first "Color" child; absent when missing or no integer.
std::optional<int> colorIndex(pugi::xml_node track)
{
    const std::string value = XMLElement::valueAtPath(track, "Color").value_or("");
    const std::optional<int64_t> number = music::parseInteger(value);
    if (!number || *number < INT32_MIN || *number > INT32_MAX) return std::nullopt;
    return static_cast<int>(*number);
}

/// What the import keeps of the skeleton's track list.
struct SkeletonTracks {
    pugi::xml_node tracks;
    pugi::xml_node group;
    pugi::xml_node returnTrack;
    pugi::xml_node title;
    pugi::xml_document model;  ///< the model audio track, copied out of the set
    std::vector<NamedCandidate> colorCandidates;
};

void readSkeletonTracks(pugi::xml_node liveSet, SkeletonTracks& out)
{
    out.tracks = XMLElement::firstChildNamed(liveSet, "Tracks");
    if (!out.tracks) throw ImportError::skeletonMissingGroupTrack();
    pugi::xml_node modelSource;
    for (pugi::xml_node track : XMLElement::childElements(out.tracks)) {
        const std::string_view name = track.name();
        if (name == "GroupTrack" && !out.group) out.group = track;
        if (name == "ReturnTrack" && !out.returnTrack) out.returnTrack = track;
        if (name == "AudioTrack") {
            if (!modelSource) modelSource = track;
            const pugi::xml_node names = detail::firstDescendantNamed(track, "Name");
            const auto trackName = XMLElement::valueAtPath(names, "EffectiveName");
            const std::optional<int> color = colorIndex(track);
            if (names && trackName && color) out.colorCandidates.push_back({*trackName, *color});
        }
        if (!out.title && isTopLevelMidiTrack(track)) out.title = track;
    }
    if (!out.group) throw ImportError::skeletonMissingGroupTrack();
    if (!modelSource) throw ImportError::skeletonMissingModelTrack();

    const pugi::xml_node model = out.model.append_copy(modelSource);
    if (detail::firstDescendantNamed(model, "AudioClip")) return;
    pugi::xml_node events = XMLElement::elementAtPath(detail::firstDescendantNamed(model, "Sample"), "ArrangerAutomation/Events");
    if (!events) throw ImportError::skeletonMissingModelTrack();
    try {
        const auto clip = parseFragment(clipTemplate(), "ClipTemplate.xml");
        events.append_copy(clip->document_element());
    } catch (const XMLParseError&) {
        throw ImportError::skeletonMissingModelTrack();
    }
}

std::vector<int> freeColors(const SkeletonTracks& skeleton)
{
    std::set<int> used;
    for (const NamedCandidate& candidate : skeleton.colorCandidates) used.insert(candidate.payload);
    used.insert(colorIndex(skeleton.group).value_or(-1));
    if (skeleton.returnTrack) used.insert(colorIndex(skeleton.returnTrack).value_or(-1));
    std::vector<int> palette;
    for (int index = 0; index < kPaletteSize; ++index) {
        if (!used.count(index)) palette.push_back(index);
    }
    return palette;
}

/// Gives the stem tracks fresh Ids above every Id of the set and points their own
/// references (envelope targets) at the renumbered elements. Returns the next free Id.
int64_t renumberStemTracks(pugi::xml_node root, pugi::xml_node tracks, const std::set<std::string>& keep)
{
    int64_t next = ALSMerger::maxId(root) + 1;
    for (pugi::xml_node track : XMLElement::childrenNamed(tracks, "AudioTrack")) {
        std::unordered_map<std::string, std::string> renamed;
        for (pugi::xml_node element : elementsWithIds(track)) {
            pugi::xml_attribute id = element.attribute("Id");
            if (!music::parseInteger(id.value()) || keep.count(id.value()) || hasListLocalId(element)) continue;
            const std::string fresh = std::to_string(next++);
            renamed[id.value()] = fresh;
            id.set_value(fresh.c_str());
        }
        // Every copy of the model track holds the model's references; each must follow its
        // own copy's targets, or all copies would automate the first one.
        for (pugi::xml_node pointee : XMLElement::descendantsNamed(track, "PointeeId")) {
            const auto value = XMLElement::attributeValue(pointee, "Value");
            if (!value) continue;
            if (const auto found = renamed.find(*value); found != renamed.end()) XMLElement::setAttributeValue(pointee, "Value", found->second);
        }
    }
    return next;
}

void writeTempoEnvelope(pugi::xml_node events, const DownloadReading& reading, int64_t wholeTempo)
{
    for (pugi::xml_node old : XMLElement::childrenNamed(events, "FloatEvent")) events.remove_child(old);
    std::vector<TimedValue> points = reading.tempoEvents;
    if (points.empty()) points.push_back({kInitialEventTime, static_cast<double>(wholeTempo)});
    const bool hasZero = std::any_of(points.begin(), points.end(), [](const TimedValue& p) { return std::fabs(p.time) < 1e-9; });
    if (!hasZero) {
        const std::vector<TimedValue> before = eventsAtOrBeforeZero(points);
        const TimedValue zero{0, before.empty() ? static_cast<double>(wholeTempo) : before.back().value};
        std::vector<TimedValue> ordered = eventsBeforeZero(points);
        ordered.push_back(zero);
        const std::vector<TimedValue> after = eventsAfterZero(points);
        ordered.insert(ordered.end(), after.begin(), after.end());
        points = std::move(ordered);
    }
    for (size_t i = 0; i < points.size(); ++i) {
        pugi::xml_node event = XMLElement::addChildNamed(events, "FloatEvent");
        XMLElement::setAttributeValue(event, "Id", std::to_string(i));
        XMLElement::setAttributeValue(event, "Time", music::xmlNumber(points[i].time));
        XMLElement::setAttributeValue(event, "Value", music::xmlNumber(points[i].value));
    }
}

/// Every meter of the download: the first takes the skeleton's opening event (whose time
/// stays), the later ones follow at their own times, so a song that turns 6/8 inside still
/// clicks in 6/8 there. An envelope without an opening event is left alone.
void writeMeterEnvelope(pugi::xml_node events, const DownloadReading& reading)
{
    const pugi::xml_node first = XMLElement::firstChildNamed(events, "EnumEvent");
    if (!first || reading.meterEvents.empty()) return;
    XMLElement::setAttributeValue(first, "Value", reading.meterEvents.front().code);
    for (pugi::xml_node old : XMLElement::childrenNamed(events, "EnumEvent"))
        if (old != first) events.remove_child(old);
    const double start = music::parseNumber(XMLElement::attributeValue(first, "Time").value_or("")).value_or(kInitialEventTime);
    int64_t id = music::parseInteger(XMLElement::attributeValue(first, "Id").value_or("")).value_or(0);
    pugi::xml_node previous = first;
    double last = start;
    for (size_t i = 1; i < reading.meterEvents.size(); ++i) {
        const MeterEvent& change = reading.meterEvents[i];
        if (change.time < last) continue;
        // Of two meters stored on one time the later is the one that plays from there.
        if (change.time == last) {
            XMLElement::setAttributeValue(previous, "Value", change.code);
            continue;
        }
        previous = XMLElement::addChildNamed(events, "EnumEvent");
        XMLElement::setAttributeValue(previous, "Id", std::to_string(++id));
        XMLElement::setAttributeValue(previous, "Time", music::xmlNumber(change.time));
        XMLElement::setAttributeValue(previous, "Value", change.code);
        last = change.time;
    }
}

void writeMaster(pugi::xml_node liveSet, const DownloadReading& reading, int64_t wholeTempo)
{
    pugi::xml_node master = XMLElement::firstChildNamed(liveSet, "MainTrack");
    if (!master) master = XMLElement::firstChildNamed(liveSet, "MasterTrack");
    if (!master) return;
    const pugi::xml_node mixer = detail::firstDescendantNamed(master, "Mixer");
    const pugi::xml_node tempo = XMLElement::firstChildNamed(mixer, "Tempo");
    const pugi::xml_node meter = XMLElement::firstChildNamed(mixer, "TimeSignature");
    detail::setExistingChildValue(tempo, "Manual", std::to_string(wholeTempo));
    if (reading.timeSignature) detail::setExistingChildValue(meter, "Manual", *reading.timeSignature);

    const auto tempoTarget = XMLElement::attributeValue(XMLElement::firstChildNamed(tempo, "AutomationTarget"), "Id");
    const auto meterTarget = XMLElement::attributeValue(XMLElement::firstChildNamed(meter, "AutomationTarget"), "Id");
    for (pugi::xml_node envelope :
         XMLElement::childrenNamed(XMLElement::elementAtPath(master, "AutomationEnvelopes/Envelopes"), "AutomationEnvelope")) {
        const auto target = XMLElement::valueAtPath(envelope, "EnvelopeTarget/PointeeId");
        const pugi::xml_node events = XMLElement::elementAtPath(envelope, "Automation/Events");
        if (!events) continue;
        if (target == tempoTarget) {
            writeTempoEnvelope(events, reading, wholeTempo);
        } else if (target == meterTarget) {
            writeMeterEnvelope(events, reading);
        }
    }
}

/// The bar line nearest `beat` (the later on a tie), the bars walked from beat 0 under the
/// download's meters: a meter change starts at the first bar line at or after its time (within
/// a millionth of a beat), and the first meter also holds before its own time.
double nearestBarLine(const std::vector<MeterEvent>& meters, double beat)
{
    constexpr double kOnTheLine = 1e-6;
    if (meters.empty() || !std::isfinite(beat)) {
        const double bar = beatsPerBar(meters.empty() ? "" : meters.front().code);
        return std::round(beat / bar) * bar;
    }
    size_t current = 0;
    double line = 0;
    while (true) {
        while (current + 1 < meters.size() && meters[current + 1].time <= line + kOnTheLine) ++current;
        const double bar = beatsPerBar(meters[current].code);
        // Under one meter the lines are evenly spaced up to the first at or past the next change.
        double stretchEnd = std::numeric_limits<double>::infinity();
        if (current + 1 < meters.size()) stretchEnd = line + std::max(1.0, std::ceil((meters[current + 1].time - kOnTheLine - line) / bar)) * bar;
        if (beat <= stretchEnd) return line + std::round((beat - line) / bar) * bar;
        line = stretchEnd;
    }
}

pugi::xml_node locatorList(pugi::xml_node liveSet)
{
    if (pugi::xml_node list = XMLElement::elementAtPath(liveSet, "Locators/Locators")) return list;
    pugi::xml_node outer = XMLElement::firstChildNamed(liveSet, "Locators");
    if (!outer) outer = XMLElement::addChildNamed(liveSet, "Locators");
    return XMLElement::addChildNamed(outer, "Locators");
}

/// Writes the locators; returns the song end in beats.
double writeLocators(pugi::xml_node liveSet, const DownloadReading& reading)
{
    pugi::xml_node list = locatorList(liveSet);
    while (pugi::xml_node old = list.first_child()) list.remove_child(old);
    int64_t counter = 0;
    addLocator("0", reading.name.title + " {Key: " + reading.name.key.value_or("") + "}", list, counter);

    auto markers = reading.markers;
    std::sort(markers.begin(), markers.end(),
              [](const auto& a, const auto& b) { return a.time != b.time ? a.time < b.time : a.name < b.name; });
    for (const auto& marker : markers) {
        if (marker.time > 0 && marker.time <= reading.endBeats) addLocator(NumberFormat::shortest(marker.time), marker.name, list, counter);
    }
    // The song ends on a bar line of the meter it ends in, which after a meter change is not
    // a whole number of the first meter's bars.
    const double songEnd = reading.endBeats == 0 ? 0 : nearestBarLine(reading.meterEvents, reading.endBeats);
    addLocator(music::xmlNumber(songEnd), "SONG END", list, counter);
    return songEnd;
}

void writeTitleClip(pugi::xml_node titleTrack, const std::string& title, double songEnd)
{
    const pugi::xml_node clip = detail::firstDescendantNamed(titleTrack, "MidiClip");
    if (!clip) return;
    const std::string end = music::xmlNumber(songEnd);
    XMLElement::setAttributeValue(clip, "Time", "0");
    detail::setExistingChildValue(clip, "CurrentStart", "0");
    detail::setExistingChildValue(clip, "CurrentEnd", end);
    const pugi::xml_node loop = XMLElement::firstChildNamed(clip, "Loop");
    detail::setExistingChildValue(loop, "LoopStart", "0");
    detail::setExistingChildValue(loop, "LoopEnd", end);
    detail::setExistingChildValue(loop, "OutMarker", end);
    detail::setExistingChildValue(loop, "HiddenLoopStart", "0");
    detail::setExistingChildValue(loop, "HiddenLoopEnd", end);
    detail::setExistingChildValue(clip, "Name", Text::upper(title));
}

int64_t fileSize(const fs::path& file)
{
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? 0 : static_cast<int64_t>(size);
}

/// Copies the stem and its analysis file into the set's sample folder. A copy already there
/// is kept only when it has the stem's size: a same-named file from another song would
/// otherwise play in its place. Failures are ignored: the set still points at the copy.
void copyStem(const fs::path& source, const fs::path& destination)
{
    std::error_code ec;
    if (!fs::exists(source, ec)) return;
    if (!fs::exists(destination, ec) || fileSize(destination) != fileSize(source))
        fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
    const fs::path sourceAnalysis = source.string() + ".asd";
    const fs::path destinationAnalysis = destination.string() + ".asd";
    if (fs::exists(sourceAnalysis, ec) && !fs::exists(destinationAnalysis, ec)) fs::copy_file(sourceAnalysis, destinationAnalysis, ec);
}

/// Separates the kept tracks by the layout text the skeleton used between its tracks.
void indentTracks(pugi::xml_node tracks, const std::string& before, const std::string& last)
{
    if (before.empty()) return;
    for (pugi::xml_node track : XMLElement::childElements(tracks)) tracks.insert_child_before(pugi::node_pcdata, track).set_value(before.c_str());
    tracks.append_child(pugi::node_pcdata).set_value(last.c_str());
}

std::string layoutText(pugi::xml_node node)
{
    return node && node.type() == pugi::node_pcdata ? node.value() : "";
}

/// The tempo a download without tempo points plays: its folder name's, else 120.
double untimedTempo(const DownloadReading& reading) { return reading.name.tempo.value_or(120); }

/// The download's tempo and meter points go into the new set as they are stored, so one that
/// Live cannot play (or read) stops the import before anything is made, as it stops a build.
void checkTiming(const fs::path& downloadSet, const DownloadReading& reading)
{
    if (reading.unreadableTempo) liveset::refuseUnreadableTempo(downloadSet, *reading.unreadableTempo);
    std::vector<TempoMap::Point> tempo;
    tempo.reserve(reading.tempoEvents.size());
    for (const TimedValue& event : reading.tempoEvents) tempo.push_back({event.time, event.value});
    std::vector<liveset::TimeSignatureEvent> meters;
    meters.reserve(reading.meterEvents.size());
    for (const MeterEvent& event : reading.meterEvents) {
        const std::optional<int64_t> code = music::parseInteger(event.code);
        if (!code) liveset::refuseUnreadableMeter(downloadSet, music::StoredBeatPosition::fromBeats(event.time), event.code);
        meters.push_back({event.time, *code});
    }
    liveset::checkDownloadTiming(downloadSet, tempo, meters, untimedTempo(reading));
}

}  // namespace

Result build(const BuildParameters& parameters)
{
    // Everything is read and checked first, so a download or skeleton that cannot be used
    // leaves no half-made folder behind.
    const DownloadReading reading = readDownload(parameters.downloadSet, parameters.stemsFolder);
    checkTiming(parameters.downloadSet, reading);
    const std::string& title = reading.name.title;
    const std::string fileName = title + ".als";
    if (const auto problem = PathName::problem(fileName)) throw ImportError::unusableTitle(title, *problem);
    const double tempo = reading.downloadTempo ? *reading.downloadTempo : untimedTempo(reading);
    const double roundedTempo = std::round(tempo);
    if (!std::isfinite(roundedTempo) || std::fabs(roundedTempo) >= 9.0e18) throw ImportError::unusableTempo(tempo);
    const auto wholeTempo = static_cast<int64_t>(roundedTempo);

    ALSDocument document = ALSDocument::load(parameters.skeleton);
    const pugi::xml_node liveSet = document.liveSet();
    if (!liveSet) throw ImportError::skeletonMissingGroupTrack();
    SkeletonTracks skeleton;
    readSkeletonTracks(liveSet, skeleton);
    const std::string groupId = XMLElement::attributeValue(skeleton.group, "Id").value_or("1");
    const std::vector<int> palette = freeColors(skeleton);
    std::map<std::string, int> colorMemo;

    // Keep the title lane, the group and the first return, in that order, around the stems.
    const std::string indent = layoutText(skeleton.tracks.first_child());
    const std::string closing = layoutText(skeleton.tracks.last_child());
    std::vector<pugi::xml_node> discarded;
    for (pugi::xml_node child = skeleton.tracks.first_child(); child; child = child.next_sibling()) {
        if (child != skeleton.title && child != skeleton.group && child != skeleton.returnTrack) discarded.push_back(child);
    }
    for (pugi::xml_node child : discarded) skeleton.tracks.remove_child(child);
    if (skeleton.title) {
        setTrackName(skeleton.title, "SONG TITLE");
        skeleton.tracks.append_move(skeleton.title);
    }
    setTrackName(skeleton.group, title);
    skeleton.tracks.append_move(skeleton.group);

    const fs::path samplesFolder = parameters.outputFolder / "Samples" / "Imported";
    std::vector<TempoMap::Point> points;
    for (const TimedValue& event : reading.tempoEvents) points.push_back({event.time, event.value});
    for (size_t i = 0; i < reading.stems.size(); ++i) {
        const Stem& stem = reading.stems[i];
        pugi::xml_node track = skeleton.tracks.append_copy(skeleton.model.document_element());
        XMLElement::setAttributeValue(track, "Id", std::to_string(kFirstProvisionalTrackId + static_cast<int64_t>(i)));
        detail::setExistingChildValue(track, "TrackGroupId", groupId);
        setTrackName(track, stem.baseName);
        const auto matched = bestTrackMatch(stem.baseName, skeleton.colorCandidates);
        const int color = matched ? *matched : colorForName(stem.baseName, colorMemo, palette);
        detail::setExistingChildValue(track, "Color", std::to_string(color));

        const fs::path source = reading.stemsFolder / stem.fileName;
        const bool copied = parameters.copySamples;
        const std::string relative = copied ? "Samples/Imported/" + stem.fileName : parameters.stemsFolder + "/" + stem.fileName;
        const std::string absolute = copied ? (samplesFolder / stem.fileName).string() : source.string();
        setFileRefs(track, relative, absolute, fileSize(source), std::nullopt);

        const auto measured = reading.measures.find(stem.fileName);
        const StemMeasure measure = measured != reading.measures.end() ? measured->second : StemMeasure{};
        const double length =
            beatAtSeconds(points, reading.downloadTempo, measure.duration, reading.name.tempo.value_or(120)).value_or(reading.endBeats);
        fillAudioClip(track, stem.baseName, color, length, measure.duration, measure.sampleRate);
    }
    // Live refuses a set with an empty group, so a download without stems gets none.
    if (reading.stems.empty()) skeleton.tracks.remove_child(skeleton.group);
    if (skeleton.returnTrack) skeleton.tracks.append_move(skeleton.returnTrack);
    indentTracks(skeleton.tracks, indent, closing);

    std::set<std::string> keep{groupId};
    if (const auto returnId = XMLElement::attributeValue(skeleton.returnTrack, "Id")) keep.insert(*returnId);
    const int64_t next = renumberStemTracks(document.root(), skeleton.tracks, keep);

    writeMaster(liveSet, reading, wholeTempo);
    const double songEnd = writeLocators(liveSet, reading);
    if (skeleton.title) writeTitleClip(skeleton.title, title, songEnd);
    detail::setExistingChildValue(liveSet, "NextPointeeId", std::to_string(next + 1000));

    fs::create_directories(parameters.outputFolder);
    if (parameters.copySamples) {
        fs::create_directories(samplesFolder);
        for (const Stem& stem : reading.stems) copyStem(reading.stemsFolder / stem.fileName, samplesFolder / stem.fileName);
    }
    const fs::path setFile = parameters.outputFolder / fileName;
    document.write(setFile);

    Result result;
    result.alsURL = setFile;
    result.stemCount = static_cast<int64_t>(reading.stems.size());
    result.title = title;
    result.baseTempo = wholeTempo;
    result.timesigId = reading.timeSignature;
    result.endBeats = reading.endBeats;
    return result;
}

}  // namespace selvy::MultiTracksImporter
