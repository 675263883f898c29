/*
 * Turns a song map and a list of arranged sections into a Plan: segments that lay stretches of
 * source beats onto output beats, the placed sections above them, and warnings. The makePlan
 * overloads read the song card and, where a set is at hand, its meter and song end; like buildPlan
 * they all end in planSong. That function drives a single PlanWalk, whose clickLoop and
 * songSection append at a shared output cursor and move it on. The finishing steps then work on
 * the collected lists, and their order matters because some find segments by index.
 */
#include "arrange/Planner.h"

#include "arrange/AbleSetArrangement.h"
#include "arrange/SongReaders.h"
#include "arrange/detail/Bars.h"
#include "foundation/Text.h"
#include "liveset/ALSDocument.h"
#include "racks/ReadSet.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace selvy::arrange {

namespace {

using liveset::ArrangedSection;
using detail::barsPlus;

/// The smallest length that counts as something.
constexpr double kPlanLeast = 1.0 / 64.0;
/// The slack of every position comparison.
constexpr double kPlanSlack = 0.000001;
/// The bar of a click loop when neither a meter nor a bar before it is known.
constexpr double kPlanFallbackBar = 4.0;
/// How far the map's end may lie from the song end without a warning.
constexpr double kPlanEndSlack = 1.0;

/// The guide pad key of a section name: cut before its first "{", trimmed, upper-cased.
std::string guideKey(std::string_view name)
{
    // "Chorus {x}" becomes "CHORUS".
    const size_t brace = name.find('{');
    return Text::upper(Text::trimHorizontal(brace == std::string_view::npos ? name : name.substr(0, brace)));
}

// Only the name is brought into key form. The pads are compared as they stand, so they have to be
// trimmed and in upper case already to match.
bool guideCanSay(const std::vector<std::string>& pads, std::string_view name)
{
    return std::find(pads.begin(), pads.end(), guideKey(name)) != pads.end();
}

// No crossfade and a crossfade of zero length stay distinct: the first gives nullopt, the second a
// value whose total planSkipFades tests for itself.
std::optional<SeamCrossfade> crossfadeOf(const ArrangedSection& section)
{
    if (!section.crossfade) return std::nullopt;
    // std::max keeps its first argument when the other is not a number.
    return SeamCrossfade{std::max(0.0, section.crossfadeBefore), std::max(0.0, section.crossfadeAfter)};
}

/// The running state of one planning walk.
class PlanWalk {
public:
    // Keeps references to the map, the bars and the pads and a view of the song name, so all four
    // must outlive the walk. The map must not be empty, because front() or back() is read at once;
    // planSong checks that first.
    PlanWalk(const std::vector<songcard::MapSection>& map, const BarMap& bars, const std::vector<std::string>& pads,
             bool clickLoopOnly, std::string_view song)
        : m_map(map), m_bars(bars), m_pads(pads), m_song(song)
    {
        int64_t bar = 1;
        if (!clickLoopOnly) {
            // Output starts at the first section's own source beat, which leaves room for
            // keepLeadIn to put the music before it at its original place. The anchor is the
            // source beat that a click loop borrows its bars from, looking backwards.
            m_start = m_anchor = map.front().beat;
            bar = map.front().bar;
        } else {
            // Click loops alone borrow the song's last bar.
            m_start = 0;
            m_anchor = map.back().endBeat;
            // A last section at bar 33 with 8 bars gives bar 40, its final bar; the lower limit of
            // 1 covers a map entry without bars at the very start.
            bar = std::max<int64_t>(1, barsPlus(barsPlus(map.back().bar, map.back().barCount), -1));
        }
        m_referenceBar = barLength(bar);
        m_cursor = m_start;
    }

