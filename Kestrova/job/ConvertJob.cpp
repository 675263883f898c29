/*
 * Turns the edited values of one job into the forms the song builder takes, and into two hashes
 * that stand for its state. The stem methods pick a folder from the job's kind and split the names
 * with one shared click-or-guide test. The return methods both depend on the order of `returns`:
 * one lists the buses, the other gives positions in that list. `contentHash` feeds the song's
 * fields in a fixed order and takes section colours through `sectionColorIndexByBeat`; `editHash`
 * starts from that result and adds tags and colour. Nothing is cached, so folder questions go to
 * the disk again at each call.
 */
#include "job/ConvertJob.h"

#include "foundation/FileNames.h"
#include "job/BuildInputs.h"

#include "foundation/Text.h"
#include "liveset/ALSMergerElements.h"
#include "library/SongLayout.h"
#include "osc/CommandCatalog.h"
#include "common/Palette.h"
#include "music/TimeSignature.h"
#include "sources/SourceScan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <system_error>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

bool isFolder(const fs::path& path)
{
    // The overload with an error code does not throw on a missing or unreadable path; it answers
    // false, which callers take as no folder.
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
        // One step of 64-bit FNV-1a: xor first, then multiply by its prime, modulo 2^64. The state
        // depends on the order of the bytes, so callers must feed fields in a fixed order.
        m_state ^= value;
        m_state *= 1099511628211ULL;
    }
    void flag(bool value) { byte(value ? 1 : 0); }
    void whole(int64_t value)
    {
        // Always eight bytes, lowest first, whatever the machine's byte order: 258 feeds 2, 1 and
        // then six zeros. The unsigned cast gives negative numbers a defined bit pattern to shift.
        const uint64_t bits = static_cast<uint64_t>(value);
        for (int shift = 0; shift < 64; shift += 8) byte(static_cast<uint8_t>(bits >> shift));
    }
    void number(double value)
    {
        if (value == 0) value = 0;  // -0.0 hashes as +0.0
        uint64_t bits = 0;
        // The exact bits are hashed, with no tolerance, so two beats that differ only in the last
        // binary digit count as different.
        std::memcpy(&bits, &value, sizeof bits);
        whole(static_cast<int64_t>(bits));
    }
    void text(std::string_view value)
    {
        // A letter stored composed and the same letter stored with a combining accent become the
        // same bytes, so a name that merely passed through another file system does not look
        // edited.
        const std::string canonical = selvy::Text::nfc(value);
        // The length first, so adjacent texts can never run together.
        whole(static_cast<int64_t>(canonical.size()));
        for (const char c : canonical) byte(static_cast<uint8_t>(c));
    }
    void count(size_t value) { whole(static_cast<int64_t>(value)); }
    template <class T, class Feed>
    void optional(const std::optional<T>& value, Feed feed)
    {
        // The flag keeps "not chosen" apart from a chosen default: an absent bool feeds 0, a
        // present false feeds 1 and then 0.
        flag(value.has_value());
        if (value) feed(*value);
    }
    int64_t result() const
    {
        // A final mix so nearby streams land far apart.
        uint64_t z = m_state + 0x9E3779B97F4A7C15ULL;
        // The shifts and multipliers are the SplitMix64 finaliser. It works on a copy, so asking
        // for the result leaves the running state as it was.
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
    // The map is ordered by its raw keys, and normalising can change how they compare, so the
    // pairs are sorted again by their new text.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

void feedPoints(HashFeeder& feed, const std::vector<CCPoint>& points)
{
    // The count marks where the list ends, so points cannot be confused with the values fed after
    // them.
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
            // The lane's id is part of the hash, so the same controller and points under another
            // id give another result.
            for (const uint8_t b : lane.id.bytes) feed.byte(b);
            feed.whole(lane.controller);
            feedPoints(feed, lane.points);
            feed.whole(lane.value);
        }
    });
}

}  // namespace

ConvertJob ConvertJob::forLibrarySong(const fs::path& songFolder, const fs::path& setFile)
{
    ConvertJob job;
    job.sourceFolder = songFolder;
    job.alsURL = setFile;
    job.loadedFromLibrary = true;
    // With the override set, `stemsFolderPath` returns this folder before it looks at the kind of
    // job.
    job.stemsDirOverride = selvy::SongLayout::stemsDir(setFile);
    return job;
}

