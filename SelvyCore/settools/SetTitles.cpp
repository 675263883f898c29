/*
 * Reads and writes song title locators, whose names carry fields in braces, as in "Song {Band /
 * Key: G}". `parseTitle` takes such a name apart and `composeFields` builds the brace group, with
 * `SongTitleFields` holding the user's choice of what to show. Tempo and time travel one way:
 * parsing drops them and composing writes them from the values it is given. `titleLocators` finds
 * the titles in time order, which `songRanges` relies on to turn them into adjoining spans.
 */
#include "settools/SetTitles.h"

#include "foundation/NumberFormat.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "liveset/SetNumbers.h"
#include "liveset/XMLElement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace selvy {

namespace {

// Trims spaces and tabs only; line breaks and other white space stay. Text made of blanks alone
// gives an empty string.
std::string trimBlanks(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// The blanks belong to the separator, so "AC/DC" stays one field. Empty fields are kept for the
// caller to skip, and text without a separator gives one field. The views point into `text`, which
// must outlive them.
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

// Rounding comes before the test for a whole number, so 128.004 becomes 128 and is passed on
// whole, while 92.456 becomes 92.46.
std::string tempoText(double tempo)
{
    const double hundredths = std::round(tempo * 100) / 100;  // std::round takes halves away from zero
    if (hundredths == std::round(hundredths)) return NumberFormat::shortestTrimmed(std::round(hundredths));
    return NumberFormat::shortestTrimmed(hundredths);
}

}  // namespace

// Tempo and time each fall back to the combined switch only when they have no value of their own.
// With the combined switch on and tempo stored as off, time is shown and tempo is not. Artist and
// key are on unless stored otherwise.
SongTitleFields SongTitleFields::current(const UserDefaults& defaults)
{
    const bool tempoAndTime = defaults.boolValue(SetTitles::kTempoAndTimeKey).value_or(false);
    SongTitleFields fields;
    fields.artist = defaults.boolValue(SetTitles::kArtistKey).value_or(true);
    fields.key = defaults.boolValue(SetTitles::kKeyKey).value_or(true);
    fields.tempo = defaults.boolValue(SetTitles::kTempoKey).value_or(tempoAndTime);
    fields.time = defaults.boolValue(SetTitles::kTimeKey).value_or(tempoAndTime);
    return fields;
}

// Writes the four separate switches and leaves the combined one alone; `current` then has no need
// of its fallback.
void SongTitleFields::save(UserDefaults& defaults) const
{
    defaults.set(SetTitles::kArtistKey, artist);
    defaults.set(SetTitles::kKeyKey, key);
    defaults.set(SetTitles::kTempoKey, tempo);
    defaults.set(SetTitles::kTimeKey, time);
}

namespace SetTitles {

std::optional<TitleParts> parseTitle(std::string_view name)
{
    // The group runs from the first opening brace to the last closing one, so braces in between
    // belong to the fields. A name with either brace missing, or with its last "}" before its
    // first "{", is no title.
    const size_t open = name.find('{');
    const size_t close = name.rfind('}');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;

    TitleParts parts;
    parts.title = trimBlanks(name.substr(0, open));
    // Kept exactly as written, blanks included, unlike the title.
    parts.trailing = std::string(name.substr(close + 1));

    bool keyMet = false;
    bool unlabelledMet = false;
    for (const std::string_view rawField : splitFields(name.substr(open + 1, close - open - 1))) {
        const std::string field = trimBlanks(rawField);
        // An empty group "{}" splits into one empty field, which is dropped here.
        if (field.empty()) continue;
        const std::string lowered = Text::lower(field);
        // Dropped rather than kept as extras; otherwise a recomposed name would hold the old
        // values beside the new ones.
        if (lowered.starts_with("tempo:") || lowered.starts_with("time:")) continue;
        if (lowered == "click loop") {
            parts.clickLoop = true;
            continue;
        }
        if (lowered.starts_with("key:")) {
            // Drop the label by characters: its letters may be any case.
            const std::u32string points = Text::codePoints(field);
            // Four code points cover "key:", so "Key: Am" leaves "Am". A later key field replaces
            // an earlier one.
            parts.key = trimBlanks(Text::fromCodePoints(std::u32string_view(points).substr(4)));
            keyMet = true;
            continue;
        }
        // Only the first unlabelled field can be the artist, and only ahead of any key or click
        // loop mark. "{Band / Live / Key: G}" gives artist "Band" and extra "Live", while "{Key: G
        // / Live}" gives no artist and the extra "Live".
        if (!unlabelledMet && !keyMet && !parts.clickLoop)
            parts.artist = field;
        else
            parts.extra.push_back(field);
        unlabelledMet = true;
    }
    // A bare "Key:" counts as no key, though it has already kept later fields from becoming the
    // artist.
    if (parts.key && parts.key->empty()) parts.key.reset();
    return parts;
}

// The order of fields is fixed here, with artist or click loop first as `parseTitle` expects. With
// nothing to show the result is "{}", whose brace still marks the name as a title.
std::string composeFields(const FieldValues& values, const SongTitleFields& fields)
{
    std::vector<std::string> parts;
    if (values.clickLoop) {
        parts.emplace_back("Click loop");
    } else if (fields.artist && values.artist) {
        if (std::string artist = trimBlanks(*values.artist); !artist.empty()) parts.push_back(std::move(artist));
    }
    for (const std::string& extra : values.extra) parts.push_back(extra);
    // A click loop shows its key even when the user has switched keys off.
    if (values.key && (values.clickLoop || fields.key)) {
        if (const std::string key = trimBlanks(*values.key); !key.empty()) parts.push_back("Key: " + key);
    }
    // The test above zero also drops a tempo that is not a number.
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

// A closing brace is not required here, so a name can pass this test and still give nothing in
// `parseTitle`.
bool isTitleLocatorName(std::string_view name)
{
    return !name.starts_with('>') && name.find('{') != std::string_view::npos;
}

// Makes text fit to stand before the brace group: a brace in it would start the group too early,
// and a leading ">" would make `isTitleLocatorName` refuse the name. "> > A {live}" becomes "A
// (live)".
std::string cleanTitle(std::string_view text)
{
    std::string cleaned(text);
    std::replace(cleaned.begin(), cleaned.end(), '{', '(');
    std::replace(cleaned.begin(), cleaned.end(), '}', ')');
    cleaned = trimBlanks(cleaned);
    while (cleaned.starts_with('>')) cleaned = trimBlanks(std::string_view(cleaned).substr(1));
    return cleaned;
}

bool laneMatchesTitle(const UserDefaults& defaults)
{
    return defaults.boolValue(kLaneMatchesTitleKey).value_or(true);
}

bool tagsInTitles(const UserDefaults& defaults) { return defaults.boolValue(kTagsKey).value_or(true); }

// A missing or unreadable time counts as 0, so such a locator sorts among those at the beginning.
double locatorPosition(pugi::xml_node locator)
{
    const auto time = XMLElement::valueAtPath(locator, "Time");
    return time ? TemplateSongBuilder::parseNumber(*time).value_or(0) : 0;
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
    // Document order need not be time order. Only positions are compared, so locators at the same
    // time keep their document order.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<pugi::xml_node> result;
    result.reserve(found.size());
    for (const auto& entry : found) result.push_back(entry.second);
    return result;
}

// The locators must be sorted by position. Each range ends where the next begins, and the outer
// two are open-ended: locators at 8, 64 and 128 give lowest–64, 64–128 and 128–max. Whatever lies
// before the first title thus belongs to the first song. No locators give no ranges.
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

}  // namespace SetTitles
}  // namespace selvy
