/*
 * Works out what a song row, its badges and its arrangement map show, from a scanned song, its
 * optional card and the values stored with its job. Optional inputs are tried in a fixed order,
 * and an absent value is kept apart from one that is set but empty. For searching, searchEntry
 * prepares one entry per song and filterIndexes returns positions in that same list. For the map,
 * mapLanes feeds songEnd, whose length sets the content width and the scale that turns beats into
 * x positions. The hover and label functions work on those positions and count on them running
 * left to right.
 */
#include "SelvyUI/LibraryRules.h"

#include "merger/ALSMergerTracks.h"

#include "SelvyUI/TagStyle.h"
#include "cards/LibraryValues.h"
#include "library/LibraryScanner.h"
#include "library/SessionName.h"
#include "songbuild/BuildNames.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>

namespace selvy::ui::LibraryRules {

namespace {

std::string underscoresAsSlashes(std::string text)
{
    std::replace(text.begin(), text.end(), '_', '/');
    return text;
}

// Folds case byte by byte. The step through unsigned char is needed because tolower is undefined
// for negative values, which the bytes of accented letters can be where char is signed.
std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Strips spaces and tabs only. Text made of nothing else comes back empty, which filterIndexes
// takes as no query.
std::string trimmedBlanks(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

std::string plural(int64_t count, std::string_view word)
{
    return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

}  // namespace

TitleLine titleLine(const LibraryScanner::FinishedSong& song)
{
    // The test is on the title as stored, before its tags are split off, so the folder's name
    // steps in only when there is no title text at all.
    if (song.title.empty()) return {underscoresAsSlashes(song.displayName), false};
    return {underscoresAsSlashes(LibraryScanner::splitTags(song.title).rest), true};
}

std::string metaLine(const LibraryScanner::FinishedSong& song, const songcard::SongCard* card)
{
    std::string line;
    // The separator goes in front of a part, and only once the line has content, so dropped parts
    // leave no stray dots: key "Am", no tempo and meter "4/4" give "Am · 4/4".
    const auto add = [&line](std::string_view part) {
        if (part.empty()) return;
        if (!line.empty()) line += " · ";
        line += part;
    };
    add(song.key);
    // The tempo is checked here because the added " BPM" would make an empty one look filled to
    // `add`.
    if (!song.bpm.empty()) add(song.bpm + " BPM");
    add(song.timeSig);
    if (card && card->version >= 17 && card->alsTempoChanges >= 1) add(plural(card->alsTempoChanges, "tempo change"));
    return line;
}

std::string joinDot(std::string_view first, std::string_view second)
{
    if (first.empty()) return std::string(second);
    if (second.empty()) return std::string(first);
    return std::string(first) + " · " + std::string(second);
}

std::vector<std::string> storedTags(const std::optional<std::vector<std::string>>& jobTags, const songcard::SongCard* card)
{
    if (jobTags) return *jobTags;
    if (card) return card->tags();
    return {};
}

std::string extraTagsLine(const std::vector<std::string>& nameTags, const std::vector<std::string>& stored)
{
    return SessionName::display(SessionName::without(stored, nameTags));
}

std::optional<std::string> songColor(const std::optional<std::string>& jobColor, const songcard::SongCard* card,
                                     std::string_view title)
{
    const auto nonEmpty = [](const std::string& color) -> std::optional<std::string> {
        if (color.empty()) return std::nullopt;
        return color;
    };
    // What counts is whether a colour is stored, not what it holds. A job colour of "" with a card
    // colour of "red" gives none; with no job colour at all the card's "red" is used.
    if (jobColor) return nonEmpty(*jobColor);
    if (card && card->storedColor) return nonEmpty(*card->storedColor);
    return LibraryScanner::titleColor(title);
}

SearchEntry searchEntry(const LibraryScanner::FinishedSong& song, const std::vector<std::string>& stored)
{
    SearchEntry entry;
    entry.tags = SessionName::merge({song.nameTags, stored});
    const std::string joined = SessionName::display(entry.tags);
    // The title goes in twice so that a song stored as "A_B" is found by both "a_b" and "a/b".
    // Lower-casing must stay the same as the query's in filterIndexes, or matches are lost.
    entry.haystack = lowered(song.title + " " + underscoresAsSlashes(song.title) + " " + song.displayName + " " + song.artist
                             + " " + song.key + " " + joined);
    return entry;
}

std::vector<size_t> filterIndexes(const std::vector<SearchEntry>& entries, std::string_view search,
                                  const std::set<std::string>& tagFilter)
{
    // The query is prepared once for the whole list. Blanks inside it stay, so "big day" must
    // occur as that exact run of characters, not as two separate words.
    const std::string query = lowered(trimmedBlanks(search));
    std::vector<size_t> kept;
    kept.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const SearchEntry& entry = entries[i];
        if (!tagFilter.empty() && !TagFilterMenu::matches(entry.tags, tagFilter)) continue;
        if (!query.empty() && entry.haystack.find(query) == std::string::npos) continue;
        kept.push_back(i);
    }
    return kept;
}

// Each value list follows the field order of Badge: form, text, tint, then the hover card's title,
// symbol, tint and detail. Reordering those fields would silently swap texts or tints here.
Badge guideBadge(liveset::GuideLaneKind kind)
{
    using K = liveset::GuideLaneKind;
    switch (kind) {
    case K::none:
        return {Badge::Form::warning, "NO GUIDE", Tint::red, "No guide", "speaker.slash", Tint::orange,
                "No guide lane at all. Nothing will announce this song's sections or cues until one is built."};
    case K::audioEmpty:
        return {Badge::Form::warning, "GUIDE EMPTY", Tint::red, "Guide lane is empty", "waveform", Tint::orange,
                "It has a guide lane with nothing on it, so nothing will announce this song's sections or cues."};
    case K::audio:
        return {Badge::Form::kind, "GUIDE AUDIO", Tint::orange, "Audio guide", "waveform", Tint::orange,
                "No guide instrument. The song plays its own recorded guide stem as it is."};
    case K::drumRack:
        return {Badge::Form::kind, "GUIDE RACK", Tint::purple, "Guide rack", "square.grid.3x3.fill", Tint::purple,
                "Its guide lanes host a drum rack filled from the guide family in Settings. The cue audio is inside the "
                "song, so it speaks without AbleSet."};
    // Leaves the switch for the return below it, so every path yields a badge. With no default
    // case, a compiler that checks switches can point out a newly added kind.
    case K::ableSetCues:
        break;
    }
    return {Badge::Form::kind, "CUES", Tint::blue, "AbleSet Cues", "text.bubble.fill", Tint::blue,
            "Its guide lanes host the AbleSet Cues plugin, which speaks this song's cues in whatever voice AbleSet is set "
            "to. The recordings for its phrases sit in the project's AbleSet folder."};
}

Badge clickBadge(racks::ClickLaneKind kind)
{
    using K = racks::ClickLaneKind;
    switch (kind) {
    case K::none:
        return {Badge::Form::warning, "NO CLICK", Tint::red, "No click", "metronome", Tint::orange,
                "No click lane at all. There is no click for this song until one is built."};
    case K::audioEmpty:
        return {Badge::Form::warning, "CLICK EMPTY", Tint::red, "Click lane is empty", "waveform", Tint::orange,
                "It has a click lane with nothing on it, so there is no click for this song."};
    case K::audio:
        return {Badge::Form::kind, "CLICK AUDIO", Tint::orange, "Audio click", "waveform", Tint::orange,
                "The click is the song's own recorded click stem, so it plays exactly as it was recorded."};
    case K::drumRack:
        break;
    }
    return {Badge::Form::kind, "CLICK RACK", Tint::purple, "Click rack", "square.grid.3x3.fill", Tint::purple,
            "The click is a drum rack playing the click sounds from Settings, one pad per note value. It follows the "
            "song's tempo and meter."};
}

std::optional<Badge> lockedBadge(int64_t liveMajor)
{
    // The same test decides editHelp's text, so the lock badge and the Edit button's help agree on
    // which songs are locked.
    if (!cards::isLockedLiveMajor(liveMajor)) return std::nullopt;
    const std::string n = std::to_string(liveMajor);
    return Badge{Badge::Form::lock, "Live " + n, Tint::red, "Locked: saved in Live " + n, "lock.fill", Tint::red,
                 "This song was last saved by Ableton Live " + n
                     + ". Open it in Live 12 and save it once to upgrade it. Until then it can be built into a set but "
                       "not edited here."};
}

std::optional<Badge> cardBadge(const songcard::SongCard* card)
{
    if (!card) return std::nullopt;
    const std::string v = std::to_string(card->version);
    const std::string current = std::to_string(songcard::SongCard::currentVersion);
    // Measured against the version this build writes, so raising that constant turns the cards
    // already stored red until they are rewritten.
    if (card->version >= songcard::SongCard::currentVersion)
        return Badge{Badge::Form::kind, cards::cardBadgeText(card->version), Tint::secondary, "Song card is current", "checkmark.seal", Tint::secondary,
                     "The card is v" + v
                         + ", the same this build writes. The section editor and the library read from it without "
                           "opening the .als."};
    return Badge{Badge::Form::kind, cards::cardBadgeText(card->version), Tint::red, "Song card is behind", "exclamationmark.triangle.fill", Tint::red,
                 "This song's card is v" + v + "; this build writes v" + current
                     + ". Use Make all consistent to bring it up to date. It still works meanwhile, the app just reads "
                       "the .als for what the older card can't answer."};
}

std::vector<Badge> badgeStrip(std::optional<liveset::GuideLaneKind> guide, std::optional<racks::ClickLaneKind> click,
                              const songcard::SongCard* card)
{
    std::vector<Badge> strip;
    if (guide) strip.push_back(guideBadge(*guide));
    if (click) strip.push_back(clickBadge(*click));
    // The Live version is known only from the card, so a song without one gets neither the lock
    // nor the card badge. The order of these pushes is the order on screen.
    if (card)
        if (auto locked = lockedBadge(card->liveMajor)) strip.push_back(*locked);
    if (auto version = cardBadge(card)) strip.push_back(*version);
    return strip;
}

std::string songCountText(size_t count) { return plural(static_cast<int64_t>(count), "song"); }

std::string songCountText(size_t shown, size_t listed)
{
    // The plural follows the listed count, not the shown one: 0 of 1 reads "0 of 1 song", 1 of 12
    // reads "1 of 12 songs".
    if (shown >= listed) return songCountText(listed);
    return std::to_string(shown) + " of " + songCountText(listed);
}

std::string editHelp(int64_t liveMajor)
{
    if (cards::isLockedLiveMajor(liveMajor))
        return "Locked, saved in Live " + std::to_string(liveMajor) + "; re-save in Live 12 to edit";
    return "Open in the Song Editor (same as the Convert side)";
}

int detailPage(int stored) { return stored >= 1 && stored <= 3 ? stored : 0; }

std::string lyricLaneName(std::string_view name) { return name.empty() ? "(unnamed lane)" : std::string(name); }

std::vector<std::optional<size_t>> returnLines(const std::vector<songcard::TrackRec>& tracks,
                                               const std::vector<songcard::ReturnRec>& returns)
{
    std::vector<std::string> names;
    names.reserve(tracks.size());
    // Names are collected in track order so that each result lines up with its track. The matching
    // sees names only, nothing else of the track.
    for (const songcard::TrackRec& track : tracks) names.push_back(track.name);
    return cards::returnIndexes(names, returns);
}

std::string returnOutputText(const songcard::ReturnRec& ret)
{
    const std::string& shown = ret.output.empty() ? ret.outputTarget : ret.output;
    if (!shown.starts_with("AudioOut/")) return shown;
    // Must come before the label lookup, since a routing into a track also starts with
    // "AudioOut/". Text without that prefix was already returned as it is.
    if (ALSMerger::routedTrackId(shown)) return "Another track";
    return ALSMerger::outputLabel(shown);
}

bool showsTimingWarning(const std::vector<racks::TimingMismatch>& mismatches, const std::string* dismissed)
{
    if (mismatches.empty()) return false;
    // A dismissal holds only for the mismatches it was made for: once their signature changes, the
    // warning shows again.
    return !dismissed || *dismissed != cards::timingWarningSignature(mismatches);
}

// ---- Arrangement map -----------------------------------------------------------------------

std::vector<MapLane> mapLanes(const std::vector<songcard::MapLaneRec>* cardLanes, const std::vector<cards::LibraryCue>& pageCues)
{
    std::vector<MapLane> lanes;
    if (cardLanes) {
        lanes.reserve(cardLanes->size());
        for (const songcard::MapLaneRec& rec : *cardLanes) {
            MapLane lane{rec.name, {}, rec.isCustom};
            lane.cues.reserve(rec.clips.size());
            for (const songcard::MapClipRec& clip : rec.clips) lane.cues.push_back({clip.beat, clip.name, clip.length});
            lanes.push_back(std::move(lane));
        }
        return lanes;
    }
    MapLane guide{"+GUIDE", {}, false};
    guide.cues.reserve(pageCues.size());
    // A quarter beat is below the half beat drawsSpan asks for, so these stand-alone cues are not
    // drawn as spans.
    for (const cards::LibraryCue& cue : pageCues) guide.cues.push_back({cue.beat, cue.name, 0.25});
    lanes.push_back(std::move(guide));
    return lanes;
}

double songEnd(const std::vector<cards::LibraryCue>& sections, const std::vector<MapLane>& lanes)
{
    std::optional<double> largest;
    // The first value is taken as it is, so an empty map can be told from one whose largest beat
    // is 0.
    const auto gather = [&largest](double value) { largest = largest ? std::max(*largest, value) : value; };
    for (const cards::LibraryCue& section : sections) gather(section.beat);
    for (const MapLane& lane : lanes)
        for (const MapCue& cue : lane.cues) gather(cue.beat + cue.length);
    if (!largest) return 24;
    // A section at beat 32 and a clip from 30 to 34 give 34 + 8 = 42; a largest beat of 10 gives
    // 18 and is raised to 24.
    return std::max(*largest + 8, 24.0);
}

// At 7 points a beat, 24 beats need only 168 points and get 320. beatX divides by the song's
// length, so a short song spreads over the whole width.
double contentWidth(double songEnd, double ppb) { return std::max(songEnd * ppb, 320.0); }

double mapHeight(const MapLayout& layout, size_t lanes)
{
    const auto n = static_cast<double>(lanes);
    // The section row, the wave row and n lanes make n + 2 rows with n + 1 gaps between them. Two
    // lanes in the default layout give 24 + 56 + 68 + 9 = 157.
    return layout.secH + layout.waveH + n * layout.laneH + (n + 1) * layout.rowGap;
}

bool showsEmptyNote(const std::vector<cards::LibraryCue>& sections, const std::vector<MapLane>& lanes)
{
    if (!sections.empty()) return false;
    // Also true with no lanes at all, as all_of holds for an empty range.
    return std::all_of(lanes.begin(), lanes.end(), [](const MapLane& lane) { return lane.cues.empty(); });
}

std::string sectionBaseName(std::string_view name)
{
    size_t start = 0;
    // `start` may equal the length, when a brace ends the name; substr then gives an empty piece
    // and the loop breaks. "Verse{x" gives "Verse", while "{{" has no non-empty piece and is
    // returned whole.
    while (start <= name.size()) {
        const size_t brace = name.find('{', start);
        const std::string_view piece = name.substr(start, brace == std::string_view::npos ? std::string_view::npos : brace - start);
        if (!piece.empty()) return std::string(piece);
        if (brace == std::string_view::npos) break;
        start = brace + 1;
    }
    return std::string(name);
}

bool isCountInSection(std::string_view name) { return songbuild::isCountInName(sectionBaseName(name)); }

int sectionHueIndex(std::string_view name)
{
    std::string key = sectionBaseName(name);
    if (key.empty()) return 5;
    // Upper-casing goes through QString so that accented letters fold too, and a section keeps its
    // hue however its name is capitalised.
    key = QString::fromStdString(key).toUpper().toStdString();
    uint64_t hash = 5381;
    // Bytes are read as unsigned so the hue does not depend on whether char is signed, and
    // overflow simply wraps. For "A": 5381 × 33 + 65 = 177638, which leaves 2 when divided by 12.
    for (const unsigned char byte : key) hash = hash * 33 + byte;
    return static_cast<int>(hash % 12);
}

std::optional<std::string> sectionLabel(std::string_view name, double width)
{
    // Written as a negated comparison so that a width that is not a number also gives no label.
    if (!(width > 24)) return std::nullopt;
    // Past 24 points k is at least 2, so one character or more stands before the ellipsis. At 50
    // points k is 7, and "Pre Chorus" becomes "Pre Ch…".
    const auto k = static_cast<int64_t>(std::floor((width - 8) / 6));
    const QString text = QString::fromStdString(std::string(name));
    std::vector<qsizetype> breaks;  // grapheme ends
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0) breaks.push_back(finder.position());
    if (static_cast<int64_t>(breaks.size()) <= k) return std::string(name);
    const int64_t keep = std::max<int64_t>(k - 1, 0);
    // The offset is the end of the last character kept, so the cut never falls inside an emoji or
    // a letter with combining accents.
    const qsizetype cut = keep == 0 ? 0 : breaks[static_cast<size_t>(keep - 1)];
    return (text.left(cut) + QChar(0x2026)).toStdString();
}

std::optional<size_t> hoveredSection(const std::vector<double>& startXs, double x)
{
    if (startXs.empty()) return std::nullopt;
    // Finds the first start beyond the pointer; the section before it is the one hit. With starts
    // 0, 100 and 200, x = 100 gives index 1, as a section owns its own start.
    const auto after = std::upper_bound(startXs.begin(), startXs.end(), x);
    if (after == startXs.begin()) return 0;
    return static_cast<size_t>(after - startXs.begin() - 1);
}

std::optional<size_t> hoveredCue(const std::vector<double>& startXs, double x)
{
    std::optional<size_t> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < startXs.size(); ++i) {
        const double distance = std::abs(startXs[i] - x);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    // A distance of exactly 16 still counts. With starts 10 and 40, x = 25 is 15 from both and
    // gives the first; x = 60 is 20 away and gives none.
    if (!best || bestDistance > 16) return std::nullopt;
    return best;
}

bool drawsSpan(double length, double xs, double xe) { return length > 0.5 && xe - xs >= 4; }

std::vector<bool> labelledCues(const std::vector<double>& startXs, std::optional<size_t> hovered)
{
    std::vector<bool> labelled(startXs.size(), false);
    // Far enough left that a clip at x = 0 passes the 30-point test and gets its label.
    double lastLabel = -100;
    for (size_t i = 0; i < startXs.size(); ++i) {
        // Skipped without moving `lastLabel`, so a neighbour can take the freed space. Starts 0,
        // 20 and 40 label the first and third; with the first hovered, only the second is
        // labelled.
        if (hovered == i) continue;
        if (startXs[i] - lastLabel > 30) {
            labelled[i] = true;
            lastLabel = startXs[i];
        }
    }
    return labelled;
}

std::vector<double> cueLabelRoom(const std::vector<double>& startXs, const std::vector<bool>& labelled, const std::vector<double>& textWidths,
                                 double rowWidth, double gap, double least)
{
    std::vector<double> room(startXs.size(), 0);
    constexpr double inset = 2;  // a label starts just right of its tick
    double previousEnd = -1e9;
    for (size_t i = 0; i < startXs.size(); ++i) {
        if (!labelled[i]) continue;
        const double left = startXs[i] + inset;
        if (left < previousEnd + gap) continue;
        double limit = rowWidth - left;
        // Only the nearest labelled clip to the right limits this one, whether or not it gets room
        // itself. For starts 0 and 40 with a gap of 6, the first label may be 40 + 2 - 6 - 2 = 34
        // wide.
        for (size_t next = i + 1; next < startXs.size(); ++next)
            if (labelled[next]) {
                limit = std::min(limit, startXs[next] + inset - gap - left);
                break;
            }
        const double width = std::min(textWidths[i], limit);
        // A text narrower than `least` is held to its own width, so a 10-point label survives if
        // it fits whole. A label left out does not move `previousEnd`.
        if (width < std::min(least, textWidths[i])) continue;
        room[i] = width;
        previousEnd = left + width;
    }
    return room;
}

BoxPlace sectionHoverBox(double x, double tw, double th, double width, double height)
{
    BoxPlace box{0, 0, tw + 10, th + 4};
    // Sits 4 points right of x, or against the row's right edge if it would stick out: 60 wide at
    // x = 150 in a 200-point row lands at 140.
    box.left = x + 4 + box.width > width ? std::max(width - box.width, 0.0) : x + 4;
    // Taller boxes rest on the row's bottom edge; those of 15 points or less share one top, 15
    // above it.
    box.top = box.height > 15 ? height - box.height : height - 15;
    box.left = std::max(box.left, 0.0);
    box.top = std::max(box.top, 0.0);
    return box;
}

BoxPlace cueHoverBox(double x, double tw, double th, double width, double height)
{
    // The top is fixed at 12, so the height is capped at what the row has left below that.
    BoxPlace box{0, 12, tw + 10, std::min(height - 12, th + 4)};
    // Near the right edge the box flips to the clip's other side instead of sliding over it: 60
    // wide at x = 150 in a 200-point row lands at 150 - 4 - 60 = 86.
    box.left = x + 4 + box.width > width ? std::max(x - 4 - box.width, 0.0) : x + 4;
    box.left = std::max(box.left, 0.0);
    return box;
}

std::vector<cards::LibraryCue> sortedByBeat(std::vector<cards::LibraryCue> cues)
{
    // The sort must be stable, or sections sharing a beat could change places. It works on a copy,
    // and starts taken from the result have the ascending order hoveredSection's binary search
    // needs.
    std::stable_sort(cues.begin(), cues.end(), [](const auto& a, const auto& b) { return a.beat < b.beat; });
    return cues;
}

std::vector<MapCue> sortedByBeat(std::vector<MapCue> cues)
{
    // Gives labelledCues and cueLabelRoom the left-to-right order they rely on, with clips on the
    // same beat left as they came.
    std::stable_sort(cues.begin(), cues.end(), [](const auto& a, const auto& b) { return a.beat < b.beat; });
    return cues;
}

}  // namespace selvy::ui::LibraryRules
