/*
 * Reads, builds and rewrites the names of title locators, which have the form "Title {Artist /
 * Key: Am / ...}", and keeps the lane clips below them in step. Title locators are sorted by
 * position, and each one owns the beats up to the next, which is the range in which its lane clips
 * are changed. writeTitles takes a name apart with parseTitle, fills its gaps from the song list
 * and the set's tempo and meter, and puts it together again with composeFields. The functions that
 * edit the document return the number of changes, and writeTitlesInSetFile relies on that count to
 * leave an unchanged file alone.
 */
#include "library/SetTitles.h"

#include "foundation/NumberFormat.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "library/LibraryScanner.h"
#include "library/SongBackup.h"
#include "library/detail/TitleLanes.h"
#include "liveset/ALSDocument.h"
#include "music/TimeSignature.h"
#include "music/SetNumbers.h"
#include "liveset/TempoAutomation.h"
#include "liveset/TempoMap.h"
#include "liveset/XMLElement.h"
#include "liveset/ALSMergerElements.h"
#include "merger/MergeError.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace selvy {

namespace {

// The separator includes its blanks, so "AC/DC" or "6/8" stays one field. There is at least one
// field even for empty text, and the views point into `text`, which must outlive them.
std::vector<std::string_view> splitFields(std::string_view text)
{
    std::vector<std::string_view> fields;
    constexpr std::string_view separator = " / ";
    size_t from = 0;
    for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, from)) {
        fields.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    fields.push_back(text.substr(from));
    return fields;
}

// Tempo and meter are probed just after a title, so a change on the title's own beat counts.
constexpr double kProbeOffset = 1e-6;

std::string joinWords(const std::vector<std::string>& words)
{
    std::string joined;
    for (const std::string& word : words) {
        // Empty words are passed over so that a missing title or attribute leaves no double or
        // leading blank.
        if (word.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += word;
    }
    return joined;
}

// The comparison key of a title: tags and attributes removed, "_" read as "/", lower-cased.
std::string matchKey(std::string_view title)
{
    std::string key = LibraryScanner::splitAttributes(LibraryScanner::splitTags(title).rest).rest;
    std::replace(key.begin(), key.end(), '_', '/');
    return Text::lower(key);
}

std::string tempoText(double tempo)
{
    // 92.456 becomes 92.46, while 120.004 rounds to 120 and is written as a whole number.
    const double hundredths = std::round(tempo * 100) / 100;  // std::round takes halves away from zero
    if (hundredths == std::round(hundredths)) return NumberFormat::shortestTrimmed(std::round(hundredths));
    return NumberFormat::shortestTrimmed(hundredths);
}

// Runs `visit` (name element, name, song range) for each title locator that is no click loop,
// in position order, and sums the counts it returns.
template <class Visit>
int forEachSongTitle(pugi::xml_node root, Visit visit)
{
    const std::vector<pugi::xml_node> locators = SetTitles::titleLocators(root);
    // The ranges are taken over all title locators, click loops included, so a song's range ends
    // where a following click loop starts, although the loop itself is not visited.
    const std::vector<std::pair<double, double>> ranges = SetTitles::songRanges(locators);
    int count = 0;
    for (size_t index = 0; index < locators.size(); ++index) {
        const pugi::xml_node nameElement = XMLElement::firstChildNamed(locators[index], "Name");
        const std::string name = XMLElement::attributeValue(nameElement, "Value").value_or("");
        // A name with an opening but no closing brace cannot be parsed and is still visited.
        if (const auto parts = SetTitles::parseTitle(name); parts && parts->clickLoop) continue;
        count += visit(nameElement, name, ranges[index]);
    }
    return count;
}

}  // namespace

SongTitleFields SongTitleFields::current(const UserDefaults& defaults)
{
    const bool tempoAndTime = defaults.boolValue(SetTitles::kTempoAndTimeKey).value_or(false);
    SongTitleFields fields;
    fields.artist = defaults.boolValue(SetTitles::kArtistKey).value_or(true);
    fields.key = defaults.boolValue(SetTitles::kKeyKey).value_or(true);
    // Tempo and time each fall back to the combined setting when they have no value of their own,
    // and are off when that is missing too; artist and key are on by default.
    fields.tempo = defaults.boolValue(SetTitles::kTempoKey).value_or(tempoAndTime);
    fields.time = defaults.boolValue(SetTitles::kTimeKey).value_or(tempoAndTime);
    return fields;
}

