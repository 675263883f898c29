#include "job/ConvertJob.h"

#include "foundation/FileNames.h"
#include "job/BuildInputs.h"

#include "foundation/Limits.h"
#include "foundation/NumberFormat.h"
#include "foundation/Text.h"
#include "liveset/ALSMergerElements.h"
#include "library/SongLayout.h"
#include "osc/CommandCatalog.h"
#include "common/Palette.h"
#include "common/JsonFields.h"
#include "music/TimeSignature.h"
#include "sources/SourceScan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <system_error>

namespace kestrova {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

bool isFolder(const fs::path& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

using selvy::FileNames::lowerExtension;

/// A stem name is a control stem when it names a click or a guide.
bool isControlStemName(std::string_view name) { return selvy::ALSMerger::isClickOrGuideName(name); }

/// Feeds the byte stream of the edit-detection rules into a 64-bit hash.
class HashFeeder {
public:
    void byte(uint8_t value)
    {
        m_state ^= value;
        m_state *= 1099511628211ULL;
    }
    void flag(bool value) { byte(value ? 1 : 0); }
    void whole(int64_t value)
    {
        const uint64_t bits = static_cast<uint64_t>(value);
        for (int shift = 0; shift < 64; shift += 8) byte(static_cast<uint8_t>(bits >> shift));
    }
    void number(double value)
    {
        if (value == 0) value = 0;  // -0.0 hashes as +0.0
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        whole(static_cast<int64_t>(bits));
    }
    void text(std::string_view value)
    {
        const std::string canonical = selvy::Text::nfc(value);
        // The length first, so adjacent texts can never run together.
        whole(static_cast<int64_t>(canonical.size()));
        for (const char c : canonical) byte(static_cast<uint8_t>(c));
    }
    void count(size_t value) { whole(static_cast<int64_t>(value)); }
    template <class T, class Feed>
    void optional(const std::optional<T>& value, Feed feed)
    {
        flag(value.has_value());
        if (value) feed(*value);
    }
    int64_t result() const
    {
        // A final mix so nearby streams land far apart.
        uint64_t z = m_state + 0x9E3779B97F4A7C15ULL;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return static_cast<int64_t>(z ^ (z >> 31));
    }

private:
    uint64_t m_state = 14695981039346656037ULL;
};

/// Keys of a map in the hash order: NFC text, compared by code points (UTF-8 byte order).
template <class Value>
std::vector<std::pair<std::string, Value>> canonicallySorted(const std::map<std::string, Value>& map)
{
    std::vector<std::pair<std::string, Value>> out;
    for (const auto& [key, value] : map) out.emplace_back(selvy::Text::nfc(key), value);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

void feedPoints(HashFeeder& feed, const std::vector<CCPoint>& points)
{
    feed.count(points.size());
    for (const CCPoint& point : points) {
        feed.number(point.beat);
        feed.whole(point.value);
        feed.number(point.curve);
    }
}

void feedMidi(HashFeeder& feed, const MidiMsg& midi)
{
    feed.flag(midi.isCC);
    feed.whole(midi.number);
    feed.whole(midi.value);
    feedPoints(feed, midi.ccPoints);
    feed.number(midi.lengthBeats);
    feed.optional(midi.ccLanes, [&](const std::vector<CCLane>& lanes) {
        feed.count(lanes.size());
        for (const CCLane& lane : lanes) {
            for (const uint8_t b : lane.id.bytes) feed.byte(b);
            feed.whole(lane.controller);
            feedPoints(feed, lane.points);
            feed.whole(lane.value);
        }
    });
}

json optionalPath(const std::optional<fs::path>& path) { return strict::fileURLText(*path); }

/// The job's set file: empty for a job without one, written as "" (drafts saved before wrote
/// "file://" alone, which reads back the same).
fs::path setURL(const json& value)
{
    const std::string text = strict::toString(value, "alsURL");
    if (text.empty() || text == "file://") return {};
    return strict::toFileURL(value, "alsURL");
}

/// The first list or map of the draft, at any depth, with more entries than a song's edits
/// hold, as "field: why" naming the draft's key it lies under; absent when there is none. Each
/// entry becomes clips, locators or points of the set, and a draft is read whole into memory.
std::optional<std::string> oversizedList(const json& draft)
{
    using selvy::Limits::maxSongEditListEntries;
    for (const auto& [key, member] : draft.items()) {
        // Walked without recursion: a hostile draft may nest deeply.
        std::vector<const json*> pending{&member};
        while (!pending.empty()) {
            const json* value = pending.back();
            pending.pop_back();
            if (!value->is_structured()) continue;
            if (value->size() > maxSongEditListEntries)
                return key + ": " + std::to_string(value->size()) + " entries in one list, more than a song's edits hold (at most " +
                       std::to_string(maxSongEditListEntries) + ")";
            for (const json& entry : *value) pending.push_back(&entry);
        }
    }
    return std::nullopt;
}

}  // namespace

ConvertJob ConvertJob::forLibrarySong(const fs::path& songFolder, const fs::path& setFile)
{
    ConvertJob job;
    job.sourceFolder = songFolder;
    job.alsURL = setFile;
    job.loadedFromLibrary = true;
    job.stemsDirOverride = selvy::SongLayout::stemsDir(setFile);
    return job;
}

json ConvertJob::draftJSON() const
{
    json metaJSON;
    selvy::LibraryConverter::to_json(metaJSON, meta);
    json out = {
        {"id", id.text()},
        {"sourceFolder", strict::fileURLText(sourceFolder)},
        // A job with no set (none was found for it) keeps the key empty: "file://" alone names no file.
        {"alsURL", alsURL.empty() ? std::string() : strict::fileURLText(alsURL)},
        {"meta", metaJSON},
        {"loaded", loaded},
        {"isManual", isManual},
        {"stems", stems},
        {"noShift", noShift},
        {"trackRenames", trackRenames},
        {"returns", toJSONArray(returns)},
        {"trackReturns", trackReturns},
        {"osc", osc},
        {"textTracks", toJSONArray(textTracks)},
        {"sectionNames", sectionNames},
        {"sectionBeats", sectionBeats},
        {"sectionNotes", sectionNotes},
        {"sectionColors", sectionColors},
        {"sectionCueOn", sectionCueOn},
        {"perfCues", toJSONArray(perfCues)},
        {"loopGuideCues", toJSONArray(loopGuideCues)},
        {"jumpGuideCues", toJSONArray(jumpGuideCues)},
        {"countInSectionsDuringPlayback", countInSectionsDuringPlayback},
        {"countInOn", countInOn},
        {"countInBars", countInBars},
        {"countInBeforeSong", countInBeforeSong},
        {"meterChanges", toJSONArray(meterChanges)},
        {"tempoPoints", toJSONArray(tempoPoints)},
        {"warpMarkers", toJSONArray(warpMarkers)},
        {"warpModes", json::object()},
        {"guideCues", toJSONArray(guideCues)},
        {"guideCuesLoaded", guideCuesLoaded},
        {"clickMutes", json::object()},
        {"customLanes", toJSONArray(customLanes)},
        {"guideVoice", guideVoice},
    };
    for (const auto& [stem, mode] : warpModes) out["warpModes"][stem] = mode;
    for (const auto& [pad, muted] : clickMutes) out["clickMutes"][pad] = muted;
    if (trackRenames.empty()) out["trackRenames"] = json::object();
    if (trackReturns.empty()) out["trackReturns"] = json::object();
    if (clickImportURL) out["clickImportURL"] = optionalPath(clickImportURL);
    if (guideImportURL) out["guideImportURL"] = optionalPath(guideImportURL);
    if (copyFolder) out["copyFolder"] = optionalPath(copyFolder);
    if (audioStartSec) out["audioStartSec"] = *audioStartSec;
    if (guideModeRaw) out["guideMode"] = *guideModeRaw;
    if (loopGuideOn) out["loopGuideOn"] = *loopGuideOn;
    if (jumpGuideOn) out["jumpGuideOn"] = *jumpGuideOn;
    if (tags) out["tags"] = *tags;
    if (tagsInTitle) out["tagsInTitle"] = *tagsInTitle;
    if (color) out["color"] = *color;
    if (mutedStems) out["mutedStems"] = *mutedStems;
    if (keepClickStem) out["keepClickStem"] = *keepClickStem;
    if (keepGuideStem) out["keepGuideStem"] = *keepGuideStem;
    if (clickStemMuted) out["clickStemMuted"] = *clickStemMuted;
    if (guideStemMuted) out["guideStemMuted"] = *guideStemMuted;
    if (trackColors) {
        out["trackColors"] = json::object();
        for (const auto& [stem, index] : *trackColors) out["trackColors"][stem] = index;
    }
    return out;
}

ConvertJob ConvertJob::fromDraftJSON(const json& draft)
{
    using namespace strict;
    object(draft, "draft");
    if (const auto problem = oversizedList(draft)) throw DecodeError(*problem);
    ConvertJob job;
    job.sourceFolder = toFileURL(required(draft, "sourceFolder"), "sourceFolder");
    job.alsURL = setURL(required(draft, "alsURL"));
    try {
        required(draft, "meta").get_to(job.meta);
    } catch (const std::exception& error) {
        throw DecodeError(std::string("meta: ") + error.what());
    }
    job.loaded = toBool(required(draft, "loaded"), "loaded");
    job.isManual = toBool(required(draft, "isManual"), "isManual");
    job.stems = toStrings(required(draft, "stems"), "stems");
    job.noShift = toStringSet(required(draft, "noShift"), "noShift");
    job.trackRenames = toStringMap(required(draft, "trackRenames"), "trackRenames");
    job.returns = toList<ReturnBus>(required(draft, "returns"), "returns", returnBusFromJSON);
    job.trackReturns = toStringMap(required(draft, "trackReturns"), "trackReturns");
    job.osc = toString(required(draft, "osc"), "osc");
    job.textTracks = toList<SongText>(required(draft, "textTracks"), "textTracks", songTextFromJSON);
    job.sectionNames = toStrings(required(draft, "sectionNames"), "sectionNames");
    job.sectionBeats = toDoubles(required(draft, "sectionBeats"), "sectionBeats");
    job.sectionNotes = toStrings(required(draft, "sectionNotes"), "sectionNotes");
    job.sectionColors = toStrings(required(draft, "sectionColors"), "sectionColors");
    job.sectionCueOn = toBools(required(draft, "sectionCueOn"), "sectionCueOn");
    job.perfCues = toList<ManualCue>(required(draft, "perfCues"), "perfCues", manualCueFromJSON);
    job.loopGuideCues = toList<ManualCue>(required(draft, "loopGuideCues"), "loopGuideCues", manualCueFromJSON);
    job.jumpGuideCues = toList<ManualCue>(required(draft, "jumpGuideCues"), "jumpGuideCues", manualCueFromJSON);
    job.countInSectionsDuringPlayback = toBool(required(draft, "countInSectionsDuringPlayback"), "countInSectionsDuringPlayback");
    job.countInOn = toBool(required(draft, "countInOn"), "countInOn");
    job.countInBars = toInt(required(draft, "countInBars"), "countInBars");
    job.countInBeforeSong = toBool(required(draft, "countInBeforeSong"), "countInBeforeSong");
    job.meterChanges = toList<MeterChange>(required(draft, "meterChanges"), "meterChanges", meterChangeFromJSON);
    job.tempoPoints = toList<TempoPoint>(required(draft, "tempoPoints"), "tempoPoints", tempoPointFromJSON);
    job.warpMarkers = toList<WarpPoint>(required(draft, "warpMarkers"), "warpMarkers", warpPointFromJSON);
    job.warpModes = toIntMap(required(draft, "warpModes"), "warpModes");
    job.guideCues = toList<GuideCue>(required(draft, "guideCues"), "guideCues", guideCueFromJSON);
    job.guideCuesLoaded = toBool(required(draft, "guideCuesLoaded"), "guideCuesLoaded");
    job.clickMutes = toBoolMap(required(draft, "clickMutes"), "clickMutes");
    job.customLanes = toList<CustomLaneModel>(required(draft, "customLanes"), "customLanes", customLaneFromJSON);
    job.guideVoice = toString(required(draft, "guideVoice"), "guideVoice");

    if (const json* value = optional(draft, "clickImportURL")) job.clickImportURL = toFileURL(*value, "clickImportURL");
    if (const json* value = optional(draft, "guideImportURL")) job.guideImportURL = toFileURL(*value, "guideImportURL");
    if (const json* value = optional(draft, "copyFolder")) job.copyFolder = toFileURL(*value, "copyFolder");
    if (const json* value = optional(draft, "audioStartSec")) job.audioStartSec = toDouble(*value, "audioStartSec");
    if (const json* value = optional(draft, "guideMode")) job.guideModeRaw = toInt(*value, "guideMode");
    if (const json* value = optional(draft, "loopGuideOn")) job.loopGuideOn = toBool(*value, "loopGuideOn");
    if (const json* value = optional(draft, "jumpGuideOn")) job.jumpGuideOn = toBool(*value, "jumpGuideOn");
    if (const json* value = optional(draft, "tags")) job.tags = toStrings(*value, "tags");
    if (const json* value = optional(draft, "tagsInTitle")) job.tagsInTitle = toBool(*value, "tagsInTitle");
    if (const json* value = optional(draft, "color")) job.color = toString(*value, "color");
    if (const json* value = optional(draft, "mutedStems")) job.mutedStems = toStringSet(*value, "mutedStems");
    if (const json* value = optional(draft, "keepClickStem")) job.keepClickStem = toBool(*value, "keepClickStem");
    if (const json* value = optional(draft, "keepGuideStem")) job.keepGuideStem = toBool(*value, "keepGuideStem");
    if (const json* value = optional(draft, "clickStemMuted")) job.clickStemMuted = toBool(*value, "clickStemMuted");
    if (const json* value = optional(draft, "guideStemMuted")) job.guideStemMuted = toBool(*value, "guideStemMuted");
    if (const json* value = optional(draft, "trackColors")) job.trackColors = toIntMap(*value, "trackColors");
    if (const auto problem = job.rangeProblem()) throw DecodeError(*problem);
    return job;
}

std::optional<std::string> ConvertJob::rangeProblem() const
{
    using selvy::Limits::maxSongEditBeat;
    std::optional<std::string> problem;
    // A beat that no arrangement reaches would become a clip or locator Live cannot place.
    const auto beat = [&](double value, std::string_view field) {
        if (problem || std::fabs(value) <= maxSongEditBeat) return;
        problem = std::string(field) + ": the beat " + selvy::NumberFormat::shortestTrimmed(value) +
                  " lies beyond any song (beats lie within " + selvy::NumberFormat::shortestTrimmed(maxSongEditBeat) +
                  " of the song's start)";
    };
    for (const double value : sectionBeats) beat(value, "sectionBeats");
    for (const ManualCue& cue : perfCues) beat(cue.beat.beats(), "perfCues");
    for (const ManualCue& cue : loopGuideCues) beat(cue.beat.beats(), "loopGuideCues");
    for (const ManualCue& cue : jumpGuideCues) beat(cue.beat.beats(), "jumpGuideCues");
    for (const MeterChange& change : meterChanges) beat(change.beat.beats(), "meterChanges");
    for (const TempoPoint& point : tempoPoints) beat(point.beat.beats(), "tempoPoints");
    for (const WarpPoint& point : warpMarkers) beat(point.beat.beats(), "warpMarkers");
    for (const GuideCue& cue : guideCues) beat(cue.beat.beats(), "guideCues");
    for (const SongText& lane : textTracks) {
        for (const std::optional<double>& line : lane.lineBeats)
            if (line) beat(*line, "textTracks");
        for (const double stop : lane.stops) beat(stop, "textTracks");
    }
    for (const CustomLaneModel& lane : customLanes)
        for (const CustomSpot& spot : lane.spots) beat(spot.beat.beats(), "customLanes");
    // Beat 0 is the song's start (bar 1): a count-in may lie before it, a section may not. The
    // editor moves a section dragged before the start onto it; a draft that puts one there
    // anyway would get a section, a clip and a locator before the song begins.
    for (const double value : sectionBeats)
        if (!problem && value < 0)
            problem = "sectionBeats: a section at beat " + selvy::NumberFormat::shortestTrimmed(value) +
                      " starts before the song does (beat 0); a section starts at the song's start or later";
    if (!problem && (countInBars < 1 || countInBars > selvy::Limits::maxCountInBars))
        problem = "countInBars: a count-in of " + std::to_string(countInBars) + " bars is no count-in a song can have (1 to " +
                  std::to_string(selvy::Limits::maxCountInBars) + " bars)";
    return problem;
}

namespace {

/// Follows where a parse stands (the key or index path) and keeps the place and text of the
/// first error; builds nothing.
class DraftPathTracker : public nlohmann::json_sax<json> {
public:
    std::optional<std::string> problem;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override
    {
        value();
        m_path.push_back({true, {}, 0});
        return true;
    }
    bool key(string_t& name) override
    {
        if (!m_path.empty()) m_path.back().key = name;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override
    {
        value();
        m_path.push_back({false, {}, 0});
        return true;
    }
    bool end_array() override { return close(); }
    explicit DraftPathTracker(std::string_view bytes) : m_bytes(bytes) {}

    bool parse_error(std::size_t position, const std::string& lastToken, const nlohmann::detail::exception& error) override
    {
        // The parser stops in or just before the value ("N" of "NaN"): the value is the whole
        // word there.
        const auto delimiter = [](char c) { return std::string_view(",]}[{:\" \t\r\n").find(c) != std::string_view::npos; };
        size_t start = std::min(position, m_bytes.size());
        if (start > 0) --start;
        if (start < m_bytes.size() && delimiter(m_bytes[start])) {
            while (start < m_bytes.size() && delimiter(m_bytes[start])) ++start;
        } else {
            while (start > 0 && !delimiter(m_bytes[start - 1])) --start;
        }
        size_t end = start;
        while (end < m_bytes.size() && end - start < 40 && !delimiter(m_bytes[end])) ++end;
        std::string word(m_bytes.substr(start, end - start));
        if (word.empty()) word = lastToken;
        const std::string shown = selvy::sources::printableText(word.size() > 40 ? word.substr(0, 40) + "\u2026" : word);
        const std::string where = m_path.empty() ? std::string("the draft") : path();
        const bool overflow = error.id == 406;
        problem = where + ": " + (shown.empty() ? std::string("the text ends") : "the value " + shown) + " at byte " + std::to_string(position) +
                  (overflow ? " is a number too large for any song" : " is no JSON value (numbers are finite, written in digits)");
        return false;
    }

private:
    std::string_view m_bytes;
    struct Level {
        bool object;
        std::string key;
        size_t index;
    };
    std::vector<Level> m_path;

    bool value()
    {
        if (!m_path.empty() && !m_path.back().object) ++m_path.back().index;
        return true;
    }
    bool close()
    {
        if (!m_path.empty()) m_path.pop_back();
        return true;
    }
    /// The path of the value being read. `index` counts the elements an array has started: the
    /// innermost array is at its next element, an outer one inside its last started.
    std::string path() const
    {
        std::string text;
        for (size_t i = 0; i < m_path.size(); ++i) {
            const Level& level = m_path[i];
            if (level.object) text += (text.empty() ? "" : ".") + level.key;
            else text += "[" + std::to_string(i + 1 == m_path.size() ? level.index : level.index - 1) + "]";
        }
        return text.empty() ? std::string("the draft") : text;
    }
};

}  // namespace

std::optional<std::string> ConvertJob::draftSyntaxProblem(std::string_view bytes)
{
    DraftPathTracker tracker(bytes);
    try {
        if (json::sax_parse(bytes, &tracker)) return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
    return tracker.problem ? tracker.problem : std::optional<std::string>("the draft is no JSON");
}

std::string ConvertJob::draftBytes() const { return draftJSON().dump(); }

std::optional<ConvertJob> ConvertJob::decodeDraft(std::string_view bytes)
{
    try {
        return fromDraftJSON(json::parse(bytes));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

fs::path ConvertJob::stemsFolderPath() const
{
    if (stemsDirOverride) return *stemsDirOverride;
    if (isManual) return sourceFolder;
    // A built song keeps its stems in its own "_MultiTracks"; only a download's set has them in
    // "MultiTracks" beside it.
    if (loadedFromLibrary) return selvy::SongLayout::stemsDir(alsURL);
    return alsURL.parent_path() / "MultiTracks";
}

std::optional<fs::path> ConvertJob::stemsFolder() const
{
    fs::path candidate = stemsFolderPath();
    if (isFolder(candidate)) return candidate;
    return std::nullopt;
}

std::vector<std::string> ConvertJob::controlStems() const
{
    if (libraryControlStems) return *libraryControlStems;
    const std::vector<std::string> candidates = isManual ? stems : selvy::sources::audioFilesIn(alsURL.parent_path() / "MultiTracks");
    std::vector<std::string> out;
    for (const std::string& name : candidates)
        if (isControlStemName(name) && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    return out;
}

std::vector<std::string> ConvertJob::playbackStems() const
{
    std::vector<std::string> out;
    for (const std::string& name : stems)
        if (!isControlStemName(name)) out.push_back(name);
    return out;
}

std::vector<TextTrack> ConvertJob::lyricLanes() const
{
    std::vector<TextTrack> out;
    for (const SongText& lane : textTracks) {
        if (selvy::Text::trimBlanks(lane.name).empty()) continue;
        out.push_back(TextTrack{lane.name, lane.body, lane.strip, lane.lineBeats, lane.stops});
    }
    return out;
}

std::vector<std::pair<std::string, BuilderOutput>> ConvertJob::returnBusSpecs() const
{
    std::vector<std::pair<std::string, BuilderOutput>> out;
    for (const ReturnBus& bus : returns) out.emplace_back(bus.name, builderOutput(Output::fromCode(bus.outputCode)));
    return out;
}

std::map<std::string, int64_t> ConvertJob::returnIndexByStem() const
{
    std::map<std::string, int64_t> out;
    for (const std::string& stem : stems) {
        const auto wanted = trackReturns.find(stem);
        const std::string wantedName = wanted == trackReturns.end() ? std::string() : wanted->second;
        int64_t index = 0;
        for (size_t i = 0; i < returns.size(); ++i) {
            if (selvy::Text::caseInsensitiveCompare(returns[i].name, wantedName) == 0) {
                index = static_cast<int64_t>(i);
                break;
            }
        }
        const auto renamed = trackRenames.find(stem);
        out.emplace(renamed == trackRenames.end() ? stem : renamed->second, index);
    }
    return out;
}

std::map<double, std::string> ConvertJob::sectionNotesByBeat() const
{
    std::map<double, std::string> out;
    const size_t count = std::min(sectionBeats.size(), sectionNotes.size());
    for (size_t i = 0; i < count; ++i)
        if (!selvy::Text::trimBlanks(sectionNotes[i]).empty()) out.emplace(sectionBeats[i], sectionNotes[i]);
    return out;
}

std::map<double, int64_t> ConvertJob::sectionColorIndexByBeat(const DefaultSectionColor& defaultColor) const
{
    std::map<double, int64_t> out;
    for (size_t i = 0; i < sectionNames.size(); ++i) {
        if (i >= sectionBeats.size() || i >= sectionColors.size() || out.count(sectionBeats[i])) continue;
        const std::string colour(selvy::Text::trimBlanks(sectionColors[i]));
        if (colour.empty()) continue;
        if (defaultColor) {
            const auto standard = defaultColor(sectionNames[i]);
            // The same colour written with or without "#", in either letter case, is the default.
            if (standard && (selvy::Text::caseInsensitiveCompare(*standard, colour) == 0 ||
                             (Palette::parseHex(*standard) && Palette::parseHex(*standard) == Palette::parseHex(colour))))
                continue;
        }
        // Only a leading "#" is dropped here; `nearestSwatch` answers 0 for text that is not a colour.
        out.emplace(sectionBeats[i], Palette::nearestSwatch(colour));
    }
    return out;
}

std::vector<std::pair<double, int64_t>> ConvertJob::meterCodes() const
{
    std::vector<std::pair<double, int64_t>> out;
    for (const MeterChange& change : meterChanges) {
        // A meter without a positive numerator and denominator has no Live code: its power of
        // two is undefined, so the change is left out rather than guessed.
        if (change.num <= 0 || change.den <= 0 || !std::isfinite(change.beat.beats())) continue;
        out.emplace_back(change.beat.beats(), selvy::TimeSignature::abletonEncoded(change.num, change.den));
    }
    return out;
}

int64_t ConvertJob::contentHash(const DefaultSectionColor& defaultColor) const
{
    HashFeeder feed;
    for (const SongText& lane : textTracks) {
        feed.text(lane.name);
        feed.text(lane.body);
        feed.flag(lane.strip);
        for (const auto& beat : lane.lineBeats) feed.optional(beat, [&](double value) { feed.number(value); });
        for (const double stop : lane.stops) feed.number(stop);
    }
    feed.count(sectionNames.size());
    for (const std::string& name : sectionNames) feed.text(name);
    for (const double beat : sectionBeats) feed.number(beat);
    feed.count(sectionNotes.size());
    for (const std::string& note : sectionNotes) feed.text(note);

    std::vector<std::string> muted;
    if (mutedStems)
        for (const std::string& name : *mutedStems) muted.push_back(selvy::Text::nfc(name));
    std::sort(muted.begin(), muted.end());
    feed.count(muted.size());
    for (const std::string& name : muted) feed.text(name);

    for (const auto* flag : {&keepClickStem, &clickStemMuted, &keepGuideStem, &guideStemMuted})
        feed.optional(*flag, [&](bool value) { feed.flag(value); });

    if (trackColors)
        for (const auto& [stem, index] : canonicallySorted(*trackColors)) {
            feed.text(stem);
            feed.whole(index);
        }
    for (const auto& [beat, index] : sectionColorIndexByBeat(defaultColor)) {
        feed.number(beat);
        feed.whole(index);
    }
    for (const auto& [pad, muted2] : canonicallySorted(clickMutes)) {
        feed.text(pad);
        feed.flag(muted2);
    }
    for (const GuideCue& cue : guideCues) {
        feed.text(cue.label);
        feed.number(cue.beat.beats());
        feed.flag(cue.enabled);
    }
    for (const ManualCue& cue : loopGuideCues) {
        feed.number(cue.beat.beats());
        feed.text(cue.label);
    }
    for (const CustomLaneModel& lane : customLanes) {
        feed.text(lane.name);
        for (const CustomSpot& spot : lane.spots) {
            feed.number(spot.beat.beats());
            feed.text(spot.name);
            feed.optional(spot.midi, [&](const MidiMsg& midi) { feedMidi(feed, midi); });
        }
    }
    for (const auto& [stem, name] : canonicallySorted(trackRenames)) {
        feed.text(stem);
        feed.text(name);
    }
    for (const ReturnBus& bus : returns) {
        feed.text(bus.name);
        feed.whole(bus.outputCode);
    }
    for (const auto& [stem, bus] : canonicallySorted(trackReturns)) {
        feed.text(stem);
        feed.text(bus);
    }
    return feed.result();
}

int64_t ConvertJob::editHash(const DefaultSectionColor& defaultColor) const
{
    HashFeeder feed;
    feed.whole(contentHash(defaultColor));
    const std::vector<std::string> noTags;
    const std::vector<std::string>& tagList = tags ? *tags : noTags;
    feed.count(tagList.size());
    for (const std::string& tag : tagList) feed.text(tag);
    feed.flag(tagsInTitle.value_or(true));
    feed.optional(color, [&](const std::string& value) { feed.text(value); });
    return feed.result();
}

bool ConvertJob::folderHasGuideFile(const fs::path& folder, const std::set<std::string>& extensions)
{
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return false;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        if (selvy::Text::lower(name).find("guide") != std::string::npos && extensions.count(lowerExtension(entry.path())))
            return true;
    }
    return false;
}

bool ConvertJob::hasGuideStemFile() const
{
    std::vector<fs::path> candidates;
    if (isManual) {
        candidates.push_back(sourceFolder);
    } else {
        if (stemsDirOverride) candidates.push_back(*stemsDirOverride);
        candidates.push_back(alsURL.parent_path() / "MultiTracks");
        candidates.push_back(selvy::SongLayout::stemsDir(alsURL));
    }
    return std::any_of(candidates.begin(), candidates.end(),
                       [](const fs::path& folder) { return folderHasGuideFile(folder, selvy::sources::stemAudioExtensions()); });
}

std::optional<BuilderLane> builderLane(const CustomLaneModel& lane)
{
    std::vector<BuilderClip> clips;
    for (const CustomSpot& spot : lane.spots) {
        if (selvy::Text::trimWhitespace(spot.name).empty() && !spot.midi) continue;
        BuilderClip clip;
        clip.beat = spot.beat.beats();
        clip.name = spot.name;
        if (spot.midi && !spot.midi->isCC) clip.notes = {spot.midi->number};
        if (spot.midi && spot.midi->isCC) {
            const MidiMsg& midi = *spot.midi;
            std::vector<CCLane> source;
            if (midi.ccLanes && !midi.ccLanes->empty()) source = *midi.ccLanes;
            else source.push_back(CCLane{selvy::Uuid::random(), midi.number, midi.ccPoints, midi.value});
            BuilderClip::CC cc;
            std::set<int64_t> seen;
            for (const CCLane& ccLane : source) {
                if (!seen.insert(ccLane.controller).second) continue;
                BuilderClip::CC::Lane out{ccLane.controller, {}};
                for (const CCPoint& point : ccLane.points) out.points.push_back({point.beat, point.value, point.curve});
                if (out.points.empty()) out.points.push_back({0, ccLane.value, 0});
                cc.lanes.push_back(std::move(out));
            }
            const double length = std::isfinite(midi.lengthBeats) ? midi.lengthBeats : 0.5;
            if (midi.ccLanes) cc.lengthBeats = std::max(length, 0.5);
            else cc.lengthBeats = midi.ccPoints.empty() ? 0.5 : std::max(length, 0.5);
            clip.cc = std::move(cc);
        }
        clips.push_back(std::move(clip));
    }
    if (clips.empty()) return std::nullopt;
    std::string name = selvy::Text::trimWhitespace(lane.name);
    if (name.empty()) name = "MIDI";
    if (const CommandCatalog* catalog = CommandCatalog::catalogForLane(name)) {
        if (selvy::Text::lower(name).find(selvy::Text::lower(catalog->trackMarker)) == std::string::npos)
            name += " " + catalog->trackMarker;
    }
    return BuilderLane{name, std::move(clips)};
}

std::vector<BuilderLane> ConvertJob::customLaneSpecs(const std::vector<CustomLaneModel>& lanes)
{
    std::vector<BuilderLane> out;
    for (const CustomLaneModel& lane : lanes)
        if (auto built = builderLane(lane)) out.push_back(std::move(*built));
    return out;
}

}  // namespace kestrova
