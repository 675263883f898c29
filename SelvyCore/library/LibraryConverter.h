#pragma once

#include "liveset/OpenSet.h"

#include <cstddef>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

/// A song's naming data and the names made from it: the song folder's name
/// ("Title - Artist | Key | 120 BPM | 4:4") and the short name ("Title - NC") that sets and
/// project folders carry. Pure functions apart from `shortName`/`artistInitial` (which read
/// the artist-initials store) and `inspect` (which reads a set); safe on any thread.
namespace selvy::LibraryConverter {

/// What a song is called and how it goes.
struct Meta {
    std::string title{};
    std::string artist{};   ///< may be empty
    std::string key{};      ///< normally "Dbmin", "Gmaj"; may be empty
    double bpm = 0;
    std::string timeSig{};  ///< normally "6:8"

    bool operator==(const Meta&) const = default;
};

/// A Meta could not be read from JSON: a key is missing or holds the wrong type.
class MetaDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// {"title", "artist", "key", "bpm" (a number), "timeSig"}; all five keys written.
void to_json(nlohmann::json& json, const Meta& meta);
/// Reads all five keys; throws `MetaDecodeError` when one is missing or mistyped.
void from_json(const nlohmann::json& json, Meta& meta);

/// The song folder's name: title, " - " and the artist (left out when blank), " | " key,
/// " | " `bpmString` " BPM | ", then the meter. Always one valid path component: a meter's
/// "/" becomes ":", any other "/" becomes "_", control characters become spaces, and title and artist are shortened (at character
/// boundaries) so that the name fits 255 bytes.
std::string folderName(const Meta& meta);
/// How many bytes `folderName` would give before shortening anything: more than 255 means the
/// name written loses part of the title or artist.
size_t fullFolderNameBytes(const Meta& meta);

/// The title, then " - " and the artist's initials (`artistInitial`) when there are any.
/// `userLibrary` is the Ableton User Library that holds the initials store.
std::string shortName(const Meta& meta, const std::filesystem::path& userLibrary);

/// A tempo rounded to two decimals: "120", "87.5", "92.25"; "nan"/"inf" for non-numbers.
std::string bpmString(double bpm);

/// The first character of every word, upper-cased, "&" kept: "North Choir" gives "NC".
/// Words are separated by spaces and tabs only. Empty for a blank name.
std::string derivedArtistInitial(std::string_view artist);

/// The initials stored for the artist in the User Library, else `derivedArtistInitial`.
std::string artistInitial(std::string_view artist, const std::filesystem::path& userLibrary);

/// Every "/" replaced by "_", then trimmed of horizontal white space.
std::string sanitize(std::string_view text);

/// True for a title that names no song because nothing in it shows (`Text::showsNothing`):
/// white space, controls, zero-width and other invisible characters, blank fillers and
/// combining marks with nothing to sit on. Builds and renames refuse such a title; the library
/// would list the song under a title nobody can read.
bool isBlankTitle(std::string_view title);

/// One sentence for each of the title, artist and key (in that order) that the library would
/// not read back from the song folder's name made of `meta` as it was given: a "|" in any of
/// them parts the name's fields, and in the title a hyphen with a blank beside it (or one that
/// ends the title before the artist) is read as the start of the artist ("Hymn - Reprise" would
/// come back as "Hymn" by "Reprise"). A title that begins with "." is named too: the song
/// folder, set, backup and card named from it would be hidden files, which neither the library
/// nor a rename of the song sees. Each sentence names the value and what to write instead.
/// Empty when the name reads back as given. Builds and renames refuse what it names.
std::vector<std::string> readBackProblems(const Meta& meta);

/// Every "_" replaced by "/".
std::string displayTitle(std::string_view text);

/// The naming data of a downloaded song's set: title, key and tempo from the name of the
/// folder holding the set, the meter from the set's master track, the artist empty. Never
/// fails: the meter is "4:4" when the set cannot be read, the tempo 120 when the name has none.
Meta inspect(const std::filesystem::path& setFile);
/// `inspect` of a set already open.
Meta inspect(const SetView& set);

}  // namespace selvy::LibraryConverter
