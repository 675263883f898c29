/*
 * Produces the wording shown before, during and after a batch run, and picks the songs a Make
 * consistent run works on. Before a run, the listed songs go through consistencyIssues and
 * songsWithOutdatedCards or outdatedCardNames; the results feed the title, button and message, and
 * makeConsistentLists uses the same two rules to build the run's lists. During a run, a
 * BatchProgress becomes a line and a fraction; afterwards a BatchOutcome becomes a summary, a list
 * of problems and a cue report. The functions keep no state between calls and work only from their
 * arguments, so the dialog and the run agree only when both are given the same songs and click
 * selection.
 */
#include "batch/LibraryBatchTexts.h"

#include "SelvyUI/FamNode.h"
#include "cards/LibraryValues.h"
#include "foundation/Text.h"

#include <algorithm>

namespace kestrova::librarytexts {

namespace {

// Cards with a lower version count as outdated in hasOutdatedCard. Raising this number makes every
// unlocked card stored at the old version outdated.
constexpr int64_t kCurrentCardVersion = 18;
// Caps both lists in the Make consistent message, the issue lines and the quoted card names; the
// rest is given as a count.
constexpr size_t kListedIssues = 12;

// Only appends an "s", so it suits regular nouns whose last word takes the plural, as in "media
// files". Zero takes the plural too: "0 songs".
std::string plural(size_t count, const std::string& noun)
{
    return noun + (count == 1 ? "" : "s");
}

// A song without a card counts as not locked here, so callers that need a card have to test for it
// themselves.
bool locked(const std::optional<selvy::songcard::SongCard>& card)
{
    return card && selvy::cards::isLockedLiveMajor(card->liveMajor);
}

bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    return selvy::Text::upper(a) == selvy::Text::upper(b);
}

/// The paragraph naming the songs whose cards the button counts: every outdated card is
/// rewritten, those of songs out of step with their set, the others on their own. Empty when
/// there are none.
std::string cardsSentence(const std::vector<std::string>& names)
{
    // The result is appended to a message that is already complete, so no names must add nothing,
    // not even the blank line.
    if (names.empty()) return {};
    std::vector<std::string> quoted;
    for (size_t i = 0; i < names.size() && i < kListedIssues; ++i) quoted.push_back("\u201C" + names[i] + "\u201D");
    std::string list;
    // With 14 names, twelve are quoted and the text ends in "and 2 more"; with exactly 12, all are
    // named and the last is joined by "and".
    if (names.size() > kListedIssues) {
        list = selvy::Text::join(quoted, ", ") + " and " + std::to_string(names.size() - kListedIssues) + " more";
    } else if (quoted.size() == 1) {
        list = quoted.front();
    } else {
        // Copied rather than referenced, because pop_back destroys the element that back() refers
        // to. Three names give “A”, “B” and “C”.
        const std::string last = quoted.back();
        quoted.pop_back();
        list = selvy::Text::join(quoted, ", ") + " and " + last;
    }
    return std::string("\n\nThe song ") + (names.size() == 1 ? "card of " : "cards of ") + list + " will be brought up to date.";
}

}  // namespace

// Names the song and its set file, adds the error's own text, then ends with one of two remedies
// depending on what was not found.
std::string setNotAsBuiltText(const std::string& displayName, const std::filesystem::path& set, const selvy::liveset::BuildError& error)
{
    const std::string sentence = "\u201C" + displayName + "\u201D was left as it is: its set \u201C" + set.filename().string() +
                                 "\u201D is not laid out as the song was built. " + error.what();
    // A track the musician can name again is one of the set's own lanes ("+GUIDE", ...); the
    // rest ("song group", the set's root) only a new build puts back.
    const bool namedTrack = error.kind() == selvy::liveset::BuildError::Kind::trackNotFound && error.payload().rfind('+', 0) == 0;
    // Offers renaming as well as rebuilding, since a track whose name starts with "+" can be given
    // that name by hand.
    if (namedTrack) return sentence + " Give a track that name again in Live and save the set, or build the song again, then run this again.";
    return sentence + " Build the song again, then run this again.";
}

