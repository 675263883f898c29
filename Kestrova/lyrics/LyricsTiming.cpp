/*
 * Times the lines of one lyric lane in beats. The lane's lyric lines and its stops are merged into
 * one list of rows, where a blank row stands for a stop, with a list of marks beside it that is
 * matched by index. Taps, drags and copies change the marks, and commit() splits them into the
 * lane's line beats and stops again and hands the lane to the writer. Times heard in seconds go
 * through the song's tempo map and are snapped to quarter beats. A drag changes its mark at every
 * move without a commit, so it has to end with nudgeEnded to be stored.
 */
#include "lyrics/LyricsTiming.h"

#include "job/BuildInputs.h"

#include "foundation/Text.h"
#include "songbuild/TempoAndMeterWriters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace kestrova {


namespace {

// Beats this close count as the same moment, so that rounding in the tempo conversion does not put
// a mark on the wrong side of a stop or the playhead.
constexpr double kEpsilon = 0.000001;
// The drag distance that moves a mark by one beat; a quarter-beat step is thus 6 points.
constexpr double kPointsPerBeat = 24;
constexpr int kMaxTapOffsetMs = 300;

/// The nearest quarter beat, halves away from zero; 0 below 0.
double snapped(double beat)
{
    // 1.13 gives 4.52, rounded to 5, hence 1.25; 1.12 gives 4.48, hence 1.0. NaN is turned into 0
    // below because every later comparison with it would fail.
    const double quarter = std::round(beat * 4) / 4;
    return quarter < 0 || std::isnan(quarter) ? 0 : quarter;
}

/// The body's lines. Every newline character ends a line, and a carriage return with its line
/// feed ends one: a body saved with Windows line ends has no empty line between each pair.
std::vector<std::string_view> splitLines(std::string_view body)
{
    // The lines are views into `body`, so the caller has to keep that text alive and unchanged
    // while it uses them.
    std::vector<std::string_view> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < body.size()) {
        // Read as unsigned, since a plain char may be signed and would then not equal 0xC2 or
        // 0xE2.
        const auto byte = static_cast<unsigned char>(body[i]);
        // The break's length in bytes, 0 for ordinary text. Besides the ASCII breaks this finds
        // the UTF-8 forms of U+0085 (two bytes) and of U+2028 and U+2029 (three bytes).
        size_t length = 0;
        if (byte == '\n' || byte == '\v' || byte == '\f') length = 1;
        else if (byte == '\r') length = i + 1 < body.size() && body[i + 1] == '\n' ? 2 : 1;
        else if (byte == 0xC2 && i + 1 < body.size() && static_cast<unsigned char>(body[i + 1]) == 0x85) length = 2;
        else if (byte == 0xE2 && i + 2 < body.size() && static_cast<unsigned char>(body[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(body[i + 2]) == 0xA8 || static_cast<unsigned char>(body[i + 2]) == 0xA9))
            length = 3;
        if (length == 0) {
            ++i;
            continue;
        }
        lines.push_back(body.substr(start, i - start));
        i += length;
        start = i;
    }
    // What follows the last break is a line even when empty: "a\n" gives "a" and "", and an empty
    // body gives one empty line.
    lines.push_back(body.substr(start));
    return lines;
}

/// The banner's name when the trimmed line is a banner.
std::optional<std::string_view> bannerName(std::string_view trimmed)
{
    // The size test comes first because front() and back() need a character. "{}" returns a name
    // that is present but empty, which callers treat as a block without lyric lines.
    if (trimmed.size() < 2 || trimmed.front() != '{' || trimmed.back() != '}') return std::nullopt;
    return selvy::Text::trimBlanks(trimmed.substr(1, trimmed.size() - 2));
}

/// A flow section's name matches a block's when they are equal, or one is the other followed
/// by a blank and more ("Verse" and "Verse 2"), letter case aside.
bool flowNameMatches(const std::string& flow, const std::string& block)
{
    // Expects both names in lower case already, as blocks() passes them. The blank after the
    // shorter name is required, so "verse" fits "verse 2" but not "verses".
    if (flow == block) return true;
    const auto startsWithWord = [](const std::string& text, const std::string& word) {
        return text.size() > word.size() && text.compare(0, word.size(), word) == 0 && text[word.size()] == ' ';
    };
    return startsWithWord(block, flow) || startsWithWord(flow, block);
}

}  // namespace