fs::path ConvertJob::stemsFolderPath() const
{
    // The order decides: an override wins over everything, then a stem-folder job uses its own
    // source folder, and only then is the place worked out from the set's path.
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
    // A present list is returned as it is, even when empty, with no name test and no removal of
    // duplicates.
    if (libraryControlStems) return *libraryControlStems;
    // A stem-folder job filters its own `stems`; other jobs ask the "MultiTracks" folder beside
    // the set, without regard to `stemsDirOverride`. A repeated name is kept once, at its first
    // place.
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
        // Trimming serves only this test; the lane keeps its name as typed, blanks included.
        if (selvy::Text::trimBlanks(lane.name).empty()) continue;
        out.push_back(TextTrack{lane.name, lane.body, lane.strip, lane.lineBeats, lane.stops});
    }
    return out;
}

std::vector<std::pair<std::string, BuilderOutput>> ConvertJob::returnBusSpecs() const
{
    std::vector<std::pair<std::string, BuilderOutput>> out;
    // One entry for each bus, in the order of `returns` and with none left out, because
    // `returnIndexByStem` gives positions in that same list.
    for (const ReturnBus& bus : returns) out.emplace_back(bus.name, builderOutput(Output::fromCode(bus.outputCode)));
    return out;
}

std::map<std::string, int64_t> ConvertJob::returnIndexByStem() const
{
    std::map<std::string, int64_t> out;
    for (const std::string& stem : stems) {
        const auto wanted = trackReturns.find(stem);
        const std::string wantedName = wanted == trackReturns.end() ? std::string() : wanted->second;
        // Index 0 is also the answer for a bus name that is not found. With returns "Main" and
        // "Reverb", a stem sent to "reverb" gets 1, and one sent to a bus since removed gets 0.
        int64_t index = 0;
        for (size_t i = 0; i < returns.size(); ++i) {
            if (selvy::Text::caseInsensitiveCompare(returns[i].name, wantedName) == 0) {
                index = static_cast<int64_t>(i);
                break;
            }
        }
        const auto renamed = trackRenames.find(stem);
        // Routes and renames are looked up by the stem's own name, but the result is keyed by the
        // renamed track. When two stems end up with one name, `emplace` keeps the first stem's
        // index.
        out.emplace(renamed == trackRenames.end() ? stem : renamed->second, index);
    }
    return out;
}

std::map<double, std::string> ConvertJob::sectionNotesByBeat() const
{
    std::map<double, std::string> out;
    // The two lists may differ in length; a note without a beat, or a beat without a note, is
    // ignored.
    const size_t count = std::min(sectionBeats.size(), sectionNotes.size());
    for (size_t i = 0; i < count; ++i)
        if (!selvy::Text::trimBlanks(sectionNotes[i]).empty()) out.emplace(sectionBeats[i], sectionNotes[i]);
    return out;
}

std::map<double, int64_t> ConvertJob::sectionColorIndexByBeat(const DefaultSectionColor& defaultColor) const
{
    std::map<double, int64_t> out;
    for (size_t i = 0; i < sectionNames.size(); ++i) {
        // The size tests must come before the beat is read. A beat counts as taken only once a
        // colour was stored for it: if the first section at beat 16 has a blank or default colour,
        // a second one at beat 16 can still supply its own.
        if (i >= sectionBeats.size() || i >= sectionColors.size() || out.count(sectionBeats[i])) continue;
        const std::string colour(selvy::Text::trimBlanks(sectionColors[i]));
        if (colour.empty()) continue;
        // An empty function means no defaults are known, and then any colour that is not blank is
        // kept.
        if (defaultColor) {
            const auto standard = defaultColor(sectionNames[i]);
            // The default's own text, in either letter case, is the default.
            if (standard && selvy::Text::caseInsensitiveCompare(*standard, colour) == 0) continue;
        }
        // Only a leading "#" is dropped here; `nearestSwatch` answers 0 for text that is not a colour.
        out.emplace(sectionBeats[i], Palette::nearestSwatch(colour));
    }
    return out;
}

