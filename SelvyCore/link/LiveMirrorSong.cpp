/*
 * Reads one song's records back into physical sections by comparing them with the song's map and
 * with the layout the hint asks for. readSong creates a SongReader, optionally splits off a
 * trailing loop, reads the records that remain and then collects the result; the split has to come
 * first because it shortens the lane. While reading, the number of sections placed so far selects
 * the expected entry, the last map index settles repeated names, and the running bar length
 * converts beats to bars. Details of the hint are carried over where the records agree with it.
 */
#include "link/LiveMirror.h"

#include "arrange/AbleSetNames.h"
#include "link/detail/BarLengths.h"
#include "link/detail/SectionNames.h"

#include <cmath>

namespace selvy::link::LiveMirror {

namespace {

using liveset::ArrangedSection;

/// a − b without overflow.
int64_t saturatingSub(int64_t a, int64_t b)
{
    int64_t result = 0;
    // The sign of b tells the direction: taking away a negative number can overflow only upwards,
    // a positive one only downwards.
    if (__builtin_sub_overflow(a, b, &result)) return b < 0 ? INT64_MAX : INT64_MIN;
    return result;
}

// The sum clamped to the 64-bit range; overflow needs both numbers to have the same sign, so
// testing b is enough.
int64_t saturatingAdd(int64_t a, int64_t b)
{
    int64_t result = 0;
    if (__builtin_add_overflow(a, b, &result)) return b > 0 ? INT64_MAX : INT64_MIN;
    return result;
}

/// The state of one reading, record by record.
class SongReader {
public:
    SongReader(std::vector<LiveSectionInfo> lane, const std::vector<songcard::MapSection>& map, const std::optional<Hint>& hint)
        : m_lane(std::move(lane)), m_map(map), m_hint(hint)
    {
        for (const songcard::MapSection& section : map) m_mapNames.push_back(arrange::AbleSetName::baseName(section.name));
        m_expected = arrange::AbleSetArrangement::physicalSections(hint ? hint->sections : std::vector<ArrangedSection>{}, static_cast<int64_t>(map.size()),
                                              hint && hint->viaAbleSet);
        // Starting value until a section or loop sets its own; it is what a lane left without
        // records reports as its last bar length.
        m_barBeats = map.empty() ? 4.0 : detail::mapSectionBarBeats(map.back());
    }

    /// Takes a click loop (and its count-in) off the end of the lane.
    std::optional<ArrangedSection> splitTrailingLoop()
    {
        // Copied, because the record is removed from the lane below and its name is still needed
        // afterwards. The lane must not be empty here, which readSong checks first.
        const LiveSectionInfo last = m_lane.back();
        if (!isClickLoopSection(last, m_mapNames)) return std::nullopt;
        // The hint's arrangement ends with a loop of its own: that is a loop inside the song.
        if (!m_expected.empty() && m_expected.back().instance.clickLoopBars >= 1) return std::nullopt;
        std::vector<LiveSectionInfo> loopRecords = {last};
        m_lane.pop_back();
        if (!m_lane.empty() && detail::isCountInName(arrange::AbleSetName::baseName(m_lane.back().n))) {
            bool songHasCountIn = false;
            for (const std::string& name : m_mapNames) songHasCountIn = songHasCountIn || detail::isCountInName(name);
            bool earlierCountIn = false;
            for (size_t k = 0; k + 1 < m_lane.size(); ++k)
                earlierCountIn = earlierCountIn || detail::isCountInName(arrange::AbleSetName::baseName(m_lane[k].n));
            // The count-in goes with the loop unless it may be the song's own. If the map has a
            // count-in and the lane is "Count In", "Loop", it stays with the song; in "Count In",
            // "Verse", "Count In", "Loop" the second one leaves with the loop.
            if (!songHasCountIn || earlierCountIn) {
                loopRecords.insert(loopRecords.begin(), m_lane.back());
                m_lane.pop_back();
            }
        }
        return clickLoopSection(loopRecords, arrange::AbleSetName::baseName(last.n), std::nullopt,
                                m_hint ? m_hint->clickLoop : std::nullopt);
    }

    /// Reads every remaining record; false when one cannot be placed in the map.
    bool readRecords()
    {
        for (size_t i = 0; i < m_lane.size(); ++i) {
            const LiveSectionInfo& record = m_lane[i];
            // The position counts placed sections, not records. A count-in held back for a loop
            // adds no section, so the loop after it is still compared with the same expected
            // entry.
            const std::optional<ArrangedSection> expected =
                m_physical.size() < m_expected.size() ? std::optional(m_expected[m_physical.size()].instance) : std::nullopt;
            if (isClickLoopSection(record, m_mapNames)) {
                readLoop(i, expected);
            } else if (i >= 1 && detail::isCountInName(arrange::AbleSetName::baseName(record.n)) && i + 1 < m_lane.size() &&
                       isClickLoopSection(m_lane[i + 1], m_mapNames)) {
                // Only remembered here; readLoop folds it into the loop that follows. The lane's
                // first record is not treated this way and is read as a section.
                m_pendingCountIn = i;
            } else if (!readSection(i, expected)) {
                return false;
            }
        }
        return true;
    }

