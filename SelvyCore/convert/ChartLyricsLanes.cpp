/*
 * Decides which lyric lanes a chart goes into and packs the reviewed text for them. The existing
 * lanes come from readSetLanes, defaultLane judges the text, and preselect turns both into a
 * LaneSelection that importResult later reads together with the text. Lanes are matched by their
 * lyricLaneKey, but a selection holds plain spellings, so ticks must use the exact strings of the
 * existing list or of newLaneChoices. No state is kept between calls; the caller carries the
 * selection and passes the same existing names to each step.
 */
#include "convert/ChartLyricsLanes.h"

#include "charts/ChordTokens.h"
#include "convert/TemplateSongBuilder.h"
#include "foundation/Text.h"
#include "liveset/LyricsLane.h"
#include "songbuild/BuildNames.h"

#include <algorithm>

namespace selvy::ChartLyricsSheet {

namespace {

using liveset::LoopLyrics;
using liveset::lyricLaneKey;

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The key must already have gone through lyricLaneKey; the names are raw and get converted here,
// one by one.
bool sameKeyIn(const std::string& key, const std::vector<std::string>& names)
{
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return lyricLaneKey(name) == key; });
}

}  // namespace

const std::vector<std::string>& laneKinds()
{
    // Built once on the first call, so the returned reference stays valid; callers that extend the
    // list take a copy.
    static const std::vector<std::string> kinds{"Lyrics", "Chords", "Numbers"};
    return kinds;
}

std::string defaultLane(std::string_view body)
{
    size_t tokens = 0;
    size_t letters = 0;
    for (const std::string& token : charts::bracketedChords(body)) {
        // The timing markers are no chords.
        if (token == "<" || token == ">") continue;
        ++tokens;
        // An empty token or one starting with a small letter still counts in the total, which
        // pulls the result towards "Numbers".
        if (!token.empty() && token.front() >= 'A' && token.front() <= 'G') ++letters;
    }
    if (tokens == 0) return "Lyrics";
    // Doubling the letters tests for a majority without division: 2 letters in 3 tokens gives 3 <
    // 4, so "Chords", while 1 in 2 gives 2 < 2, which fails, so "Numbers".
    return tokens < 2 * letters ? "Chords" : "Numbers";
}

bool isLyricsOnlyLane(std::string_view laneName)
{
    const std::string key = lyricLaneKey(laneName);
    return !contains(key, "chord") && !contains(key, "number");
}

std::vector<std::string> newLaneChoices(const LoopLyrics* editing, const std::vector<std::string>& existing)
{
    std::vector<std::string> choices = laneKinds();
    if (!editing) return choices;
    for (const LoopLyrics::ChartLane& lane : editing->chartLanes) {
        const std::string key = lyricLaneKey(lane.name);
        // The choices grow inside this loop, so of two chart lanes with one key only the first is
        // offered.
        if (sameKeyIn(key, choices) || sameKeyIn(key, existing)) continue;
        choices.push_back(lane.name);
    }
    return choices;
}

std::string laneDescription(std::string_view laneName)
{
    const std::string key = lyricLaneKey(laneName);
    if (key == "lyrics") return "Lyrics only, chords are stripped. Made in the set as \u201cLyrics +LYRICS\u201d.";
    if (key == "chords")
        return "Letter chords kept inline (e.g. [G], [F#m]). Made in the set as \u201cChords +LYRICS\u201d.";
    if (key == "numbers")
        return "Nashville number chords kept inline (e.g. [1], [4/1]). Made in the set as \u201cNumbers +LYRICS\u201d.";
    // This lane exists only to have its track name worked out, and is then dropped.
    const auto lane = LoopLyrics::ChartLane::make(std::string(laneName), LoopLyrics::ChartContent::lyrics);
    return "Made in the set as \u201c" + songbuild::chartLaneTrackName(lane) + "\u201d.";
}

std::optional<std::string> existingLaneNamed(std::string_view laneName, const std::vector<std::string>& existing)
{
    const std::string key = lyricLaneKey(laneName);
    for (const std::string& name : existing)
        if (lyricLaneKey(name) == key) return name;
    return std::nullopt;
}

std::string newLaneHelp(std::string_view laneName, const std::vector<std::string>& existing)
{
    if (existingLaneNamed(laneName, existing))
        return "A \u201c" + std::string(laneName) + "\u201d lane already exists. Check it above.";
    return laneDescription(laneName);
}

std::string existingLaneHelp(std::string_view laneName)
{
    return isLyricsOnlyLane(laneName) ? "Lyrics only, chords are stripped." : "Chords kept inline with the words.";
}

