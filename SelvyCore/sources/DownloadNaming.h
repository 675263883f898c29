#pragma once

#include "library/LibraryScanner.h"

#include <filesystem>
#include <string>

/// How a download names its song: title, key, tempo and meter from its folders' and set's names.
namespace selvy::sources {

/// One name read as a download's: a name holding "|" in the song-folder grammar, any other as
/// a MultiTracks download's name, else in the song-folder grammar. Empty fields when it reads
/// as neither.
LibraryScanner::ParsedName parseDownloadName(const std::string& name);

/// The naming of a download: title and the rest from the song folder's own name; key, tempo
/// and meter, where it lacks them, from the folders on the way to the set and then the set's
/// own name, each from the first that has it.
LibraryScanner::ParsedName downloadNaming(const std::filesystem::path& songFolder, const std::filesystem::path& setFile);

/// The key in its canonical spelling ("F#m" gives "Gbmin"); the text itself when it reads as
/// no key.
std::string canonicalKey(const std::string& key);

/// The tempo a name's text gives: a positive finite decimal number; 120 for anything else.
double tempoOf(const std::string& text);

}  // namespace selvy::sources