    SongReading result(std::optional<ArrangedSection> trailingLoop)
    {
        SongReading reading;
        reading.trailingLoop = std::move(trailingLoop);
        reading.lastBarBeats = m_barBeats;
        // When the hint's layout has exactly one entry more than was read and all the others
        // agree, that last entry is taken from the hint. With four expected and three matching
        // sections read, the fourth is appended and hiddenTail becomes 1.
        bool hidden = m_physical.size() + 1 == m_expected.size();
        for (size_t k = 0; hidden && k < m_physical.size(); ++k)
            hidden = arrange::AbleSetArrangement::sameSection(m_physical[k].instance, m_expected[k].instance);
        if (hidden) {
            m_physical.push_back(m_expected.back());
            reading.hiddenTail = 1;
        }
        // Moves the sections out, so the reader can give its result once.
        reading.physical = std::move(m_physical);
        return reading;
    }

    bool laneIsEmpty() const { return m_lane.empty(); }

private:
    bool readSection(size_t i, const std::optional<ArrangedSection>& expected)
    {
        const LiveSectionInfo& record = m_lane[i];
        const std::string plain = arrange::AbleSetName::baseName(record.n);
        const arrange::SectionFlags flags = arrange::AbleSetName::parse(record.n);
        const auto mapCount = static_cast<int64_t>(m_map.size());

        std::vector<int64_t> matches;
        for (size_t k = 0; k < m_mapNames.size(); ++k)
            if (detail::sameIgnoringCase(m_mapNames[k], plain)) matches.push_back(static_cast<int64_t>(k));

        int64_t mapIndex = 0;
        std::string renameTo;
        if (!matches.empty()) {
            // For a repeated name the first match after the last placed section wins, and without
            // one the last match. With "Chorus" at map positions 1 and 3, a record after position
            // 2 gets 3, and so does one after position 3.
            mapIndex = matches.back();
            for (int64_t match : matches)
                if (match > m_lastMapIndex) {
                    mapIndex = match;
                    break;
                }
        } else if (expected && !expected->renameTo.empty() && detail::sameIgnoringCase(plain, expected->renameTo) &&
                   expected->mapIndex >= 0 && expected->mapIndex < mapCount) {
            mapIndex = expected->mapIndex;
            renameTo = expected->renameTo;
        } else {
            // An unknown name is taken as the next map section under a new name. After the map's
            // last section there is none left, and the whole reading fails.
            mapIndex = m_lastMapIndex + 1;
            if (mapIndex >= mapCount) return false;
            renameTo = plain;
        }
        ArrangedSection section = ArrangedSection::make(mapIndex, 0, 0, false, renameTo, 0);

        const songcard::MapSection& mapSection = m_map[static_cast<size_t>(mapIndex)];
        m_barBeats = detail::mapSectionBarBeats(mapSection);
        const int64_t played = barCount(record.e - record.s, m_barBeats);
        // Positive when the record is shorter than its map section: 24 beats at 4 a bar are 6
        // bars, so an 8-bar section misses 2. Negative when the record is longer.
        const int64_t missing = saturatingSub(mapSection.barCount, played);
        const bool isLast = i + 1 == m_lane.size();

        if (expected && expected->mapIndex == mapIndex) {
            section.countIn = expected->countIn;
            section.crossfade = expected->crossfade;
            section.crossfadeBefore = expected->crossfadeBefore;
            section.crossfadeAfter = expected->crossfadeAfter;
            // The hint's trims are kept when they add up to the missing bars, and for the lane's
            // last record whatever its length. With trims of 1 and 1 on an 8-bar section, 6 played
            // bars keep both; 5 played bars before the last record give an end trim of 3 instead.
            const bool takeTrims = missing < 1 ? isLast : (saturatingAdd(expected->trimStartBars, expected->trimEndBars) == missing || isLast);
            if (takeTrims) {
                section.trimStartBars = expected->trimStartBars;
                section.trimEndBars = expected->trimEndBars;
            } else if (missing >= 1) {
                section.trimEndBars = missing;
            }
            if (section.renameTo.empty() && !expected->renameTo.empty() && detail::sameIgnoringCase(plain, expected->renameTo))
                section.renameTo = expected->renameTo;
        } else if (missing >= 1 && !isLast) {
            // With no matching hint entry the records cannot tell which end was cut, so the
            // shortage is put at the end. The last record gets no trim.
            section.trimEndBars = missing;
        }
        section.loopCount = flags.loopCount;
        m_physical.push_back({section, flags.skip});
        m_lastMapIndex = mapIndex;
        return true;
    }