// ---- Reading a lane ---------------------------------------------------------------------------

bool LyricsTiming::normalizeBlankLines(SongText& lane)
{
    // Old lanes stored one beat for every line after the first banner, empty ones included, and
    // an empty line's beat was a stop. Lanes written since hold beats for their lyric lines only,
    // and may have empty lines typed after they were timed: converting those would move every
    // later beat up a line. Only a lane whose beats count its empty lines as well is converted.
    const std::vector<std::string_view> lines = splitLines(lane.body);
    bool seenBanner = false;
    bool namedSection = false;
    size_t entries = 0;
    size_t emptyLines = 0;
    for (const std::string_view raw : lines) {
        const std::string_view trimmed = selvy::Text::trimBlanks(raw);
        if (const auto name = bannerName(trimmed)) {
            seenBanner = true;
            namedSection = !name->empty();
            continue;
        }
        // Lines before the first banner or under a nameless one have no beats, so they are not
        // counted.
        if (!seenBanner || !namedSection) continue;
        ++entries;
        if (trimmed.empty()) ++emptyLines;
    }
    // Four lyric lines and one empty line are converted when there are 5 beats and left alone when
    // there are 4. The equality also keeps `lineBeats[j++]` below within the list.
    if (emptyLines == 0 || entries != lane.lineBeats.size()) return false;

    std::vector<std::string_view> kept;
    std::vector<std::optional<double>> beats;
    std::vector<double> found;
    // The second pass repeats the first one's tests exactly, so that j moves once for each line
    // counted there.
    seenBanner = false;
    namedSection = false;
    size_t j = 0;
    for (const std::string_view raw : lines) {
        const std::string_view trimmed = selvy::Text::trimBlanks(raw);
        if (const auto name = bannerName(trimmed)) {
            seenBanner = true;
            namedSection = !name->empty();
            kept.push_back(raw);
            continue;
        }
        if (!seenBanner || !namedSection) {
            kept.push_back(raw);
            continue;
        }
        const std::optional<double> entry = lane.lineBeats[j++];
        if (trimmed.empty()) {
            // The empty line is dropped from the body, and its beat, if it has one, lives on as a
            // stop.
            if (entry) found.push_back(*entry);
        } else {
            kept.push_back(raw);
            beats.push_back(entry);
        }
    }
    // Built apart from the lane, because `kept` holds views into lane.body; assigning to that
    // earlier would leave them dangling.
    std::string body;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) body += '\n';
        body += kept[i];
    }
    lane.body = std::move(body);
    lane.lineBeats = std::move(beats);
    // Added to the stops the lane already has, then sorted together with them.
    lane.stops.insert(lane.stops.end(), found.begin(), found.end());
    std::sort(lane.stops.begin(), lane.stops.end());
    return true;
}