// Passes the noun's capital through, so dialog titles get "2 songs" and buttons "2 Songs".
std::string counted(size_t count, const std::string& noun)
{
    return std::to_string(count) + " " + plural(count, noun);
}

std::string cuesConversionTitle(size_t songs)
{
    return "Convert " + counted(songs, "song") + " to AbleSet Cues?";
}

std::string drumRackConversionTitle(size_t songs)
{
    return "Convert " + counted(songs, "song") + " back to the drum-rack guide?";
}

std::string convertButton(size_t songs)
{
    return "Convert " + counted(songs, "Song");
}

// The voice is read only when `generate` is false; with the plug-in's own voice no family is named
// and no copied WAVs are promised.
std::string cuesConversionMessage(bool countInSections, bool generate, const std::string& voice)
{
    std::string text =
        "Each song's drum-rack +GUIDE/+LOOPGUIDE are replaced with the plugin +GUIDE/+LOOPGUIDE/+JUMPGUIDE tracks, and the "
        "existing cues move onto them. ";
    text += countInSections ? "Section callouts are deactivated (the plugin announces them)." : "Section callouts stay active on +GUIDE.";
    text += " Originals are backed up to \u201C.als.bak\u201D.\nVoice: ";
    text += generate ? "Generate (AbleSet\u2019s own voice)."
                     : "family \u201C" + selvy::ui::familyDisplayName(voice) + "\u201D (its WAVs are copied into each project).";
    return text;
}

std::string drumRackConversionMessage(const std::string& voice)
{
    return "Each song's plugin +GUIDE/+LOOPGUIDE/+JUMPGUIDE tracks are replaced with the drum-rack +GUIDE/+LOOPGUIDE, and the "
           "cues move back onto them (section callouts active). Samples use the \u201C" +
           selvy::ui::familyDisplayName(voice) + "\u201D voice. Originals are backed up to \u201C.als.bak\u201D.";
}

// `allSongsAreCues` decides first, and the count is ignored when it is true. Noun, verb and
// pronoun all follow the count: "1 song uses … convert it", "3 songs use … convert them".
std::string guidePickerHelp(bool allSongsAreCues, size_t songsWithoutCues)
{
    if (allSongsAreCues) return "Every song is AbleSet Cues. Pick \u201CDrum Rack\u201D to convert them back.";
    return counted(songsWithoutCues, "song") + (songsWithoutCues == 1 ? " uses the drum-rack guide: pick \u201CCues\u201D to convert it."
                                                                   : " use the drum-rack guide: pick \u201CCues\u201D to convert them.");
}

std::string progressLine(const BatchProgress& progress)
{
    // The index counts from 0, so index 2 of 5 reads "3 of 5".
    return progress.title + "\u2026 " + std::to_string(progress.index + 1) + " of " + std::to_string(progress.total);
}

double progressFraction(const BatchProgress& progress)
{
    // Measures the songs already behind the one in hand: index 0 of 5 gives 0 and index 4 gives
    // 0.8, so the last song still shows work left. The floor of 1 avoids dividing by zero when the
    // total is 0.
    return static_cast<double>(progress.index) / static_cast<double>(std::max<size_t>(progress.total, 1));
}

size_t doneCount(const BatchOutcome& outcome)
{
    return static_cast<size_t>(std::count_if(outcome.results.begin(), outcome.results.end(), [](const BatchSongResult& result) {
        return result.status == BatchSongResult::Status::done;
    }));
}

// Failed songs are kept whatever `songsNamed` says. A song skipped by the library's own rule is
// dropped for a whole-library run but kept when the user named the songs, because then a change
// was asked for and did not happen.
std::vector<BatchSongResult> songsLeftUnchanged(const BatchOutcome& outcome, bool songsNamed)
{
    std::vector<BatchSongResult> left;
    for (const BatchSongResult& result : outcome.results) {
        if (result.status == BatchSongResult::Status::done) continue;
        if (result.status == BatchSongResult::Status::skipped && result.leftByRule && !songsNamed) continue;
        left.push_back(result);
    }
    return left;
}

