/*
 * Reads a song's card out of its Live set and merges in what the set cannot tell: the caller's
 * inputs first, then the stored card, then a default. The file overload opens the set and passes
 * it to the overload for an open one, which settles one outline of sections and end and then fills
 * the card in three strands, two in the background and one on the calling thread. The strands
 * write separate members and are joined before the card is returned. Storing is a step of its own,
 * so a set that gives no card leaves the stored one in place. The title-lane sync works the other
 * way: it writes to the set first, then puts the colour into the card.
 */
#include "cards/SongCardRebuild.h"

#include "cards/SetFacts.h"
#include "songcard/SongCardFile.h"
#include "songcard/SongCardJSON.h"
#include "library/SongCardLocation.h"
#include "cues/GuideFamilyChoice.h"
#include "cues/GuideStemCues.h"
#include "foundation/Executor.h"
#include "foundation/FileError.h"
#include "foundation/Text.h"
#include "importer/MultiTracksDetector.h"
#include "racks/BarMap.h"
#include "library/SessionName.h"
#include "library/SongBackup.h"
#include "cuenames/CueNames.h"
#include "liveset/ControlLanes.h"
#include "liveset/SetClips.h"
#include "liveset/SetLimits.h"
#include "liveset/SetLocators.h"
#include "music/SetNumbers.h"
#include "liveset/SetTracks.h"
#include "liveset/TempoAutomation.h"
#include "liveset/XMLElement.h"
#include "merger/ALSMergerTracks.h"
#include "merger/MergeError.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/HostEnvironment.h"
#include "racks/ClickRack.h"
#include "racks/ReadSet.h"
#include "racks/SetReaders.h"
#include "library/SetTitles.h"
#include "settools/SetlistLanes.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <future>

