#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

/// Reading song names: the folder grammar, the stem-source grammar, tags ("#word"),
/// attributes ("[red]", "[nosong]", "[3:45]", "[.intro]") and key text. Every operation is a
/// pure function of its arguments, safe on any thread, and never throws.
namespace selvy::LibraryScanner {

/// What a song's name says about it. Absent values are empty strings.
struct ParsedName {
    std::string title;                    ///< never absent, possibly empty
    std::string artist;                   ///< or empty
    std::string key;                      ///< normal form ("Gmaj", "F#min") or empty
    std::string endKey;                   ///< the key the song ends in, same form, or empty
    std::string bpm;                      ///< the tempo's digits as written ("120", "87.5") or empty
    std::string timesig;                  ///< "6/8" (no spaces) or empty
    std::vector<std::string> tags;        ///< tag words without "#"
    std::vector<std::string> attributes;  ///< attribute groups with their brackets

    bool operator==(const ParsedName&) const = default;
};

// ---- Tags, attributes and key text -------------------------------------------------------

/// A name without its tags, and the tag words in the order written. A name made only of
/// tags comes back whole (with its tags), so the rest is empty only for an empty name.
struct TagSplit {
    std::string rest;
    std::vector<std::string> tags;
};
/// See `TagSplit`. "C# Blues", "Song#1" and "Song # 1" hold no tags.
TagSplit splitTags(std::string_view text);

/// A name without its attribute groups, and the groups (brackets included) in the order
/// written. A name made only of attributes comes back whole with no attributes.
struct AttributeSplit {
    std::string rest;
    std::vector<std::string> attributes;
};
/// See `AttributeSplit`. Bracket groups that are no attribute ("[Live]") stay in the rest.
AttributeSplit splitAttributes(std::string_view text);

/// True when the inside of a bracket group (brackets removed) is an attribute: a colour
/// name, "nosong", a duration such as "3:45", or "." and a word such as ".intro".
bool isAttributeText(std::string_view inside);

/// The 18 lower-case colour names AbleSet knows ("gray" … "rose").
const std::unordered_set<std::string>& ableSetColors();

/// The colour of the name's first colour attribute, lower-cased without brackets ("red");
/// absent when it has none.
std::optional<std::string> titleColor(std::string_view name);

/// True when the group's inside (first and last character dropped, trimmed, lower-cased)
/// is a colour name.
bool isColorAttribute(std::string_view attribute);

/// The name without its tags and attributes.
std::string bareTitle(std::string_view name);

/// Key text in normal form: root "A"–"G", accidental "", "#" or "b", then "maj" or "min"
/// ("F# minor" gives "F#min"). The argument comes back unchanged when it does not begin
/// with a note letter or names no mode this system reads ("H", "120", "Cdim", "EB").
std::string normalizeKey(std::string_view text);

/// True when the word is one key ("G", "Ebm", "F#min", "Dm7"). Only a lower-case "b" is
/// read as a flat, as `normalizeKey` reads it.
bool isKeyToken(std::string_view word);

/// True when the field is one key or several keys joined by "-" ("Bb-Ebm").
bool isKeyField(std::string_view field);

/// True when the lower-case letters after root and accidental mean minor: they begin with
/// "min", are exactly "mi", or are one or more "m". False for no letters.
bool isMinorSuffix(std::string_view letters);

// ---- Song names --------------------------------------------------------------------------

/// Reads the folder grammar "Title - Artist | Key | 120 BPM | 4:4"; fields may come in any
/// order after the title. Always gives a title; tags and attributes stay empty.
ParsedName parseName(std::string_view name);

/// Reads the stem-source grammar "Title - Artist - Key - 68 bpm 6:8". Absent when the name
/// contains "|" or does not end in a tempo.
std::optional<ParsedName> parseMultiTracksName(std::string_view name);

/// Takes tags and attributes off any name, then reads the rest with the parser that fits.
ParsedName parseAnyName(std::string_view name);

/// The title without a leading track number ("01 ", "3. ", "007 - ", "99 ") and trailing copy
/// marks ("(copy 2)", "(1)", " Project", " copy"). Never empty unless the name is blank.
std::string cleanedTitle(std::string_view name);

/// How much a name tells about its song: 0 for generic or numeric names, else 1 (a bare
/// title) to 6 (artist, key, tempo and meter).
int nameScore(std::string_view name);

/// The key a folder name names, in normal form; absent when it names none.
std::optional<std::string> folderKey(std::string_view name);

/// The key named by the innermost path component that names one; absent when none does.
std::optional<std::string> folderKeyFromPath(std::string_view path);

}  // namespace selvy::LibraryScanner
