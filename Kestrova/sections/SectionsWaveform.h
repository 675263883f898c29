#pragma once

#include "sections/SectionsTimeline.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// What the waveform panel and the guide recording strip of the Sections timeline draw, as
/// plain geometry: the mirrored outline of a recording's peaks, the section bands and their
/// colours, the Spacing grid, the meter and tempo markers, the section under the pointer, the
/// change token that tells when the waveform must be redrawn, and where a scrub puts the player.
namespace kestrova::sections {

struct OutlinePoint {
    double x = 0;
    double y = 0;
    bool operator==(const OutlinePoint&) const = default;
};

/// The closed outline of a recording's peaks over `width` points: at most one column per point
/// (never more than the peaks, two when narrower than 2 points), each the largest of its peaks
/// (negative ones count as 0), `scale` points high for a peak of 1 and at least half a point;
/// its upper edge left to right, then the lower edge right to left. A column sits at the x
/// of the middle of its peaks' time. Empty without peaks.
std::vector<OutlinePoint> peakOutline(const std::vector<float>& peaks, double duration, double width, double middle, double scale,
                                      const std::function<double(double seconds)>& xOfSeconds);

/// The outline of the song's mix in the waveform panel, laid out in beats.
std::vector<OutlinePoint> mixOutline(const std::vector<float>& peaks, double duration, const SectionsTimeline& timeline, double width,
                                     double height);

/// x of a time of the song's own guide recording: a stem-folder song's recording starts at its
/// audio start, every other song's at 0. Drawing, tap-to-hear and phrase matching all use it.
double guideRecordingBeat(const ConvertJob& job, const SectionsTimeline& timeline, double recordingSeconds);
/// The recording time a song beat stands for (the inverse of `guideRecordingBeat`), never before 0.
double guideRecordingSeconds(const ConvertJob& job, const SectionsTimeline& timeline, double beat);
/// The outline of the guide recording on its strip.
std::vector<OutlinePoint> guideOutline(const ConvertJob& job, const std::vector<float>& peaks, double duration, const SectionsTimeline& timeline,
                                       double width, double height);

/// A section's colour as six hex digits: its own, else its name's, else its name's as the
/// song's guide family writes it, else Live's 13th clip colour.
using SectionColorLookup = std::function<std::optional<std::string>(std::string_view name)>;
using FamilySpelling = std::function<std::string(std::string_view name)>;
std::string sectionColorHex(const ConvertJob& job, std::size_t index, const SectionColorLookup& lookup, const FamilySpelling& familySpelling = {});
/// The count-in's colour: the "Count-In" name's, else Live's 68th clip colour.
std::string countInColorHex(const SectionColorLookup& lookup);

/// The shade over the count-in played before the song, as x from and to: from the timeline's
/// left edge to beat 0 (lead-in beats ÷ all beats × `width`); none without a lead-in.
std::optional<std::pair<double, double>> leadInShade(const SectionsTimeline& timeline, double width);

/// One coloured band behind the waveform, from a section's start to the next later start.
struct SectionBand {
    double x0 = 0;
    double x1 = 0;
    std::size_t section = 0;
    bool operator==(const SectionBand&) const = default;
};
/// The bands of the job's sections in a timeline `width` wide, by start beat; the last reaches
/// the right edge; a band with no width is left out.
std::vector<SectionBand> sectionBands(const ConvertJob& job, const SectionsTimeline& timeline, double width);

/// One line of the Spacing grid.
struct SpacingLine {
    double beat = 0;
    bool wholeBeat = false;  ///< drawn brighter and wider
    bool operator==(const SpacingLine&) const = default;
};
/// The most lines one call to `spacingLines` gives.
inline constexpr std::size_t maxSpacingLines = 20000;
/// The Spacing grid between two beats (within the count-in start and the song's end): every
/// multiple of the Spacing counted from beat 0. None when the Spacing is 0 or less.
std::vector<SpacingLine> spacingLines(const SectionsTimeline& timeline, double fromBeat, double toBeat);

/// A time-signature or tempo change drawn on the waveform with its label.
struct TimelineMarker {
    double beat = 0;
    std::string label;  ///< "6/8", "120 BPM"
    bool operator==(const TimelineMarker&) const = default;
};
/// The meter changes after beat 0.
std::vector<TimelineMarker> meterMarkers(const SectionsTimeline& timeline);
/// The tempo changes after beat 0, their tempo rounded (halves up).
std::vector<TimelineMarker> tempoMarkers(const SectionsTimeline& timeline);

/// The name the hover readout shows at a beat: the latest section started by then (the first
/// of several on one beat), else "COUNT-IN" within a count-in that is on, else none.
std::optional<std::string> sectionNameAt(const ConvertJob& job, const SectionsTimeline& timeline, double beat);

/// The token of everything the waveform layer draws but the peak values: it changes when the
/// width, the peak count, the audio length, the lead-in, the song length, a meter, a tempo, a
/// section's start or colour, or the count-in changes, and never when only the playhead moves.
uint64_t waveformSignature(const ConvertJob& job, const SectionsTimeline& timeline, double width, std::size_t peakCount, double audioSeconds,
                           const std::vector<std::string>& sectionColors);

/// Where a scrub at x puts the player: the snapped beat's song time, kept within the count-in
/// start (or 0) and the end of the audio.
music::Seconds scrubPosition(const SectionsTimeline& timeline, double x, double width, double audioSeconds);

}  // namespace kestrova::sections
