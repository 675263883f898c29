// Reading song folder names and stem-source names back into what they say.

#include "library/LibraryScanner.h"

#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "music/MusicalKey.h"
#include "library/detail/NameText.h"

#include <algorithm>
#include <unordered_set>

namespace selvy::LibraryScanner {

namespace {

// Decides which piece between hyphens is a key in the stem-source grammar. Narrower than
// `isKeyToken`: "F#m" and "Gmaj" pass, "Dm7" and "F# minor" do not.
const Regex& keyPiecePattern()
{
    static const Regex pattern("^[A-Ga-g][#b]?(?:maj|min|m|MAJ|MIN|M)?$");
    return pattern;
}

/// `normalizeKey` of the text when that gives a key in normal form; empty otherwise.
std::string normalizedKeyOrEmpty(std::string_view text)
{
    // `normalizeKey` hands back its argument when it finds no key, so only the form of the result
    // tells success from failure: "EBmaj" comes back as it went in and becomes an empty string
    // here.
    static const Regex normalForm("^[A-G][#b]?(?:maj|min)$");
    std::string key = normalizeKey(text);
    return normalForm.fullMatch(key) ? key : std::string();
}

std::string withoutWhitespace(std::string_view text)
{
    static const Regex space("\\s+");
    return space.replaceAll(text, "");
}

/// Removes leading "-" characters and horizontal white space.
std::string_view dropLeadingDashesAndSpaces(std::string_view text)
{
    while (!text.empty()) {
        const size_t length = detail::firstCharacterLength(text);
        if (text.front() != '-' && !Text::isHorizontalSpace(Text::codePoints(text.substr(0, length)).front())) break;
        text.remove_prefix(length);
    }
    return text;
}

}  // namespace

// The first field gives title and artist, the later ones tempo, meter and key. "Song - Band | G-Am
// | 120 BPM | 4:4" gives title "Song", artist "Band", key "Gmaj", end key "Amin", tempo "120" and
// meter "4/4".
ParsedName parseName(std::string_view name)
{
    ParsedName parsed;
    const bool hasBars = name.find('|') != std::string_view::npos;
    std::vector<std::string> fields = detail::splitKeepingEmpty(name, '|');
    for (std::string& field : fields) field = Text::trimHorizontal(field);
    const std::string& head = fields.front();

    // The folder grammar writes " - " between title and artist. Names with bars also accept a
    // hyphen with white space on one side only ("Song -Band"), but never a bare hyphen: that
    // belongs to the title ("Re-Born - Band" is the song "Re-Born").
    static const Regex barSeparator("\\s+-\\s*|-\\s+");
    static const Regex plainSeparator("\\s+-\\s+");
    if (auto match = (hasBars ? barSeparator : plainSeparator).search(head)) {
        parsed.title = Text::trimHorizontal(std::string_view(head).substr(0, match->start));
        parsed.artist = Text::trimHorizontal(std::string_view(head).substr(match->end));
    } else {
        parsed.title = head;
    }

    // The head is left out so that digits in a title are not read as tempo or meter; a name
    // without bars therefore gets neither. The blank keeps the digits of neighbouring fields
    // apart.
    std::string remaining;
    for (size_t i = 1; i < fields.size(); ++i) {
        if (i > 1) remaining += ' ';
        remaining += fields[i];
    }

    static const Regex bpm("(\\d+(?:\\.\\d+)?)\\s*b+p+m+", {.caseInsensitive = true});
    static const Regex meter("(\\d+\\s*[/:]\\s*\\d+)", {.caseInsensitive = true});
    if (auto match = bpm.search(remaining)) parsed.bpm = match->group(1);
    if (auto match = meter.search(remaining)) parsed.timesig = withoutWhitespace(detail::replaceAll(match->group(1), ":", "/"));

    // The first field made wholly of keys wins. `isKeyField` guarantees a non-empty piece for
    // `front` and `back`; of several keys only the outer two are kept, so "G-A-Bm" gives "Gmaj"
    // and "Bmin".
    for (size_t i = 1; i < fields.size(); ++i) {
        if (!isKeyField(fields[i])) continue;
        std::vector<std::string> pieces;
        for (const std::string& piece : detail::splitKeepingEmpty(fields[i], '-')) {
            if (!piece.empty()) pieces.push_back(Text::trimHorizontal(piece));
        }
        parsed.key = normalizeKey(pieces.front());
        if (pieces.size() >= 2) parsed.endKey = normalizeKey(pieces.back());
        break;
    }

    // Without a key field, a key may stand within the title or another field, but only with "maj"
    // or "min" attached; otherwise the "A" in "A Song" would count as one.
    if (parsed.key.empty()) {
        static const Regex writtenKey("(?:^|[\\s|])([A-Ga-g][#b]?(?:maj|min))(?:$|[\\s|])", {.caseInsensitive = true});
        if (auto match = writtenKey.search(name)) parsed.key = normalizedKeyOrEmpty(match->group(1));
    }
    return parsed;
}

// Works back from the tempo: "Song - Band - G - 68 bpm 6:8" first loses its tail " - 68 bpm 6:8",
// then "Song" becomes the title, "G" the key and what lies between the artist.
std::optional<ParsedName> parseMultiTracksName(std::string_view name)
{
    if (name.find('|') != std::string_view::npos) return std::nullopt;
    // The anchor at the end keeps a tempo in mid-name from matching, and the leading class takes
    // the separator along, so the head ends without a dangling hyphen.
    static const Regex tailPattern("[-\\s]*\\d+(?:\\.\\d+)?\\s*bpm(?:[-\\s]*\\d+\\s*[/:]\\s*\\d+)?\\s*$", {.caseInsensitive = true});
    static const Regex bpm("(\\d+(?:\\.\\d+)?)\\s*bpm", {.caseInsensitive = true});
    static const Regex meter("bpm[-\\s]*(\\d+\\s*[/:]\\s*\\d+)", {.caseInsensitive = true});
    const auto tail = tailPattern.search(name);
    if (!tail) return std::nullopt;

    ParsedName parsed;
    const std::string_view tailText = name.substr(tail->start);
    if (auto match = bpm.search(tailText)) parsed.bpm = match->group(1);
    if (auto match = meter.search(tailText)) parsed.timesig = detail::replaceAll(withoutWhitespace(match->group(1)), ":", "/");

    const std::string_view head = name.substr(0, tail->start);
    std::vector<std::string> pieces = detail::splitKeepingEmpty(head, '-');
    for (std::string& piece : pieces) piece = Text::trimHorizontal(piece);
    const auto firstNonEmpty = std::find_if(pieces.begin(), pieces.end(), [](const std::string& p) { return !p.empty(); });
    parsed.title = firstNonEmpty != pieces.end() ? *firstNonEmpty : Text::trimHorizontal(head);

    // Searched from the end because the key stands next to the tempo: in "A - Band - G - 68 bpm"
    // the "G" is met before the title "A".
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        if (!it->empty() && keyPiecePattern().fullMatch(*it)) {
            parsed.key = normalizeKey(*it);
            break;
        }
    }