void SongTitleFields::save(UserDefaults& defaults) const
{
    // The combined setting is not written. Once tempo and time are stored separately, `current` no
    // longer consults it.
    defaults.set(SetTitles::kArtistKey, artist);
    defaults.set(SetTitles::kKeyKey, key);
    defaults.set(SetTitles::kTempoKey, tempo);
    defaults.set(SetTitles::kTimeKey, time);
}

namespace SetTitles {

// Takes the group from the first "{" to the last "}", so inner braces stay part of the fields.
// "Song {Band / Key: Am / Live}" gives the title "Song", the artist "Band", the key "Am" and the
// extra "Live". Without a closed group there is no result.
std::optional<TitleParts> parseTitle(std::string_view name)
{
    const size_t open = name.find('{');
    const size_t close = name.rfind('}');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;

    TitleParts parts;
    parts.title = std::string(Text::trimBlanks(name.substr(0, open)));
    // Kept untrimmed, because writeTitles appends it directly after the new group.
    parts.trailing = std::string(name.substr(close + 1));

    bool keyMet = false;
    bool unlabelledMet = false;
    for (const std::string_view rawField : splitFields(name.substr(open + 1, close - open - 1))) {
        const std::string field = std::string(Text::trimBlanks(rawField));
        if (field.empty()) continue;
        const std::string lowered = Text::lower(field);
        // Tempo and time are discarded: they are worked out afresh from the set, so an old value
        // never survives a rewrite.
        if (lowered.starts_with("tempo:") || lowered.starts_with("time:")) continue;
        if (lowered == "click loop") {
            parts.clickLoop = true;
            continue;
        }
        if (lowered.starts_with("key:")) {
            // Drop the label by characters: its letters may be any case.
            const std::u32string points = Text::codePoints(field);
            parts.key = std::string(Text::trimBlanks(Text::fromCodePoints(std::u32string_view(points).substr(4))));
            keyMet = true;
            continue;
        }
        // An unlabelled field is the artist only if it is the first one and stands before the key
        // and the click loop mark. In "{Key: Am / Live}", "Live" is therefore an extra and not an
        // artist.
        if (!unlabelledMet && !keyMet && !parts.clickLoop)
            parts.artist = field;
        else
            parts.extra.push_back(field);
        unlabelledMet = true;
    }
    // A bare "Key:" counts as no key, which lets writeTitles fill in the song's.
    if (parts.key && parts.key->empty()) parts.key.reset();
    return parts;
}

// Writes the fields in an order parseTitle can read back: the artist has to precede the key, or it
// would return as an extra. With nothing to show the result is "{}", whose brace still marks the
// locator as a title.
std::string composeFields(const FieldValues& values, const SongTitleFields& fields)
{
    std::vector<std::string> parts;
    if (values.clickLoop) {
        parts.emplace_back("Click loop");
    } else if (fields.artist && values.artist) {
        if (std::string artist = std::string(Text::trimBlanks(*values.artist)); !artist.empty()) parts.push_back(std::move(artist));
    }
    // Extras are written whatever the settings say, since they are text this code has no other
    // source for.
    for (const std::string& extra : values.extra) parts.push_back(extra);
    // A click loop shows its key even when keys are switched off for songs.
    if (values.key && (values.clickLoop || fields.key)) {
        if (const std::string key = std::string(Text::trimBlanks(*values.key)); !key.empty()) parts.push_back("Key: " + key);
    }
    if (values.tempo && fields.tempo && *values.tempo > 0) parts.push_back("Tempo: " + tempoText(*values.tempo) + " BPM");
    if (values.time && fields.time)
        parts.push_back("Time: " + std::to_string(values.time->first) + "/" + std::to_string(values.time->second));

    std::string group = "{";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) group += " / ";
        group += parts[i];
    }
    return group + "}";
}

bool isTitleLocatorName(std::string_view name)
{
    // A name that opens with ">" is no title, even if it contains a brace.
    return !name.starts_with('>') && name.find('{') != std::string_view::npos;
}

