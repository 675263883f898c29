#pragma once

#include <map>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace selvy {

class UserDefaults;

/// Which fields a composed title's brace group carries.
struct SongTitleFields {
    bool artist = true;
    bool key = true;
    bool tempo = false;
    bool time = false;

    bool operator==(const SongTitleFields&) const = default;

    /// The user's choice in `defaults` ("titles.artist", "titles.key", "titles.tempo",
    /// "titles.time"); a key without a Boolean takes its default: artist and key on, tempo
    /// and time following "titles.tempoAndTime" (off when that is absent too).
    static SongTitleFields current(const UserDefaults& defaults);
    /// Stores the four choices as Booleans. Throws what the store throws on a failed write.
    void save(UserDefaults& defaults) const;
    /// False exactly when only the key (and maybe the artist) is shown: an older companion
    /// reads no other title.
    bool needsNewerCompanion() const { return !(key && !tempo && !time); }
};

/// Song titles: the title-locator grammar ("Title {Artist / Key: A / Tempo: 72 BPM / Time: 4/4}"),
/// its composition, and the title locators of a set. Stateless.
namespace SetTitles {

inline constexpr std::string_view kArtistKey = "titles.artist";
inline constexpr std::string_view kKeyKey = "titles.key";
inline constexpr std::string_view kTempoKey = "titles.tempo";
inline constexpr std::string_view kTimeKey = "titles.time";
inline constexpr std::string_view kTempoAndTimeKey = "titles.tempoAndTime";
inline constexpr std::string_view kTagsKey = "titles.tags";
inline constexpr std::string_view kLaneMatchesTitleKey = "titles.laneMatchesTitle";

/// The core library's version as the companion application compares it.
inline constexpr std::string_view selvyCoreVersion = "1.4.0";

/// One parsed title name.
struct TitleParts {
    std::string title;                 ///< text before the brace group, trimmed of blanks and tabs
    bool clickLoop = false;            ///< a "click loop" field (any case) is present
    std::optional<std::string> artist; ///< the first unlabelled field when nothing else came before it
    std::optional<std::string> key;    ///< the last "Key:" field's text; absent when empty
    std::vector<std::string> extra;    ///< the other unlabelled fields, in order
    std::string trailing;              ///< everything after the last "}", untouched

    bool operator==(const TitleParts&) const = default;
};

/// The values a composed brace group may show.
struct FieldValues {
    std::optional<std::string> artist;
    std::optional<std::string> key;
    std::optional<double> tempo;                ///< beats per minute
    std::optional<std::pair<int, int>> time;    ///< numerator, denominator
    bool clickLoop = false;
    std::vector<std::string> extra;
};

/// The parts of a title name; absent when it has no "{" before its last "}".
std::optional<TitleParts> parseTitle(std::string_view name);
/// The brace group for the values under the chosen fields: "{A / Key: B / Tempo: 72 BPM /
/// Time: 4/4}", "{}" when nothing is shown. A click loop shows "Click loop" and its key always.
std::string composeFields(const FieldValues& values, const SongTitleFields& fields);
/// True when the name does not begin with ">" and contains "{".
bool isTitleLocatorName(std::string_view name);
/// Free text made safe as a title: braces become parentheses, blanks trimmed, leading ">"
/// markers dropped.
std::string cleanTitle(std::string_view text);

/// The stored "titles.laneMatchesTitle"; true when no Boolean is stored.
bool laneMatchesTitle(const UserDefaults& defaults);
/// The stored "titles.tags"; true when no Boolean is stored.
bool tagsInTitles(const UserDefaults& defaults);

/// The title locators of a set (`root` holds `LiveSet`), by position; empty when the
/// `LiveSet` › `Locators` › `Locators` list is missing.
std::vector<pugi::xml_node> titleLocators(pugi::xml_node root);
/// A locator's `Time` in beats; 0 when missing or not a number.
double locatorPosition(pugi::xml_node locator);
/// (start, end) of the song each title locator opens: up to the next title, the first from
/// the lowest and the last to the highest finite double.
std::vector<std::pair<double, double>> songRanges(const std::vector<pugi::xml_node>& titleLocators);

/// One song of a set list as title locators are matched to it.
struct SongEntry {
    std::string title;                 ///< the song's name with its attribute text
    std::optional<std::string> artist;
    std::optional<std::string> key;    ///< key text as the set list plays it
    bool operator==(const SongEntry&) const = default;
};

/// What `writeTitles` writes. Callers without a song list leave `songs`, `untaggedSongs` and
/// `colors` empty, so that only the names already in the set and its automation feed it.
struct WriteTitlesOptions {
    SongTitleFields fields;
    std::vector<SongEntry> songs;            ///< lends artist and key to matching titles
    bool tagsInTitles = true;                ///< false: every title but click loops loses its #tags
    std::set<size_t> untaggedSongs;          ///< songs (indices into `songs`) whose titles lose their #tags
    bool laneMatchesTitle = true;            ///< removed tags also leave the song's title-lane clips
    std::map<size_t, std::string> colors;    ///< song index to colour word; "" removes the colour
};

/// Rewrites every title locator of the set (`root` holds `LiveSet`): the brace group composed
/// anew under the chosen fields (tempo and meter from the set's automation at the title), the
/// artist and key lent by the matching song where the name has none, colour and tags as the
/// options say. Returns the number of locator and lane-clip names changed. Names that are no
/// title are left alone. Never throws.
int writeTitles(pugi::xml_node root, const WriteTitlesOptions& options);

/// Removes the #tags from the names of the title-lane clips ("SONG TITLE", "SONG NAME")
/// positioned in [start - 0.001, end - 0.001). Returns the number of names changed.
int untagLaneClips(pugi::xml_node root, double start, double end);

/// Gives every song of the set (`root` holds `LiveSet`; click loops left out) the colour: the
/// title locator's head and the title-lane clips that already name a colour get "[color]" in
/// place of their colour attributes (none removes them); a lane clip without one is left
/// alone. Returns the number of names changed. Throws `ALSMerger::MergeError::badDocument` for
/// an empty root.
int syncTitleLanes(pugi::xml_node root, const std::optional<std::string>& color);

/// The text with its colour attributes replaced by "[color]" (removed when absent), other
/// attributes and the #tags kept after it.
std::string applyColor(std::string_view text, const std::optional<std::string>& color);
/// True when the text has an attribute that names a colour.
bool hasColorAttribute(std::string_view text);

}  // namespace SetTitles
}  // namespace selvy