    // The artist is what follows the title. Leading spaces or dashes before the title must
    // not keep the title in the artist ("  Song - Band" is by "Band").
    std::string_view artist = dropLeadingDashesAndSpaces(head);
    if (artist.starts_with(parsed.title)) artist.remove_prefix(parsed.title.size());
    artist = dropLeadingDashesAndSpaces(artist);
    // The key may still end the artist text. "Foo-Bar - G" is cut at its last hyphen, which spares
    // the earlier one, and "G" alone leaves no artist.
    if (!parsed.key.empty()) {
        const size_t dash = artist.rfind('-');
        if (dash == std::string_view::npos) {
            if (keyPiecePattern().fullMatch(Text::trimHorizontal(artist))) artist = {};
        } else if (keyPiecePattern().fullMatch(Text::trimHorizontal(artist.substr(dash + 1)))) {
            artist = artist.substr(0, dash);
        }
    }
    parsed.artist = Text::trimHorizontal(artist);
    return parsed;
}

// Tags and attributes must go first: the stem-source grammar needs the tempo at the very end,
// which "Song - Band - 68 bpm #live" has only once the tag is off. `parseName` takes whatever that
// grammar refuses, so there is a result to return.
ParsedName parseAnyName(std::string_view name)
{
    TagSplit tags = splitTags(name);
    AttributeSplit attributes = splitAttributes(tags.rest);
    std::optional<ParsedName> parsed;
    if (attributes.rest.find('|') == std::string::npos) parsed = parseMultiTracksName(attributes.rest);
    if (!parsed) parsed = parseName(attributes.rest);
    parsed->tags = std::move(tags.tags);
    parsed->attributes = std::move(attributes.attributes);
    return *parsed;
}

