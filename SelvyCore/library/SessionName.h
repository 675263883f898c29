#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// A set's session name (its file name without extension and trailing tags: the song's short
/// name, "Morning Light - NC") and the tag grammar of the library: tag lists are held without
/// "#", kept in order, letter case kept, duplicates judged without case. Pure functions apart
/// from reading the artist-initials store of `userLibrary`; safe on any thread; never throw.
namespace selvy::SessionName {

/// The session name of a set file: the short name its song folder (or project folder)
/// prescribes when the file name carries it in any letter case, else the file's base name
/// without trailing tags.
std::string shortForSet(const std::filesystem::path& setFile, const std::filesystem::path& userLibrary);

/// The short name a canonical song folder ("Title - Artist | Key | 72 BPM | 4/4") prescribes,
/// "/" made "_"; absent for a name without " | " or without a title.
std::optional<std::string> shortForSongFolder(std::string_view folderName, const std::filesystem::path& userLibrary);

/// The tags written in the set's file name after its session name.
std::vector<std::string> fileTags(const std::filesystem::path& setFile, const std::filesystem::path& userLibrary);

/// A name with its trailing "#tag" words taken off; the tags in the order written.
struct TrailingTags {
    std::string rest;
    std::vector<std::string> tags;
};
/// See `TrailingTags`. Words are split at " "; "Song #x y" keeps its "#x". The rest is
/// empty when every word is a tag.
TrailingTags stripTrailingTags(std::string_view text);

/// A clean tag list: entries split at white space, line breaks and ","; "#" removed; "/" and
/// ":" made "_"; leading characters other than letters, digits and "_" dropped; empty pieces
/// and later case-insensitive duplicates dropped.
std::vector<std::string> clean(const std::vector<std::string>& entries);

/// Tags typed by a user ("#rock #Rock, #pop" gives rock, pop).
std::vector<std::string> parseTags(std::string_view text);

/// The clean list of all lists, in order.
std::vector<std::string> merge(const std::vector<std::vector<std::string>>& lists);

/// The tags not in `remove` (compared without case), in order and spelling.
std::vector<std::string> without(const std::vector<std::string>& tags, const std::vector<std::string>& remove);

/// "#a #b"; the empty text for no tags. The list is shown as given, not cleaned.
std::string display(const std::vector<std::string>& tags);

}  // namespace selvy::SessionName
