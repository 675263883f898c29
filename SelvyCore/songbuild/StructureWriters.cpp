#include "songbuild/StructureWriters.h"

#include "songbuild/TemplateAssets.h"
#include "songbuild/detail/ClipModels.h"
#include "foundation/Text.h"
#include "music/TimeSignature.h"
#include "liveset/BuildError.h"
#include "liveset/SetTracks.h"
#include "cuenames/CueNames.h"
#include "liveset/MidiClipContent.h"
#include "library/SectionsLane.h"
#include "library/SetTitles.h"
#include "music/SetNumbers.h"
#include "liveset/XMLElement.h"
#include "cuenames/CueNameSpelling.h"
#include "packs/GuidePackIndex.h"
#include "racks/ClipWriters.h"
#include "racks/SongEnd.h"
#include "songbuild/TrackGrafting.h"
#include "songbuild/detail/BuildHelpers.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace selvy::songbuild {

namespace {

constexpr int64_t kDefaultClickColor = 13;
constexpr int64_t kDefaultSectionColor = 12;
constexpr int64_t kPaletteSize = 70;

pugi::xml_node liveSetOf(pugi::xml_node root) { return XMLElement::firstChildNamed(root, "LiveSet"); }

/// Sections by beat, then name; the sort is stable so equal rows keep their order.
std::vector<liveset::TimedName> byBeatThenName(std::vector<liveset::TimedName> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const liveset::TimedName& a, const liveset::TimedName& b) {
        if (a.beat != b.beat) return a.beat < b.beat;
        return a.name < b.name;
    });
    return rows;
}

bool isBlank(std::string_view text) { return Text::trimWhitespace(text).empty(); }

/// The sections that get a locator of their own, by beat: named, strictly inside the song (the
/// title locator stands at beat 0, "SONG END" at the end), and one per beat, the one whose
/// SECTIONS clip `writeSectionsClips` writes (the last of the beat by name), so a locator
/// always stands for a clip.
std::vector<liveset::TimedName> locatedSections(const std::vector<liveset::TimedName>& sections, music::BeatPosition end)
{
    std::vector<liveset::TimedName> located;
    for (const liveset::TimedName& row : byBeatThenName(sections)) {
        if (row.beat <= music::BeatPosition() || row.beat >= end || isBlank(row.name)) continue;
        if (!located.empty() && located.back().beat == row.beat) located.back() = row;
        else located.push_back(row);
    }
    return located;
}

std::string locatorName(pugi::xml_node locator) { return XMLElement::valueAtPath(locator, "Name").value_or(""); }

std::optional<double> locatorTime(pugi::xml_node locator)
{
    const std::optional<double> time = music::parseNumber(XMLElement::valueAtPath(locator, "Time").value_or(""));
    return time && std::isfinite(*time) ? time : std::nullopt;
}

}  // namespace

void writeClickClips(pugi::xml_node root, const std::vector<liveset::TimeSignatureEvent>& givenMeters, const std::optional<AudioOutput>& output,
                     const std::set<std::string>& mutedPads, music::BeatPosition end)
{
    const std::vector<liveset::TimeSignatureEvent> meters = givenMeters.empty() ? std::vector<liveset::TimeSignatureEvent>{{0, 201}} : givenMeters;
    const pugi::xml_node track = liveset::requireTrack(liveSetOf(root), "CLICK");
    if (output) setAudioOutput(track, *output);
    pugi::xml_node container = detail::requireClipContainer(track, "CLICK");
    const int64_t color = detail::paletteClipColor(track).value_or(kDefaultClickColor);
    detail::removeChildren(container);

    // Meter changes are the automation's stored times; the clips start on them exactly.
    const double endBeat = end.beats();
    int64_t id = 1;
    for (size_t i = 0; i < meters.size(); ++i) {
        const double start = meters[i].beat;
        if (endBeat <= start) break;
        const double segmentEnd = i + 1 < meters.size() ? std::min(endBeat, meters[i + 1].beat) : endBeat;
        if (start >= segmentEnd) continue;
        const TimeSignature meter = TimeSignature::fromAbletonEncoded(meters[i].code);
        const auto clip = liveset::clickLoopClip(meter.numerator, meter.denominator, color, mutedPads, start, segmentEnd);
        pugi::xml_node written = container.append_copy(clip->document_element());
        XMLElement::setAttributeValue(written, "Id", std::to_string(id++));
    }
    rebaseTemplateSampleRefs(root);
}

