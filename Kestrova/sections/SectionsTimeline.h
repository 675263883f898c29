#pragma once

#include "job/ConvertJob.h"
#include "defaults/SectionPreset.h"
#include "preview/ClickLane.h"

#include "cuenames/CueVocabulary.h"
#include "music/MusicalTime.h"
#include "music/TempoSequence.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The beat timeline of the Sections tab: the song's meter map and tempo, the count-in laid
/// before beat 0, the song's length, the Spacing grid, ruler and clock texts, the mapping
/// between beats and x positions at a zoom, the bar and beat grid lines, and the song's
/// sections as rows. Plain values over a job: nothing here draws, plays or touches a file.
namespace kestrova::sections {

namespace music = selvy::music;
using MeterStep = preview::ClickLane::MeterStep;
using TempoStep = preview::ClickLane::TempoStep;

/// Two beats closer than this are one beat.
inline constexpr double beatTolerance = 0.000001;

/// What the timeline reads besides the job: the loaded mix and the timing a downloaded song
/// brought with it. A download's job holds no tempo or meter of its own; a song read back from
/// the library carries its set's, which the timeline shows until the song's timing is read.
struct TimelineSource {
    music::Seconds fileDuration{};   ///< the loaded mix's length
    music::Seconds audioOffset{};    ///< where the song starts in the mix
    std::vector<TempoStep> songTempo{};  ///< a downloaded song's tempo points, from its card or set
    std::vector<MeterStep> songMeters{}; ///< a downloaded song's meter changes, from its card or set
    double placeSpacing = 0.5;       ///< the Spacing grid in beats; 0 or less is one meter beat
};

/// The meter in force at a beat, and where its segment starts.
struct MeterAt {
    int num = 4;
    int den = 4;
    double start = 0;
    /// Quarter-note beats in one bar of this meter.
    double barBeats() const { return num * 4.0 / den; }
    /// Quarter-note beats in one beat of this meter.
    double meterBeat() const { return 4.0 / den; }
};

/// One vertical line of the bar and beat grid.
struct GridLine {
    double beat = 0;
    bool bar = false;  ///< a bar line (else a beat line)
    bool operator==(const GridLine&) const = default;
};

/// The timeline of one job at one moment. It copies what it reads, so it stays valid while the
/// job is edited; make a new one after an edit.
class SectionsTimeline {
public:
    SectionsTimeline(const ConvertJob& job, TimelineSource source);

    /// The base meter of the song (its time signature, 4/4 when it has none).
    std::pair<int, int> baseMeter() const { return {m_baseNum, m_baseDen}; }

    /// The meter segments, never empty, in beat order. A stem-folder song starts in its base
    /// meter whatever its changes say (a change at beat 0 is ignored); a downloaded song's
    /// change at beat 0 replaces the base meter.
    const std::vector<MeterStep>& meterSegments() const { return m_meters; }
    /// The meter in force at `beat`: the last segment starting at or before it (a change a
    /// hair after the beat already counts), else the first.
    MeterAt meterAt(double beat) const;
    /// The segments in Live's time-signature code, as bar positions are counted over.
    std::vector<selvy::cuenames::MeterChange> packedMeterChanges() const;

    /// The tempo steps: one per beat, the job's points for a stem-folder song, else the
    /// downloaded song's, else the song's tempo (at least 1 bpm).
    const std::vector<TempoStep>& tempoMap() const { return m_tempoSteps; }
    /// The tempo steps as a sequence (tempos below 1 bpm count as 1; beats before 0 run at the
    /// first tempo).
    const music::TempoSequence& tempo() const { return m_tempo; }
    /// The beat at a song time.
    double beatAt(music::Seconds time) const { return m_tempo.beatAt(time.value()); }
    /// The song time at a beat.
    music::Seconds secondsAt(double beat) const { return music::Seconds(m_tempo.secondsAt(beat)); }

    /// The song's length in beats: the mix after its offset, at least 0.
    double songBeats() const { return m_songBeats; }
    /// True when there is song audio to place things on.
    bool hasSongAudio() const;
    /// Beats of count-in drawn before beat 0 (a stem-folder song whose count-in is on and comes
    /// before the song); else 0.
    double leadInBeatCount() const { return m_leadIn; }
    /// The beat at the timeline's left edge: the negative lead-in.
    double leadInBeats() const { return -m_leadIn; }
    /// Where the count-in mark starts: its bars before beat 0 whenever the count-in is set to
    /// come before the song, else 0.
    double countInStartBeat() const { return m_countInStart; }
    /// Seconds of count-in the player plays before the song.
    double leadInSeconds() const;

