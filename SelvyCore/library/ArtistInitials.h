#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

/// The user's own initials for artists ("North Choir" → "NoCh"), kept in
/// "artist-initials.json" in the system's folder of the Ableton User Library. Every read reads
/// the file. Safe to call from any thread; saves within the process are serialised.
namespace selvy::ArtistInitials {

/// The initials file of a User Library: "<system folder>/artist-initials.json".
std::filesystem::path file(const std::filesystem::path& userLibrary);

/// The match key of an artist: trimmed, runs of white space made one space, lower-cased.
/// Two spellings with the same key are the same artist.
std::string key(std::string_view artist);

/// Every stored artist and its initials. Empty when the file is missing or unreadable or is
/// no JSON object; members whose value is not a string are skipped, the others still count.
std::map<std::string, std::string> all(const std::filesystem::path& userLibrary);

/// The initials stored for the artist (any spelling with the same match key), trimmed;
/// absent when none are stored or they are blank.
std::optional<std::string> initials(std::string_view artist, const std::filesystem::path& userLibrary);

/// Stores the artist's initials, or removes them when `initials` is absent or blank; entries
/// of the same artist under other spellings are removed. A blank artist changes nothing.
/// Members of the file this store does not read are kept. The file is replaced atomically and
/// removed when nothing is left in it. Returns false when the file could not be written.
bool set(std::string_view artist, const std::optional<std::string>& initials, const std::filesystem::path& userLibrary);

/// While one lives, this thread's reads of the store of its User Library (`all`, `initials`)
/// answer from one read of the file made when it was made, so naming thousands of songs reads
/// the file once rather than once a name. Reads of another User Library, and on other threads,
/// still read the file. May be nested; each restores the one it hid when it goes.
class ReadOnce {
public:
    explicit ReadOnce(const std::filesystem::path& userLibrary);
    ~ReadOnce();
    ReadOnce(const ReadOnce&) = delete;
    ReadOnce& operator=(const ReadOnce&) = delete;

    const std::filesystem::path& userLibrary() const { return m_userLibrary; }
    const std::map<std::string, std::string>& all() const { return m_all; }
    /// `initials` from the read.
    std::optional<std::string> initials(std::string_view artist) const;

private:
    std::filesystem::path m_userLibrary;
    std::map<std::string, std::string> m_all;
    std::map<std::string, std::string> m_byKey;  ///< match key → trimmed initials; the first spelling wins
    const ReadOnce* m_hidden;
};

}  // namespace selvy::ArtistInitials
