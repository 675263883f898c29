#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
class UserDefaults;
}

/// Which audio files a Live set plays, found without the song's card, and the user's preview
/// skip words: the words ("click", "guide") that keep a click or a spoken guide out of
/// previews and waveforms. Nothing here changes a file or throws; every failure narrows the
/// answer. Safe to call from any thread.
namespace selvy::StemLocator {

/// The user-defaults key of the skip words.
inline constexpr std::string_view previewSkipWordsKey = "previewSkipWords";

/// "wav", "aif", "aiff", "m4a", "mp3", "flac", "caf" and "ogg": the lower-cased extensions
/// (without the dot) that make a file count as audio, whatever it holds.
const std::set<std::string, std::less<>>& audioExtensions();
/// True when the path's extension, lower-cased, is one of `audioExtensions`.
bool isAudioFile(const std::filesystem::path& file);

/// ["click", "guide"], in that order.
const std::vector<std::string>& defaultPreviewSkipWords();

/// Each word trimmed of white space and line breaks and lower-cased; empty words and repeats
/// dropped, first appearances kept in order. Empty for an empty list.
std::vector<std::string> normalizeSkipWords(const std::vector<std::string>& words);
/// The settings field's text split at every comma, empty pieces dropped, then normalised:
/// "Click,, Count In ,guide" gives click, count in, guide. Empty for a text without words.
std::vector<std::string> parseSkipWords(std::string_view text);
/// The words joined with ", ".
std::string formatSkipWords(const std::vector<std::string>& words);

/// The stored words, normalised; `defaultPreviewSkipWords` when the key is absent, holds
/// anything but an array of strings, or normalises to nothing. Never empty.
std::vector<std::string> previewSkipWords(const UserDefaults& defaults);
/// Stores the normalised words; removes the key instead when they are empty or equal the
/// default list in its order.
void setPreviewSkipWords(UserDefaults& defaults, const std::vector<std::string>& words);

/// True when the lower-cased name contains none of the words (each trimmed of spaces and
/// tabs and lower-cased; empty words are passed over). True for an empty list.
bool passesSkipWords(std::string_view name, const std::vector<std::string>& words);
/// The same test with the stored words.
bool passesSkipWords(std::string_view name, const UserDefaults& defaults);

/// How `locateStems` searches.
struct StemSearch {
    bool includeSkipped = false;  ///< list tracks and files the skip words would leave out
    size_t limit = 64;            ///< the most files answered; checked after each addition
};

/// The audio files the set's audio tracks play, in the order their references appear:
/// each reference resolved against the set's folder (`resolveFileRef`), else found by its
/// file name anywhere in that folder (`audioFilesByName`, built at most once). No file twice.
/// Tracks whose name fails the stored skip words are passed over unless `includeSkipped`.
/// When the set cannot be read or yields no file, the audio files lying in its folder
/// (`scanFolder`). Empty when nothing is found.
std::vector<std::filesystem::path> locateStems(const std::filesystem::path& set, const UserDefaults& defaults,
                                               const StemSearch& search = {});

/// The existing item one `FileRef` names, tried in order: its `RelativePath` Value, its old
/// `RelativePathElement` folders plus its `Name`, its absolute `Path`. Relative pieces start
/// at `folder`; ".." steps up and "." is ignored. Absent when none exists.
std::optional<std::filesystem::path> resolveFileRef(pugi::xml_node fileRef, const std::filesystem::path& folder);
/// The file name a `FileRef` names: its `Name` Value, else the last piece of its
/// `RelativePath` Value, else of its `Path` Value. Absent when none gives a name.
std::optional<std::string> fileRefName(pugi::xml_node fileRef);

/// Every audio file below `folder` by its lower-cased file name; of two with the same name
/// the first met keeps it. Hidden items (a name starting with ".") and their contents are
/// passed over, links to folders are not followed, each folder is visited in Finder order.
/// Empty when the folder cannot be read.
std::map<std::string, std::filesystem::path> audioFilesByName(const std::filesystem::path& folder);
/// The audio files below `folder`, walked as `audioFilesByName` does, one per lower-cased
/// base name (the first met), leaving out those whose base name fails `words` unless
/// `search.includeSkipped`; stops at `search.limit`. Empty when the folder cannot be read.
std::vector<std::filesystem::path> scanFolder(const std::filesystem::path& folder, const std::vector<std::string>& words,
                                              const StemSearch& search);

}  // namespace selvy::StemLocator
