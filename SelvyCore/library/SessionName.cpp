/*
 * Splits a set's file name into session name and trailing tags, and normalises tag lists. The song
 * or project folder is asked first for the name it prescribes, and the file name is then matched
 * against it; only without a match are trailing "#" words simply cut off. Reading a file's tags
 * builds on that result by taking what follows the session name. Typed and merged lists all pass
 * through one cleaning step, so they obey the same rules.
 */
#include "library/SessionName.h"

#include "library/SongLayout.h"

#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "library/LibraryConverter.h"
#include "library/LibraryScanner.h"
#include "library/detail/NameText.h"

#include <unordered_set>

namespace selvy::SessionName {

namespace {

namespace fs = std::filesystem;


/// The byte length of the text's first `count` user-perceived characters.
size_t prefixBytes(std::string_view text, size_t count)
{
    const std::vector<size_t> bounds = Text::graphemeBoundaries(text);
    // A count beyond the end is held to the last boundary, which gives the whole text. Both
    // helpers need at least one boundary even for an empty text, since size() - 1 would otherwise
    // wrap round.
    return bounds[std::min(count, bounds.size() - 1)];
}

size_t characterCount(std::string_view text) { return Text::graphemeBoundaries(text).size() - 1; }

}  // namespace

TrailingTags stripTrailingTags(std::string_view text)
{
    std::vector<std::string> words = detail::wordsAtSpaces(text);
    TrailingTags result;
    std::vector<std::string> reversed;
    // Works from the end and stops at the first word that is no tag: "Morning Light #rock #live"
    // collects live, then rock, and leaves "Morning Light". The list is turned round afterwards to
    // restore the written order.
    while (!words.empty()) {
        const std::string& word = words.back();
        // A tag word is "#" and a word that starts with a letter, number or "_": exactly what
        // the tag pattern of names finds once in it.
        if (!word.starts_with('#') || word.size() < 2 || LibraryScanner::splitTags(word).tags.size() != 1) break;
        reversed.push_back(word.substr(1));
        words.pop_back();
    }
    result.tags.assign(reversed.rbegin(), reversed.rend());
    for (const std::string& word : words) {
        if (!result.rest.empty()) result.rest += ' ';
        result.rest += word;
    }
    return result;
}

std::optional<std::string> shortForSongFolder(std::string_view folderName, const fs::path& userLibrary)
{
    if (folderName.find(" | ") == std::string_view::npos) return std::nullopt;
    const LibraryScanner::ParsedName parsed = LibraryScanner::parseName(folderName);
    if (parsed.title.empty()) return std::nullopt;
    const LibraryConverter::Meta meta{parsed.title, parsed.artist, parsed.key, 0, parsed.timesig};
    return LibraryConverter::sanitize(LibraryConverter::shortName(meta, userLibrary));
}

std::string shortForSet(const fs::path& setFile, const fs::path& userLibrary)
{
    const std::string base = setFile.stem().string();
    const std::string parent = setFile.parent_path().filename().string();

    std::string prescribed;
    if (SongLayout::isNested(setFile)) {
        // Relies on isNested being true only for a parent folder that ends in the project suffix;
        // a shorter name would make the subtraction wrap round.
        prescribed = parent.substr(0, parent.size() - SongLayout::projectSuffix.size());
    } else if (auto fromFolder = shortForSongFolder(parent, userLibrary)) {
        prescribed = std::move(*fromFolder);
    } else {
        return stripTrailingTags(base).rest;
    }

    // The file's own letter case is returned, not the folder's. Comparing with the prescribed name
    // first also protects a title that ends in a "#" word: "Song #One" stays whole instead of
    // losing "#One" as a tag.
    if (Text::caseInsensitiveCompare(base, prescribed) == 0) return base;
    // The added space demands a word boundary, so a prescribed "Song" does not match "Songbook".
    if (Text::lower(base).starts_with(Text::lower(prescribed) + " ")) {
        // Cut by characters and not by bytes, because the same name in another letter case can
        // take a different number of bytes.
        const size_t n = prefixBytes(base, characterCount(prescribed));
        // Accepted only when nothing but tags follows. "Song v2 #live" fails here and comes out as
        // "Song v2" below.
        if (stripTrailingTags(std::string_view(base).substr(n)).rest.empty()) return base.substr(0, n);
    }
    return stripTrailingTags(base).rest;
}

std::vector<std::string> fileTags(const fs::path& setFile, const fs::path& userLibrary)
{
    const std::string base = setFile.stem().string();
    const size_t sessionLength = characterCount(shortForSet(setFile, userLibrary));
    // The session name fills the whole file name, so there is nothing left to hold tags.
    if (sessionLength >= characterCount(base)) return {};
    return LibraryScanner::splitTags(std::string_view(base).substr(prefixBytes(base, sessionLength))).tags;
}

std::vector<std::string> clean(const std::vector<std::string>& entries)
{
    static const Regex separator("[\\p{Zs}\\t\\x{2028}\\x{2029}\\n\\x{0B}\\f\\r\\x{85},]");
    static const Regex leadingNonWord("^[^\\p{L}\\p{M}\\p{Nd}_]+");
    std::vector<std::string> tags;
    std::unordered_set<std::string> seen;
    for (const std::string& entry : entries) {
        size_t start = 0;
        std::vector<std::string> pieces;
        for (const Regex::Match& match : separator.searchAll(entry)) {
            pieces.push_back(entry.substr(start, match.start - start));
            start = match.end;
        }
        // The piece after the last separator, or the whole entry when it has none. Neighbouring
        // separators leave empty pieces, which are dropped below.
        pieces.push_back(entry.substr(start));
        for (const std::string& raw : pieces) {
            std::string piece = detail::replaceAll(raw, "#", "");
            // Replaced before the leading characters are dropped, so "/live" becomes "_live" and
            // keeps its underscore, while "-live" becomes "live".
            piece = detail::replaceAll(detail::replaceAll(piece, "/", "_"), ":", "_");
            piece = leadingNonWord.replaceAll(piece, "");
            // The first spelling wins: "Rock, rock" gives only Rock.
            if (piece.empty() || !seen.insert(Text::lower(piece)).second) continue;
            tags.push_back(std::move(piece));
        }
    }
    return tags;
}

std::vector<std::string> parseTags(std::string_view text) { return clean({std::string(text)}); }

std::vector<std::string> merge(const std::vector<std::vector<std::string>>& lists)
{
    // Joined before cleaning, so duplicates are found across lists and the earlier list decides
    // the spelling: {Rock} and {rock, live} give Rock, live.
    std::vector<std::string> all;
    for (const auto& list : lists) all.insert(all.end(), list.begin(), list.end());
    return clean(all);
}

std::vector<std::string> without(const std::vector<std::string>& tags, const std::vector<std::string>& remove)
{
    std::unordered_set<std::string> removed;
    for (const std::string& tag : remove) removed.insert(Text::lower(tag));
    std::vector<std::string> kept;
    for (const std::string& tag : tags) {
        // Kept tags are passed on as they are; duplicates within `tags` remain.
        if (!removed.contains(Text::lower(tag))) kept.push_back(tag);
    }
    return kept;
}

std::string display(const std::vector<std::string>& tags)
{
    std::string text;
    for (const std::string& tag : tags) {
        if (!text.empty()) text += ' ';
        text += '#' + tag;
    }
    return text;
}

}  // namespace selvy::SessionName