    // Adds control-only segments for the count-in and the loop together, then one placed section
    // for each of them. The anchor and the reference bar stay as they are, so several click loops
    // in a row borrow from the same point of the song.
    void clickLoop(const ArrangedSection& entry)
    {
        const int64_t countInBars = entry.clickLoopCountInClass();
        std::optional<TimeSignature> meter;
        double length = 0;
        if (entry.clickLoopNumerator > 0 && entry.clickLoopDenominator > 0) {
            meter = TimeSignature{entry.clickLoopNumerator, entry.clickLoopDenominator};
            // Lengths are in quarter-note beats: 6/8 gives 6 * 4 / 8 = 3, and 7/8 gives 3.5.
            length = static_cast<double>(entry.clickLoopNumerator) * 4.0 / static_cast<double>(entry.clickLoopDenominator);
        } else {
            length = m_referenceBar > kPlanLeast ? m_referenceBar : kPlanFallbackBar;
        }
        // A loop is played round and round on stage; a bar count beyond any song's length is a
        // typing slip, and planning it bar by bar would fill the set without end.
        int64_t loopBars = entry.clickLoopBars;
        if (loopBars > kMaxClickLoopBars) {
            m_warnings.push_back((m_song.empty() ? std::string() : "in \"" + std::string(m_song) + "\", ") + "the click loop \"" +
                                 entry.safeClickLoopName() + "\" asks for " + std::to_string(loopBars) + " bars; it plays " +
                                 std::to_string(kMaxClickLoopBars) + ", the most a click loop holds");
            loopBars = kMaxClickLoopBars;
        }
        // The limit above applies to the loop alone; the count-in comes on top of it.
        const int64_t allBars = barsPlus(loopBars, countInBars);
        const std::optional<double> tempo = entry.clickLoopBPM > 0 ? std::optional<double>(entry.clickLoopBPM) : std::nullopt;
        if (meter) {
            // With a meter of its own the loop is one unbroken segment. Nine bars of 4/4 are 36
            // beats, so an anchor at 64 reads 28 to 64. An anchor at 16 would start below zero;
            // the start is then held at 0 and the segment reads 0 to 36, past the anchor, so that
            // its length still fills the output.
            const double span = static_cast<double>(allBars) * length;
            const double from = std::max(0.0, m_anchor - span);
            m_segments.push_back({from, from + span, m_cursor, true, tempo, meter, false});
        } else {
            // The one bar before the anchor, once for every bar of the loop and its count-in.
            const double from = std::max(0.0, m_anchor - length);
            // With bars of 4 beats, an anchor at 64 and the cursor at 100, source beats 60 to 64
            // are laid down at 100, 104, 108 and so on.
            for (int64_t k = 0; k < allBars; ++k)
                m_segments.push_back({from, from + length, m_cursor + static_cast<double>(k) * length, true, tempo, std::nullopt, false});
        }
        if (countInBars > 0) {
            PlacedSection countIn;
            countIn.name = "COUNT-IN";
            countIn.beat = m_cursor;
            countIn.endBeat = m_cursor + static_cast<double>(countInBars) * length;
            // Without a meter of its own, the count-in takes the signature in force at the start
            // of the bar the loop borrows.
            countIn.countBar = meter ? *meter : m_bars.signatureAt(music::BeatPosition::fromBeats(m_anchor - length)).value_or(TimeSignature{4, 4});
            // The cursor may move only now: the segments above were laid from its old value and
            // already cover the count-in, and the loop's placed section has to start after it.
            m_cursor = countIn.endBeat;
            m_placed.push_back(std::move(countIn));
        }
        PlacedSection loop;
        loop.name = entry.safeClickLoopName();
        loop.beat = m_cursor;
        loop.endBeat = m_cursor + static_cast<double>(loopBars) * length;
        loop.loopCount = std::max<int64_t>(0, entry.loopCount);
        loop.crossfade = crossfadeOf(entry);
        loop.restOfLyrics = entry.restOfLyrics;
        if (entry.clickLoopLyrics) loop.loopLyrics = *entry.clickLoopLyrics;
        m_cursor = loop.endBeat;
        m_placed.push_back(std::move(loop));
    }