namespace {

/// The lane's lyric lines in body order: non-empty lines under a banner with a name.
std::vector<LyricsTiming::LyricLine> lyricLines(const SongText& lane)
{
    std::vector<LyricsTiming::LyricLine> lines;
    std::optional<std::string> section;
    // Counts every banner, nameless ones included, so two blocks called "Chorus" get different
    // numbers. The -1 reaches no line, since lines before the first banner are skipped.
    int block = -1;
    size_t j = 0;
    for (const std::string_view raw : splitLines(lane.body)) {
        const std::string_view trimmed = selvy::Text::trimBlanks(raw);
        if (const auto name = bannerName(trimmed)) {
            section = std::string(*name);
            ++block;
            continue;
        }
        if (!section || section->empty() || trimmed.empty()) continue;
        std::string_view text = trimmed;
        // The marker is taken off the row's text only; the body keeps it. A line with nothing else
        // still becomes a row and uses up a beat entry.
        if (text.starts_with("[>]")) text = selvy::Text::trimBlanks(text.substr(3));
        LyricsTiming::LyricLine line{{*section, std::string(text), false, block}, std::nullopt};
        // Beats belong to lyric lines by position, and a line past the end of the list is simply
        // unmarked.
        if (j < lane.lineBeats.size()) line.beat = lane.lineBeats[j];
        ++j;
        lines.push_back(std::move(line));
    }
    return lines;
}

/// The rows and marks of a lane: its lyric lines, each followed by the stops filed after it.
std::pair<std::vector<LyricsTiming::TimedLine>, LyricsTiming::Marks> buildRows(const SongText& lane)
{
    const std::vector<LyricsTiming::LyricLine> lines = lyricLines(lane);
    // Sorted so that several stops after the same line come out in time order.
    std::vector<double> stops = lane.stops;
    std::sort(stops.begin(), stops.end());

    std::vector<double> leading;
    std::vector<std::vector<double>> after(lines.size());
    for (const double stop : stops) {
        std::optional<size_t> owner;
        // A stop belongs to the line with the latest beat at or before it. With lines at 4 and 8,
        // a stop at 6 follows the first, one at 8 the second, and one at 2 has no owner. All lines
        // are searched because their beats need not rise, and of equal beats the earlier line
        // wins.
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::optional<double>& beat = lines[i].beat;
            if (!beat || *beat > stop + kEpsilon) continue;
            if (!owner || *beat > *lines[*owner].beat) owner = i;
        }
        (owner ? after[*owner] : leading).push_back(stop);
    }

    std::vector<LyricsTiming::TimedLine> rows;
    LyricsTiming::Marks marks;
    // Stops before every mark take the first line's section and block, so that blocks() counts
    // them as part of its block.
    const LyricsTiming::TimedLine first = lines.empty() ? LyricsTiming::TimedLine{} : lines.front().line;
    for (const double stop : leading) {
        rows.push_back({first.section, "", true, first.block});
        marks.push_back(stop);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        rows.push_back(lines[i].line);
        marks.push_back(lines[i].beat);
        for (const double stop : after[i]) {
            rows.push_back({lines[i].line.section, "", true, lines[i].line.block});
            marks.push_back(stop);
        }
    }
    return {std::move(rows), std::move(marks)};
}

}  // namespace

// ---- The open lane ----------------------------------------------------------------------------

LyricsTiming::LyricsTiming(std::optional<SongText> lane, LyricsTimingSong song, LaneWriter writer)
    : m_lane(std::move(lane)), m_song(std::move(song)), m_writer(std::move(writer))
{
    if (!m_lane) return;
    // Has to come before buildRows, which pairs beats with lyric lines only. A converted lane is
    // written at once, before any mark changes.
    if (normalizeBlankLines(*m_lane)) write();
    std::tie(m_rows, m_marks) = buildRows(*m_lane);
    // Work resumes at the first row without a mark, or at the top when every row has one.
    const auto unmarked = std::find(m_marks.begin(), m_marks.end(), std::nullopt);
    m_current = unmarked == m_marks.end() ? 0 : static_cast<int>(unmarked - m_marks.begin());
}

std::optional<double> LyricsTiming::mark(int row) const
{
    // A row past the end of the marks reads as unmarked, so readers work before padMarks has run.
    if (row < 0 || static_cast<size_t>(row) >= m_marks.size()) return std::nullopt;
    return m_marks[static_cast<size_t>(row)];
}

std::string LyricsTiming::trackName() const { return m_lane ? m_lane->name : std::string(); }

void LyricsTiming::setTapOffsetMs(int milliseconds) { m_tapOffsetMs = std::clamp(milliseconds, -kMaxTapOffsetMs, kMaxTapOffsetMs); }

std::optional<double> LyricsTiming::dragBase(int row) const
{
    const auto found = m_dragBase.find(row);
    if (found == m_dragBase.end()) return std::nullopt;
    return found->second;
}

