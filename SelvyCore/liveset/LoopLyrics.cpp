/*
 * Builds, compares and hashes the entries of an arrangement and the lyrics a click loop may carry.
 * The factories start from a default object and fill in the fields of one kind, so an entry comes
 * out as a map section or a click loop, and lyrics as a song's or a chart's. Lyrics hold sections
 * and a section may point to lyrics, so comparing either type can lead into the other. A field
 * added to ArrangedSection must be added by hand to both its operator== and its hashValue.
 */
#include "liveset/LoopLyrics.h"

#include "foundation/Text.h"

#include <functional>

namespace selvy::liveset {

bool ArrangedSection::operator==(const ArrangedSection& o) const
{
    // Lyrics are compared by content, not by pointer: separate but equal objects match, two nulls
    // match, and null never matches non-null. Both pointers are tested before they are
    // dereferenced.
    const bool lyricsEqual = (!clickLoopLyrics && !o.clickLoopLyrics) ||
                             (clickLoopLyrics && o.clickLoopLyrics && *clickLoopLyrics == *o.clickLoopLyrics);
    return mapIndex == o.mapIndex && trimStartBars == o.trimStartBars && trimEndBars == o.trimEndBars && countIn == o.countIn &&
           renameTo == o.renameTo && loopCount == o.loopCount && crossfade == o.crossfade && crossfadeBefore == o.crossfadeBefore &&
           crossfadeAfter == o.crossfadeAfter && clickLoopBars == o.clickLoopBars && clickLoopBPM == o.clickLoopBPM &&
           clickLoopNumerator == o.clickLoopNumerator && clickLoopDenominator == o.clickLoopDenominator &&
           clickLoopCountIn == o.clickLoopCountIn && clickLoopCountInBars == o.clickLoopCountInBars &&
           clickLoopName == o.clickLoopName && restOfLyrics == o.restOfLyrics && clickLoopKey == o.clickLoopKey && lyricsEqual;
}

std::string ArrangedSection::safeClickLoopName() const
{
    std::string kept;
    for (char c : clickLoopName) {
        if (c == '{' || c == '}' || c == '+' || c == '>') continue;
        kept += c;
    }
    // Trimming follows the removal because dropped characters can uncover spaces: " {Intro} + " is
    // first cut to " Intro  " and then to "Intro". A name such as "{+}" ends up empty and gives
    // "LOOP".
    std::string trimmed = Text::trimHorizontal(kept);
    return trimmed.empty() ? "LOOP" : trimmed;
}

ArrangedSection ArrangedSection::clickLoop(int64_t bars)
{
    ArrangedSection section;
    section.mapIndex = -1;
    // A count of 0 or -3 becomes 1, since only a value above 0 makes isClickLoop true.
    section.clickLoopBars = bars >= 2 ? bars : 1;
    return section;
}

// The values are stored as given, without a range check. clickLoopBars stays 0, so isClickLoop is
// false for the result.
ArrangedSection ArrangedSection::make(int64_t mapIndex, int64_t trimStartBars, int64_t trimEndBars, bool countIn,
                                      std::string renameTo, int64_t loopCount, bool crossfade, double crossfadeBefore,
                                      double crossfadeAfter)
{
    ArrangedSection section;
    section.mapIndex = mapIndex;
    section.trimStartBars = trimStartBars;
    section.trimEndBars = trimEndBars;
    section.countIn = countIn;
    section.renameTo = std::move(renameTo);
    section.loopCount = loopCount;
    section.crossfade = crossfade;
    section.crossfadeBefore = crossfadeBefore;
    section.crossfadeAfter = crossfadeAfter;
    return section;
}

int ArrangedSection::clickLoopCountInClass() const
{
    // The flag decides before the length does: 4 bars with the flag off give 0. With it on, 4 bars
    // give 2, and 1, 0 or a negative count gives 1.
    if (!clickLoopCountIn) return 0;
    return clickLoopCountInBars >= 2 ? 2 : 1;
}

const std::vector<LoopLyrics::ChartContent>& LoopLyrics::allChartContents()
{
    // Built once on first use, so the returned reference stays valid. chartContentFromRaw searches
    // this list, so a content left out here could not be read back from its text.
    static const std::vector<ChartContent> all = {ChartContent::lyrics, ChartContent::chords, ChartContent::both};
    return all;
}

LoopLyrics::ChartLane LoopLyrics::ChartLane::make(std::string name, ChartContent content)
{
    // The identifier takes part in equality, so two lanes made from the same name and content
    // still compare as different.
    return ChartLane{Uuid::random(), std::move(name), content};
}

LoopLyrics LoopLyrics::forSong(std::string song, std::string title, std::string arrangement, std::vector<ArrangedSection> sections)
{
    LoopLyrics lyrics;
    lyrics.song = std::move(song);
    lyrics.title = std::move(title);
    lyrics.arrangement = std::move(arrangement);
    lyrics.sections = std::move(sections);
    return lyrics;
}

LoopLyrics LoopLyrics::forChart(std::optional<std::string> chart, std::string title, ChartContent content,
                                std::vector<ChartLane> lanes, std::optional<std::string> chartSource)
{
    LoopLyrics lyrics;
    lyrics.title = std::move(title);
    lyrics.chart = std::move(chart);
    lyrics.chartContent = content;
    lyrics.chartLanes = std::move(lanes);
    lyrics.chartSource = std::move(chartSource);
    return lyrics;
}

std::string_view rawValue(LoopLyrics::ChartContent content)
{
    switch (content) {
    case LoopLyrics::ChartContent::lyrics: return "lyrics";
    case LoopLyrics::ChartContent::chords: return "chords";
    case LoopLyrics::ChartContent::both: return "both";
    }
    // Reached only when the enum holds a value outside its three names; it then reads as lyrics.
    return "lyrics";
}

std::optional<LoopLyrics::ChartContent> chartContentFromRaw(std::string_view raw)
{
    for (LoopLyrics::ChartContent content : LoopLyrics::allChartContents()) {
        // Matching goes through rawValue, so both directions share one spelling. The comparison is
        // case-sensitive: "Lyrics" is not found.
        if (rawValue(content) == raw) return content;
    }
    return std::nullopt;
}

namespace {

// The shifted seed makes the result depend on the order of the calls, and the added constant lets
// even a hash of 0 change the seed.
void mixHash(size_t& seed, size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

}  // namespace

size_t hashValue(const LoopLyrics::ChartLane& lane)
{
    size_t seed = 0;
    mixHash(seed, hashValue(lane.id));
    mixHash(seed, std::hash<std::string>{}(lane.name));
    mixHash(seed, std::hash<int>{}(static_cast<int>(lane.content)));
    return seed;
}

size_t hashValue(const LoopLyrics& lyrics)
{
    size_t seed = 0;
    mixHash(seed, std::hash<std::string>{}(lyrics.song));
    mixHash(seed, std::hash<std::string>{}(lyrics.title));
    mixHash(seed, std::hash<std::string>{}(lyrics.arrangement));
    for (const ArrangedSection& section : lyrics.sections) mixHash(seed, hashValue(section));
    // Presence is mixed in before the value, so an absent chart and a present but empty one feed
    // the hash differently.
    mixHash(seed, std::hash<bool>{}(lyrics.chart.has_value()));
    if (lyrics.chart) mixHash(seed, std::hash<std::string>{}(*lyrics.chart));
    mixHash(seed, std::hash<int>{}(static_cast<int>(lyrics.chartContent)));
    for (const LoopLyrics::ChartLane& lane : lyrics.chartLanes) mixHash(seed, hashValue(lane));
    mixHash(seed, std::hash<bool>{}(lyrics.chartSource.has_value()));
    if (lyrics.chartSource) mixHash(seed, std::hash<std::string>{}(*lyrics.chartSource));
    return seed;
}

size_t hashValue(const ArrangedSection& s)
{
    size_t seed = 0;
    auto mix = [&seed](size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<int64_t>{}(s.mapIndex));
    mix(std::hash<int64_t>{}(s.trimStartBars));
    mix(std::hash<int64_t>{}(s.trimEndBars));
    mix(std::hash<bool>{}(s.countIn));
    mix(std::hash<std::string>{}(s.renameTo));
    mix(std::hash<int64_t>{}(s.loopCount));
    mix(std::hash<bool>{}(s.crossfade));
    mix(std::hash<double>{}(s.crossfadeBefore));
    mix(std::hash<double>{}(s.crossfadeAfter));
    mix(std::hash<int64_t>{}(s.clickLoopBars));
    mix(std::hash<double>{}(s.clickLoopBPM));
    mix(std::hash<int64_t>{}(s.clickLoopNumerator));
    mix(std::hash<int64_t>{}(s.clickLoopDenominator));
    mix(std::hash<bool>{}(s.clickLoopCountIn));
    mix(std::hash<int64_t>{}(s.clickLoopCountInBars));
    mix(std::hash<std::string>{}(s.clickLoopName));
    mix(std::hash<bool>{}(s.restOfLyrics));
    mix(std::hash<std::string>{}(s.clickLoopKey));
    // Only the presence of lyrics is mixed in, not their content. Equal entries still hash alike,
    // while entries that differ just in their lyrics' content share a hash and are told apart by
    // operator==.
    mix(std::hash<bool>{}(static_cast<bool>(s.clickLoopLyrics)));
    return seed;
}

}  // namespace selvy::liveset