// Makes typed text fit to stand before the brace group. A brace in it would be taken for the start
// of the fields, and a leading ">" would stop isTitleLocatorName from recognising the locator.
// Trimming after each ">" turns "> > Song" into "Song"; blank text comes out empty.
std::string cleanTitle(std::string_view text)
{
    std::string cleaned(text);
    std::replace(cleaned.begin(), cleaned.end(), '{', '(');
    std::replace(cleaned.begin(), cleaned.end(), '}', ')');
    cleaned = std::string(Text::trimBlanks(cleaned));
    while (cleaned.starts_with('>')) cleaned = std::string(Text::trimBlanks(std::string_view(cleaned).substr(1)));
    return cleaned;
}

bool laneMatchesTitle(const UserDefaults& defaults)
{
    return defaults.boolValue(kLaneMatchesTitleKey).value_or(true);
}

bool tagsInTitles(const UserDefaults& defaults) { return defaults.boolValue(kTagsKey).value_or(true); }

// A missing or unreadable time counts as beat 0.
double locatorPosition(pugi::xml_node locator)
{
    const auto time = XMLElement::valueAtPath(locator, "Time");
    return time ? music::parseNumber(*time).value_or(0) : 0;
}

std::vector<pugi::xml_node> titleLocators(pugi::xml_node root)
{
    const pugi::xml_node list =
        XMLElement::elementAtPath(XMLElement::firstChildNamed(root, "LiveSet"), "Locators/Locators");
    if (!list) return {};
    std::vector<std::pair<double, pugi::xml_node>> found;
    for (const pugi::xml_node locator : XMLElement::childrenNamed(list, "Locator"))
        if (isTitleLocatorName(XMLElement::valueAtPath(locator, "Name").value_or("")))
            found.emplace_back(locatorPosition(locator), locator);
    // Locators may be stored in any order, while songRanges and the matching of songs need them by
    // position. The stable sort keeps those on the same beat in document order.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<pugi::xml_node> result;
    result.reserve(found.size());
    for (const auto& entry : found) result.push_back(entry.second);
    return result;
}

// Expects locators already sorted by position. The first range is open towards the front and the
// last towards the end, so clips before the first title belong to the first song: titles at 16 and
// 64 give (lowest, 64) and (64, max).
std::vector<std::pair<double, double>> songRanges(const std::vector<pugi::xml_node>& titleLocators)
{
    std::vector<std::pair<double, double>> ranges;
    const size_t count = titleLocators.size();
    for (size_t i = 0; i < count; ++i) {
        const double start = i == 0 ? std::numeric_limits<double>::lowest() : locatorPosition(titleLocators[i]);
        const double end = i + 1 < count ? locatorPosition(titleLocators[i + 1]) : std::numeric_limits<double>::max();
        ranges.emplace_back(start, end);
    }
    return ranges;
}

std::string applyColor(std::string_view text, const std::optional<std::string>& color)
{
    // An unknown colour leaves the text as it is, whereas no colour at all goes on and removes the
    // one present.
    if (color && !LibraryScanner::ableSetColors().contains(Text::lower(std::string(Text::trimBlanks(*color))))) return std::string(text);
    const auto tags = LibraryScanner::splitTags(text);
    const auto attributes = LibraryScanner::splitAttributes(tags.rest);
    // The parts are put together in a fixed order: title, new colour, remaining attributes, tags.
    // The old colour is dropped along the way, so there is never a second one beside the new.
    std::vector<std::string> words{attributes.rest};
    if (color) words.push_back("[" + *color + "]");
    for (const std::string& attribute : attributes.attributes)
        if (!LibraryScanner::isColorAttribute(attribute)) words.push_back(attribute);
    for (const std::string& tag : tags.tags) words.push_back("#" + tag);
    return joinWords(words);
}

bool hasColorAttribute(std::string_view text)
{
    const auto attributes = LibraryScanner::splitAttributes(LibraryScanner::splitTags(text).rest);
    return std::any_of(attributes.attributes.begin(), attributes.attributes.end(),
                       [](const std::string& attribute) { return LibraryScanner::isColorAttribute(attribute); });
}

int untagLaneClips(pugi::xml_node root, double start, double end)
{
    return detail::renameLaneClips(root, start, end,
                           [](const std::string& name) { return LibraryScanner::splitTags(name).rest; });
}