std::vector<std::string> readSetLanes(const std::vector<std::filesystem::path>& laneSources)
{
    std::vector<std::string> names;
    for (const std::filesystem::path& source : laneSources) {
        for (const auto& lane : TemplateSongBuilder::readLyricLanes(source)) {
            // Trimmed before the comparison and the storing, so the spelling returned has no outer
            // blanks.
            const std::string name(Text::trimBlanks(lane.name));
            if (!sameKeyIn(lyricLaneKey(name), names)) names.push_back(name);
        }
    }
    return names;
}

bool hasNoTargets(const LaneSelection& selection) { return selection.selectedTracks.empty() && selection.newLanes.empty(); }

void preselect(LaneSelection& selection, const std::vector<std::string>& existing, const LoopLyrics* editing,
               std::string_view bodyText)
{
    if (editing && !editing->chartLanes.empty()) {
        const std::vector<std::string> choices = newLaneChoices(editing, existing);
        for (const LoopLyrics::ChartLane& lane : editing->chartLanes) {
            // The set's own spelling is ticked, not the chart lane's, because importResult looks
            // names up by exact string.
            if (const auto name = existingLaneNamed(lane.name, existing)) {
                selection.selectedTracks.insert(*name);
            } else if (const auto choice = existingLaneNamed(lane.name, choices)) {
                selection.newLanes.insert(*choice);
            } else {
                selection.newLanes.insert(lane.name);
            }
        }
    } else {
        const std::string kind = defaultLane(bodyText);
        if (existing.empty()) {
            selection.newLanes = {kind};
        } else {
            // Lane keys are searched for this word anywhere inside them, so a longer name that
            // contains the kind also matches.
            const std::string wanted = Text::lower(kind);
            auto chosen = std::find_if(existing.begin(), existing.end(),
                                       [&](const std::string& name) { return contains(lyricLaneKey(name), wanted); });
            // A lyrics chart may also take a lane whose name lacks the word, such as "Words",
            // provided it mentions neither chords nor numbers.
            if (chosen == existing.end() && kind == "Lyrics")
                chosen = std::find_if(existing.begin(), existing.end(),
                                      [](const std::string& name) { return isLyricsOnlyLane(name); });
            // The list is not empty in this branch, so there is a first lane to fall back on, even
            // for a kind the set lacks.
            if (chosen == existing.end()) chosen = existing.begin();
            selection.selectedTracks = {*chosen};
        }
    }
    // A new lane ticked while the set was read, whose row the set's own lane now disables, would
    // make a second track of that lane.
    std::erase_if(selection.newLanes, [&](const std::string& name) { return existingLaneNamed(name, existing).has_value(); });
}

std::string title(const std::optional<std::string>& chartTitle, const LoopLyrics* editing,
                  const std::optional<std::filesystem::path>& sourceURL)
{
    if (chartTitle) {
        // A title made only of blanks counts as absent and falls through to the next source.
        const std::string trimmed(Text::trimBlanks(*chartTitle));
        if (!trimmed.empty()) return trimmed;
    }
    if (editing) return editing->title;
    if (!sourceURL) return "Chart";
    // Only the last extension goes: "Song.v2.txt" gives "Song.v2".
    return sourceURL->stem().string();
}

liveset::LoopLyrics importResult(const ImportInput& input)
{
    // Order comes from walking the existing and offered lists, since the selection's sets are
    // sorted by name. With existing lanes "Numbers" and "Chords" both ticked, "Numbers" stays
    // first. A ticked name found in neither list yields no lane.
    std::vector<std::string> names;
    for (const std::string& name : input.existing)
        if (input.selection.selectedTracks.count(name)) names.push_back(name);
    for (const std::string& name : newLaneChoices(input.editing, input.existing))
        if (input.selection.newLanes.count(name)) names.push_back(name);

    std::vector<LoopLyrics::ChartLane> lanes;
    for (const std::string& name : names) {
        // Stays empty unless the edited loop has a lane with this key; the first such lane
        // decides, so its content survives a change of spelling.
        std::optional<LoopLyrics::ChartContent> content;
        if (input.editing) {
            const std::string key = lyricLaneKey(name);
            for (const LoopLyrics::ChartLane& lane : input.editing->chartLanes) {
                if (lyricLaneKey(lane.name) == key) {
                    content = lane.content;
                    break;
                }
            }
        }
        lanes.push_back(LoopLyrics::ChartLane::make(
            name, content.value_or(isLyricsOnlyLane(name) ? LoopLyrics::ChartContent::lyrics : LoopLyrics::ChartContent::both)));
    }
    // Must be read before the lanes are moved into the call below; with no lanes ticked it is
    // plain lyrics.
    const LoopLyrics::ChartContent first = lanes.empty() ? LoopLyrics::ChartContent::lyrics : lanes.front().content;
    std::optional<std::string> source;
    if (input.sourceURL) source = input.sourceURL->string();
    return LoopLyrics::forChart(input.bodyText, title(input.chartTitle, input.editing, input.sourceURL), first,
                                std::move(lanes), std::move(source));
}

}  // namespace selvy::ChartLyricsSheet