    // Appends one segment and one placed section, or only a warning. The early returns come before
    // anything is appended or moved, so a refused entry leaves no gap in the output.
    void songSection(const ArrangedSection& entry, bool skipped)
    {
        if (entry.mapIndex < 0 || static_cast<uint64_t>(entry.mapIndex) >= m_map.size()) {
            m_warnings.push_back(fmt::format("arrangement refers to section {}, which the map does not have", entry.mapIndex));
            return;
        }
        const songcard::MapSection& m = m_map[static_cast<size_t>(entry.mapIndex)];
        // An empty rename keeps the map's name and needs no check, and without a list of pads
        // nothing can be said about what the guide knows.
        if (!Text::trimHorizontal(entry.renameTo).empty() && !m_pads.empty() && !guideCanSay(m_pads, entry.renameTo))
            m_warnings.push_back("the guide cannot say \"" + entry.renameTo +
                                 "\" \u2014 its rack has no phrase for it, so that section is announced by name on the "
                                 "timeline but not spoken");

        const int64_t head = std::max<int64_t>(0, entry.trimStartBars);
        const int64_t tail = std::max<int64_t>(0, entry.trimEndBars);
        const int64_t endBar = barsPlus(m.bar, m.barCount);
        const double headTrim = head > 0 ? m_bars.lengthOfBars(m.bar, barsPlus(m.bar, head)).beats() : 0.0;
        // The tail is measured back from the section's end, over the bars really cut, so a meter
        // change inside the section counts. For 8 bars from bar 9, endBar is 17, and trimming 2
        // measures from bar 15 to bar 17: 8 beats in 4/4, 6 in 3/4.
        const double tailTrim = tail > 0 ? m_bars.lengthOfBars(barsPlus(endBar, -tail), endBar).beats() : 0.0;
        const double from = m.beat + headTrim;
        const double to = m.endBeat - tailTrim;
        const double length = to - from;
        if (length <= kPlanLeast) {
            m_warnings.push_back("\"" + m.name + "\" is trimmed away to nothing and was skipped");
            return;
        }
        // Reached when the trimmed bars use up the section's bar count but its beats on the map
        // still leave a stretch. The section is placed all the same, with this warning.
        if (m.barCount > 0 && barsPlus(head, tail) >= m.barCount)
            m_warnings.push_back("\"" + m.name + "\" is trimmed by its whole length");

        // Both sizes are the indices the next two appends will take, so this has to run before
        // either of them.
        m_segmentOfPlaced[m_placed.size()] = m_segments.size();
        m_segments.push_back({from, to, m_cursor, false, std::nullopt, std::nullopt, false});

        PlacedSection placed;
        placed.name = effectiveSectionName(m.name, entry.renameTo);
        placed.mapIndex = entry.mapIndex;
        placed.beat = m_cursor;
        placed.endBeat = m_cursor + length;
        // This is the section's start on the map before trimming; with bars cut from its head it
        // lies before the segment's srcStart.
        placed.srcBeat = m.beat;
        placed.loopCount = std::max<int64_t>(0, entry.loopCount);
        placed.countIn = entry.countIn;
        placed.crossfade = crossfadeOf(entry);
        placed.flags.skip = skipped;
        placed.restOfLyrics = !skipped && entry.restOfLyrics;
        m_placed.push_back(std::move(placed));

        m_cursor += length;
        // The anchor follows the trimmed end, so a click loop after this section borrows the bar
        // just before the point where its audio stops.
        m_anchor = to;
        // The last bar that is kept: from bar 9 with 8 bars and 2 trimmed, 17 - 2 - 1 = 14. The
        // lower limit keeps it from falling before the section when the bar count is zero or
        // trimmed away.
        m_referenceBar = barLength(std::max(m.bar, barsPlus(barsPlus(endBar, -tail), -1)));
    }