std::vector<LyricsTiming::Block> LyricsTiming::blocks() const
{
    std::vector<Block> out;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        // Neighbouring rows are joined by block number, not by name, so two Chorus blocks in a row
        // stay apart.
        if (!out.empty() && m_rows[i].block == m_rows[static_cast<size_t>(out.back().start)].block) {
            ++out.back().count;
            continue;
        }
        // A block that finds no match in the flow keeps this downbeat of 0.
        out.push_back({static_cast<int>(i), 1, m_rows[i].section, 0, 1});
    }
    const std::vector<SectionStart>& flow = m_song.sectionFlow;
    // The flow is used in order, each section at most once. For a flow of Verse at 0, Chorus at 16
    // and Verse at 32, two Verse blocks get 0 and 32, and the Chorus between them is passed over.
    size_t cursor = 0;
    std::map<std::string, int> seen;
    for (Block& block : out) {
        const std::string name = selvy::Text::lower(block.name);
        bool matched = false;
        for (size_t k = cursor; k < flow.size() && !matched; ++k) {
            if (!flowNameMatches(selvy::Text::lower(flow[k].name), name)) continue;
            block.downbeat = flow[k].beat;
            cursor = k + 1;
            matched = true;
        }
        // Nothing matched from the cursor on: the flow is used up for every later block too.
        if (!matched) cursor = flow.size();
        // Counted by the name as written, letter case included, although the match above ignores
        // case.
        block.occ = ++seen[block.name];
    }
    return out;
}

std::optional<double> LyricsTiming::blockDownbeat(int row) const
{
    for (const Block& block : blocks())
        if (block.start <= row && row < block.start + block.count) return block.downbeat;
    return std::nullopt;
}

bool LyricsTiming::isPickup(int row) const
{
    const std::optional<double> marked = mark(row);
    if (!marked) return false;
    const std::optional<double> downbeat = blockDownbeat(row);
    // Under a downbeat of 16 a mark at 15.5 is a pickup and one at 16 is not. In a block with a
    // downbeat of 0, no mark at 0 or later is one.
    return downbeat && *marked < *downbeat - kEpsilon;
}

std::vector<LyricsTiming::Block> LyricsTiming::copySources(int blockStart) const
{
    std::vector<Block> sources;
    for (const Block& block : blocks()) {
        if (block.start == blockStart || block.count <= 0) continue;
        for (int row = block.start; row < block.start + block.count; ++row) {
            // One marked row is enough for a block to be offered, and the break keeps it from
            // being listed twice.
            if (mark(row)) {
                sources.push_back(block);
                break;
            }
        }
    }
    return sources;
}

std::optional<int> LyricsTiming::lastMarkedRow(double beat) const
{
    std::optional<int> found;
    for (size_t i = 0; i < m_rows.size() && i < m_marks.size(); ++i) {
        const std::optional<double>& marked = m_marks[i];
        if (!marked || *marked > beat + kEpsilon) continue;
        // Picks the latest beat, not the lowest row: marks 4, 8 and 6 at beat 7 give row 2. Of
        // equal beats the upper row wins.
        if (!found || *marked > *m_marks[static_cast<size_t>(*found)]) found = static_cast<int>(i);
    }
    return found;
}

// -1 stands for a time before every mark.
int LyricsTiming::lineAt(double seconds) const { return lastMarkedRow(m_song.tempoMap().beat(seconds)).value_or(-1); }

double LyricsTiming::markBeat(double audibleTime) const
{
    // A positive offset makes the mark earlier: a tap heard at 2.0 s with 100 ms counts as 1.9 s.
    double time = audibleTime - m_tapOffsetMs / 1000.0;
    // Written as a negation so that NaN becomes 0 as well as a negative time.
    if (!(time >= 0)) time = 0;
    return snapped(m_song.tempoMap().beat(time));
}

void LyricsTiming::padMarks()
{
    // Grows the list with unmarked entries so that a row can be written by index; it does not
    // shorten it.
    if (m_marks.size() < m_rows.size()) m_marks.resize(m_rows.size());
}

void LyricsTiming::markLine(int row, std::optional<double> beat, bool commit)
{
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) return;
    padMarks();
    m_marks[static_cast<size_t>(row)] = beat;
    // A drag passes false here, so its moves do not each reach the writer.
    if (commit) this->commit();
}

