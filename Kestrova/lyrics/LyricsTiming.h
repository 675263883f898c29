#pragma once

#include "job/ConvertJob.h"
#include "job/JobParts.h"
#include "preview/ClickLane.h"

#include "cuenames/CueVocabulary.h"
#include "liveset/TempoMap.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// Timing a lyric lane by tapping along with the song: the lane's lines as rows grouped into
/// section blocks, the beat each tap stamps, every edit of marks and rows, and the write-back
/// into the lane's `lineBeats` and `stops`. Plain values over the lane and the song's tempo,
/// meter and section flow; the player's time comes in as arguments and seeks go back as
/// results, so nothing here touches a player, a file or a thread.
namespace kestrova {

/// One section of the song's flow: where it starts and its name.
struct SectionStart {
    double beat = 0;
    std::string name{};
    bool operator==(const SectionStart&) const = default;
};

/// What a lyric lane is timed against: the song's tempo, meter and sections as the timing sheet
/// loads them. A plain value; every conversion builds its tempo map afresh.
struct LyricsTimingSong {
    double bpm = 120;                                               ///< the fallback tempo (the job's)
    int num = 4;                                                    ///< the base meter (`jobTimeSignature`)
    int den = 4;
    std::vector<preview::ClickLane::TempoStep> tempoPoints{};        ///< as loaded, in the source's order
    std::vector<preview::ClickLane::MeterStep> meterChanges{};       ///< as loaded, in the source's order
    bool metersFromSet = false;  ///< a download: `meterChanges` are its own set's complete list
    std::vector<SectionStart> sectionFlow{};                         ///< the sections in song order
    bool operator==(const LyricsTimingSong&) const = default;

    /// The tempo steps of `tempoPoints` over the base tempo max(`bpm`, 1).
    std::vector<preview::ClickLane::TempoStep> tempoSteps() const;
    /// The map every beat and time of the sheet is converted with.
    selvy::TempoMap tempoMap() const;
    /// The meter steps of the click and of the bar labels; never empty.
    std::vector<preview::ClickLane::MeterStep> clickMeterSteps() const;
    /// The meter steps as Live's codes: (numerator − 1) + 99 × the whole part of log2(denominator).
    std::vector<selvy::cuenames::MeterChange> meterEvents() const;
    /// The bar label of a beat ("12.1", "3.2.5").
    std::string barLabel(double beat) const;
    /// The transport's readout of a playhead time: "m:ss · bar " and the bar label; a time
    /// before the start shows its magnitude.
    std::string readoutText(double seconds) const;
    /// Beats covered by `dur` seconds of audio; never below 0.
    double songLengthBeats(double dur) const;
    /// Where the click stops: half a beat into the last "ENDING" section, else `dur`.
    double clickStopSeconds(double dur) const;
    /// The click render's parameters for `dur` seconds of audio and the song's pads: no
    /// count-in, bars from beat 0 to the end of the audio.
    preview::ClickLane::Params clickParams(double dur, const preview::ClickLane::PadSetup& pads) const;
};

/// The song's base meter from the name data's "timeSig" text (`meterOfText`), each part at least 1.
std::pair<int, int> jobTimeSignature(const ConvertJob& job);

/// Where a job's timing sheet finds its song: the tempo and meter (a download's from its own
/// set), the section flow and the stems to play.
struct LyricsTimingSource {
    LyricsTimingSong song{};
    std::filesystem::path stemsFolder{};
    bool stemsFolderExists = false;
    std::vector<std::filesystem::path> stems{};           ///< the folder's preview stems
    std::optional<std::filesystem::path> setUnreadable{};  ///< a download's set that could not be read

    /// What the sheet says is missing, one sentence each, naming the file or folder: the set
    /// (its tempo and meter are then the job's name data), the stems folder or its audio.
    std::vector<std::string> problems() const;
};

/// Loads what the timing sheet needs of a job; `skipWords` keep the click and guide stems out.
/// Reads the set and lists the stems folder: any thread but the GUI's.
LyricsTimingSource lyricsTimingSource(const ConvertJob& job, const std::vector<std::string>& skipWords);

/// The other lanes whose timing can be copied onto lane `trackIndex`: every other index whose
/// `lineBeats` hold at least one beat, in lane order.
std::vector<int> timingCopySources(const std::vector<SongText>& lanes, int trackIndex);

/// The rows, marks and edits of one lane's timing. Every edit that changes a mark or a row
/// writes the lane at once through the writer (a drag only when it ends). A lane that is absent
/// (an index past the song's lanes) has no rows and is never written. Main thread of its owner.
class LyricsTiming {
public:
    /// One row: a lyric line, or a blank row (a stop) that clears the lyric display.
    struct TimedLine {
        std::string section{};  ///< the banner the row stands under
        std::string text{};     ///< without a leading "[>]"; empty for a blank row
        bool isBlank = false;
        int block = 0;          ///< the banner's number, every banner of the body counted from 0
        bool operator==(const TimedLine&) const = default;
    };
    /// A run of rows under one banner; derived from the rows on every use.
    struct Block {
        int start = 0;
        int count = 0;
        std::string name{};
        double downbeat = 0;  ///< the matching section's beat in the song's flow; 0 when none matched
        int occ = 1;          ///< 1 for the first block of this exact name, 2 for the second, …
        bool operator==(const Block&) const = default;
    };
    /// A lyric line of a lane with its stored beat.
    struct LyricLine {
        TimedLine line{};
        std::optional<double> beat{};
        bool operator==(const LyricLine&) const = default;
    };
    using Marks = std::vector<std::optional<double>>;
    /// Receives the lane each time it is written.
    using LaneWriter = std::function<void(const SongText&)>;

