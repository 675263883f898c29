#pragma once

#include "foundation/FolderListing.h"
#include "songcard/SongCard.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
struct Environment;
}

/// Reading and writing a set's song card where `songCardURL` puts it, the small
/// read-modify-write operations on a stored card (named arrangements, tags), and the
/// signature of the folder a song was built from. The environment locates the Cards folder.
/// Nothing here throws or shows a message: reads that fail give none or an empty value,
/// writes that fail give false and leave the card file as it was (writes are atomic).
namespace selvy::songcard {

/// The fingerprint of a download's (or stem folder's) audio: a 64-bit FNV-1a hash, in
/// lower-case hex without leading zeros, of "name:size" of each audio file (wav, aif, aiff,
/// m4a, mp3, flac, aac; hidden and "._" files left out) of the folder's "MultiTracks"
/// subfolder, else of the folder itself, sorted and joined with ";". "" when there is no
/// such file. Dates and other files do not count; listing order does not matter.
std::string sourceSignature(const std::filesystem::path& folder);

/// The time as ISO 8601 in UTC with whole seconds and "Z" ("2025-03-01T18:20:05Z").
std::string cardTimestamp(std::chrono::system_clock::time_point time);

/// The set's existing card, else where its card is written.
std::filesystem::path cardURLForWriting(const std::filesystem::path& setFile, const Environment& environment);

/// Writes the card bytes to `songCardURL` (creating its folder), then removes the set's
/// legacy and sidecar cards where they lie elsewhere. False when the write failed; nothing is
/// removed then.
bool writeSongCard(std::string_view bytes, const std::filesystem::path& setFile, const Environment& environment);

/// The set's card (`existingSongCardURL`), of any version; none when there is no card or it
/// does not decode.
std::optional<SongCard> readSongCard(const std::filesystem::path& setFile, const Environment& environment);

/// The set's card when its version is at least `minimumVersion` and its file is not older
/// than the set; none otherwise or when a date cannot be read.
std::optional<SongCard> readSongCardWithDate(const std::filesystem::path& setFile, int64_t minimumVersion,
                                             const Environment& environment);

/// The set's card of any version (`readSongCard`) and whether `readSongCardWithDate` takes it.
struct DatedSongCard {
    std::optional<SongCard> card;
    bool current = false;
};
/// Both answers from one look for the card. With `setFolder`, a whole listing of the set's
/// folder made moments ago, nothing beside the set is looked up again.
DatedSongCard readDatedSongCard(const std::filesystem::path& setFile, int64_t minimumVersion, const Environment& environment,
                                const std::vector<FolderListing::Entry>* setFolder = nullptr);

/// A card's tags, tags-in-title flag and colour.
struct CardTags {
    std::vector<std::string> tags;     ///< normalised
    bool tagsInTitle = true;
    std::optional<std::string> color;
    bool operator==(const CardTags&) const = default;
};

/// Reads only "tags", "tagsInTitle" and "color" of a card file. Any of them with a value of
/// the wrong type, a file that cannot be read or is not a JSON object gives no tags, true and
/// no colour.
CardTags readCardTags(const std::filesystem::path& cardFile);

/// Stores the arrangement in the set's card, stamped now: it replaces the first one with
/// exactly its name, else it is appended. False when there is no card, the card is older
/// than version 12 or has no song map, the name is blank, or the write fails.
bool saveArrangementToCard(const std::filesystem::path& setFile, const NamedArrangement& arrangement,
                           const Environment& environment);

/// Removes every arrangement named exactly `name` from the set's card. False (and nothing
/// written) when there is no card or no such arrangement; false when the write fails.
bool removeArrangementFromCard(const std::filesystem::path& setFile, std::string_view name, const Environment& environment);

/// The arrangements of the set's card when it is of version 12 or later; empty otherwise.
std::vector<NamedArrangement> savedArrangements(const std::filesystem::path& setFile, const Environment& environment);

/// Stores the normalised tags and the flag (the card's own, else true, when none is given) in
/// the set's card, keeping the card file's date so that the card stays exactly as current as
/// it was. True when the card holds them afterwards (also when nothing needed writing); false
/// when there is no card or the write fails.
bool writeCardTags(const std::filesystem::path& setFile, const std::vector<std::string>& tags,
                   std::optional<bool> tagsInTitle, const Environment& environment);

}  // namespace selvy::songcard
