/*
 * Reads the XML of a Live set and prepares, for each set-list region, the lane of sections plus
 * the map and hint against which LiveMirror can read the song. Locators, tempo, section clips and
 * stem starts are gathered once; each region then gets its title, its completed section list and
 * its lane records. A song card found through the region's stems supplies the map and perhaps a
 * named arrangement as the hint, and without a card the map is built from the sections. Click
 * loops get neither. The card lookup is passed in by the caller, and builtSongCardOfStem can find
 * such a card from a stem's place on disk.
 */
#include "link/MirrorInputs.h"

#include "arrange/AbleSetNames.h"
#include "cuenames/CueNames.h"
#include "library/LibraryScan.h"
#include "library/SetTitles.h"
#include "library/SetlistRegions.h"
#include "library/SongLayout.h"
#include "link/detail/SectionNames.h"
#include "liveset/ControlLanes.h"
#include "liveset/SetClips.h"
#include "liveset/SetLocators.h"
#include "liveset/TempoAutomation.h"
#include "liveset/XMLElement.h"
#include "merger/ALSMergerProbes.h"
#include "music/TimeSignature.h"
#include "songcard/SongCardFile.h"

#include <cmath>
#include <map>

namespace selvy::link {

namespace {

// Beats that differ by no more than this count as the same position, since exact comparison of
// floating-point beats would miss matches.
constexpr double kTolerance = 1e-6;

// A leading ">" marks a section even when its name holds a brace, so ">Verse {x}" is no title
// while "Song {x}" is one.
bool isTitleLocatorName(std::string_view name) { return !name.starts_with(">") && name.find('{') != std::string_view::npos; }

// Drops any number of leading ">" and then the blanks around the rest: ">>> Verse" gives "Verse".
std::string cleanSectionName(std::string_view name)
{
    while (name.starts_with(">")) name.remove_prefix(1);
    return std::string(detail::trimBlanks(name));
}

// The last point at or before the beat wins, so the points must be in beat order.
std::optional<double> tempoAt(const std::vector<TempoMap::Point>& tempo, double beat)
{
    std::optional<double> bpm;
    for (const TempoMap::Point& point : tempo)
        if (point.beat <= beat + kTolerance) bpm = point.bpm;
    // A beat before the first point takes that point's tempo. Just an empty list leaves the tempo
    // absent.
    if (!bpm && !tempo.empty()) bpm = tempo.front().bpm;
    return bpm;
}

// Needs at least one meter point in the region, because the first one is the starting value. Later
// points replace it up to the given beat, so they must be in beat order.
TimeSignature meterAt(const SetlistRegions::Region& region, double beat)
{
    int64_t code = region.meter.front().encoded;
    for (const SetlistRegions::Region::MeterPoint& point : region.meter)
        if (point.beat <= beat + kTolerance) code = point.encoded;
    return TimeSignature::fromAbletonEncoded(code);
}

// Compares the name without its flags, so a loop section is still recognised when flags follow the
// word.
bool isLoopName(std::string_view name) { return detail::sameIgnoringCase(arrange::AbleSetName::baseName(name), "LOOP"); }
bool isCountInSection(std::string_view name) { return detail::isCountInName(arrange::AbleSetName::baseName(name)); }

/// The first section of a span: a section locator on the span's first beat (a set made by hand
/// may have one), else the "SECTIONS" clip that starts there, where a built set names it.
std::optional<std::string> firstSectionName(double start, const std::vector<liveset::TimedName>& locators,
                                            const std::vector<liveset::TimedName>& sectionClips)
{
    for (const liveset::TimedName& locator : locators) {
        if (std::fabs(locator.beat.beats() - start) > kTolerance) continue;
        // A title or song-end locator may share this beat; it is passed over and the search goes
        // on to the next locator.
        if (!isTitleLocatorName(locator.name) && !cuenames::isSongEndName(locator.name))
            return cleanSectionName(locator.name);
    }
    // Reached when no section locator lies on the beat. A clip whose name is blank after cleaning
    // is skipped.
    for (const liveset::TimedName& clip : sectionClips)
        if (std::fabs(clip.beat.beats() - start) <= kTolerance && !cleanSectionName(clip.name).empty()) return cleanSectionName(clip.name);
    return std::nullopt;
}

/// The stem files the set's playing tracks start in arrangement time: (start beat, file), in
/// start order. Control lanes play no song's stems.
std::vector<std::pair<double, std::filesystem::path>> stemClipStarts(pugi::xml_node root)
{
    std::vector<std::pair<double, std::filesystem::path>> starts;
    const pugi::xml_node tracks = XMLElement::elementAtPath(XMLElement::firstChildNamed(root, "LiveSet"), "Tracks");
    for (const pugi::xml_node track : XMLElement::childrenNamed(tracks, "AudioTrack")) {
        if (liveset::controlLaneOf(track)) continue;
        for (const pugi::xml_node clip : XMLElement::childrenNamed(XMLElement::arrangerEvents(track), "AudioClip")) {
            const std::optional<double> beat = ALSMerger::childNumber(clip, "CurrentStart");
            const std::optional<std::filesystem::path> file = ALSMerger::sampleFileURL(clip);
            // A clip without a readable start or sample file is left out, as it could not be tied
            // to a song.
            if (beat && file) starts.emplace_back(*beat, *file);
        }
    }
    // The sort is stable, so stems that start on the same beat stay in track order and cardOfSpan
    // asks them in that order.
    std::stable_sort(starts.begin(), starts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return starts;
}

/// The card of the song that plays inside [start, end): asked of the stems starting there, one
/// song folder each, until one has a card with a map.
std::optional<songcard::SongCard> cardOfSpan(double start, double end, const std::vector<std::pair<double, std::filesystem::path>>& stems,
                                             const StemCardLookup& cards, std::map<std::filesystem::path, std::optional<songcard::SongCard>>& asked)
{
    for (const auto& [beat, file] : stems) {
        // The tolerance is taken off both ends, so a stem near a border belongs to one span. With
        // spans 0 to 64 and 64 to 128, a stem at 63.9999995 is left out of the first and taken
        // into the second.
        if (beat < start - kTolerance || beat >= end - kTolerance) continue;
        const std::filesystem::path folder = file.parent_path();
        // The map is shared by the regions of one run and also remembers folders without a card.
        // The first stem met in a folder answers for the whole folder.
        auto known = asked.find(folder);
        if (known == asked.end()) {
            std::optional<songcard::SongCard> card;
            try {
                card = cards(file);
            } catch (const std::exception&) {
                // A card that cannot be read leaves the song to be read from its sections alone.
            }
            // A card without a map cannot guide a reading, so it counts as none and the loop goes
            // on to the next stem's folder.
            if (card && card->songMap.empty()) card.reset();
            known = asked.emplace(folder, std::move(card)).first;
        }
        if (known->second) return known->second;
    }
    return std::nullopt;
}

/// The sections a reading of the lane plays, as a set-list row lists them (skipped ones left out).
std::optional<std::vector<liveset::ArrangedSection>> playedSections(const std::vector<LiveSectionInfo>& lane,
                                                                   const std::vector<songcard::MapSection>& map,
                                                                   const std::optional<LiveMirror::Hint>& hint)
{
    const std::optional<LiveMirror::SongReading> reading = LiveMirror::readSong(lane, map, hint, false);
    // No reading is kept apart from a reading with no sections, so callers can tell failure from
    // an empty result.
    if (!reading) return std::nullopt;
    std::vector<liveset::ArrangedSection> sections;
    for (const PhysicalSection& physical : reading->physical)
        if (!physical.skipped) sections.push_back(physical.instance);
    return sections;
}

/// True when the played sections are the map in its own order, untouched: the song as built.
bool playsMapAsBuilt(const std::vector<liveset::ArrangedSection>& sections, size_t mapSize)
{
    if (sections.size() != mapSize) return false;
    for (size_t k = 0; k < sections.size(); ++k) {
        const liveset::ArrangedSection& section = sections[k];
        // Each position must hold the map entry of the same index. Sections 0, 2, 1 fail at the
        // second position, and so does any trim, loop, count-in or new name.
        if (section.mapIndex != static_cast<int64_t>(k) || section.trimStartBars != 0 || section.trimEndBars != 0 ||
            section.loopCount != 0 || section.countIn || !section.renameTo.empty())
            return false;
    }
    return true;
}

/// The card's named arrangement the lane plays exactly, as the set list's entry for it: the
/// one whose sections a reading with it as the hint gives back unchanged. Absent when the lane
/// plays the song as built or no arrangement fits.
std::optional<LiveMirror::Hint> arrangementHint(const std::vector<LiveSectionInfo>& lane, const songcard::SongCard& card)
{
    // The first reading goes without a hint. If it fails or shows the song as built, no
    // arrangement needs to be tried.
    const auto plain = playedSections(lane, card.songMap, std::nullopt);
    if (!plain || playsMapAsBuilt(*plain, card.songMap.size())) return std::nullopt;
    for (const songcard::NamedArrangement& arrangement : card.arrangements) {
        if (arrangement.sections.empty()) continue;
        LiveMirror::Hint hint;
        hint.sections = arrangement.sections;
        hint.viaAbleSet = arrangement.viaAbleSet;
        hint.arrangement = arrangement.name;
        // The hint may change how the lane is read, so the lane is read again with it and must
        // give exactly the arrangement's sections. A failed reading compares unequal, and the
        // first arrangement that fits wins.
        if (playedSections(lane, card.songMap, hint) == std::optional(arrangement.sections)) return hint;
    }
    return std::nullopt;
}

}  // namespace

std::optional<songcard::SongCard> builtSongCardOfStem(const std::filesystem::path& stemFile, const Environment& environment)
{
    try {
        const std::filesystem::path stems = stemFile.parent_path();
        // The stem must lie directly in the stems folder; the set is then looked for one level up,
        // in the song's own folder.
        if (stems.filename() != SongLayout::stemsFolderName) return std::nullopt;
        const std::optional<std::filesystem::path> set = LibraryScanner::findALS(stems.parent_path());
        if (!set) return std::nullopt;
        std::optional<songcard::SongCard> card = songcard::readSongCard(*set, environment);
        if (!card || card->songMap.empty()) return std::nullopt;
        return card;
    } catch (const std::exception&) {
        // A failure while finding or reading the set counts as having no card.
        return std::nullopt;
    }
}

std::vector<MirrorInput> mirrorInputs(pugi::xml_node root, const StemCardLookup& cards)
{
    const std::vector<SetlistRegions::Region> regions = SetlistRegions::regions(root);
    const std::vector<liveset::TimedName> locators = liveset::locatorList(root);
    const std::vector<TempoMap::Point> tempo = liveset::tempoEvents(root);
    const std::vector<liveset::TimedName> sectionClips = liveset::clipsOnTrack(root, liveset::ControlLane::sections);
    // Without a card lookup the stems are of no use, so the tracks are not walked and the list
    // stays empty.
    const std::vector<std::pair<double, std::filesystem::path>> stems = cards ? stemClipStarts(root) : decltype(stemClipStarts(root))();
    // Lives outside the region loop, so songs whose stems share a folder cause one lookup between
    // them.
    std::map<std::filesystem::path, std::optional<songcard::SongCard>> asked;

    std::vector<MirrorInput> result;
    for (const SetlistRegions::Region& region : regions) {
        std::string titleName;
        // Finds the locator's full name again, because the click-loop mark and the key are parsed
        // from it.
        for (const liveset::TimedName& locator : locators)
            if (std::fabs(locator.beat.beats() - region.startBeat) <= kTolerance && isTitleLocatorName(locator.name)) {
                titleName = locator.name;
                break;
            }
        const std::optional<SetTitles::TitleParts> parts = SetTitles::parseTitle(titleName);
        const bool isClickLoop = parts && parts->clickLoop;

        std::vector<SetlistRegions::Region::Section> sections;
        // Puts a section on the region's first beat, so the stretch before the first listed
        // section is part of the lane. If no name is found and this is no click loop, nothing is
        // added.
        if (std::optional<std::string> first = firstSectionName(region.startBeat, locators, sectionClips)) {
            sections.push_back({region.startBeat, std::move(*first)});
        } else if (isClickLoop) {
            // A click loop's set always has the shape its builder gives it: an optional count-in,
            // then the loop.
            const bool loopFollows = !region.sections.empty() && isLoopName(region.sections.front().name);
            // With no sections the whole region is "LOOP". If the first listed section is the
            // loop, the stretch before it is "COUNT-IN". Any other first section leaves the list
            // as it is.
            if (region.sections.empty() || loopFollows) sections.push_back({region.startBeat, loopFollows ? "COUNT-IN" : "LOOP"});
        }
        sections.insert(sections.end(), region.sections.begin(), region.sections.end());

        MirrorInput entry;
        entry.title = region.title;
        entry.input.title = region.title;
        entry.input.isClickLoop = isClickLoop;
        entry.input.start = region.startBeat;
        entry.input.songEnd = region.endBeat;
        if (parts && parts->key) entry.input.key = parts->key;

        std::vector<songcard::MapSection> map;
        for (size_t k = 0; k < sections.size(); ++k) {
            const double start = sections[k].beat;
            // A section ends where the next one starts, and the last one ends with the region.
            const double end = k + 1 < sections.size() ? sections[k + 1].beat : region.endBeat;
            const TimeSignature meter = meterAt(region, start);
            // The values follow the field order of LiveSectionInfo, so a change of order there
            // must be made here too.
            LiveSectionInfo record{sections[k].name, start, end, "", meter.numerator, meter.denominator, tempoAt(tempo, start),
                                   meter.description()};
            entry.input.lane.push_back(record);

            const bool loopInside = isLoopName(record.n);
            const bool countInBeforeLoop = isCountInSection(record.n) && k + 1 < sections.size() && isLoopName(sections[k + 1].name);
            // A loop, and a count-in directly before one, stay in the lane as played but are kept
            // out of the map built here.
            if (loopInside || countInBeforeLoop) continue;
            const double barBeats = TimeSignature::barBeats(meter.numerator, meter.denominator);
            // A meter without a usable bar length gives 0 bars, which the entry below raises to 1;
            // a section too short for a whole bar gets 1 as well.
            const int64_t bars = std::isfinite(barBeats) && barBeats > 0 ? LiveMirror::barCount(end - start, barBeats) : 0;
            map.push_back(songcard::MapSection{.name = arrange::AbleSetName::baseName(record.n),
                                               .beat = start,
                                               .endBeat = end,
                                               .bar = 1,
                                               .barCount = std::max<int64_t>(1, bars),
                                               .color = -1});
        }
        if (!entry.input.isClickLoop) {
            // A card's map takes precedence over the one built from the sections.
            const std::optional<songcard::SongCard> card =
                cards ? cardOfSpan(region.startBeat, region.endBeat, stems, cards, asked) : std::nullopt;
            if (card) {
                entry.input.map = card->songMap;
                // Needs the finished lane, so it must come after the section loop.
                entry.input.hint = arrangementHint(entry.input.lane, *card);
            } else {
                entry.input.map = std::move(map);
            }
        }
        result.push_back(std::move(entry));
    }
    return result;
}

}  // namespace selvy::link