    /// Turns the empty lines of a lane stored in the old form (one `lineBeats` entry for each
    /// lyric line and each empty line after the first banner) into stops, removing them from the
    /// body. Any other lane is left exactly as it is, so opening never moves a timed line's beat.
    /// True when the lane changed.
    static bool normalizeBlankLines(SongText& lane);

    /// Opens the lane: converts an old-form lane (written through `writer`), builds the rows
    /// and makes the first unmarked row current (0 when all are marked).
    LyricsTiming(std::optional<SongText> lane, LyricsTimingSong song, LaneWriter writer = {});

    const std::optional<SongText>& lane() const { return m_lane; }
    const LyricsTimingSong& song() const { return m_song; }
    const std::vector<TimedLine>& rows() const { return m_rows; }
    const Marks& marks() const { return m_marks; }
    /// The row's mark; none for an unmarked row or an index outside `marks`.
    std::optional<double> mark(int row) const;
    /// The row "Mark & next" stamps next; the number of rows when none is.
    int current() const { return m_current; }
    /// The lane's name; empty without a lane.
    std::string trackName() const;
    /// Milliseconds taken off each tap (the user's setting), −300 to 300.
    int tapOffsetMs() const { return m_tapOffsetMs; }
    void setTapOffsetMs(int milliseconds);
    /// The beat a running drag on the row started from; none when no drag runs on it.
    std::optional<double> dragBase(int row) const;

    std::vector<Block> blocks() const;
    /// The downbeat of the block holding the row; none outside every block.
    std::optional<double> blockDownbeat(int row) const;
    /// A marked row earlier than its block's downbeat: it starts before its section.
    bool isPickup(int row) const;
    /// The other blocks with at least one marked row, in block order.
    std::vector<Block> copySources(int blockStart) const;
    /// The row shown at `beat`: the greatest mark not later than it, the earliest row of equal
    /// marks; none when no row is marked that early.
    std::optional<int> lastMarkedRow(double beat) const;
    /// The row under a playhead time; −1 for none.
    int lineAt(double seconds) const;
    /// The bar label of a mark.
    std::string barLabel(double beat) const { return m_song.barLabel(beat); }

    /// The beat a tap heard at `audibleTime` stamps: less the tap offset, on the nearest
    /// quarter beat, never below 0.
    double markBeat(double audibleTime) const;
    /// Sets or clears the row's mark, writing the lane when `commit`; nothing for a row outside.
    void markLine(int row, std::optional<double> beat, bool commit);
    /// "Mark & next": stamps the current row and moves on.
    void markAndNext(double audibleTime);
    /// "Blank": a blank row stamped at the tap, after the row shown there (at the top when none).
    void insertBlankAtPlayhead(double audibleTime);
    /// A click on a row: it becomes current. The time to seek to, when it is marked.
    std::optional<double> selectRow(int row);
    /// A click on a mark cell showing `shownMark`: the row becomes current. The time to seek to.
    std::optional<double> jumpToMark(int row, std::optional<double> shownMark);
    /// "Set to playhead".
    void setToPlayhead(int row, double audibleTime);
    /// "Clear timing".
    void clearTiming(int row);
    /// "Re-time from here": the row becomes current; the time to seek to and play from, four
    /// beats before its mark (or before the player's `position` when it is unmarked), not
    /// before the start. None for a row outside.
    std::optional<double> retimeFromHere(int row, double position);
    /// "Remove blank": only for a blank row; keeps the same line current.
    void removeBlank(int row);
    /// A drag on a mark cell: 24 points a beat from the mark it started from (or from the
    /// playhead for an unmarked row), snapped to a quarter beat; shown at once, written only
    /// when the drag ends.
    void nudgeChanged(int row, std::optional<double> shownMark, double translation, double audibleTime);
    void nudgeEnded(int row);
    /// Copies a block's marks onto another by their positions in the blocks, moved by the
    /// difference of their downbeats. Nothing when either start is no block's.
    void copyTiming(int sourceStart, int targetStart);
    /// Copies another lane's `lineBeats` onto the lyric rows in order; blank rows keep theirs.
    void copyTimingFromLane(const std::vector<std::optional<double>>& lineBeats);

    /// Whether "Clear all" has anything to clear: a marked row or a blank row.
    bool canClearAll() const;
    /// The question to ask before "Clear all"; none when there is nothing to clear.
    std::optional<std::string> clearAllQuestion() const;
    /// Removes every blank row and every mark, and writes the lane. Ask `clearAllQuestion` first.
    void clearAll();

    /// Writes the marks into the lane: one `lineBeats` entry per lyric row, the blank rows'
    /// marks as ascending `stops`; the body, name and strip flag stay.
    void commit();

private:
    void padMarks();
    void write();

    std::optional<SongText> m_lane;
    LyricsTimingSong m_song;
    LaneWriter m_writer;
    std::vector<TimedLine> m_rows;
    Marks m_marks;
    int m_current = 0;
    std::map<int, double> m_dragBase;
    int m_tapOffsetMs = 0;
};

}  // namespace kestrova