// Recolours each song's lane clips and its title. A title gains the colour even if it had none,
// unlike a lane clip, where one is only replaced or removed. The result adds up changed clips and
// changed titles.
int syncTitleLanes(pugi::xml_node root, const std::optional<std::string>& color)
{
    if (!root) throw ALSMerger::MergeError::badDocument();
    return forEachSongTitle(root, [&](pugi::xml_node nameElement, const std::string& name, std::pair<double, double> range) {
        int count = recolorLaneClips(root, color, range.first, range.second);
        const size_t brace = name.find('{');
        if (brace == std::string::npos) return count;
        const std::string head = Text::trimHorizontal(std::string_view(name).substr(0, brace));
        if (head.empty()) return count;
        const std::string colored = applyColor(head, color);
        if (!detail::nameChanged(head, colored)) return count;
        // Only the head is rebuilt; everything from the brace on goes back unchanged.
        XMLElement::setAttributeValue(nameElement, "Value", colored + " " + name.substr(brace));
        return count + 1;
    });
}

int writeTitles(pugi::xml_node root, const WriteTitlesOptions& options)
{
    const SongTitleFields& fields = options.fields;
    std::optional<TempoMap> tempoMap;
    std::vector<liveset::TimeSignatureEvent> meterEvents;
    // The tempo and meter events are read only if one of the two is to be shown.
    if (fields.tempo || fields.time) {
        if (auto points = liveset::tempoEvents(root); !points.empty())
            tempoMap = TempoMap::make(std::move(points), TempoMap::fallbackBPM);
        meterEvents = liveset::timeSignatureEvents(root);
    }

    // Holds the indices of the songs not yet matched. A match takes its index out, so two songs
    // with the same title go to two locators in list order and do not both fill the first.
    std::vector<size_t> pool(options.songs.size());
    for (size_t i = 0; i < pool.size(); ++i) pool[i] = i;

    const std::vector<pugi::xml_node> locators = titleLocators(root);
    const std::vector<std::pair<double, double>> ranges = songRanges(locators);
    int count = 0;
    for (size_t index = 0; index < locators.size(); ++index) {
        const pugi::xml_node locator = locators[index];
        const std::string name = XMLElement::valueAtPath(locator, "Name").value_or("");
        const auto parts = parseTitle(name);
        if (!parts) continue;

        std::string title = parts->title;
        // Tempo and time start out empty and are set below only if they are shown, so switching a
        // field off also removes it from existing titles.
        FieldValues values{parts->artist, parts->key, std::nullopt, std::nullopt, parts->clickLoop, parts->extra};
        bool removeTags = false;
        if (!parts->clickLoop) {
            const std::string key = matchKey(title);
            const auto match = std::find_if(pool.begin(), pool.end(),
                                            [&](size_t song) { return matchKey(options.songs[song].title) == key; });
            if (match != pool.end()) {
                const size_t song = *match;
                pool.erase(match);
                const SongEntry& entry = options.songs[song];
                // Artist and key already in the title win over the song's; the song only fills
                // what is missing.
                if (!values.artist) values.artist = entry.artist;
                if (!values.key) values.key = entry.key;
                // A song without an entry in `colors` keeps its colour, and an empty string
                // removes it.
                if (const auto color = options.colors.find(song); color != options.colors.end())
                    title = applyColor(title, color->second.empty() ? std::nullopt : std::optional(color->second));
                removeTags = options.untaggedSongs.contains(song) || !options.tagsInTitles;
            } else {
                // A title that matches no song follows the general tag setting alone.
                removeTags = !options.tagsInTitles;
            }
        }
        if (removeTags) {
            title = LibraryScanner::splitTags(title).rest;
            // These clips count towards the result even if the title itself stays the same, so the
            // caller still saves the document.
            if (options.laneMatchesTitle) count += untagLaneClips(root, ranges[index].first, ranges[index].second);
        }

        const double probe = locatorPosition(locator) + kProbeOffset;
        if (fields.tempo && tempoMap) {
            const auto& points = tempoMap->points();
            // The last point at or before the probe gives the tempo, with no interpolation between
            // points. With 120 at beat 0 and 90 at beat 64, a title at 32 shows 120 and one at 64
            // shows 90; a title before all points takes the first.
            double bpm = points.front().bpm;
            for (const TempoMap::Point& point : points)
                if (point.beat <= probe) bpm = point.bpm;
            values.tempo = std::max(bpm, 1.0);
        }
        if (fields.time && !meterEvents.empty()) {
            int64_t code = meterEvents.front().code;
            // Searching from the back finds the latest change at or before the title; if there is
            // none, the first event's meter stands.
            for (auto event = meterEvents.rbegin(); event != meterEvents.rend(); ++event) {
                if (event->beat <= probe) {
                    code = event->code;
                    break;
                }
            }
            const TimeSignature meter = TimeSignature::fromAbletonEncoded(code);
            values.time = std::pair{static_cast<int>(meter.numerator), static_cast<int>(meter.denominator)};
        }

        const std::string renamed = title + (title.empty() ? "" : " ") + composeFields(values, fields) + parts->trailing;
        if (!detail::nameChanged(name, renamed)) continue;
        XMLElement::setAttributeValue(XMLElement::firstChildNamed(locator, "Name"), "Value", renamed);
        ++count;
    }
    return count;
}