void writeSectionsClips(pugi::xml_node root, const std::vector<liveset::TimedName>& sections,
                        const std::map<music::BeatPosition, std::string>& notes, const std::map<music::BeatPosition, int64_t>& colors,
                        const GuidePackIndex* pack, std::string_view voice, music::BeatPosition end)
{
    const pugi::xml_node track = liveset::requireTrack(liveSetOf(root), "SECTIONS +CC");
    pugi::xml_node container = detail::requireClipContainer(track, "SECTIONS +CC");
    const std::map<std::string, int64_t> palette = library::clipSlotColors(track);

    std::vector<liveset::TimedName> kept;
    for (const liveset::TimedName& row : sections)
        if (row.beat < end && !isBlank(row.name)) kept.push_back(row);
    kept = byBeatThenName(std::move(kept));
    detail::removeChildren(container);

    int64_t id = 1;
    for (size_t i = 0; i < kept.size(); ++i) {
        const music::BeatPosition start = kept[i].beat;
        const music::BeatPosition clipEnd = i + 1 < kept.size() ? kept[i + 1].beat : end;
        if (clipEnd <= start) continue;
        const std::string& name = kept[i].name;

        std::string key = cuenames::canonicalCueName(name);
        std::string display = key == "COUNT-IN" ? key : CueNameSpelling::canonicalName(Text::upper(name));
        if (!palette.count(key)) key = racks::canonicalSectionCue(name, pack, voice);
        if (const auto note = notes.find(start); note != notes.end()) {
            const std::string text = Text::trimWhitespace(note->second);
            if (!text.empty()) display += " {" + text + "}";
        }

        int64_t color = kDefaultSectionColor;
        if (const auto chosen = colors.find(start); chosen != colors.end() && chosen->second >= 0 && chosen->second < kPaletteSize)
            color = chosen->second;
        else if (const auto fromPalette = palette.find(key); fromPalette != palette.end())
            color = fromPalette->second;

        liveset::MidiClipFields fields;
        fields.start = start.beats();
        fields.end = clipEnd.beats();
        fields.loopLength = clipEnd.beats() - start.beats();
        fields.name = display;
        fields.color = color;
        pugi::xml_node written = container.append_copy(liveset::loopingMidiClip(fields)->document_element());
        XMLElement::setAttributeValue(written, "Id", std::to_string(id++));
    }
}

void writeSectionLocators(pugi::xml_node root, const std::vector<liveset::TimedName>& sections, const LibraryConverter::Meta& meta,
                          music::BeatPosition end)
{
    const pugi::xml_node locators = XMLElement::elementAtPath(liveSetOf(root), "Locators/Locators");
    if (!locators) throw liveset::BuildError::clipContainerNotFound("Locators");
    detail::removeChildren(locators);

    int64_t counter = 0;
    racks::appendLocator(meta.title + " {" + meta.artist + " / Key: " + meta.key + "}", counter, locators, 0);
    for (const liveset::TimedName& row : locatedSections(sections, end))
        racks::appendLocator(cuenames::sectionLocatorName(row.name), counter, locators, row.beat.beats());
    racks::appendLocator("SONG END", counter, locators, end.beats());
}