namespace selvy::cards {

namespace fs = std::filesystem;
namespace X = XMLElement;

namespace {


/// Every clip of the first "+GUIDE" lane whose start reads, named or not, by start.
std::vector<liveset::TimedName> allGuideClips(pugi::xml_node root)
{
    std::vector<liveset::TimedName> clips;
    for (pugi::xml_node clip : X::childElements(X::arrangerEvents(liveset::controlLane(root, liveset::ControlLane::guide)))) {
        if (!std::string_view(clip.name()).ends_with("Clip")) continue;
        // A missing CurrentStart is read as empty text, and infinity or NaN has no place on the
        // tick grid, so both are dropped before fromBeats sees them.
        const auto start = music::parseNumber(X::valueAtPath(clip, "CurrentStart").value_or(""));
        if (!start || !std::isfinite(*start)) continue;
        clips.push_back({music::BeatPosition::fromBeats(*start), SetLimits::boundedName(X::valueAtPath(clip, "Name").value_or(""))});
    }
    // Stable, so clips on the same tick keep their order in the set. The scorer answers by
    // position in this list, which makes the order part of its contract.
    std::stable_sort(clips.begin(), clips.end(), [](const liveset::TimedName& a, const liveset::TimedName& b) { return a.beat < b.beat; });
    return clips;
}

/// The name up to a " [noshift]" tag in any letter case; the whole name without one.
std::string withoutNoShift(const std::string& name)
{
    // The leading space belongs to the tag: "Pad [NoShift] 2" becomes "Pad", dropping what follows
    // as well, while "Pad[noshift]" stays whole.
    constexpr std::string_view tag = " [noshift]";
    std::string lower = name;
    // ASCII lower-casing keeps byte offsets, and the tag is ASCII.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const size_t at = lower.find(tag);
    return at == std::string::npos ? name : name.substr(0, at);
}

bool isSongEnd(const std::string& name) { return cuenames::isSongEndName(name); }

/// The locators that are not title locators, in time order.
std::vector<liveset::TimedName> plainLocators(const std::vector<liveset::TimedName>& locators)
{
    std::vector<liveset::TimedName> plain;
    for (const liveset::TimedName& locator : locators) {
        if (!SetTitles::isTitleLocatorName(locator.name)) plain.push_back(locator);
    }
    return plain;
}

// The clips win as a whole: one named clip is enough for the locators to be ignored, and the two
// are never mixed. Clip names are taken as they stand, locator names go through
// sectionNameFromLocator. Blank and song-end locators start no section; songEnd reads those.
std::vector<liveset::TimedName> songSections(const std::vector<liveset::TimedName>& sectionClips, const std::vector<liveset::TimedName>& plain)
{
    if (!sectionClips.empty()) return sectionClips;
    std::vector<liveset::TimedName> sections;
    for (const liveset::TimedName& locator : plain) {
        if (Text::trimHorizontal(locator.name).empty() || isSongEnd(locator.name)) continue;
        sections.push_back({locator.beat, cuenames::sectionNameFromLocator(locator.name)});
    }
    return sections;
}

/// The latest "SONG END" locator; else, for a song without SECTIONS clips, a last plain
/// locator with a blank name.
std::optional<double> songEnd(const std::vector<liveset::TimedName>& locators, const std::vector<liveset::TimedName>& plain, bool hasSectionClips)
{
    // Walked backwards, so with song ends at beats 200 and 240 the answer is 240. This relies on
    // the locators being in time order.
    for (auto it = locators.rbegin(); it != locators.rend(); ++it) {
        if (isSongEnd(it->name)) return it->beat.beats();
    }
    // Without clips, plain locators "Verse" at 0, "Chorus" at 32 and a blank one at 64 end the
    // song at 64. A blank locator followed by a named one ends nothing, and with clips a blank one
    // is not considered.
    if (!hasSectionClips && !plain.empty() && Text::trimHorizontal(plain.back().name).empty()) return plain.back().beat.beats();
    return std::nullopt;
}

/// The first section start or song end beyond the latest beat a card places; absent when all
/// are within it.
std::optional<double> beyondCardBeats(const std::vector<liveset::TimedName>& sections, std::optional<double> end)
{
    for (const liveset::TimedName& section : sections) {
        // Written as a negated "<=" so that NaN, which fails every comparison, would count as
        // beyond. The absolute value bounds beats before zero too.
        if (!(std::abs(section.beat.beats()) <= SetLimits::kMaxCardBeat)) return section.beat.beats();
    }
    if (end && !(std::abs(*end) <= SetLimits::kMaxCardBeat)) return *end;
    return std::nullopt;
}

/// The song's sections and end as the card reads them.
struct SongOutline {
    std::vector<liveset::TimedName> locators;
    std::vector<liveset::TimedName> plain;
    // Empty when the sections came from the locators; songEnd is told which case holds.
    std::vector<liveset::TimedName> clips;
    std::vector<liveset::TimedName> sections;
    // Absent when nothing marks the end; the last section then has no length in the song map.
    std::optional<double> end;
};

// Both the card and songCardFailure start from this outline, so the message judges the same
// sections and end that made the card be refused. The steps build on each other: plain needs the
// locators, and sections and end need both plain and clips.
SongOutline songOutline(pugi::xml_node root)
{
    SongOutline outline;
    outline.locators = liveset::locatorList(root);
    outline.plain = plainLocators(outline.locators);
    outline.clips = sectionClips(root);
    outline.sections = songSections(outline.clips, outline.plain);
    outline.end = songEnd(outline.locators, outline.plain, !outline.clips.empty());
    return outline;
}

// Lays each section from its start to the next one's start, and the last to the song's end. In 4/4
// throughout, sections at beats 0 and 16 with the end at 32 give 4 bars each. The caller has
// refused beats beyond kMaxCardBeat by now, so each position asked for has a bar.
std::vector<songcard::MapSection> songMap(pugi::xml_node root, const std::vector<liveset::TimedName>& sections, std::optional<double> end)
{
    std::vector<std::pair<double, std::string>> meters;
    for (const liveset::TimeSignatureLabel& label : liveset::timeSignatureLabels(liveset::timeSignatureEvents(root))) meters.emplace_back(label.beat, label.text);
    const BarMap bars = BarMap::fromMeterChanges(meters, BarMap::defaultTolerance);
    const std::map<music::BeatPosition, int64_t> colors = sectionColorsByBeat(root);

    std::vector<songcard::MapSection> map;
    for (size_t i = 0; i < sections.size(); ++i) {
        songcard::MapSection section;
        section.name = sections[i].name;
        section.beat = sections[i].beat.beats();
        // Without a known end the last section ends where it starts, which gives it 0 bars.
        section.endBeat = i + 1 < sections.size() ? sections[i + 1].beat.beats() : end.value_or(section.beat);
        section.bar = bars.position(sections[i].beat).bar;
        // A song end can lie before the last section: in 4/4, a section at 64 with the end at 48
        // differs by -4 bars, and is stored as 0. The end beat itself is kept as read.
        section.barCount = std::max<int64_t>(0, bars.position(music::BeatPosition::fromBeats(section.endBeat)).bar - section.bar);
        // The colour is looked up by exact tick; a section with no coloured clip starting on that
        // tick gets -1.
        const auto color = colors.find(music::BeatPosition::fromBeats(section.beat));
        section.color = color == colors.end() ? -1 : color->second;
        map.push_back(std::move(section));
    }
    return map;
}

/// The guide matcher's scores, with the family's alternate references from the User Library.
std::vector<float> matchGuide(const CueScoringRequest& request, const fs::path& userLibrary,
                              const cues::GuideFingerprints* fingerprints)
{
    cues::CueScoringOptions options;
    options.toleranceBeats = request.windowBeats;
    options.floor = request.threshold;
    options.fingerprints = fingerprints;
    return cues::scoreExistingCues(request.guideStem, request.tempoPoints, request.clips, request.cueList, request.pack,
                             request.family, userLibrary, options);
}

// Gives an empty map without a guide library, guide clips or a guide stem, so the scorer is not
// called in those cases. The family must be the one settled for the card, since its recordings are
// what the stem is compared with.
std::map<std::string, float> cueConfirmations(const fs::path& setFile, const std::vector<liveset::TimedName>& guideClips,
                                              const std::vector<TempoMap::Point>& tempoPoints, const GuidePackIndex* pack,
                                              const std::string& family, const CueScorer& scorer)
{
    std::map<std::string, float> confirmations;
    if (!pack || guideClips.empty()) return confirmations;
    const auto stem = cues::originalGuideStem(setFile);
    if (!stem) return confirmations;
    CueScoringRequest request;
    request.guideStem = *stem;
    request.tempoPoints = tempoPoints;
    request.clips = guideClips;
    request.cueList = pack->cueList(family);
    request.pack = pack;
    request.family = family;
    const std::vector<float> scores = scorer(request);
    // Scores are matched to clips by position. A scorer that returns too few leaves the remaining
    // clips unconfirmed, and extra scores are ignored.
    for (size_t i = 0; i < guideClips.size() && i < scores.size(); ++i) {
        // The negated test drops NaN along with 0 and negative scores.
        if (!(scores[i] > 0)) continue;
        const std::string key = songcard::cueConfirmationKey(guideClips[i].name, guideClips[i].beat.beats());
        // Two clips can share a key, having the same name at the same beat; the better score
        // stays, so 0.82 and 0.91 give 0.91 in either order.
        auto [entry, inserted] = confirmations.emplace(key, scores[i]);
        if (!inserted) entry->second = std::max(entry->second, scores[i]);
    }
    return confirmations;
}

}  // namespace

std::optional<songcard::SongCard> songCardFromSet(const fs::path& setFile, const CardInputs& inputs, const UserDefaults& defaults,
                                        const CueScorer& scorer)
{
    // A set that does not open gives no card and no reason; songCardFailure loads the file again
    // to tell why.
    std::optional<ALSDocument> document = racks::openSetQuietly(setFile);
    if (!document) return std::nullopt;
    return songCardFromSet(SetView(*document, setFile), inputs, environmentFor(std::nullopt, &defaults), scorer);
}

std::optional<songcard::SongCard> songCardFromSet(const SetView& set, const CardInputs& inputs, const Environment& environment,
                                        const CueScorer& scorer)
{
    const fs::path& setFile = set.file();
    const pugi::xml_node root = set.root();
    // Read before storeRebuiltCard can replace it. Arrangements, leftovers and colour cannot be
    // had from the set, so what is not copied from here into the new card is lost when that is
    // written.
    const std::optional<songcard::SongCard> stored = songcard::readSongCard(setFile, environment);

    songcard::SongCard card;
    card.version = songcard::SongCard::currentVersion;

    const SongOutline outline = songOutline(root);
    // A time far past any arrangement has no bar: such a set gets no card.
    if (beyondCardBeats(outline.sections, outline.end)) return std::nullopt;
    const std::vector<liveset::TimedName>& sections = outline.sections;
    const std::vector<liveset::TimedName> guideClips = allGuideClips(root);

    card.voice = !inputs.voice.empty() ? inputs.voice : stored ? stored->voice : "";
    card.loopGuide = inputs.loopGuide.value_or(stored ? stored->loopGuide : true);
    card.jumpGuide = inputs.jumpGuide.value_or(stored ? stored->jumpGuide : true);
    // Settled before the background parts start, as are the sections, the guide clips and the
    // card's voice. The listening part reads all of them while this thread goes on, so none may be
    // changed below.
    const std::vector<TempoMap::Point> tempoPoints = distinctTempoPoints(root);

    // The parts of the card read different corners of a tree of several megabytes, and a
    // build waits for the card: two of them are read on other threads meanwhile. Each part
    // fills members of its own.
    const Executor& background = environment.background();
    std::future<void> listening = runInBackground(background, [&] {
        // The guide family that speaks most of the song's names, and how clearly the guide
        // stem says each cue.
        std::optional<GuidePackIndex> ownPack;
        if (!inputs.guideSamples) ownPack = GuidePackIndex::build(GuidePack::guideSamplesFolderURL(environment.userLibrary));
        // May point into ownPack, so it must not be kept beyond this lambda. Without a pack the
        // family stays the voice and no cue is confirmed.
        const GuidePackIndex* pack = inputs.guideSamples ? inputs.guideSamples : ownPack ? &*ownPack : nullptr;
        card.guideFamily = card.voice;
        if (pack) {
            std::vector<std::string> names;
            for (const liveset::TimedName& section : sections) names.push_back(section.name);
            for (const liveset::TimedName& clip : guideClips) names.push_back(clip.name);
            card.guideFamily = GuidePack::familySpeaking(*pack, names, card.voice);
        }
        const fs::path& userLibrary = environment.userLibrary;
        // A plain pointer into what the inputs own, null when the caller made none. It holds
        // because the inputs outlive this part, which is waited for before the function returns.
        const cues::GuideFingerprints* fingerprints = inputs.guideFingerprints.get();
        const CueScorer listen = scorer ? scorer : [&userLibrary, fingerprints](const CueScoringRequest& request) {
            return matchGuide(request, userLibrary, fingerprints);
        };
        // Uses heardCues without testing it, so it may run only after the test in the condition
        // below, where the order of the && terms sees to that. A blank name counts as heard
        // because the heard set lists named cues only; otherwise one unnamed clip would force a
        // new listening.
        const auto wasHeard = [&inputs](const liveset::TimedName& clip) {
            return Text::trimHorizontal(clip.name).empty() ||
                   inputs.heardCues->heard.count(songcard::cueConfirmationKey(clip.name, clip.beat.beats())) > 0;
        };
        // All or nothing: keys are made of name and beat, so a single renamed or moved cue is not
        // found and the whole stem is heard again. The family must match too, as scores from
        // another voice's recordings say nothing about this one.
        if (pack && inputs.heardCues && inputs.heardCues->family == card.guideFamily && std::all_of(guideClips.begin(), guideClips.end(), wasHeard)) {
            // The stem says the cues as it did when they were heard: listening again (seconds
            // a song) would give the same scores.
            for (const liveset::TimedName& clip : guideClips) {
                const std::string key = songcard::cueConfirmationKey(clip.name, clip.beat.beats());
                // A cue may have been heard without earning a score. It then stays unconfirmed,
                // just as a score of 0 does after a fresh listening.
                if (const auto heard = inputs.heardCues->scores.find(key); heard != inputs.heardCues->scores.end())
                    card.cueConfirmations.insert(*heard);
            }
        } else {
            card.cueConfirmations = cueConfirmations(setFile, guideClips, tempoPoints, pack, card.guideFamily, listen);
        }
    });
    // The parts and the calling thread walk the same pugixml tree without a lock, which holds only
    // while none of them changes a node. Anything added here must read only, and must fill card
    // members that no other strand touches.
    std::future<void> racksAndLanes = runInBackground(background, [&] {
        card.guide = std::string(rawValue(liveset::guideLaneKind(root)));
        card.click = std::string(rawValue(racks::detectClickLane(root)));
        // Kept as full paths because the family may be named by a sample's folder alone; the
        // card's pads get just the base names.
        const std::map<std::string, std::string> clickFiles = racks::clickPadSampleFiles(root);
        for (const auto& [pad, file] : clickFiles) card.clickPads[pad] = racks::clickSampleBaseName(file);
        card.clickFamily = clickFamilyFromPadFiles(clickFiles);
        card.missingMedia = static_cast<int64_t>(racks::missingSampleFiles(root, setFile.parent_path()).size());
        card.guidePads = guidePadNames(root);
        for (const racks::LyricLane& lane : racks::lyricLanes(root)) {
            songcard::LaneRec entry{lane.name, {}};
            for (const racks::LyricLine& line : lane.lines) entry.lines.push_back(line.text);
            card.lyricLanes.push_back(std::move(entry));
        }
        for (const racks::ArrangementLane& lane : racks::arrangementLanes(root)) {
            songcard::MapLaneRec entry{lane.name, lane.isCustom, {}};
            for (const racks::LaneCue& cue : lane.cues) entry.clips.push_back({cue.beat, cue.name, cue.length});
            card.mapLanes.push_back(std::move(entry));
        }
        card.locatorsNeedNaming = locatorsNeedNaming(root);
    });
    // Both parts read this function's locals: they are waited for on every way out.
    struct WaitForParts {
        std::future<void>& a;
        std::future<void>& b;
        // Uses wait, not get: get would rethrow a part's exception, and a throw from a destructor
        // ends the program. A future already taken by get is no longer valid and must not be
        // waited on, hence the tests. Being declared after the card and the other locals, this
        // object is destroyed before them.
        ~WaitForParts()
        {
            if (a.valid()) a.wait();
            if (b.valid()) b.wait();
        }
    } waitForParts{listening, racksAndLanes};

    const std::vector<ALSMerger::SongTrack> songTracks = ALSMerger::songTracks(root);
    for (const ALSMerger::SongTrack& track : songTracks)
        card.tracks.push_back({withoutNoShift(track.name), track.color, track.kind, track.returnIndex, track.name});
    const std::vector<ALSMerger::ReturnInfo> returns = ALSMerger::returnInfos(root);
    for (size_t i = 0; i < returns.size(); ++i) {
        songcard::ReturnRec entry{returns[i].name, returns[i].outputLabel, {}, returns[i].outputTarget, returns[i].hasDevice};
        for (const ALSMerger::SongTrack& track : songTracks) {
            // The index counts within the returns list, so a track with 0 belongs to returns[0],
            // and one whose index matches no return is listed under none. The name is cut as in
            // card.tracks, so the two can be matched.
            if (track.returnIndex == static_cast<int64_t>(i)) entry.stems.push_back(withoutNoShift(track.name));
        }
        card.returns.push_back(std::move(entry));
    }
    card.isMultiTracks = MultiTracksDetector::isMultiTracksSet(set);
    card.returnsUsed = ALSMerger::returnsInUse(root);
    card.controlLanes = SetlistLanes::controlLanes(root).value_or(std::vector<SetlistLanes::ControlLane>{});

    card.songMap = songMap(root, sections, outline.end);

    for (const liveset::TimedName& section : sections) card.sections.push_back({section.beat.beats(), section.name});
    for (const liveset::TimedName& clip : guideClips) {
        // Unnamed guide clips count for the scorer but are no cues of the card.
        if (!Text::trimHorizontal(clip.name).empty()) card.cues.push_back({clip.beat.beats(), clip.name});
    }
    card.updated = inputs.updated;
    card.source = !inputs.source.empty() ? inputs.source : stored ? stored->source : "";
    card.sourceSig = !inputs.sourceSig.empty() ? inputs.sourceSig : stored ? stored->sourceSig : "";
    // 0 stands for a version the set does not tell.
    card.liveMajor = liveMajor(root).value_or(0);
    if (stored) {
        card.arrangements = stored->arrangements;
        // Arrangements this version could not read stay with the card.
        if (auto partly = stored->leftovers.partlyRead.find("arrangements"); partly != stored->leftovers.partlyRead.end())
            card.leftovers.partlyRead.insert(*partly);
        // Unknown keys are carried over whole, but of the partly read values only the arrangements
        // are; those under other keys are not copied.
        card.leftovers.unknownKeys = stored->leftovers.unknownKeys;
    }

    const racks::SongTimingFacts timing = racks::songTimingFacts(root);
    card.alsTimeSig = timing.timeSig.value_or("");
    card.alsTempo = timing.tempo.value_or(0);
    card.alsTempoChanges = timing.tempoChanges;
    for (const TempoMap::Point& point : tempoPoints) card.tempoMap.push_back({point.beat, point.bpm});
    // One list of events feeds both records: meterMap keeps the set's own codes, mapMeter the
    // readable labels.
    const std::vector<liveset::TimeSignatureEvent> meters = liveset::timeSignatureEvents(root);
    for (const liveset::TimeSignatureEvent& meter : meters) card.meterMap.push_back({meter.beat, meter.code});
    for (const liveset::TimeSignatureLabel& label : liveset::timeSignatureLabels(meters)) card.mapMeter.push_back({label.beat, label.text});

    // A given but empty list clears the tags, while no list at all keeps the stored ones. Stored
    // tags are cleaned again as well.
    card.setTags(SessionName::clean(inputs.tags ? *inputs.tags : stored ? stored->tags() : std::vector<std::string>{}));
    if (inputs.tagsInTitle)
        card.setTagsInTitle(*inputs.tagsInTitle);
    else if (stored)
        card.storedTagsInTitle = stored->storedTagsInTitle;
    // The inputs have no colour, so a rebuild can only pass the stored one on; syncSongTitleLanes
    // is where it changes.
    if (stored) card.storedColor = stored->storedColor;

    // get rethrows what a part threw, so a card with half its members is not returned. Should the
    // first throw, the guard above still waits for the second.
    listening.get();
    racksAndLanes.get();
    return card;
}

std::string songCardFailure(const fs::path& setFile)
{
    const std::string quoted = "\"" + setFile.string() + "\"";
    try {
        const ALSDocument document = ALSDocument::load(setFile);
        if (!document.root()) return quoted + " holds no Live set.";
        const SongOutline outline = songOutline(document.root());
        if (auto far = beyondCardBeats(outline.sections, outline.end)) {
            // Section beats are held on the tick grid, whose range ends long before a double's:
            // name the time the set itself stores, so the musician can find that locator.
            for (const liveset::StoredLocator& locator : liveset::storedLocators(document.root())) {
                // Takes the first stored locator out of range. When a clip is the cause no locator
                // matches, and the beat from the outline is reported instead.
                if (!(std::abs(locator.time) <= SetLimits::kMaxCardBeat)) {
                    far = locator.time;
                    break;
                }
            }
            return quoted + " has a section or song end at beat " + fmt::format("{}", *far) +
                   ", past any arrangement (a song card places beats up to " + fmt::format("{}", SetLimits::kMaxCardBeat) +
                   "); move or remove that locator or clip.";
        }
    } catch (const std::exception& error) {
        return error.what();
    }
    // Reached when the set loads now and its beats are in range, so there is no closer reason to
    // give.
    return quoted + " is not a readable Live set.";
}

songcard::SongCard storeRebuiltCard(const std::optional<songcard::SongCard>& card, const fs::path& setFile, const Environment& environment)
{
    if (!card) return songcard::readSongCard(setFile, environment).value_or(songcard::SongCard{});
    // A failed encoding or write is passed over here and the fresh card still returned, so the
    // caller may hold a card that differs from the one on disk. syncSongTitleLanes throws in the
    // same case.
    if (const auto bytes = songcard::encodeSongCard(*card)) songcard::writeSongCard(*bytes, setFile, environment);
    return *card;
}

songcard::SongCard rebuildSongCard(const fs::path& setFile, const CardInputs& inputs, const UserDefaults& defaults, const CueScorer& scorer)
{
    return storeRebuiltCard(songCardFromSet(setFile, inputs, defaults, scorer), setFile, environmentFor(std::nullopt, &defaults));
}

songcard::SongCard rebuildSongCard(const SetView& set, const CardInputs& inputs, const Environment& environment, const CueScorer& scorer)
{
    return storeRebuiltCard(songCardFromSet(set, inputs, environment, scorer), set.file(), environment);
}

int syncSongTitleLanes(const fs::path& setFile, const std::optional<std::string>& color, const UserDefaults& defaults)
{
    const std::optional<songcard::SongCard> stored = songcard::readSongCard(setFile, environmentFor(std::nullopt, &defaults));
    // Has to be asked before the set is written: saving gives the set a new date, and a card that
    // was current would then look behind.
    const bool wasBehind = stored && !songcard::readSongCardWithDate(setFile, 0, environmentFor(std::nullopt, &defaults));

    ALSDocument document = ALSDocument::load(setFile);
    if (!document.root()) throw ALSMerger::MergeError::badDocument();
    const int changed = SetTitles::syncTitleLanes(document.root(), color);
    if (changed > 0) {
        // The user's set is rewritten: its first state is kept beside it, or nothing is written.
        (void)SongBackup::ensure(setFile);
        document.write(setFile);
    }

    // Comes after the set is saved, so a rebuilt card reads the names as just changed. The rebuild
    // already writes the card once; it is written again below with its colour.
    songcard::SongCard card = stored ? *stored : rebuildSongCard(setFile, {}, defaults);
    card.setColor(color.value_or(""));
    const fs::path cardFile = library::songCardURL(setFile, environmentFor(std::nullopt, &defaults));
    const auto bytes = songcard::encodeSongCard(card);
    // The set may be saved by this point, so the failure is thrown to let the caller know that the
    // colour did not reach the card.
    if (!bytes || !songcard::writeSongCard(*bytes, setFile, environmentFor(std::nullopt, &defaults)))
        throw FileError(cardFile, "The song card \u201C" + cardFile.string() + "\u201D could not be written.");

    if (wasBehind) {
        // Rewriting the card must not make a card that was out of date look current.
        std::error_code error;
        // Read after any save above, so the card is dated against the set's newest date: a set of
        // 10:00:00 gives a card of 09:59:59. If a date cannot be read or set, the card simply
        // keeps the date of its writing.
        const fs::file_time_type setDate = fs::last_write_time(setFile, error);
        if (!error) fs::last_write_time(cardFile, setDate - std::chrono::seconds(1), error);
    }
    return changed;
}

}  // namespace selvy::cards