std::string stripTags(std::string_view text) { return LibraryScanner::splitTags(text).rest; }

std::string laneTextWithTags(std::string_view text, bool keepTags, const std::vector<std::string>& tags)
{
    if (!keepTags) return stripTags(text);
    // Text that already has tags keeps exactly those, and an empty clip name stays empty.
    if (tags.empty() || text.empty() || !LibraryScanner::splitTags(text).tags.empty()) return std::string(text);
    const bool capitals = detail::isInCapitals(std::string(text));
    std::string result(text);
    // Tags follow the case of the clip: with the tag "live", "SONG" becomes "SONG #LIVE" and
    // "Song" becomes "Song #live".
    for (const std::string& tag : tags) result += " #" + (capitals ? Text::upper(tag) : tag);
    return result;
}

int retagLaneClips(pugi::xml_node root, bool keepTags, const std::vector<std::string>& tags, double start, double end)
{
    return detail::renameLaneClips(root, start, end,
                                   [&](const std::string& name) { return laneTextWithTags(name, keepTags, tags); });
}

int recolorLaneClips(pugi::xml_node root, const std::optional<std::string>& color, double start, double end)
{
    // A colour is replaced or removed on a lane clip, never added to one.
    return detail::renameLaneClips(root, start, end, [&color](const std::string& clip) {
        return hasColorAttribute(clip) ? applyColor(clip, color) : clip;
    });
}

// Without `keepTags`, tags are stripped from each song title; with it, `tags` are added only to
// titles that have none. The lane clips in the song's range are treated the same way if
// `laneMatchesTitle` is set, and both kinds of change are counted.
int refreshTitles(pugi::xml_node root, bool keepTags, const std::vector<std::string>& tags, bool laneMatchesTitle)
{
    return forEachSongTitle(root, [&](pugi::xml_node nameElement, const std::string& name, std::pair<double, double> range) {
        int count = laneMatchesTitle ? retagLaneClips(root, keepTags, tags, range.first, range.second) : 0;
        const size_t brace = name.find('{');
        const std::string head = std::string(Text::trimBlanks(std::string_view(name).substr(0, brace)));
        std::string newHead = head;
        if (!keepTags) {
            newHead = stripTags(head);
        } else if (!tags.empty() && LibraryScanner::splitTags(head).tags.empty()) {
            std::vector<std::string> words{head};
            for (const std::string& tag : tags) words.push_back("#" + tag);
            newHead = joinWords(words);
        }
        if (!detail::nameChanged(head, newHead) || !nameElement) return count;
        const std::string rest = brace == std::string::npos ? std::string() : name.substr(brace);
        XMLElement::setAttributeValue(nameElement, "Value", newHead + (newHead.empty() ? "" : " ") + rest);
        return count + 1;
    });
}

int writeTitlesInSetFile(const std::filesystem::path& setFile, const WriteTitlesOptions& options, bool backUpFirst)
{
    ALSDocument document = ALSDocument::load(setFile);
    if (!document.root()) return 0;
    const int count = writeTitles(document.root(), options);
    if (count == 0) return 0;
    // The backup has to come before the write: up to here the changes exist only in memory and the
    // file on disk still has its old content.
    if (backUpFirst) static_cast<void>(SongBackup::ensure(setFile));
    document.write(setFile);
    return count;
}

}  // namespace SetTitles
}  // namespace selvy