    /// One fade per run of skipped sections followed by a played section with a crossfade; the
    /// segments at both ends of the run keep their seams.
    void planSkipFades()
    {
        size_t i = 0;
        while (i < m_placed.size()) {
            if (!m_placed[i].flags.skip) {
                ++i;
                continue;
            }
            size_t j = i + 1;
            while (j < m_placed.size() && m_placed[j].flags.skip) ++j;
            // A run of skipped sections at the very end has no played section to fade into.
            if (j == m_placed.size()) break;
            const std::optional<SeamCrossfade>& fade = m_placed[j].crossfade;
            const auto first = m_segmentOfPlaced.find(i);
            const auto after = m_segmentOfPlaced.find(j);
            // Click loops have no entry in m_segmentOfPlaced, so a run that leads into one gets no
            // fade, even if the loop carries a crossfade.
            if (fade && fade->total() > 0 && first != m_segmentOfPlaced.end() && after != m_segmentOfPlaced.end()) {
                // The mark stops coalesceSegments from joining a segment to the one before it,
                // although the source may run straight on there. With skipped sections at 32 to 48
                // and 48 to 64, the segments starting at 32 and 64 are marked and the fade spans
                // 32 to 64.
                m_segments[first->second].hardEdge = true;
                m_segments[after->second].hardEdge = true;
                m_skipFades.push_back({m_placed[i].beat, m_placed[j - 1].endBeat, *fade});
            }
            i = j;
        }
    }

    /// What the guide announces before each run of skipped sections: the section really played next.
    void announceAcrossSkips()
    {
        if (std::none_of(m_placed.begin(), m_placed.end(), [](const PlacedSection& p) { return p.flags.skip; })) return;
        std::vector<std::string> names;
        std::vector<SectionFlags> flags;
        names.reserve(m_placed.size());
        flags.reserve(m_placed.size());
        for (const PlacedSection& placed : m_placed) {
            names.push_back(AbleSetName::baseName(placed.name));
            flags.push_back(placed.flags);
        }
        // The returned indices are used on m_placed directly; that holds because flags and names
        // have one entry per placed section, in the same order.
        for (const auto& [i, target] : AbleSetArrangement::transitions(flags, names)) {
            // Testing i + 1 first keeps the last section from reading past the end. Where the next
            // section is played, its announcement needs no change.
            if (i + 1 >= m_placed.size() || !m_placed[i + 1].flags.skip) continue;
            m_placed[i].announce = target;
            if (!m_pads.empty() && !guideCanSay(m_pads, target))
                m_warnings.push_back("the guide has no phrase for \"" + target + "\", so the bar before it (after " + names[i] +
                                     ") keeps announcing the skipped section");
        }
    }

    // Segments of skipped sections count too, as they are not control-only either.
    bool playsSongAudio() const
    {
        return std::any_of(m_segments.begin(), m_segments.end(), [](const Segment& s) { return !s.controlOnly; });
    }

    /// The source end of the last stretch of song audio.
    double lastSongAudioEnd() const
    {
        // Searches backwards in output order, so after a reordering this is the end of what is
        // laid down last, not the highest source beat used.
        for (auto it = m_segments.rbegin(); it != m_segments.rend(); ++it)
            if (!it->controlOnly) return it->srcEnd;
        return 0;
    }

    // The lead-in sits at the same beats in source and output. Click loops alone start at 0 and
    // get none.
    void keepLeadIn()
    {
        if (m_start > kPlanLeast) m_segments.insert(m_segments.begin(), Segment{0, m_start, 0, false, std::nullopt, std::nullopt, false});
    }

    // Carries what follows the song's end, without limit, to the output cursor. If the last
    // section ends at 32 and songEnd is 200, the tail starts at 200 and the unused music between
    // is left out. Taking the later of the two also keeps audio past songEnd from being laid down
    // twice, and covers a songEnd of 0, meaning none is known.
    void keepTail(double songEnd)
    {
        m_segments.push_back({std::max(songEnd, lastSongAudioEnd()), std::numeric_limits<double>::infinity(), m_cursor, false,
                              std::nullopt, std::nullopt, false});
    }

    std::vector<Segment>& segments() { return m_segments; }
    std::vector<PlacedSection>& placed() { return m_placed; }
    std::vector<std::string>& warnings() { return m_warnings; }
    std::vector<SkipFade>& skipFades() { return m_skipFades; }
    double cursor() const { return m_cursor; }

private:
    double barLength(int64_t bar) const { return m_bars.lengthOfBars(bar, barsPlus(bar, 1)).beats(); }

