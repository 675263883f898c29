#pragma once

#include "foundation/Uuid.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Records and errors of the song builder that set readers and writers share.
namespace selvy::TemplateSongBuilder {

/// The builder's error. `what()` is the user's sentence.
class BuildError : public std::runtime_error {
public:
    enum class Kind { trackNotFound, clipContainerNotFound, badClipXML };

    static BuildError trackNotFound(const std::string& trackName);
    static BuildError clipContainerNotFound(const std::string& detail);
    static BuildError badClipXML();

    Kind kind() const { return m_kind; }
    /// The track name or detail text the error carries; empty for badClipXML.
    const std::string& payload() const { return m_payload; }

private:
    BuildError(Kind kind, std::string payload, const std::string& sentence)
        : std::runtime_error(sentence), m_kind(kind), m_payload(std::move(payload)) {}
    Kind m_kind;
    std::string m_payload;
};

/// How a song's guide lane sounds.
enum class GuideLaneKind { none, audioEmpty, audio, drumRack, ableSetCues };
/// "none", "audioEmpty", "audio", "drumRack", "ableSetCues".
std::string_view rawValue(GuideLaneKind kind);
/// The kind whose raw text equals `raw` exactly; absent otherwise.
std::optional<GuideLaneKind> guideLaneKindFromRaw(std::string_view raw);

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
    /// The click loop's own meter (numerator, denominator) when both are above 0; absent
    /// otherwise.
    std::optional<std::pair<int64_t, int64_t>> clickLoopMeter() const;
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

/// A custom-lane clip to write.
struct CustomClip {
    struct CC {
        struct Point {
            double beat = 0;   ///< beats from the clip start
            int64_t value = 0;
            double curve = 0;  ///< bend of the segment starting here; 0 is straight
            bool operator==(const Point&) const = default;
        };
        struct Lane {
            int64_t controller = 0;
            std::vector<Point> points;
            bool operator==(const Lane&) const = default;
        };
        std::vector<Lane> lanes;
        double lengthBeats = 0;  ///< the clip's length; at least 0.25 beat is written
        bool operator==(const CC&) const = default;
    };

    double beat = 0;
    std::string name;
    std::vector<int64_t> notes;
    std::optional<CC> cc;
    bool operator==(const CustomClip&) const = default;
};

/// A controller point read back from a set.
struct ReadCCPoint {
    double beat = 0;
    int64_t value = 0;
    double curve = 0;
    bool operator==(const ReadCCPoint&) const = default;
};

/// A controller lane read back from a set.
struct ReadCCLane {
    int64_t controller = 0;
    std::vector<ReadCCPoint> points;
    bool operator==(const ReadCCLane&) const = default;
};

/// A custom-lane clip read back from a set.
struct ReadCustomClip {
    double beat = 0;
    double length = 0;
    std::string name;
    std::vector<int64_t> notes;
    std::vector<ReadCCLane> ccLanes;
    bool operator==(const ReadCustomClip&) const = default;
};

/// Gives every element of a copied subtree with an `Id` other than "0" a fresh Id from
/// `counter` (pre-order; `ClipSlot`, `ExpressionLane` and `GroupTrackSlot` keep theirs but
/// their children are visited), recording old → new in `renumbered`.
void renumberTrackIds(pugi::xml_node root, int64_t& counter, std::map<std::string, std::string>& renumbered);

/// Gives the element and every element below it (pre-order) whose name is not in `skip` and
/// whose `Id` is not "0" the next number of `counter` as its `Id`, recording old → new in
/// `renumbered` (a later equal old Id overwrites the entry). Children of skipped elements are
/// still visited.
void renumberSubtreeIds(pugi::xml_node element, const std::set<std::string, std::less<>>& skip, int64_t& counter,
                        std::map<std::string, std::string>& renumbered);

/// The first child of `LiveSet` › `Tracks` whose `Name` › `EffectiveName` `Value` equals
/// `name` exactly. Throws `BuildError::trackNotFound(name)` when there is none.
pugi::xml_node requireTrack(pugi::xml_node liveSet, std::string_view name);

}  // namespace selvy::TemplateSongBuilder