// Builds up to three parts split by semicolons, such as "Converted 3 songs to AbleSet Cues; 1
// skipped, 2 failed; stopped before 4 songs". The leading count covers done songs only, and parts
// with nothing to report are left out, apart from the stop, which is given even with zero songs.
std::string runSummary(const BatchOutcome& outcome)
{
    const size_t done = doneCount(outcome);
    std::string text;
    // There is no default case, so a new BatchKind needs its own line here or the summary starts
    // with no text.
    switch (outcome.kind) {
    case BatchKind::toCues: text = "Converted " + counted(done, "song") + " to AbleSet Cues"; break;
    case BatchKind::toDrumRack: text = "Converted " + counted(done, "song") + " to the drum-rack guide"; break;
    case BatchKind::makeConsistent: text = "Made " + counted(done, "song") + " consistent"; break;
    case BatchKind::restore: text = "Restored " + counted(done, "song") + " from " + (done == 1 ? "its backup" : "their backups"); break;
    case BatchKind::custom: text = (outcome.title.empty() ? std::string("Done") : outcome.title) + ": " + counted(done, "song") + " done"; break;
    }
    size_t skippedSongs = 0;
    size_t failedSongs = 0;
    for (const BatchSongResult& result : outcome.results) {
        if (result.status == BatchSongResult::Status::skipped) ++skippedSongs;
        if (result.status == BatchSongResult::Status::failed) ++failedSongs;
    }
    std::vector<std::string> parts;
    if (skippedSongs > 0) parts.push_back(std::to_string(skippedSongs) + " skipped");
    if (failedSongs > 0) parts.push_back(std::to_string(failedSongs) + " failed");
    if (!parts.empty()) text += "; " + selvy::Text::join(parts, ", ");
    if (outcome.stopped) text += "; stopped before " + counted(outcome.notReached.size(), "song");
    return text;
}

// Unlike songsLeftUnchanged, this includes songs skipped by rule, in run order.
std::vector<std::string> problemSentences(const BatchOutcome& outcome)
{
    std::vector<std::string> sentences;
    for (const BatchSongResult& result : outcome.results)
        if (result.status != BatchSongResult::Status::done) sentences.push_back(result.sentence);
    return sentences;
}

// Gives at most one entry per song, in the order of `songs`, with all its mismatches gathered in
// that entry. The size of the result is therefore a count of songs, not of problems.
std::vector<ConsistencyIssue> consistencyIssues(const std::vector<ConsistencySong>& songs,
                                                const std::map<std::string, std::string>& clickSelection)
{
    std::vector<ConsistencyIssue> out;
    for (const ConsistencySong& song : songs) {
        // Tested before the card, so an unreadable set is reported even when the song has no card
        // or a locked one.
        if (song.setProblem) {
            // Nothing the card says counts for a set that cannot be read.
            out.push_back({song.song, song.title, {unreadableSetIssue}, *song.setProblem});
            continue;
        }
        // Without a card there is nothing to compare, and a locked song is not to be changed, so
        // neither is listed, whatever its locators or cue files say.
        if (!song.card || locked(song.card)) continue;
        const selvy::songcard::SongCard& card = *song.card;
        std::vector<std::string> issues;
        // The test for at least 1 also keeps a negative count from reaching the cast to size_t,
        // where it would turn into a huge number.
        if (card.missingMedia >= 1) issues.push_back(std::to_string(card.missingMedia) + " " + plural(static_cast<size_t>(card.missingMedia), "media file") + " missing");
        size_t differing = 0;
        for (const auto& [pad, sample] : clickSelection) {
            const auto stored = card.clickPads.find(pad);
            // A pad counts only when the card stores a non-empty sample that differs beyond letter
            // case. With "Wood" selected, a stored "WOOD" or "" is no difference, while "Bell" is
            // one.
            if (stored != card.clickPads.end() && !stored->second.empty() && !sameIgnoringCase(stored->second, sample)) ++differing;
        }
        if (differing > 0) issues.push_back("click pads (" + std::to_string(differing) + ")");
        if (song.locatorsUnnamed) issues.push_back("section locators unnamed");
        if (song.missingCueFiles > 0) issues.push_back("cue samples (" + std::to_string(song.missingCueFiles) + ")");
        // The empty last field is where an unreadable set's sentence goes; a song listed for
        // mismatches has none.
        if (!issues.empty()) out.push_back({song.song, song.title, std::move(issues), {}});
    }
    return out;
}