void LyricsTiming::markAndNext(double audibleTime)
{
    const int count = static_cast<int>(m_rows.size());
    // After the last row has been tapped, m_current equals the row count, and further taps stop
    // here.
    if (m_current < 0 || m_current >= count) return;
    markLine(m_current, markBeat(audibleTime), true);
    m_current = std::min(m_current + 1, count);
}

void LyricsTiming::insertBlankAtPlayhead(double audibleTime)
{
    const double beat = markBeat(audibleTime);
    const std::optional<int> shown = lastMarkedRow(beat);
    // The blank goes right after the row showing at that beat, or to the top when nothing is
    // marked yet by then.
    const size_t at = shown ? static_cast<size_t>(*shown) + 1 : 0;
    TimedLine blank;
    // Copying a neighbour gives the blank its section and block number; another number would split
    // the block in two in blocks().
    if (shown) blank = m_rows[static_cast<size_t>(*shown)];
    else if (!m_rows.empty()) blank = m_rows.front();
    blank.text.clear();
    blank.isBlank = true;
    // Padding first leaves both lists equally long after the two insertions, which have to use the
    // same index.
    padMarks();
    m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(at), blank);
    m_marks.insert(m_marks.begin() + static_cast<std::ptrdiff_t>(at), beat);
    m_current = std::min(static_cast<int>(at) + 1, static_cast<int>(m_rows.size()));
    commit();
}

std::optional<double> LyricsTiming::selectRow(int row)
{
    return jumpToMark(row, mark(row));
}

std::optional<double> LyricsTiming::jumpToMark(int row, std::optional<double> shownMark)
{
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) return std::nullopt;
    // The row becomes current even without a mark; the empty result then means there is no time to
    // jump to.
    m_current = row;
    if (!shownMark) return std::nullopt;
    return m_song.tempoMap().seconds(*shownMark);
}

void LyricsTiming::setToPlayhead(int row, double audibleTime) { markLine(row, markBeat(audibleTime), true); }

// The row itself stays. A blank without a mark remains in the rows, but commit() stores no stop
// for it.
void LyricsTiming::clearTiming(int row) { markLine(row, std::nullopt, true); }

std::optional<double> LyricsTiming::retimeFromHere(int row, double position)
{
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) return std::nullopt;
    m_current = row;
    const selvy::TempoMap map = m_song.tempoMap();
    // Starts from the row's own mark, or from the playing position when it has none. The marks
    // stay as they are until new taps replace them.
    const double start = mark(row).value_or(map.beat(position));
    // Four beats of lead-in: a mark at 10 plays from 6, one at 2 from 0.
    return map.seconds(std::max(start - 4, 0.0));
}

void LyricsTiming::removeBlank(int row)
{
    // Lyric rows are refused, as they come from the body and commit() writes one beat entry for
    // each.
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size() || !m_rows[static_cast<size_t>(row)].isBlank) return;
    m_rows.erase(m_rows.begin() + row);
    if (static_cast<size_t>(row) < m_marks.size()) m_marks.erase(m_marks.begin() + row);
    // Removing a row above the current one moves that one up, so the index follows it. The clamp
    // then turns a position past the end into the last row.
    if (row < m_current) --m_current;
    m_current = m_rows.empty() ? 0 : std::clamp(m_current, 0, static_cast<int>(m_rows.size()) - 1);
    commit();
}

void LyricsTiming::nudgeChanged(int row, std::optional<double> shownMark, double translation, double audibleTime)
{
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) return;
    double base = 0;
    // The base is fixed at a drag's first move and `translation` is added to it each time, so it
    // counts from the start of the drag. Adding it to the moving mark would sum the same distance
    // repeatedly.
    if (const auto running = m_dragBase.find(row); running != m_dragBase.end()) {
        base = running->second;
    } else {
        base = shownMark ? *shownMark : m_song.tempoMap().beat(audibleTime);
        m_dragBase[row] = base;
    }
    // From a base of 8, a translation of 30 gives 8 + 1.25 = 9.25.
    markLine(row, snapped(base + translation / kPointsPerBeat), false);
}

void LyricsTiming::nudgeEnded(int row)
{
    // Forgetting the base lets the next drag of this row start from its new mark.
    m_dragBase.erase(row);
    commit();
}

