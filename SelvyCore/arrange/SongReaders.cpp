/*
 * Gathers what arranging needs from a built song: the song end, the section map and the song card.
 * The overloads taking an XML root do the work on an open set, and those taking a path open the
 * file and hand its root over. Unreadable sets yield default values, while card reading throws.
 * `readArrangeableCard` and `arrangeableCardProblem` apply the same version and map test, so a
 * change to one belongs in the other too.
 */
#include "arrange/SongReaders.h"

#include "cuenames/CueNames.h"
#include "foundation/Text.h"
#include "library/SongCardLocation.h"
#include "liveset/ControlLanes.h"
#include "liveset/SetClips.h"
#include "liveset/SetLocators.h"
#include "music/SetNumbers.h"
#include "racks/ReadSet.h"
#include "songcard/SongCardJSON.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace selvy::arrange {

namespace fs = std::filesystem;

double readSongEnd(pugi::xml_node root)
{
    // The end as stored: a song end may lie off the grid, where the audio stops.
    if (const auto end = liveset::storedSongEnd(root)) return *end;
    // Taking `back()` as the latest locator relies on `storedLocators` returning them in time
    // order.
    const std::vector<liveset::StoredLocator> locators = liveset::storedLocators(root);
    return locators.empty() ? 0.0 : locators.back().time;
}

double readSongEnd(const fs::path& setFile)
{
    return racks::readSet(setFile, [](pugi::xml_node root) { return readSongEnd(root); });
}

// The bar map and the song end are read before the loop because every section needs the first and
// the last section needs the second.
SongMapReading readSongMap(pugi::xml_node root)
{
    SongMapReading reading;
    reading.barMap = BarMap::fromSetRoot(root, BarMap::defaultTolerance);
    reading.songEnd = readSongEnd(root);
    // Sorted by start already, equal starts in document order.
    const std::vector<liveset::TimedName> clips = liveset::clipsOnTrack(root, liveset::ControlLane::sections);
    reading.map.reserve(clips.size());
    for (size_t i = 0; i < clips.size(); ++i) {
        songcard::MapSection section;
        section.name = clips[i].name;
        section.beat = clips[i].beat.beats();
        // Starts 0, 16 and 32 with a song end of 48 give ends 16, 32 and 48. Where two clips share
        // a start, the earlier one in document order gets no length.
        section.endBeat = i + 1 < clips.size() ? clips[i + 1].beat.beats() : reading.songEnd;
        section.bar = reading.barMap.position(clips[i].beat).bar;
        // Counts by subtracting bar numbers: in steady 4/4 from beat 0, a section from 16 to 32
        // spans 4 bars. The floor of 0 covers a song end stored before the last section's start.
        section.barCount = std::max<int64_t>(0, reading.barMap.position(music::BeatPosition::fromBeats(section.endBeat)).bar - section.bar);
        section.color = -1;
        reading.map.push_back(std::move(section));
    }
    return reading;
}

SongMapReading readSongMap(const fs::path& setFile)
{
    // The opened document stays alive for the whole call, which the root needs because it is only
    // a handle into that document.
    if (const auto document = racks::openSetQuietly(setFile)) return readSongMap(document->root());
    return SongMapReading{};
}

std::string effectiveSectionName(std::string_view mapName, std::string_view renameTo)
{
    // Renaming "VERSE {x2}" to " Intro " shows "Intro {x2}", so the braced part survives a rename.
    // A blank new name returns the map name as it is, untrimmed.
    const std::string renamed = Text::trimHorizontal(renameTo);
    if (renamed.empty()) return std::string(mapName);
    const size_t brace = mapName.find('{');
    if (brace == std::string_view::npos) return renamed;
    return renamed + " " + Text::trimHorizontal(mapName.substr(brace));
}

std::string clickLoopTitleSuffix(std::string_view key, std::optional<double> tempo, std::optional<TimeSignature> meter)
{
    std::vector<std::string> parts{"Click loop"};
    if (const std::string trimmed = Text::trimHorizontal(key); !trimmed.empty()) parts.push_back("Key: " + trimmed);
    // A NaN tempo fails this comparison and is left out like a missing one. A tempo of 92.456
    // becomes 9245.6, rounds to 9246 and shows as 92.46.
    if (tempo && *tempo > 0) {
        // std::round halves away from zero; xmlNumber writes whole numbers without a fraction
        // and others in their shortest form that reads back the same.
        const double rounded = std::round(*tempo * 100) / 100;
        parts.push_back("Tempo: " + music::xmlNumber(rounded) + " BPM");
    }
    if (meter) parts.push_back("Time: " + meter->description());
    return "{" + Text::join(parts, " / ") + "}";
}

songcard::SongCard readArrangeableCard(const fs::path& setFile, const Environment& environment)
{
    // Each step has its own error, so the caller can tell a missing card from one that cannot be
    // opened or decoded, and from one that lacks a map.
    const std::optional<fs::path> cardFile = library::existingSongCardURL(setFile, environment);
    if (!cardFile) throw RenderError::missingCard(setFile);
    std::ifstream in(*cardFile, std::ios::binary);
    if (!in.is_open()) throw RenderError::unreadableCard(*cardFile, "the file cannot be opened");
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw RenderError::unreadableCard(*cardFile, "the file cannot be read");
    std::optional<songcard::SongCard> card = songcard::decodeSongCard(bytes);
    if (!card) throw RenderError::unreadableCard(*cardFile, "it is not a song card");
    if (card->version < kFirstCardWithMap || card->songMap.empty()) throw RenderError::emptyMap();
    return std::move(*card);
}

std::optional<std::string> arrangeableCardProblem(const std::optional<songcard::SongCard>& card)
{
    if (!card) return "This song has no card yet. Run Make all consistent to write one.";
    // Both halves are needed: a card of a high enough version can still hold an empty map, which
    // leaves nothing to arrange.
    if (card->version < kFirstCardWithMap || card->songMap.empty())
        return "This song's card is older than the section map (v" + std::to_string(card->version) +
               "). Run Make all consistent to refresh it.";
    return std::nullopt;
}

}  // namespace selvy::arrange