namespace {

// One rule for the cards the button counts and the message names.
bool hasOutdatedCard(const ConsistencySong& song)
{
    // The card is tested first because the version is read through it. A card at version 18 or
    // above is current, and a locked song's card is left out however old it is.
    return song.card && !locked(song.card) && song.card->version < kCurrentCardVersion;
}

}  // namespace

std::vector<BatchSong> songsWithOutdatedCards(const std::vector<ConsistencySong>& songs)
{
    std::vector<BatchSong> out;
    for (const ConsistencySong& song : songs)
        if (hasOutdatedCard(song)) out.push_back(song.song);
    return out;
}

// Uses the same rule and order as songsWithOutdatedCards, so the two results match entry for
// entry.
std::vector<std::string> outdatedCardNames(const std::vector<ConsistencySong>& songs)
{
    std::vector<std::string> out;
    for (const ConsistencySong& song : songs)
        if (hasOutdatedCard(song)) out.push_back(song.title.empty() ? song.song.displayName : song.title);
    return out;
}

std::string makeConsistentTitle(size_t issues)
{
    if (issues == 0) return "Everything already matches";
    return "Make " + counted(issues, "song") + " consistent?";
}

// Songs and cards are counted separately: 3 issues and 2 outdated cards give "Update 3 Songs + 2
// Cards", cards alone "Update 2 Cards". Only when both counts are zero does it offer to re-apply
// to all listed songs.
std::string makeConsistentButton(size_t issues, size_t outdatedCards, size_t listedSongs)
{
    if (issues > 0) {
        std::string text = "Update " + counted(issues, "Song");
        if (outdatedCards > 0) text += " + " + counted(outdatedCards, "Card");
        return text;
    }
    if (outdatedCards > 0) return "Update " + counted(outdatedCards, "Card");
    return "Re-apply to All " + std::to_string(listedSongs);
}

// `issues` should come from consistencyIssues and `outdatedCards` from outdatedCardNames over the
// same songs, so the text names what the button counts.
std::string makeConsistentMessage(const std::vector<ConsistencyIssue>& issues, const std::vector<std::string>& outdatedCards,
                                  const std::string& voice, size_t listedSongs)
{
    if (issues.empty())
        return "All songs already match the current guide voice \u201C" + selvy::ui::familyDisplayName(voice) +
               "\u201D and click selection. Re-applying will back up and re-match all " + counted(listedSongs, "song") + " anyway." +
               cardsSentence(outdatedCards);
    std::vector<std::string> lines;
    for (size_t i = 0; i < issues.size() && i < kListedIssues; ++i) {
        const ConsistencyIssue& issue = issues[i];
        const std::string name = issue.title.empty() ? issue.song.displayName : issue.title;
        lines.push_back("\u2022  " + name + ", " + selvy::Text::join(issue.issues, ", "));
    }
    const bool one = issues.size() == 1;
    std::string text = std::string(one ? "This song" : "These") + " will be re-matched to the current guide voice \u201C" + selvy::ui::familyDisplayName(voice) +
                       "\u201D and click selection:\n\n" + selvy::Text::join(lines, "\n");
    // With 15 issues, twelve lines are shown, followed by "…and 3 more".
    if (issues.size() > kListedIssues) text += "\n\u2026and " + std::to_string(issues.size() - kListedIssues) + " more";
    text += one ? "\n\nIt is backed up to \u201C.als.bak\u201D first." : "\n\nEach is backed up to \u201C.als.bak\u201D first.";
    return text + cardsSentence(outdatedCards);
}