std::string cleanedTitle(std::string_view name)
{
    const std::string trimmed = Text::trimHorizontal(name);
    std::string title = trimmed;

    // One to three digits and a blank, with ".", ")" or "-" between or not ("01 ", "3. ",
    // "12) ", "007 - ", "99 "), are a track number; four digits ("2024 Tour") are not.
    static const Regex trackNumber("^\\s*\\d{1,3}\\s*[-.)]?\\s+");
    if (auto match = trackNumber.search(title)) {
        std::string rest = Text::trimHorizontal(std::string_view(title).substr(match->end));
        if (!rest.empty()) title = std::move(rest);
    }

    static const Regex copyMark("\\s*\\((?:\\d+|copy(?:\\s*\\d+)?)\\)\\s*$", {.caseInsensitive = true});
    // Marks can be stacked, so passes repeat until one removes nothing: "Song Project (1) copy"
    // loses "copy", then "(1)" and "Project". A single remaining word is kept, so "Project" alone
    // survives.
    while (true) {
        bool found = false;
        if (auto match = copyMark.search(title)) {
            title = Text::trimHorizontal(std::string_view(title).substr(0, match->start));
            found = true;
        }
        std::vector<std::string> words = detail::wordsAtSpaces(title);
        if (words.size() >= 2) {
            const std::string last = Text::lower(words.back());
            if (last == "project" || last == "copy") {
                words.pop_back();
                title.clear();
                for (const std::string& word : words) title += (title.empty() ? "" : " ") + word;
                continue;
            }
        }
        if (!found) break;
    }
    return title.empty() ? trimmed : title;
}

// Starts at 3, adds 2 for an artist and 1 for a key, and takes off 1 each for a missing tempo and
// meter: "Song - Band" scores 3 + 2 - 1 - 1 = 3.
int nameScore(std::string_view name)
{
    static const std::unordered_set<std::string> genericWords = {
        "project", "projects", "ableton", "session", "sessions", "untitled", "new",    "song",   "songs", "audio",
        "backup",  "backups",  "set",     "sets",    "setlist",  "live",     "als",    "final",  "copy",  "export",
        "exports", "bounce",   "mix",     "master",  "masters",  "temp",     "tmp",    "test",   "misc",
    };
    static const Regex numbersOnly("^[\\p{N}. -]*$");
    // Judged after cleaning, so "01 Project" counts as generic; two words such as "New Song" do
    // not.
    const std::string cleaned = Text::trimHorizontal(cleanedTitle(name));
    if (cleaned.empty() || numbersOnly.fullMatch(cleaned)) return 0;
    const std::vector<std::string> words = detail::wordsAtSpaces(cleaned);
    if (words.size() == 1 && genericWords.contains(Text::lower(words.front()))) return 0;

    const ParsedName parsed = parseAnyName(name);
    int score = 3;
    if (!parsed.artist.empty()) score += 2;
    if (!parsed.key.empty()) score += 1;
    if (parsed.bpm.empty()) score -= 1;
    if (parsed.timesig.empty()) score -= 1;
    return score;
}

std::optional<std::string> folderKey(std::string_view name)
{
    std::string key = parseName(name).key;
    if (!key.empty()) return key;
    // `parseName` passes over a bare key between hyphens, so the pieces are tried from the left:
    // "Song - G" gives "Gmaj".
    for (std::string piece : detail::splitKeepingEmpty(detail::replaceAll(name, "|", "-"), '-')) {
        piece = Text::trimHorizontal(piece);
        if (!isKeyField(piece)) continue;
        std::string normalized = normalizeKey(piece);
        if (MusicalKey::parse(normalized)) return normalized;
    }
    return std::nullopt;
}

// Walks from the last component outward, so the nearest key wins: "/Band - G/Song - Am" gives
// "Amin". Only "/" divides components, and doubled or trailing slashes add none.
std::optional<std::string> folderKeyFromPath(std::string_view path)
{
    std::vector<std::string> components;
    if (path.starts_with("/")) components.emplace_back("/");
    for (const std::string& piece : detail::splitKeepingEmpty(path, '/')) {
        if (!piece.empty()) components.push_back(piece);
    }
    for (auto it = components.rbegin(); it != components.rend(); ++it) {
        if (auto key = folderKey(*it)) return key;
    }
    return std::nullopt;
}

}  // namespace selvy::LibraryScanner