    const std::vector<songcard::MapSection>& m_map;
    const BarMap& m_bars;
    const std::vector<std::string>& m_pads;
    std::string_view m_song;
    double m_start = 0;
    double m_cursor = 0;
    double m_anchor = 0;
    double m_referenceBar = 0;
    std::vector<Segment> m_segments;
    std::vector<PlacedSection> m_placed;
    std::vector<std::string> m_warnings;
    std::vector<SkipFade> m_skipFades;
    // From an index in m_placed to the index of its segment, for song sections only. The values
    // hold until keepLeadIn inserts a segment at the front.
    std::map<size_t, size_t> m_segmentOfPlaced;
};

}  // namespace

std::vector<Segment> coalesceSegments(const std::vector<Segment>& segments)
{
    std::vector<Segment> result;
    result.reserve(segments.size());
    for (const Segment& segment : segments) {
        if (!result.empty()) {
            Segment& last = result.back();
            // Two song segments join when both source and output run straight on. 0 to 16 at 0 and
            // 16 to 32 at 16 become 0 to 32; a repeat of 16 to 32 at output 32 stays separate,
            // since its source jumps back. Control-only segments are never joined, so each
            // click-loop bar remains its own.
            if (!last.controlOnly && !segment.controlOnly && !segment.hardEdge && std::abs(segment.srcStart - last.srcEnd) < kPlanSlack &&
                std::abs(segment.dstStart - (last.dstStart + last.srcEnd - last.srcStart)) < kPlanSlack) {
                // Moving the source end is enough, because a segment is as long in the output as
                // in the source.
                last.srcEnd = segment.srcEnd;
                continue;
            }
        }
        result.push_back(segment);
    }
    return result;
}

namespace {

Plan planSong(const std::vector<songcard::MapSection>& map, const std::string& name, const std::vector<liveset::ArrangedSection>& sections,
              bool viaAbleSet, const BarMap& barMap, double songEnd, const std::vector<std::string>& guidePads, std::string_view song)
{
    if (map.empty()) throw RenderError::emptyMap();
    if (sections.empty()) throw RenderError::emptyArrangement();
    // all_of is true for an empty list, so the empty check has to come before this.
    const bool clickLoopOnly = std::all_of(sections.begin(), sections.end(), [](const ArrangedSection& s) { return s.isClickLoop(); });
    // Click loops alone make a set of their own, with none of the song's sections kept for
    // AbleSet to skip.
    const bool ableSetLayout = viaAbleSet && !clickLoopOnly;
    const std::vector<AbleSetArrangement::PhysicalSection> layout =
        AbleSetArrangement::physicalSections(sections, static_cast<int64_t>(map.size()), ableSetLayout);

    PlanWalk walk(map, barMap, guidePads, clickLoopOnly, song);
    for (const AbleSetArrangement::PhysicalSection& entry : layout) {
        if (entry.instance.isClickLoop()) walk.clickLoop(entry.instance);
        else walk.songSection(entry.instance, entry.skipped);
    }
    // Catches an arrangement whose song sections were all refused by index or trimmed away. It
    // must be asked before keepLeadIn, whose segment counts as song audio and would hide the case.
    if (!clickLoopOnly && !walk.playsSongAudio()) throw RenderError::emptyArrangement();
    // Has to run before keepLeadIn, which shifts every segment index by one when it inserts.
    walk.planSkipFades();
    walk.keepLeadIn();

    Plan plan;
    plan.barMap = barMap;
    plan.sourceEnd = songEnd;
    // Taken before the tail is added, so the output end is the end of the arranged sections.
    plan.outputEnd = walk.cursor();
    if (clickLoopOnly) {
        plan.segments = coalesceSegments(walk.segments());
        plan.placed = std::move(walk.placed());
        plan.warnings = std::move(walk.warnings());
        plan.titleOverride = name;
        return plan;
    }
    walk.keepTail(songEnd);
    plan.segments = coalesceSegments(walk.segments());
    const Segment& only = plan.segments.front();
    // True when the whole song plays in place. With a map from 8 to 64 and a songEnd of 64, the
    // lead-in, the sections and the tail join into one segment from 0 without end. A hard edge or
    // a click loop leaves more than one segment and makes this false.
    plan.isIdentity = plan.segments.size() == 1 && std::abs(only.dstStart - only.srcStart) < kPlanSlack && only.srcStart < kPlanSlack &&
                      only.srcEnd >= songEnd - kPlanSlack;
    walk.announceAcrossSkips();
    // A songEnd of 0 means none is known, so there is nothing to compare the map with.
    if (songEnd > 0 && std::abs(map.back().endBeat - songEnd) > kPlanEndSlack)
        walk.warnings().push_back(fmt::format("the map ends at beat {:.3f} but SONG END is at {:.3f}", map.back().endBeat, songEnd));
    // The walk's lists are moved out only here, since announceAcrossSkips and the check above
    // still write to them.
    plan.placed = std::move(walk.placed());
    plan.warnings = std::move(walk.warnings());
    plan.viaAbleSet = viaAbleSet;
    plan.skipFades = std::move(walk.skipFades());
    return plan;
}

}  // namespace

