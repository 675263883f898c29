// A job's draft: the JSON the Song Editor saves and `kestrova apply` reads, the checks a draft
// passes as it is read, and the scan that names where a draft's text stops being JSON.
#include "job/ConvertJob.h"

#include "common/JsonFields.h"
#include "foundation/Limits.h"
#include "foundation/NumberFormat.h"
#include "sources/SourceScan.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace kestrova {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Carries a ConvertJob into JSON and back. draftJSON builds the object that draftBytes turns into
// text; decodeDraft parses such text and hands it to fromDraftJSON, which bounds the list sizes,
// reads the fields into a fresh job and ends with rangeProblem on the filled job. The two
// directions are tied by nothing but the key names, so a new field has to be added to both, and
// one read through required makes drafts without it unreadable. draftSyntaxProblem works apart
// from this on the raw bytes: DraftPathTracker follows the parser's events and turns its error
// into a message with a path.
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
        // Entries come off the back, so later entries are looked at before earlier ones.
        while (!pending.empty()) {
            const json* value = pending.back();
            pending.pop_back();
            if (!value->is_structured()) continue;
            // Tested before the entries are pushed, so a list over the limit is refused without
            // its entries being queued. A list of exactly maxSongEditListEntries passes.
            if (value->size() > maxSongEditListEntries)
                return key + ": " + std::to_string(value->size()) + " entries in one list, more than a song's edits hold (at most " +
                       std::to_string(maxSongEditListEntries) + ")";
            for (const json& entry : *value) pending.push_back(&entry);
        }
    }
    return std::nullopt;
}

}  // namespace

// Plain fields are written whatever their value, since fromDraftJSON asks for them with required;
// std::optional fields get a key when set, so that unset survives the round trip as a missing key.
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
    // optionalPath dereferences its argument untested, so the test must stay in front of these
    // calls.
    if (clickImportURL) out["clickImportURL"] = optionalPath(clickImportURL);
    if (guideImportURL) out["guideImportURL"] = optionalPath(guideImportURL);
    if (copyFolder) out["copyFolder"] = optionalPath(copyFolder);
    if (audioStartSec) out["audioStartSec"] = *audioStartSec;
    // The stored number goes out as it is and comes back through toInt without passing
    // guideModeFromRaw, so a value outside its 0 to 2 is kept.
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
    // A table that is set but empty is written as {}, which differs from the missing key of an
    // unset one.
    if (trackColors) {
        out["trackColors"] = json::object();
        for (const auto& [stem, index] : *trackColors) out["trackColors"][stem] = index;
    }
    return out;
}

// Throws on the first thing that does not fit, so a caller gets a complete job or none. The
// draft's "id" is not read: the job keeps the one it was constructed with.
ConvertJob ConvertJob::fromDraftJSON(const json& draft)
{
    using namespace strict;
    object(draft, "draft");
    // Placed before the fields are read, so an oversized draft is refused before clips, points and
    // cues are built from it.
    if (const auto problem = oversizedList(draft)) throw DecodeError(*problem);
    ConvertJob job;
    job.sourceFolder = toFileURL(required(draft, "sourceFolder"), "sourceFolder");
    job.alsURL = setURL(required(draft, "alsURL"));
    // The Meta conversion reports errors in its own words, so they are caught and put under "meta:
    // ". With required inside the try, a missing key goes through the same wrapping.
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

    // From here on a missing key is no error: the pointer is null and the field stays unset. For
    // the flags that makes three states, unset, false and true, which draftJSON keeps apart.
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
        // Once a problem is set, later calls return at once, so the first one stands. The limit
        // counts on both sides of beat 0 and is itself allowed. A NaN fails the <= and is
        // therefore reported.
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
    // Both ends are allowed, and the check applies even with countInOn false, so a draft with
    // countInBars 0 is refused either way.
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
        // Counts the map as an element of the list around it, so it must come before the push;
        // after it, value() would look at the new level instead.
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
        // Same order as in start_object: in "[[" the outer index becomes 1 before the inner list
        // starts at 0, which path() prints as [0][0].
        value();
        m_path.push_back({false, {}, 0});
        return true;
    }
    bool end_array() override { return close(); }
    // Keeps a view, so the bytes must outlive the tracker; parse_error cuts the offending word out
    // of them.
    explicit DraftPathTracker(std::string_view bytes) : m_bytes(bytes) {}

    // Gets the count of bytes read so far and finds the whole word around that place. In {"a":NaN}
    // the parser stops at byte 6, having read the N; index 5 is that N, the colon before it stops
    // the walk back, and the brace ends the word at NaN. The message then starts "a: the value NaN
    // at byte 6 is no JSON value".
    bool parse_error(std::size_t position, const std::string& lastToken, const nlohmann::detail::exception& error) override
    {
        // The parser stops in or just before the value ("N" of "NaN"): the value is the whole
        // word there.
        const auto delimiter = [](char c) { return std::string_view(",]}[{:\" \t\r\n").find(c) != std::string_view::npos; };
        // The position can lie past the end when the text breaks off, hence the min; stepping back
        // by one turns a count of bytes into the index of the last one read.
        size_t start = std::min(position, m_bytes.size());
        if (start > 0) --start;
        // On a delimiter the word lies ahead, so the scan skips forward over the whole run; inside
        // a word it goes back to the first character. Either loop stays within the text.
        if (start < m_bytes.size() && delimiter(m_bytes[start])) {
            while (start < m_bytes.size() && delimiter(m_bytes[start])) ++start;
        } else {
            while (start > 0 && !delimiter(m_bytes[start - 1])) --start;
        }
        // Takes at most 40 bytes, so a long run of text cannot swell the message; the shortening
        // with an ellipsis below can therefore apply to lastToken alone.
        size_t end = start;
        while (end < m_bytes.size() && end - start < 40 && !delimiter(m_bytes[end])) ++end;
        std::string word(m_bytes.substr(start, end - start));
        if (word.empty()) word = lastToken;
        const std::string shown = selvy::sources::printableText(word.size() > 40 ? word.substr(0, 40) + "\u2026" : word);
        const std::string where = m_path.empty() ? std::string("the draft") : path();
        // 406 is the library's id for a number that overflows, such as 1e999: its syntax is valid,
        // so it gets a wording of its own.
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
        // In {"sectionBeats":[0,1e999]} the 0 has raised the index to 1 and the refused number
        // raises nothing, so the path is sectionBeats[1]. The index - 1 for outer lists cannot
        // wrap below 0, because start_object and start_array count in the parent before pushing.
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
        // The parser also refuses text left over after the value; the levels are closed by then,
        // so that error is reported for "the draft".
        if (json::sax_parse(bytes, &tracker)) return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
    // The fallback keeps a failed parse from returning absent, which would read as success.
    return tracker.problem ? tracker.problem : std::optional<std::string>("the draft is no JSON");
}

// dump() without arguments gives one compact line with the keys sorted, so the order of the fields
// in draftJSON does not show in the bytes. It throws on a string that is not valid UTF-8.
std::string ConvertJob::draftBytes() const { return draftJSON().dump(); }

// Folds bad syntax, missing or mistyped fields and values out of range into one absent result; for
// the reason, call draftSyntaxProblem on the bytes or fromDraftJSON on the parsed JSON.
std::optional<ConvertJob> ConvertJob::decodeDraft(std::string_view bytes)
{
    try {
        return fromDraftJSON(json::parse(bytes));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace kestrova