    void readLoop(size_t i, const std::optional<ArrangedSection>& expected)
    {
        const LiveSectionInfo& record = m_lane[i];
        const std::string plain = arrange::AbleSetName::baseName(record.n);
        const arrange::SectionFlags flags = arrange::AbleSetName::parse(record.n);
        // Steps over a pending count-in, so that tempo and meter are compared with the record
        // before it.
        const size_t beforeOffset = m_pendingCountIn ? 2 : 1;
        const LiveSectionInfo* before = i >= beforeOffset ? &m_lane[i - beforeOffset] : nullptr;

        const bool asked = expected && expected->clickLoopBars >= 1;
        const ArrangedSection start = asked ? *expected : ArrangedSection::clickLoop(1);
        ArrangedSection loop = start;
        double loopBarBeats = m_barBeats;
        // The record's own meter comes first, then the starting entry's, then the bar length
        // already in force. A 6/8 entry gives 6 * 4 / 8 = 3 beats.
        if (const std::optional<double> sigBeats = detail::recordBarBeats(record)) {
            loopBarBeats = *sigBeats;
        } else if (start.clickLoopNumerator >= 1 && start.clickLoopDenominator >= 1) {
            loopBarBeats = static_cast<double>(start.clickLoopNumerator) * 4.0 / static_cast<double>(start.clickLoopDenominator);
        }
        m_barBeats = loopBarBeats;

        loop.clickLoopBars = std::max<int64_t>(1, barCount(record.e - record.s, loopBarBeats));
        loop.loopCount = flags.loopCount;
        loop.clickLoopName = detail::sameIgnoringCase(plain, "LOOP") ? std::string() : plain;
        if (record.bpm) {
            const bool tempoChanges = before && before->bpm && std::fabs(*record.bpm - *before->bpm) > 0.01;
            // A loop asked to play the tempo already in force looks like one that keeps it: the
            // set list's word stands where the set plays what it asked.
            const bool playsAsked = asked && start.clickLoopBPM > 0 && std::fabs(*record.bpm - start.clickLoopBPM) <= 0.01;
            // Zero means the loop sets no tempo of its own. After a record at 120, a loop at 128
            // stores 128; a loop at 120 stores 120 if the hint asked for that, otherwise 0.
            loop.clickLoopBPM = tempoChanges ? *record.bpm : playsAsked ? start.clickLoopBPM : 0;
        }
        if (const std::optional<TimeSignature> meter = record.timeSignature()) {
            const std::optional<TimeSignature> beforeMeter = before ? before->timeSignature() : std::nullopt;
            const bool meterChanges = beforeMeter && *beforeMeter != *meter;
            const bool playsAsked = asked && start.clickLoopNumerator == meter->numerator && start.clickLoopDenominator == meter->denominator;
            // Same rule as for the tempo: the meter is stored where it differs from the record
            // before or is the one asked for, and otherwise both numbers are 0.
            loop.clickLoopNumerator = meterChanges || playsAsked ? meter->numerator : 0;
            loop.clickLoopDenominator = meterChanges || playsAsked ? meter->denominator : 0;
        }
        if (m_pendingCountIn) {
            const LiveSectionInfo& countIn = m_lane[*m_pendingCountIn];
            loop.clickLoopCountIn = true;
            loop.clickLoopCountInBars = barCount(countIn.e - countIn.s, loopBarBeats) >= 2 ? 2 : 1;
        } else {
            loop.clickLoopCountIn = false;
        }
        m_physical.push_back({loop, flags.skip});
        // Cleared so that a later loop does not take the same count-in again.
        m_pendingCountIn.reset();
    }

    std::vector<LiveSectionInfo> m_lane;
    // The map and the hint are held by reference and must outlive the reader; the lane is a copy
    // because splitting shortens it.
    const std::vector<songcard::MapSection>& m_map;
    const std::optional<Hint>& m_hint;
    std::vector<std::string> m_mapNames;
    std::vector<PhysicalSection> m_expected;
    double m_barBeats = 4.0;
    // Starts at -1 so that an unknown first name falls to map section 0.
    int64_t m_lastMapIndex = -1;
    std::vector<PhysicalSection> m_physical;
    // Lane index of a count-in waiting for the loop in the next record.
    std::optional<size_t> m_pendingCountIn;
};

}  // namespace

std::optional<SongReading> readSong(const std::vector<LiveSectionInfo>& lane, const std::vector<songcard::MapSection>& map,
                                    const std::optional<Hint>& hint, bool keepTrailingLoops)
{
    if (lane.empty()) return std::nullopt;
    SongReader reader(lane, map, hint);
    std::optional<ArrangedSection> trailingLoop;
    if (!keepTrailingLoops) trailingLoop = reader.splitTrailingLoop();
    // A lane that held nothing but the trailing loop is empty by now; that still counts as read,
    // and the result carries the loop.
    if (!reader.readRecords()) return std::nullopt;
    return reader.result(std::move(trailingLoop));
}

}  // namespace selvy::link::LiveMirror
