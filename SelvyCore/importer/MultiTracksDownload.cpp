/*
 * Gathers what an import needs to know of a download: the naming data of its folder, its stems
 * with their measures, and the set's markers, tempo points and meter changes. The stems folder is
 * listed first, then the set is loaded, and finally each stem is probed for its length. The song's
 * end comes last because it needs both the longest stem and the tempo points. Nothing is written
 * to disk; the builder takes its values from the returned reading.
 */
#include "importer/MultiTracksDownload.h"

#include "audio/StemProbe.h"
#include "foundation/FolderListing.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "liveset/SetLimits.h"
#include "liveset/TempoAutomation.h"
#include "liveset/detail/ChildValues.h"

#include <algorithm>
#include <cmath>

namespace selvy::MultiTracksImporter {

namespace fs = std::filesystem;

namespace {

// Turning away infinities and NaN here keeps the later time comparisons sound; a NaN time would
// break the ordering that the meter sort relies on.
std::optional<double> finiteNumber(std::optional<std::string> text)
{
    if (!text) return std::nullopt;
    const auto number = music::parseNumber(*text);
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

std::vector<liveset::StoredLocator> readMarkers(pugi::xml_node liveSet)
{
    std::vector<liveset::StoredLocator> markers;
    for (pugi::xml_node locator : XMLElement::childrenNamed(XMLElement::elementAtPath(liveSet, "Locators/Locators"), "Locator")) {
        const auto time = finiteNumber(XMLElement::valueAtPath(locator, "Time"));
        if (!time) continue;
        markers.push_back({*time, SetLimits::boundedName(XMLElement::valueAtPath(locator, "Name").value_or(""))});
    }
    return markers;
}

// Points stay in document order and those without a finite time and value are skipped, so the
// first one kept later supplies the download's tempo.
std::vector<TimedValue> readTempoEvents(pugi::xml_node master)
{
    std::vector<TimedValue> events;
    const pugi::xml_node tempo = detail::firstDescendantNamed(master, "Tempo");
    if (!tempo) return events;
    for (pugi::xml_node event : XMLElement::descendantsNamed(tempo, "FloatEvent")) {
        const auto time = finiteNumber(XMLElement::attributeValue(event, "Time"));
        const auto bpm = finiteNumber(XMLElement::attributeValue(event, "Value"));
        if (time && bpm) events.push_back({*time, *bpm});
    }
    return events;
}

std::vector<MeterEvent> readMeterEvents(pugi::xml_node master)
{
    std::vector<MeterEvent> events;
    const pugi::xml_node meter = detail::firstDescendantNamed(master, "TimeSignature");
    if (!meter) return events;
    for (pugi::xml_node event : XMLElement::descendantsNamed(meter, "EnumEvent")) {
        const auto time = finiteNumber(XMLElement::attributeValue(event, "Time"));
        auto value = XMLElement::attributeValue(event, "Value");
        if (time && value) events.push_back({*time, std::move(*value)});
    }
    // The sort must be stable: of two meters on one time, the builder lets the later entry win, so
    // their document order has to survive.
    std::stable_sort(events.begin(), events.end(), [](const MeterEvent& a, const MeterEvent& b) { return a.time < b.time; });
    return events;
}

double endBeatsFromMarkers(const std::vector<liveset::StoredLocator>& markers)
{
    if (markers.empty()) return 80;
    double last = markers.front().time;
    for (const auto& marker : markers) last = std::max(last, marker.time);
    // The end is never below 80 beats: a last marker at 64 gives 80, one at 100 gives 116.
    return last <= 64 ? 80 : last + 16;
}

}  // namespace

DownloadReading readDownload(const fs::path& downloadSet, std::string_view stemsFolder)
{
    DownloadReading reading;
    reading.name = parseDownloadName(downloadSet.parent_path().filename().string());
    reading.stemsFolder = downloadSet.parent_path() / fs::path(std::string(stemsFolder));

    // Hidden names count: only AppleDouble files are passed over.
    const auto listing = FolderListing::tryNames(reading.stemsFolder, {.skipHidden = false, .order = FolderListing::Order::codePoint});
    // Without a listing the import stops here, before the set is loaded; a folder that lists but
    // holds no stems goes on.
    if (!listing) throw ImportError::noStemsFolder(reading.stemsFolder.string());
    std::vector<std::string> audioFiles = audioFileNames(*listing, MultiTracksDetector::stemExtensions());

    const ALSDocument document = ALSDocument::load(downloadSet);
    std::vector<std::string> played;
    // Noted separately because readTempoEvents silently skips such a point; the builder refuses
    // the download when this is set.
    reading.unreadableTempo = liveset::firstUnreadableTempoPoint(document.root());
    if (const pugi::xml_node liveSet = document.liveSet()) {
        reading.markers = readMarkers(liveSet);
        played = trackFileNames(liveSet);
        if (const pugi::xml_node master = detail::firstDescendantNamed(liveSet, "MasterTrack")) {
            reading.tempoEvents = readTempoEvents(master);
            // Left absent without tempo points, which lets the builder fall back to the folder
            // name's tempo, then to 120.
            if (!reading.tempoEvents.empty()) reading.downloadTempo = reading.tempoEvents.front().value;
            reading.meterEvents = readMeterEvents(master);
            if (!reading.meterEvents.empty()) reading.timeSignature = reading.meterEvents.front().code;
        }
    }

    std::vector<std::string> order = keepListed(played, audioFiles);
    // Files the set does not mention still become stems, placed after the played ones in listing
    // order.
    for (const std::string& file : audioFiles) {
        if (std::find(played.begin(), played.end(), file) == played.end()) order.push_back(file);
    }
    double longest = 0;
    for (const std::string& file : order) {
        reading.stems.push_back({withoutExtension(file), file});
        const auto info = StemProbe::info(reading.stemsFolder / file);
        // A stem that cannot be probed keeps its place with a default measure and has no say in
        // the longest duration.
        reading.measures[file] = info ? StemMeasure{info->duration, info->sampleRate} : StemMeasure{};
        if (info) longest = std::max(longest, info->duration);
    }

    std::vector<TempoMap::Point> points;
    for (const TimedValue& event : reading.tempoEvents) points.push_back({event.time, event.value});
    const auto end = longest > 0 ? beatAtSeconds(points, reading.downloadTempo, longest, reading.name.tempo.value_or(120))
                                 : std::nullopt;
    // The markers decide the end only when no stem gave a duration above zero or its beat could
    // not be worked out.
    reading.endBeats = end ? *end : endBeatsFromMarkers(reading.markers);
    return reading;
}

}  // namespace selvy::MultiTracksImporter
