#pragma once

#include "foundation/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The arrangement of a song as a set list plays it, and the lyric and chart lanes a click loop
/// of it carries. The two refer to each other: an entry may carry a loop's lyrics, and the
/// lyrics list the entries they follow.
namespace selvy::liveset {

struct LoopLyrics;

/// One entry of an arrangement: a section of the song map as played, or a click loop.
struct ArrangedSection {
    int64_t mapIndex = 0;           ///< index into the song map; -1 for a click loop
    int64_t trimStartBars = 0;
    int64_t trimEndBars = 0;
    bool countIn = false;
    std::string renameTo;
    int64_t loopCount = 0;
    bool crossfade = true;
    double crossfadeBefore = 0.125;
    double crossfadeAfter = 1.0;
    int64_t clickLoopBars = 0;      ///< > 0 marks a click loop of that many bars
    double clickLoopBPM = 0;        ///< 0 or less: no tempo of its own
    int64_t clickLoopNumerator = 0; ///< below 1: no meter of its own
    int64_t clickLoopDenominator = 0;
    bool clickLoopCountIn = false;
    int64_t clickLoopCountInBars = 1;
    std::string clickLoopName;
    bool restOfLyrics = false;
    std::string clickLoopKey;
    std::shared_ptr<const LoopLyrics> clickLoopLyrics;  ///< absent when null

    bool operator==(const ArrangedSection& other) const;

    /// `clickLoopName` without "{", "}", "+", ">" and trimmed of horizontal white space;
    /// "LOOP" when nothing is left.
    std::string safeClickLoopName() const;

    /// An entry that plays `bars` bars of click (at least 1), taken from no section of the
    /// map (`mapIndex` -1); every other field keeps its default.
    static ArrangedSection clickLoop(int64_t bars);

    /// An entry playing a section of the map; every click-loop field keeps its default.
    static ArrangedSection make(int64_t mapIndex, int64_t trimStartBars, int64_t trimEndBars, bool countIn,
                                std::string renameTo, int64_t loopCount, bool crossfade = true,
                                double crossfadeBefore = 0.125, double crossfadeAfter = 1.0);

    /// True when the entry is a click loop (`clickLoopBars` above 0).
    bool isClickLoop() const { return clickLoopBars > 0; }
    /// The click loop's count-in length class: 0 without a count-in, else 2 for two bars or
    /// more, else 1.
    int clickLoopCountInClass() const;
};

/// Hash over every field of the section.
size_t hashValue(const ArrangedSection& section);

/// The lyric and chart lanes of a click loop.
struct LoopLyrics {
    /// What of a chart line goes into a lyrics lane.
    enum class ChartContent { lyrics, chords, both };
    /// Every chart content, in the order lyrics, chords, both.
    static const std::vector<ChartContent>& allChartContents();

    /// One lyrics lane made from a chart, known by its identifier.
    struct ChartLane {
        Uuid id;
        std::string name;
        ChartContent content = ChartContent::lyrics;
        bool operator==(const ChartLane&) const = default;

        /// A lane with a fresh random identifier.
        static ChartLane make(std::string name, ChartContent content);
    };

    /// A library song's lyrics in the order of `sections`: no chart, lyrics, no chart lanes.
    static LoopLyrics forSong(std::string song, std::string title, std::string arrangement,
                              std::vector<ArrangedSection> sections);
    /// A chart's lyrics and chords: no song, arrangement or sections.
    static LoopLyrics forChart(std::optional<std::string> chart, std::string title, ChartContent content,
                               std::vector<ChartLane> lanes, std::optional<std::string> chartSource);

    std::string song;
    std::string title;
    std::string arrangement;
    std::vector<ArrangedSection> sections;
    std::optional<std::string> chart;
    ChartContent chartContent = ChartContent::lyrics;
    std::vector<ChartLane> chartLanes;
    std::optional<std::string> chartSource;

    bool operator==(const LoopLyrics&) const = default;
};

/// "lyrics", "chords", "both".
std::string_view rawValue(LoopLyrics::ChartContent content);
/// The content whose raw text equals `raw` exactly; absent otherwise.
std::optional<LoopLyrics::ChartContent> chartContentFromRaw(std::string_view raw);

/// Hash over every field of the lane.
size_t hashValue(const LoopLyrics::ChartLane& lane);
/// Hash over every field of the lyrics.
size_t hashValue(const LoopLyrics& lyrics);

}  // namespace selvy::liveset
