/*
 * Turns a parsed chart into lane text, song info and section notes of a `ConvertJob`.
 * `presentParsedChart` first chooses between chart import, notes import and an alert. For a chart,
 * `preparedText` builds the text to review with its warnings, `preselect` proposes the targets,
 * and `apply` writes the confirmed `ImportChoices` into the job. Sections of chart and song are
 * compared through `charts::sectionKey`, and notes are paired by occurrence within a key. The
 * notes import uses the same pairing but overwrites existing notes, where `apply` fills blank
 * ones.
 */
#include "lyrics/ChartImport.h"

#include "charts/ChartText.h"
#include "charts/SectionNames.h"
#include "convert/ChartLyricsLanes.h"
#include "cuenames/CueLanguages.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "liveset/LyricsLane.h"
#include "lyrics/LyricLanes.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"

#include <algorithm>
#include <map>

namespace kestrova::ChartImportSheet {

namespace Text = selvy::Text;
namespace charts = selvy::charts;

namespace {

bool hasHeadings(std::string_view text)
{
    for (const std::string& line : LyricsTracksSheet::laneLines(text))
        if (charts::isBraceHeading(Text::trimHorizontal(line))) return true;
    return false;
}

/// The review text in the song's order: lane blocks belong to sections by position, so a chart
/// that plays its sections in another order is reordered, never merely renamed.
std::string inSongOrder(std::string_view text, const std::vector<std::string>& sectionNames)
{
    // Line breaks are normalized even when no reordering follows, so both return paths give text
    // with the same kind of line break.
    std::string normalized = LyricsTracksSheet::normalizedLineBreaks(text);
    if (sectionNames.empty() || !hasHeadings(normalized)) return normalized;
    return charts::alignSectionHeaders(normalized, sectionNames);
}

// Turns a key such as "verse2" into "verse"; digits elsewhere in the key stay.
std::string withoutTrailingDigits(const std::string& key)
{
    static const selvy::Regex trailingDigits("[0-9]+$");
    return trailingDigits.replaceAll(key, "");
}

bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

// This order decides which raw value is tried first and in which order `apply` adds new lanes.
const std::vector<ImportLane>& allImportLanes()
{
    static const std::vector<ImportLane> lanes{ImportLane::lyrics, ImportLane::chords, ImportLane::numbers};
    return lanes;
}

// The text serves as the name of a new lane, as the key for recognizing an existing one and as the
// form `importLaneFromRaw` reads, so changing it affects all three.
std::string_view rawValue(ImportLane lane)
{
    switch (lane) {
    case ImportLane::lyrics: return "Lyrics";
    case ImportLane::chords: return "Chords";
    case ImportLane::numbers: break;
    }
    return "Numbers";
}

// The comparison is exact, case included.
std::optional<ImportLane> importLaneFromRaw(std::string_view raw)
{
    for (ImportLane lane : allImportLanes())
        if (rawValue(lane) == raw) return lane;
    return std::nullopt;
}

bool strips(ImportLane lane) { return lane == ImportLane::lyrics; }

std::string_view helpText(ImportLane lane)
{
    switch (lane) {
    case ImportLane::lyrics: return "Lyrics only, chords are stripped when the song is built.";
    case ImportLane::chords: return "Letter chords kept inline (e.g. [G], [F#m]).";
    case ImportLane::numbers: break;
    }
    return "Nashville number chords kept inline (e.g. [1], [4/1]).";
}

namespace {

// A lane read back from a built set carries its track tags ("Lyrics +LYRICS [top+2] [small]");
// it is still the song's Lyrics lane, so a chart import fills it instead of making a second one.
bool isLane(const SongText& text, ImportLane lane)
{
    return selvy::liveset::lyricLaneKey(text.name) == selvy::liveset::lyricLaneKey(rawValue(lane));
}

}  // namespace

// Uses the same test as `fillLane`: where this is true, `fillLane` overwrites the lane found
// instead of adding one.
bool laneExists(const ConvertJob& job, ImportLane lane)
{
    return std::any_of(job.textTracks.begin(), job.textTracks.end(), [&](const SongText& text) { return isLane(text, lane); });
}

std::string newLaneHelp(const ConvertJob& job, ImportLane lane)
{
    if (laneExists(job, lane))
        return "A \u201c" + std::string(rawValue(lane)) + "\u201d lane already exists. Check it above.";
    return std::string(helpText(lane));
}

std::string headerLanguage(std::string_view voice, const std::filesystem::path& userLibrary)
{
    const std::string code = selvy::GuidePack::languageCode(voice);
    // Any code other than "en" is final and saves building the pack index. For "en" with a named
    // voice the installed pack is asked, and "en" stands when there is no index.
    if (code != "en" || voice.empty()) return code;
    const auto pack = selvy::GuidePackIndex::build(selvy::GuidePack::guideSamplesFolderURL(userLibrary));
    return pack ? pack->language(voice) : code;
}

std::string localizedHeaderLine(std::string_view line, std::string_view language)
{
    const std::string_view trimmed = Text::trimBlanks(line);
    // The length test leaves "{}" alone, since it holds no name to translate. A heading loses the
    // blanks around it; any other line is returned unchanged.
    if (trimmed.size() > 2 && trimmed.front() == '{' && trimmed.back() == '}')
        return "{" + Text::upper(selvy::GuidePack::translateCueName(trimmed.substr(1, trimmed.size() - 2), language)) + "}";
    return std::string(line);
}

std::string localizedHeaders(std::string_view text, std::string_view language)
{
    // English text is returned untouched, so its headings are not uppercased as they are for the
    // other languages.
    if (language == "en") return std::string(text);
    std::vector<std::string> lines;
    for (std::string_view line : charts::splitAtLineFeeds(text)) lines.push_back(localizedHeaderLine(line, language));
    return Text::join(lines, "\n");
}

// Lists the chart headings that have no counterpart in the song, each name once, in order of first
// appearance. Trailing digits are forgiven: a heading with the key "verse3" matches a song section
// with the key "verse1", because both reduce to "verse".
std::vector<std::string> unmatchedSections(std::string_view body, const std::vector<std::string>& sectionNames)
{
    std::vector<std::string> songKeys;
    std::vector<std::string> songBareKeys;
    for (const std::string& name : sectionNames) {
        songKeys.push_back(charts::sectionKey(name));
        songBareKeys.push_back(withoutTrailingDigits(songKeys.back()));
    }
    std::vector<std::string> unmatched;
    for (const std::string& line : LyricsTracksSheet::laneLines(body)) {
        const std::string trimmed = Text::trimHorizontal(line);
        if (!charts::isBraceHeading(trimmed)) continue;
        // Cutting off one character at each end relies on `isBraceHeading` having accepted the
        // trimmed line.
        const std::string name = Text::trimHorizontal(std::string_view(trimmed).substr(1, trimmed.size() - 2));
        const std::string key = charts::sectionKey(name);
        const bool matched = std::find(songKeys.begin(), songKeys.end(), key) != songKeys.end() ||
                             std::find(songBareKeys.begin(), songBareKeys.end(), withoutTrailingDigits(key)) != songBareKeys.end();
        if (!matched && std::find(unmatched.begin(), unmatched.end(), name) == unmatched.end()) unmatched.push_back(name);
    }
    return unmatched;
}

PreparedText preparedText(const ConvertJob& job, const charts::ParsedChart& chart, std::string_view language)
{
    PreparedText prepared;
    prepared.warnings = chart.warnings;
    const std::string body = LyricsTracksSheet::normalizedLineBreaks(chart.body);
    // The same condition as in `inSongOrder`: without section names or headings nothing is
    // reordered, so there is nothing to warn about.
    if (!job.sectionNames.empty() && hasHeadings(body)) {
        const std::vector<std::string> unmatched = unmatchedSections(body, job.sectionNames);
        if (!unmatched.empty())
            prepared.warnings.push_back("Not in this song\u2019s sections, so left out: " + Text::join(unmatched, ", ") + ".");
    }
    // Reordering comes before translation, so the chart's own headings are compared with the
    // song's section names.
    prepared.text = localizedHeaders(inSongOrder(body, job.sectionNames), language);
    return prepared;
}

// A song without lanes gets one new lane of the chart's kind. Otherwise a single existing lane is
// chosen by its `strip` flag, not its name: a lyrics chart takes the first stripping lane, a chord
// or number chart the first that keeps its chords. If none fits, the first lane is taken.
Targets preselect(const ConvertJob& job, const charts::ParsedChart& chart)
{
    // A lane name that `importLaneFromRaw` does not know counts as lyrics.
    const ImportLane kind =
        importLaneFromRaw(selvy::ChartLyricsSheet::defaultLane(chart.body)).value_or(ImportLane::lyrics);
    Targets targets;
    if (job.textTracks.empty()) {
        targets.newLanes = {kind};
        return targets;
    }
    const bool wantStrip = kind == ImportLane::lyrics;
    const auto fits = std::find_if(job.textTracks.begin(), job.textTracks.end(),
                                   [&](const SongText& lane) { return lane.strip == wantStrip; });
    targets.selectedTracks = {(fits != job.textTracks.end() ? *fits : job.textTracks.front()).id};
    return targets;
}

bool hasNoTargets(const Targets& targets) { return targets.selectedTracks.empty() && targets.newLanes.empty(); }

bool canImport(std::string_view bodyText, const Targets& targets)
{
    return !Text::trimWhitespace(bodyText).empty() && !hasNoTargets(targets);
}

// Cues without a note are not counted, so a chart that merely names its sections offers nothing to
// fill.
size_t noteCount(const charts::ParsedChart& chart)
{
    return static_cast<size_t>(std::count_if(chart.sectionCues.begin(), chart.sectionCues.end(),
                                             [](const charts::ChartSectionCue& cue) { return !cue.note.empty(); }));
}

bool canFillSectionNotes(const ConvertJob& job, const charts::ParsedChart& chart)
{
    return !job.sectionNames.empty() && noteCount(chart) > 0;
}

// Gives "Gmaj" for "G", "Amin" for "Am", and leaves "F#min" as it is. The full endings are tested
// first, as "Amin" would otherwise fall through and become "Aminmaj". Case matters, and an empty
// key stays empty.
std::string normalizedKey(std::string_view key)
{
    const std::string trimmed(Text::trimBlanks(key));
    if (trimmed.empty() || endsWith(trimmed, "maj") || endsWith(trimmed, "min")) return trimmed;
    if (endsWith(trimmed, "m")) return trimmed.substr(0, trimmed.size() - 1) + "min";
    return trimmed + "maj";
}

// Pairs the nth song section of a key with the nth cue of that key. For a song of chorus, verse,
// chorus and the chorus cues "soft" and "loud", the first chorus gets "soft" and the last "loud".
// A section without a cue, or whose cue has an empty note, gets `sectionNote` of the job, so the
// result has one entry per section name.
std::vector<std::string> matchedSectionNotes(const std::vector<charts::ChartSectionCue>& cues, const ConvertJob& job)
{
    std::map<std::string, std::vector<std::string>> notesByKey;
    // Cues with empty notes are stored too: dropping them would shift the later notes of that key
    // to the wrong occurrence.
    for (const charts::ChartSectionCue& cue : cues) notesByKey[charts::sectionKey(cue.section)].push_back(cue.note);
    std::map<std::string, size_t> seen;
    std::vector<std::string> notes;
    for (size_t s = 0; s < job.sectionNames.size(); ++s) {
        const std::string key = charts::sectionKey(job.sectionNames[s]);
        const size_t n = seen[key]++;
        const auto group = notesByKey.find(key);
        if (group != notesByKey.end() && n < group->second.size() && !group->second[n].empty())
            notes.push_back(group->second[n]);
        else
            notes.push_back(LyricsTracksSheet::sectionNote(job, s));
    }
    return notes;
}

// Overwrites the first lane of this kind or appends a new one, and returns its id. Appending may
// reallocate `textTracks`, so callers must not hold references to its lanes across the call.
selvy::Uuid fillLane(ConvertJob& job, ImportLane lane, const std::string& text)
{
    for (SongText& existing : job.textTracks) {
        if (!isLane(existing, lane)) continue;
        LyricsTracksSheet::replaceBody(existing, text);
        existing.strip = strips(lane);
        return existing.id;
    }
    SongText added;
    added.name = std::string(rawValue(lane));
    added.body = text;
    added.strip = strips(lane);
    // The lane is copied with its id, so `added.id` also names the stored lane.
    job.textTracks.push_back(added);
    return added.id;
}

std::optional<selvy::Uuid> apply(ConvertJob& job, const charts::ParsedChart& chart, const ImportChoices& choices)
{
    const std::string text = inSongOrder(choices.bodyText, job.sectionNames);
    std::set<selvy::Uuid> written;
    // Selected lanes keep their own `strip` flag, while `fillLane` sets it to suit the kind. A
    // lane reached both ways is written twice with the same text but stands once in `written`.
    for (SongText& lane : job.textTracks) {
        if (!choices.targets.selectedTracks.count(lane.id)) continue;
        LyricsTracksSheet::replaceBody(lane, text);
        written.insert(lane.id);
    }
    for (ImportLane lane : allImportLanes())
        if (choices.targets.newLanes.count(lane)) written.insert(fillLane(job, lane, text));

    // A built song's title and artist are the name of its folder, set and title locator, which
    // writing its edits back keeps: taken from a chart, they would show a name it never gets.
    if (!job.loadedFromLibrary) {
        if (job.meta.title.empty() && chart.title) job.meta.title = *chart.title;
        if (job.meta.artist.empty() && chart.artist) job.meta.artist = *chart.artist;
    }
    // Unlike title and artist, these values replace what the song already has. A tempo of zero or
    // below and an empty key are ignored, and a time signature such as "6/8" is stored as "6:8".
    if (job.isManual && choices.applySongInfo) {
        if (chart.bpm && *chart.bpm > 0) job.meta.bpm = *chart.bpm;
        if (chart.timeSig) {
            std::string timeSig = *chart.timeSig;
            std::replace(timeSig.begin(), timeSig.end(), '/', ':');
            job.meta.timeSig = timeSig;
        }
        if (chart.key && !chart.key->empty()) job.meta.key = normalizedKey(*chart.key);
    }
    if (choices.fillSectionNotes && canFillSectionNotes(job, chart)) {
        const std::vector<std::string> proposed = matchedSectionNotes(chart.sectionCues, job);
        // Grows the list so that every section has an entry. A longer list is left alone, so notes
        // beyond the last section survive.
        if (job.sectionNotes.size() < job.sectionNames.size()) job.sectionNotes.resize(job.sectionNames.size());
        // Notes that are not blank are kept, so the chart does not replace what was already
        // written there.
        for (size_t s = 0; s < job.sectionNames.size(); ++s)
            if (Text::trimBlanks(job.sectionNotes[s]).empty()) job.sectionNotes[s] = proposed[s];
    }
    // The lane to select is the first one written in the song's order, whatever order the
    // choices were made in.
    for (const SongText& lane : job.textTracks)
        if (written.count(lane.id)) return lane.id;
    // Reached when no lane was written: no new lane was chosen and no selected id belongs to a
    // lane of the job.
    return std::nullopt;
}

}  // namespace kestrova::ChartImportSheet

namespace kestrova::SectionCuesImportSheet {

// Sections without a chart note come back with the job's own `sectionNote`, so the list can be
// handed to `importNotes` as a whole.
std::vector<std::string> proposedNotes(const std::vector<selvy::charts::ChartSectionCue>& cues, const ConvertJob& job)
{
    return ChartImportSheet::matchedSectionNotes(cues, job);
}

// Overwrites by position, and an empty entry clears the note there. Entries beyond the last
// section are ignored, and sections beyond the end of `notes` keep what they have.
void importNotes(ConvertJob& job, const std::vector<std::string>& notes)
{
    if (job.sectionNotes.size() < job.sectionNames.size()) job.sectionNotes.resize(job.sectionNames.size());
    for (size_t s = 0; s < job.sectionNames.size() && s < notes.size(); ++s) job.sectionNotes[s] = notes[s];
}

}  // namespace kestrova::SectionCuesImportSheet

namespace kestrova::ChartRouting {

// A song map is judged by its cues alone, whatever its body holds. Any other format needs a body
// with more than whitespace. The text is filled in for the alert and left empty for both imports.
Route presentParsedChart(const selvy::charts::ParsedChart& chart)
{
    if (chart.format == selvy::charts::ChartFormat::songMap) {
        if (!chart.sectionCues.empty()) return {Route::Kind::notesImport, {}};
        return {Route::Kind::alert, "No section notes were found in that song map."};
    }
    if (!selvy::Text::trimWhitespace(chart.body).empty()) return {Route::Kind::chartImport, {}};
    return {Route::Kind::alert,
            "No lyrics or chords were found in that chart. Scanned/image-only PDFs can\u2019t be imported."};
}

}  // namespace kestrova::ChartRouting
