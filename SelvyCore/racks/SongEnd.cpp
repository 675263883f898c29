/*
 * Works out from a set's locators whether the song has a proper end mark, supplies one when it is
 * absent, and reduces section names to cue names. `songEndStatus` only reads; `repairSongEnd`
 * begins with its answer and edits the tree only when the mark is missing, either renaming a
 * closing STOP or adding a locator at the beat `lastClipEndBeat` found. The section name functions
 * stand apart from this and touch no set.
 */
#include "racks/SongEnd.h"

#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "importer/SetElements.h"
#include "cuenames/CueNames.h"
#include "music/SetNumbers.h"
#include "liveset/XMLElement.h"
#include "packs/GuidePackIndex.h"
#include "racks/ClipWriters.h"
#include "cuenames/ForeignSectionWords.h"

#include <algorithm>
#include <cmath>

namespace selvy::racks {

namespace {

constexpr double kSameTime = 1e-6;
constexpr std::string_view kSongEnd = "SONG END";

// The node is a handle into the open document, so a change made through `locator` alters the set
// itself, while `time` and `name` are copies taken when it was read.
struct Placed {
    pugi::xml_node locator;
    double time = 0;
    std::string name;
};

std::optional<double> finiteNumberIn(std::string_view text)
{
    const auto value = music::parseNumber(text);
    // NaN and infinities are refused because the searches below compare with `>`, where NaN would
    // never win and infinity always would.
    return value && std::isfinite(*value) ? value : std::nullopt;
}

std::vector<Placed> locatorsOf(pugi::xml_node container)
{
    std::vector<Placed> placed;
    for (pugi::xml_node locator : XMLElement::childrenNamed(container, "Locator")) {
        const auto time = finiteNumberIn(XMLElement::valueAtPath(locator, "Time").value_or(""));
        if (!time) continue;
        placed.push_back({locator, *time, XMLElement::valueAtPath(locator, "Name").value_or("")});
    }
    return placed;
}

// "Stop" with blanks around it matches, "STOP 2" does not.
bool isStop(std::string_view name) { return Text::upper(Text::trimHorizontal(name)) == "STOP"; }

// Empty when no clip end reads, which lets the caller tell "nothing here" from an end at beat 0.
std::optional<double> latestClipEnd(const std::vector<pugi::xml_node>& tracks)
{
    std::optional<double> latest;
    for (pugi::xml_node track : tracks) {
        for (pugi::xml_node clip : XMLElement::childElements(XMLElement::arrangerEvents(track))) {
            const auto end = finiteNumberIn(XMLElement::valueAtPath(clip, "CurrentEnd").value_or(""));
            if (end && (!latest || *end > *latest)) latest = end;
        }
    }
    return latest;
}

}  // namespace

// Does nothing without a container or with a time that is not finite, so no unreadable `Time` is
// written.
void appendLocator(std::string_view name, int64_t& nextId, pugi::xml_node locators, double time)
{
    if (!locators || !std::isfinite(time)) return;
    MultiTracksImporter::addLocator(music::xmlNumber(time), xmlSafeText(name), locators, nextId);
}

// Tries audio tracks inside a group, then all audio tracks, then every track, and moves on only
// when a step finds no clip end. With grouped audio ending at 380 and other audio at 400 the
// answer is 380. A track without `TrackGroupId` counts as ungrouped.
double lastClipEndBeat(pugi::xml_node root)
{
    const pugi::xml_node tracks = XMLElement::firstChildNamed(XMLElement::firstChildNamed(root, "LiveSet"), "Tracks");
    if (!tracks) return 0;
    std::vector<pugi::xml_node> grouped;
    std::vector<pugi::xml_node> audio;
    for (pugi::xml_node track : XMLElement::childrenNamed(tracks, "AudioTrack")) {
        audio.push_back(track);
        if (XMLElement::valueAtPath(track, "TrackGroupId").value_or("-1") != "-1") grouped.push_back(track);
    }
    if (const auto end = latestClipEnd(grouped)) return *end;
    if (const auto end = latestClipEnd(audio)) return *end;
    return latestClipEnd(XMLElement::childElements(tracks)).value_or(0);
}

SongEndStatus songEndStatus(pugi::xml_node root)
{
    const pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    if (!liveSet) return SongEndStatus::missing(0, std::nullopt);
    std::vector<Placed> placed = locatorsOf(XMLElement::elementAtPath(liveSet, "Locators/Locators"));

    std::optional<double> songEnd;
    for (const Placed& p : placed) {
        // When several locators carry the end name, the latest one is the mark that the others are
        // measured against.
        if (cuenames::isSongEndName(p.name) && (!songEnd || p.time > *songEnd)) songEnd = p.time;
    }
    if (songEnd) {
        std::vector<Placed> later;
        // With the end at 400, a locator at 400.0000005 still counts as the same time and not as a
        // later one.
        for (const Placed& p : placed)
            if (p.time > *songEnd + kSameTime) later.push_back(p);
        if (later.empty()) return SongEndStatus::ok(*songEnd);
        std::stable_sort(later.begin(), later.end(), [](const Placed& a, const Placed& b) { return a.time < b.time; });
        std::vector<std::string> texts;
        for (const Placed& p : later) texts.push_back(p.name + " at " + music::xmlNumber(p.time));
        return SongEndStatus::notLast(*songEnd, std::move(texts));
    }

    const double audioEnd = lastClipEndBeat(root);
    const Placed* last = nullptr;
    for (const Placed& p : placed)
        if (!last || p.time > last->time) last = &p;
    // A STOP is offered for renaming only when it is the last locator; one in the middle of the
    // song is left out of the answer.
    if (last && isStop(last->name)) return SongEndStatus::missing(audioEnd, last->time);
    return SongEndStatus::missing(audioEnd, std::nullopt);
}

std::optional<std::string> repairSongEnd(pugi::xml_node root)
{
    pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    if (!liveSet) return std::nullopt;
    const SongEndStatus status = songEndStatus(root);
    // An empty return means nothing was changed. That includes an end mark with locators after it,
    // which is not moved.
    if (status.kind != SongEndStatus::Kind::missing) return std::nullopt;

    pugi::xml_node container = XMLElement::elementAtPath(liveSet, "Locators/Locators");
    // The list is a `Locators` element inside another `Locators`, so either level may have to be
    // created.
    if (!container) {
        pugi::xml_node outer = XMLElement::firstChildNamed(liveSet, "Locators");
        if (!outer) outer = XMLElement::addChildNamed(liveSet, "Locators");
        container = XMLElement::addChildNamed(outer, "Locators");
    }

    if (status.stopBeat) {
        // The status carries only a beat, so the locator is looked up again. The name is checked
        // too, because another locator may share that beat.
        for (const Placed& p : locatorsOf(container)) {
            if (std::fabs(p.time - *status.stopBeat) > kSameTime || !isStop(p.name)) continue;
            XMLElement::setAttributeValue(XMLElement::firstChildNamed(p.locator, "Name"), "Value", kSongEnd);
            return "STOP at " + music::xmlNumber(*status.stopBeat) + " renamed SONG END";
        }
    }

    // Takes one more than the highest Id in the list: Ids 3 and 7 give 8, an empty list gives 0.
    // Ids that do not read are ignored.
    int64_t nextId = 0;
    for (pugi::xml_node locator : XMLElement::childrenNamed(container, "Locator")) {
        if (const auto id = music::parseInteger(XMLElement::attributeValue(locator, "Id").value_or("")); id && *id + 1 > nextId)
            nextId = *id + 1;
    }
    appendLocator(kSongEnd, nextId, container, status.beat);
    return "SONG END added at " + music::xmlNumber(status.beat) + ", the end of the audio";
}

// "Verse 2" becomes "Verse", but "Verse2" stays because a blank must precede the digits. A blank
// after the number also prevents the match, so trim the text first, as `canonicalSectionCue` does.
std::string withoutTrailingNumber(std::string_view text)
{
    static const Regex trailingNumber("\\s+\\d+$");
    return Text::trimHorizontal(trailingNumber.replaceAll(text, ""));
}

std::string canonicalSectionCue(std::string_view sectionName, const GuidePackIndex* pack, std::string_view family)
{
    const std::string whole = Text::trimHorizontal(sectionName);
    const std::string bare = withoutTrailingNumber(whole);
    std::vector<std::string> forms;
    // The full name goes before the one without its number, so a table entry for the numbered form
    // wins.
    for (const std::string* form : {&whole, &bare})
        if (!form->empty()) forms.push_back(*form);

    if (pack && !family.empty()) {
        const auto spellings = pack->spellingMap(family);
        for (const std::string& form : forms) {
            const std::string key = GuidePack::normalizedCueName(form);
            const auto hit = spellings.find(key);
            // A spelling that maps to itself adds nothing, so the search continues with the next
            // form and then the foreign words.
            if (hit != spellings.end() && hit->second != key) return cuenames::canonicalCueName(hit->second);
        }
    }
    const auto& foreign = ChartParser::foreignSectionWords();
    for (const std::string& form : forms) {
        // Keys are compared in capitals with blanks for hyphens, so "Pre-Refrain" is looked up as
        // "PRE REFRAIN".
        std::string key = Text::upper(form);
        std::replace(key.begin(), key.end(), '-', ' ');
        if (const auto hit = foreign.find(key); hit != foreign.end()) return hit->second;
    }
    // The fallback gets the whole trimmed name, with its number still in place.
    return cuenames::canonicalCueName(whole);
}

}  // namespace selvy::racks