Plan buildPlan(const std::vector<songcard::MapSection>& map, const std::string& name,
               const std::vector<liveset::ArrangedSection>& sections, bool viaAbleSet, const BarMap& barMap,
               double songEnd, const std::vector<std::string>& guidePads)
{
    // Without a song name the warning about an overlong click loop leaves out where it was found.
    return planSong(map, name, sections, viaAbleSet, barMap, songEnd, guidePads, {});
}

namespace {

/// The plan over the card's map and guide pads and the meter and song end of the open set
/// (4/4 and no song end without one).
Plan planFromCard(const songcard::SongCard& card, pugi::xml_node songRoot, const std::filesystem::path& setFile,
                  const std::string& name, const std::vector<liveset::ArrangedSection>& sections, bool viaAbleSet)
{
    BarMap bars;
    double songEnd = 0;
    if (songRoot) {
        bars = BarMap::fromSetRoot(songRoot, BarMap::defaultTolerance);
        songEnd = readSongEnd(songRoot);
    }
    // The file's stem names the song in warnings. The temporary string lives until planSong
    // returns, which is as long as the walk keeps its view of it.
    return planSong(card.songMap, name, sections, viaAbleSet, bars, songEnd, card.guidePads, setFile.stem().string());
}

}  // namespace

Plan makePlan(const std::filesystem::path& setFile, const std::string& name,
              const std::vector<liveset::ArrangedSection>& sections, bool viaAbleSet, const Environment& environment)
{
    const songcard::SongCard card = readArrangeableCard(setFile, environment);
    // The set is read once for its meter and its song end; a set that cannot be read still
    // plans, over 4/4 and without a song end.
    const std::optional<ALSDocument> document = racks::openSetQuietly(setFile);
    // The root node belongs to the document, so document must stay alive until planFromCard has
    // returned.
    return planFromCard(card, document ? document->root() : pugi::xml_node(), setFile, name, sections, viaAbleSet);
}

Plan makePlan(pugi::xml_node songRoot, const std::filesystem::path& setFile, const std::string& name,
              const std::vector<liveset::ArrangedSection>& sections, bool viaAbleSet, const Environment& environment)
{
    // Here setFile serves to find the card and to name the song; the meter and the song end come
    // from songRoot.
    const songcard::SongCard card = readArrangeableCard(setFile, environment);
    return planFromCard(card, songRoot, setFile, name, sections, viaAbleSet);
}

Plan makePlan(const std::filesystem::path& setFile, const songcard::NamedArrangement& arrangement,
              const Environment& environment)
{
    return makePlan(setFile, arrangement.name, arrangement.sections, arrangement.viaAbleSet, environment);
}

}  // namespace selvy::arrange
