#pragma once

#include <filesystem>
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
struct SetItem;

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
/// attributes and the #tags kept after it. A colour that is not one of the colour words is
/// refused and the text comes back unchanged: a later pass would not recognise "[word]" as a
/// colour and would add the colour once more on every rewrite.
std::string applyColor(std::string_view text, const std::optional<std::string>& color);
/// True when the text has an attribute that names a colour.
bool hasColorAttribute(std::string_view text);

/// The text without its #tags.
std::string stripTags(std::string_view text);

/// The name a title-lane clip takes when the song's tags change: without tags when `keepTags`
/// is off; otherwise unchanged when there are no tags to add, the text is empty or already
/// holds tags, else the text followed by "#tag" for each (upper-cased for a name in capitals).
std::string laneTextWithTags(std::string_view text, bool keepTags, const std::vector<std::string>& tags);

/// Puts the song's tags (words without "#") into every title head that has none, or takes them
/// out when `keepTags` is off; click loops are left alone. With `laneMatchesTitle` the title-lane
/// clips follow (`retagLaneClips`). Returns the number of names changed.
int refreshTitles(pugi::xml_node root, bool keepTags, const std::vector<std::string>& tags, bool laneMatchesTitle);

/// `laneTextWithTags` on the title-lane clips in [start - 0.001, end - 0.001); returns the count.
int retagLaneClips(pugi::xml_node root, bool keepTags, const std::vector<std::string>& tags, double start, double end);

/// `applyColor` on the title-lane clips in [start - 0.001, end - 0.001) that already name a
/// colour; a clip without one is left alone. Returns the count.
int recolorLaneClips(pugi::xml_node root, const std::optional<std::string>& color, double start, double end);

/// Opens the set file, runs `writeTitles` and saves it atomically when a name changed; with
/// `backUpFirst` (a finished song's set) its ".als.bak" is made first and a failed backup
/// stops the rewrite. Returns the count; 0 without saving when the document has no root.
/// Throws the read, parse, backup and write errors; the file is then unchanged.
int writeTitlesInSetFile(const std::filesystem::path& setFile, const WriteTitlesOptions& options, bool backUpFirst = false);

// ---- Title overrides -----------------------------------------------------------------------

/// The part of a locator name before its brace group, trimmed of blanks and tabs; the first
/// non-empty run between "{" signs when the name begins with "{"; the whole name trimmed when
/// it holds no "{".
std::string locatorHead(std::string_view name);

/// The text before the last " - " of a group track's name, trimmed; the whole name trimmed
/// when it holds none.
std::string groupBaseName(std::string_view name);

/// The top-level group track whose base name (`groupBaseName`, lower-cased) begins the title
/// head, longest first, not yet in `claimed`: tried as written, then without tags, then without
/// tags and attributes. Empty when none qualifies.
pugi::xml_node findGroupTrack(std::string_view head, pugi::xml_node root, const std::set<pugi::xml_node>& claimed);

/// Gives each set-list item with a title override its new title in the set file: its title
/// locator (kept attributes and brace group after it), its title-lane clips and its group
/// track ("override - tail"). Items are matched to title locators in order by title, else by
/// their place when the set has one title per item. Saves atomically when an override was
/// applied. Throws the read, parse and write errors; the file is then unchanged.
void applyToSetFile(const std::filesystem::path& setFile, const std::vector<SetItem>& items);

}  // namespace SetTitles
}  // namespace selvy