void syncSectionLocators(pugi::xml_node root, const std::vector<liveset::TimedName>& before, const std::vector<liveset::TimedName>& sections,
                         music::BeatPosition end)
{
    const pugi::xml_node liveSet = liveSetOf(root);
    if (!liveSet) return;
    pugi::xml_node locators = XMLElement::elementAtPath(liveSet, "Locators/Locators");
    if (!locators) {
        pugi::xml_node outer = XMLElement::firstChildNamed(liveSet, "Locators");
        if (!outer) outer = XMLElement::addChildNamed(liveSet, "Locators");
        locators = XMLElement::addChildNamed(outer, "Locators");
    }

    // Only the locators of sections this edit added, moved, renamed or removed change: a
    // locator placed in Live keeps its name and its place, also where it shares a section's beat.
    std::map<music::BeatPosition, std::string> had;
    for (const liveset::TimedName& row : before)
        if (row.beat > music::BeatPosition()) had.emplace(row.beat, row.name);
    std::map<music::BeatPosition, std::string> wanted;
    for (const liveset::TimedName& row : locatedSections(sections, end)) wanted.emplace(row.beat, row.name);

    std::map<music::BeatPosition, std::vector<pugi::xml_node>> placed;
    std::vector<pugi::xml_node> songEnds;
    std::vector<pugi::xml_node> stops;
    for (const pugi::xml_node locator : XMLElement::childrenNamed(locators, "Locator")) {
        const std::string name = locatorName(locator);
        const bool songEnd = cuenames::isSongEndName(name);
        const bool stop = Text::upper(Text::trimWhitespace(name)) == "STOP";
        const std::optional<double> time = locatorTime(locator);
        // The song's end stays, and so does an older set's "STOP", which "SONG END" replaces.
        if (songEnd || stop) {
            if (time) (stop ? stops : songEnds).push_back(locator);
            continue;
        }
        if (SetTitles::isTitleLocatorName(name) || !time) continue;
        placed[music::BeatPosition::fromBeats(*time)].push_back(locator);
    }

    // The locator of a section that stood at a beat before the edit: the one the renaming after
    // the clips takes for it (`library::sectionsOwnLocator`); the others there are the musician's.
    using Placed = std::vector<pugi::xml_node>;
    const auto ownLocator = [&](music::BeatPosition beat, const std::string& section) -> std::optional<Placed::iterator> {
        const auto at = placed.find(beat);
        if (at == placed.end()) return std::nullopt;
        std::vector<std::string> names;
        for (const pugi::xml_node locator : at->second) names.push_back(locatorName(locator));
        const std::optional<size_t> own = library::sectionsOwnLocator(names, section);
        if (!own) return std::nullopt;
        return at->second.begin() + static_cast<std::ptrdiff_t>(*own);
    };
    for (const auto& [beat, clipName] : had) {
        const auto now = wanted.find(beat);
        const auto own = ownLocator(beat, clipName);
        if (!own) continue;
        if (now == wanted.end()) {
            // A removed (or moved) section takes its own locator along, and only that one.
            locators.remove_child(**own);
            placed[beat].erase(*own);
        } else if (!library::isNamedAfterSection(locatorName(**own), now->second)) {
            // Renamed here, so that the renaming after the clips finds it among hand-placed ones.
            XMLElement::setAttributeValue(XMLElement::firstChildNamed(**own, "Name"), "Value", cuenames::sectionLocatorName(now->second));
        }
    }
    // An added (or moved) section gets a locator of its own; one that stands at its beat named
    // after it already is its own (`nameLocatorsFromSections` spells it as a build does).
    std::optional<music::BeatPosition> lastAdded;
    int64_t unused = 0;
    for (const auto& [beat, name] : wanted) {
        if (had.count(beat)) continue;
        lastAdded = beat;
        const auto at = placed.find(beat);
        if (at != placed.end() && std::any_of(at->second.begin(), at->second.end(), [&, &name = name](pugi::xml_node locator) {
                return library::isNamedAfterSection(locatorName(locator), name);
            }))
            continue;
        racks::appendLocator(cuenames::sectionLocatorName(name), unused, locators, beat.beats());
    }
    // A section added at or past "SONG END" would start after AbleSet ends the song: the song's
    // end moves to the end of the last section, as a build places it. Sections that already
    // stood past it keep it where the musician left it. A set whose end was deleted gets one
    // after its last section, where the end of its audio would come before that section.
    const std::vector<pugi::xml_node>& ends = songEnds.empty() ? stops : songEnds;
    if (lastAdded && !ends.empty()) {
        const auto latest = std::max_element(ends.begin(), ends.end(), [](pugi::xml_node a, pugi::xml_node b) {
            return locatorTime(a).value_or(0) < locatorTime(b).value_or(0);
        });
        if (music::BeatPosition::fromBeats(locatorTime(*latest).value_or(0)) <= *lastAdded)
            XMLElement::setAttributeValue(XMLElement::firstChildNamed(*latest, "Time"), "Value", music::xmlNumber(end.beats()));
    }
    if (ends.empty() && !wanted.empty() && music::BeatPosition::fromBeats(racks::lastClipEndBeat(root)) <= wanted.rbegin()->first)
        racks::appendLocator("SONG END", unused, locators, end.beats());

    // In time order with Ids from 0, as a build writes them.
    std::vector<pugi::xml_node> ordered = XMLElement::childrenNamed(locators, "Locator");
    std::stable_sort(ordered.begin(), ordered.end(), [](pugi::xml_node a, pugi::xml_node b) {
        return locatorTime(a).value_or(0) < locatorTime(b).value_or(0);
    });
    int64_t id = 0;
    for (pugi::xml_node locator : ordered) {
        locators.append_move(locator);
        XMLElement::setAttributeValue(locator, "Id", std::to_string(id++));
    }
}

liveset::TimedName respellForPack(const liveset::TimedName& row, const GuidePackIndex* pack, std::string_view voice)
{
    if (!pack || voice.empty()) return row;
    const std::optional<std::filesystem::path> recording = pack->sampleURL(row.name, voice);
    if (!recording) return row;
    return {row.beat, recording->stem().string()};
}

}  // namespace selvy::songbuild