// Returns the songs to re-match first and those needing only a new card second. Issues limit the
// first list to the songs that have them; with no issues but some outdated cards it stays empty;
// with neither, it holds every song not known to be locked.
std::pair<std::vector<BatchSong>, std::vector<BatchSong>> makeConsistentLists(const std::vector<ConsistencySong>& songs,
                                                                             const std::map<std::string, std::string>& clickSelection)
{
    const std::vector<ConsistencyIssue> issues = consistencyIssues(songs, clickSelection);
    const std::vector<BatchSong> outdated = songsWithOutdatedCards(songs);
    std::vector<BatchSong> rematch;
    if (!issues.empty()) {
        // Songs with an unreadable set come along too, since consistencyIssues lists them.
        for (const ConsistencyIssue& issue : issues) rematch.push_back(issue.song);
    } else if (outdated.empty()) {
        // Songs without a card yet are included; the runner reads their lock from disk
        // before it touches them.
        for (const ConsistencySong& song : songs)
            if (!locked(song.card)) rematch.push_back(song.song);
    }
    std::vector<BatchSong> cardOnly;
    // Compared by set path, so a song with both an issue and an outdated card stays in the
    // re-match list alone, where its card is rebuilt along with the set.
    for (const BatchSong& song : outdated)
        if (std::none_of(rematch.begin(), rematch.end(), [&](const BatchSong& other) { return other.set == song.set; }))
            cardOnly.push_back(song);
    return {std::move(rematch), std::move(cardOnly)};
}

std::string resetDialogTitle(const std::string& displayName)
{
    if (displayName.empty()) return "Reset to backup?";
    return "Reset \u201C" + displayName + "\u201D to its backup?";
}

std::string restoreButton(size_t songs)
{
    return "Restore " + counted(songs, "Song");
}

std::string restoreAllMessage()
{
    return "Replaces each song's .als with its \u201C.als.bak\u201D backup (the pre-conversion version, drum-rack or otherwise). "
           "Songs without a backup are left unchanged.";
}

// Merges the cue results of all done songs into one report; skipped and failed songs add nothing,
// not even their folder.
CuesReport cuesReport(const BatchOutcome& outcome, const std::string& family, bool generate)
{
    CuesReport report;
    report.family = family;
    report.generate = generate;
    // Cues are told apart as the lookup tells them, trimmed and upper-cased: "Intro" on one
    // song and "INTRO" on another are one cue, shown as first written when unmatched and as
    // the later song wrote it when matched (its recording winning too).
    std::map<std::string, std::string> unmatched;
    std::map<std::string, std::pair<std::string, std::string>> matched;
    auto key = [](const std::string& cue) { return selvy::Text::upper(selvy::Text::trimWhitespace(cue)); };
    for (const BatchSongResult& result : outcome.results) {
        if (result.status != BatchSongResult::Status::done) continue;
        // Takes the folder holding the set, which differs from the song folder when the set lies
        // in a project folder inside it.
        report.songDirs.push_back(result.song.set.parent_path());
        // emplace leaves an existing entry alone, which keeps the first spelling.
        for (const std::string& cue : result.cues.missingCues) unmatched.emplace(key(cue), cue);
        // Stored upper-cased, so a lookup in `usedWavs` has to upper-case the name first.
        for (const std::string& recording : result.cues.recordings) report.usedWavs.insert(selvy::Text::upper(recording));
        // Assignment replaces an earlier entry, so the spelling and its recording always come from
        // the same song.
        for (const auto& [cue, recording] : result.cues.recordingByCue) matched[key(cue)] = {cue, recording};
    }
    for (const auto& [folded, cue] : unmatched) report.unmatched.push_back(cue);
    // The map yields cues in the order of their folded keys, so the list is sorted again by the
    // spelling that is shown.
    selvy::Text::sortFinderOrder(report.unmatched);
    for (const auto& [folded, pair] : matched) report.matched.push_back(pair);
    std::stable_sort(report.matched.begin(), report.matched.end(),
                     [](const auto& a, const auto& b) { return selvy::Text::finderLess(a.first, b.first); });
    return report;
}

// Each done song adds one folder to `songDirs`, so this count equals the one runSummary gives for
// the same outcome.
std::string cuesReportHeader(const CuesReport& report)
{
    return "Converted " + counted(report.songDirs.size(), "song") + " to AbleSet Cues";
}

}  // namespace kestrova::librarytexts