    /// The beat on the Spacing grid nearest to `beat`, the grid counted from the start of the
    /// meter segment the beat lies in (halves away from zero).
    double snapToSpacing(double beat) const;
    /// The Spacing grid in beats (0 or less: one meter beat).
    double placeSpacing() const { return m_placeSpacing; }
    /// The snapped playhead, never before beat 0: where a cue added at the playhead lands.
    double snappedPlayheadBeat(music::Seconds position) const;

    /// The ruler text: "−N bar" in the count-in, else "bar.beat".
    std::string barLabel(double beat) const;
    /// Minutes and seconds of a song time ("1:05", "-0:05").
    static std::string timeText(double seconds);

    /// The latest beat of a section spoken as "ENDING"; absent when none is.
    std::optional<double> endingBeat() const { return m_endingBeat; }
    /// How long the click preview plays: to half a beat after the ending starts, else to the
    /// end of the mix, the count-in included.
    double clickStopSeconds() const;

    /// Content width of the timeline: the visible width (at least 1) times the zoom (at least 1).
    static double contentWidth(double visibleWidth, double zoom);
    /// The beats the content width stands for: lead-in plus song, never 0.
    double span() const;
    /// x of a beat in a timeline `width` wide: the count-in start at 0, the song's end at width.
    double xOfBeat(double beat, double width) const;
    /// The beat at x in a timeline `width` wide.
    double beatOfX(double x, double width) const;
    /// x of a song time.
    double xOfSeconds(music::Seconds time, double width) const { return xOfBeat(beatAt(time), width); }
    /// The x of a cue's tick: never closer than 6 points to either end.
    double tickX(double beat, double width) const;
    /// The beat a drag of `dx` points from `fromBeat` lands on, snapped and never before 0.
    double dragBeat(double fromBeat, double dx, double width) const;

    /// The most lines one call to `gridLines` gives.
    static constexpr std::size_t maxGridLines = 20000;
    /// The bar and beat lines between two beats, in beat order: bar lines always, beat lines
    /// only where a meter beat is at least 6 points wide in a timeline `width` wide; each
    /// segment counts its bars from its own start, and the count-in counts back from beat 0 in
    /// the first meter. A line where two segments meet is given once, as the later segment's.
    std::vector<GridLine> gridLines(double width, double fromBeat, double toBeat) const;

private:
    int m_baseNum = 4;
    int m_baseDen = 4;
    std::vector<MeterStep> m_meters;
    std::vector<TempoStep> m_tempoSteps;
    music::TempoSequence m_tempo;
    double m_mixSeconds = 0;
    double m_songBeats = 0;
    double m_leadIn = 0;
    double m_countInStart = 0;
    double m_placeSpacing = 0.5;
    std::optional<double> m_endingBeat;
};

/// The transport clock's two lines at a player position: the position and the length of the
/// song's audio ("1:05 / 3:20"), then "count-in" in the lead-in, else "bar " and the bar text.
struct TransportClockText {
    std::string time;
    std::string bar;
};
TransportClockText transportClockText(const SectionsTimeline& timeline, double position, double audioSeconds);

/// One section of a song as the editor handles it in bulk.
struct SectionRow {
    std::string name;
    double beat = 0;
    std::string note;
    std::string color;  ///< six hex digits; empty for the name's own colour
    bool cueOn = true;  ///< the guide announces the section
    bool operator==(const SectionRow&) const = default;
};

/// The job's sections, one row per name; a list too short to have an entry gives beat 0, no
/// note, the name's colour and the announcement on.
std::vector<SectionRow> sectionRows(const ConvertJob& job);
/// Writes the rows back whole: all five section lists get the row count, names upper-cased.
/// It does not sort.
void writeSectionRows(ConvertJob& job, const std::vector<SectionRow>& rows);
/// Sorts rows by beat, keeping the order of rows on one beat.
void sortSectionRowsByBeat(std::vector<SectionRow>& rows);
/// The standard section a new section takes: the one named "Verse", else the first.
SectionPreset newSectionPreset(const std::vector<SectionPreset>& standard);
/// Adds a section: at the snapped playhead when there is song audio, else one bar after the
/// latest section (at 0 in a song without sections); never before beat 0. It takes the
/// preset's name and colour, comes after sections on the same beat, and is announced.
void addSectionHere(ConvertJob& job, const SectionsTimeline& timeline, music::Seconds playhead, const SectionPreset& preset);
/// The section list's "Add Section", as its help says: at the snapped playhead while the song
/// plays, otherwise one bar after the latest section (at 0 in a song without sections), so a
/// stopped song never gets a section on top of its first one.
void addSectionFromList(ConvertJob& job, const SectionsTimeline& timeline, music::Seconds playhead, bool playing, const SectionPreset& preset);
/// Switches a section's announcement; the announcement list is padded with "on" to reach it.
/// An index past the sections changes nothing.
void setSectionCueOn(ConvertJob& job, std::size_t index, bool on);

}  // namespace kestrova::sections