void LyricsTiming::copyTiming(int sourceStart, int targetStart)
{
    const std::vector<Block> all = blocks();
    // Blocks are found by their first row, so a row from the middle of a block finds nothing and
    // the copy is dropped.
    const auto at = [&](int start) { return std::find_if(all.begin(), all.end(), [&](const Block& block) { return block.start == start; }); };
    const auto source = at(sourceStart);
    const auto target = at(targetStart);
    if (source == all.end() || target == all.end()) return;
    padMarks();
    const int n = std::min(source->count, target->count);
    for (int k = 0; k < n; ++k) {
        const std::optional<double> marked = mark(source->start + k);
        // An unmarked source row leaves the target's mark as it was. Rows are paired by position,
        // blanks included, up to the shorter block's length.
        if (!marked) continue;
        // Keeps the distance to the downbeat: with downbeats 16 and 48, a mark at 17.5 becomes
        // 49.5 and a pickup at 15.5 becomes 47.5. A result below 0 becomes 0.
        m_marks[static_cast<size_t>(target->start + k)] = snapped(*marked - source->downbeat + target->downbeat);
    }
    commit();
}

void LyricsTiming::copyTimingFromLane(const std::vector<std::optional<double>>& lineBeats)
{
    padMarks();
    size_t n = 0;
    for (size_t row = 0; row < m_rows.size(); ++row) {
        // Blank rows take no entry, because the beats given count lyric lines only. An entry
        // without a beat clears its row, while rows past the end of the list keep their marks.
        if (m_rows[row].isBlank) continue;
        if (n < lineBeats.size()) m_marks[row] = lineBeats[n];
        ++n;
    }
    commit();
}

bool LyricsTiming::canClearAll() const
{
    // A blank row counts even without a mark, since clearAll would remove it.
    for (size_t row = 0; row < m_rows.size(); ++row)
        if (m_rows[row].isBlank || mark(static_cast<int>(row))) return true;
    return false;
}

std::optional<std::string> LyricsTiming::clearAllQuestion() const
{
    if (!canClearAll()) return std::nullopt;
    size_t marked = 0;
    size_t blanks = 0;
    for (size_t row = 0; row < m_rows.size(); ++row) {
        // A blank is counted once, as a blank, even when it has a mark, so the two numbers in the
        // question do not overlap.
        if (m_rows[row].isBlank) ++blanks;
        else if (mark(static_cast<int>(row))) ++marked;
    }
    std::string question = "Clear the timing of " + std::to_string(marked) + (marked == 1 ? " line" : " lines");
    if (blanks > 0) question += " and remove " + std::to_string(blanks) + (blanks == 1 ? " blank" : " blanks");
    return question + "? This can\u2019t be undone.";
}

void LyricsTiming::clearAll()
{
    std::erase_if(m_rows, [](const TimedLine& row) { return row.isBlank; });
    // Sized after the blanks are gone, so marks and rows match again.
    m_marks.assign(m_rows.size(), std::nullopt);
    // The current row stays, unless it was among the rows removed from the end.
    m_current = std::min(m_current, static_cast<int>(m_rows.size()));
    commit();
}

void LyricsTiming::commit()
{
    if (!m_lane) return;
    std::vector<std::optional<double>> lineBeats;
    std::vector<double> stops;
    for (size_t row = 0; row < m_rows.size(); ++row) {
        const std::optional<double> marked = mark(static_cast<int>(row));
        // An unmarked lyric row still adds an empty entry; leaving it out would shift every later
        // beat up a line. An unmarked blank adds nothing.
        if (!m_rows[row].isBlank) lineBeats.push_back(marked);
        else if (marked) stops.push_back(*marked);
    }
    // The rows need not be in beat order, so the stops are sorted before they are stored.
    std::sort(stops.begin(), stops.end());
    m_lane->lineBeats = std::move(lineBeats);
    m_lane->stops = std::move(stops);
    write();
}

void LyricsTiming::write()
{
    if (m_writer && m_lane) m_writer(*m_lane);
}

}  // namespace kestrova