std::vector<std::pair<double, int64_t>> ConvertJob::meterCodes() const
{
    // The order of `meterChanges` is kept, and two changes at one beat both stay in the list.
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
    // The order of the feeds is part of the result: moving, adding or dropping one changes the
    // hash, and values computed before no longer compare. `meta`, the meter changes, the tempo
    // points and the warp markers are not fed, so editing them leaves this hash alone.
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

    // Sorted after normalising, for the same reason as the map keys. No set and an empty set both
    // feed a count of 0 and so hash alike.
    std::vector<std::string> muted;
    if (mutedStems)
        for (const std::string& name : *mutedStems) muted.push_back(selvy::Text::nfc(name));
    std::sort(muted.begin(), muted.end());
    feed.count(muted.size());
    for (const std::string& name : muted) feed.text(name);

    // Here, unlike the muted stems, "not chosen" and false hash differently. The order of the four
    // pointers is part of the hash.
    for (const auto* flag : {&keepClickStem, &clickStemMuted, &keepGuideStem, &guideStemMuted})
        feed.optional(*flag, [&](bool value) { feed.flag(value); });

    if (trackColors)
        for (const auto& [stem, index] : canonicallySorted(*trackColors)) {
            feed.text(stem);
            feed.whole(index);
        }
    // The resolved palette indexes are fed, not the colour texts, so writing out a section's
    // default colour, or picking another shade that lands on the same swatch, is no edit.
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
    // Fed in list order, unsorted: reordering the buses changes the indexes stems are sent to, so
    // it has to count as an edit.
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
    // The whole content hash goes in as one number, so a change it detects carries over to this
    // hash too.
    feed.whole(contentHash(defaultColor));
    const std::vector<std::string> noTags;
    // No tags and an empty list are treated alike. The named empty list lets the reference bind to
    // either one without a copy.
    const std::vector<std::string>& tagList = tags ? *tags : noTags;
    feed.count(tagList.size());
    for (const std::string& tag : tagList) feed.text(tag);
    // An absent choice counts as true, so choosing true explicitly is no edit. The colour below
    // does keep absent apart from empty text.
    feed.flag(tagsInTitle.value_or(true));
    feed.optional(color, [&](const std::string& value) { feed.text(value); });
    return feed.result();
}

bool ConvertJob::folderHasGuideFile(const fs::path& folder, const std::set<std::string>& extensions)
{
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    // A folder that cannot be opened, or does not exist, holds no guide, so callers may pass paths
    // without checking them first.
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
        // Both places are tried, since a download's stems lie in "MultiTracks" and a built song's
        // in the folder `SongLayout` names. A missing folder just answers false, and a folder
        // listed twice does no harm.
        candidates.push_back(selvy::SongLayout::stemsDir(alsURL));
    }
    return std::any_of(candidates.begin(), candidates.end(),
                       [](const fs::path& folder) { return folderHasGuideFile(folder, selvy::sources::stemAudioExtensions()); });
}

std::optional<BuilderLane> builderLane(const CustomLaneModel& lane)
{
    std::vector<BuilderClip> clips;
    for (const CustomSpot& spot : lane.spots) {
        // A spot with only a name still becomes a clip, without notes or controllers; one with
        // MIDI but a blank name is kept as well.
        if (selvy::Text::trimWhitespace(spot.name).empty() && !spot.midi) continue;
        BuilderClip clip;
        clip.beat = spot.beat.beats();
        clip.name = spot.name;
        if (spot.midi && !spot.midi->isCC) clip.notes = {spot.midi->number};
        if (spot.midi && spot.midi->isCC) {
            const MidiMsg& midi = *spot.midi;
            std::vector<CCLane> source;
            // A message without controller lanes is treated as a single lane made from its own
            // number, points and value. The random id only fills the field; nothing below reads
            // it.
            if (midi.ccLanes && !midi.ccLanes->empty()) source = *midi.ccLanes;
            else source.push_back(CCLane{selvy::Uuid::random(), midi.number, midi.ccPoints, midi.value});
            BuilderClip::CC cc;
            std::set<int64_t> seen;
            for (const CCLane& ccLane : source) {
                // The first lane of a controller wins; later lanes for the same number are
                // dropped, points included.
                if (!seen.insert(ccLane.controller).second) continue;
                BuilderClip::CC::Lane out{ccLane.controller, {}};
                for (const CCPoint& point : ccLane.points) out.points.push_back({point.beat, point.value, point.curve});
                // A lane without points still has to send its value, so it gets one point at the
                // clip's start.
                if (out.points.empty()) out.points.push_back({0, ccLane.value, 0});
                cc.lanes.push_back(std::move(out));
            }
            // A clip lasts at least half a beat, and a length that is not finite counts as 0.5.
            // When `ccLanes` is present, 8 stays 8 and 0.25 becomes 0.5. Without it, the stored
            // length counts only if there are points: a single value with length 8 still gives
            // 0.5.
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
        // The marker is added only when the name does not already contain it in some letter case,
        // so running a finished name through again does not add it twice.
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
