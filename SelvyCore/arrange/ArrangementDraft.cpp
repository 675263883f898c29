/*
 * Keeps an ordered list of sections over a song's map and turns it into labels, beat ranges and a
 * render plan. A draft starts from `load` or the constructor; the edits then change `m_sections`
 * in place, and those that take a section's index look it up through `sectionAt`, so a bad index
 * leaves the list alone. The queries read that list together with the map, bar map and guide pads
 * in `m_song`, which no edit touches. An index is a position in the list and can go stale after an
 * insert, removal or move, while a section's `mapIndex` still names the same map section.
 */
#include "arrange/ArrangementDraft.h"

#include "arrange/AbleSetArrangement.h"
#include "arrange/Planner.h"
#include "arrange/SongReaders.h"
#include "arrange/detail/Bars.h"
#include "foundation/Text.h"
#include "music/SetNumbers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace selvy::arrange {

using detail::barsPlus;

namespace {

std::vector<liveset::ArrangedSection> draftDefaultOrder(size_t count)
{
    std::vector<liveset::ArrangedSection> sections;
    sections.reserve(count);
    for (size_t i = 0; i < count; ++i) sections.push_back(ArrangementDraft::defaultSection(static_cast<int64_t>(i)));
    return sections;
}

// The result is a view into `text`, so the caller must keep that string alive while using it.
// Without the mark the whole text comes back.
std::string_view draftCutBefore(std::string_view text, std::string_view mark)
{
    const size_t at = text.find(mark);
    return at == std::string_view::npos ? text : text.substr(0, at);
}

// NaN needs its own test because `beats < 0` is false for it.
double fadeLengthOrZero(double beats) { return std::isnan(beats) || beats < 0 ? 0.0 : beats; }

}  // namespace

ArrangementDraft::ArrangementDraft(std::vector<songcard::MapSection> map, BarMap barMap, double songEnd,
                                   std::optional<std::vector<ArrangedSection>> sections, std::string name,
                                   std::vector<std::string> guidePads, bool viaAbleSet)
    : m_song(std::move(map), std::move(barMap), songEnd, std::move(guidePads)), m_name(std::move(name)), m_viaAbleSet(viaAbleSet)
{
    // Counts the sections of `m_song`, since `map` has already been moved from here. A list that
    // is present but empty stays an empty arrangement; only an absent one gets the default order.
    m_sections = sections ? std::move(*sections) : draftDefaultOrder(m_song.map().size());
}

std::optional<ArrangementDraft> ArrangementDraft::load(const std::filesystem::path& setFile, const std::string& name,
                                                       const Environment& environment)
{
    songcard::SongCard card;
    try {
        card = readArrangeableCard(setFile, environment);
    } catch (const RenderError&) {
        // Only RenderError becomes an empty result; any other exception reaches the caller.
        return std::nullopt;
    }
    std::vector<std::pair<double, std::string>> meters;
    for (const songcard::MeterRec& record : card.mapMeter) meters.emplace_back(record.beat, record.label);
    // Has to be read before `songMap` is moved into the draft below. `back()` relies on the card
    // having at least one map section.
    const double songEnd = card.songMap.back().endBeat;
    const auto stored = std::find_if(card.arrangements.begin(), card.arrangements.end(),
                                     [&](const songcard::NamedArrangement& arrangement) { return arrangement.name == name; });
    // `stored` stays valid through the moves in this call, because they empty `songMap` and
    // `guidePads` but leave `card.arrangements` alone.
    if (stored != card.arrangements.end())
        return ArrangementDraft(std::move(card.songMap), BarMap::fromMeterChanges(meters), songEnd,
                                stored->sections, stored->name, std::move(card.guidePads), stored->viaAbleSet);
    return ArrangementDraft(std::move(card.songMap), BarMap::fromMeterChanges(meters), songEnd, std::nullopt,
                            name, std::move(card.guidePads), false);
}

ArrangementDraft::ArrangedSection ArrangementDraft::defaultSection(int64_t mapIndex)
{
    return AbleSetArrangement::defaultSection(mapIndex);
}

void ArrangementDraft::setViaAbleSet(bool viaAbleSet)
{
    m_viaAbleSet = viaAbleSet;
    // The list is handed over by move and replaced by the returned one, so pointers to sections
    // taken earlier must not be used afterwards.
    if (!viaAbleSet) m_sections = AbleSetArrangement::clearLoopCounts(std::move(m_sections));
}

songcard::NamedArrangement ArrangementDraft::arrangement() const { return {m_name, m_sections, "", m_viaAbleSet}; }

// The sections have to be in place before the switch is set: `setViaAbleSet` clears the loop
// counts of whatever list the draft holds at that moment.
void ArrangementDraft::setArrangement(const songcard::NamedArrangement& arrangement)
{
    m_sections = arrangement.sections;
    m_name = arrangement.name;
    setViaAbleSet(arrangement.viaAbleSet);
}

// The pointer leads into `m_sections` and is good only until the next insert, erase or replacement
// of the list. Null stands for an index outside the list, and the edits and queries use that as
// their range check.
ArrangementDraft::ArrangedSection* ArrangementDraft::sectionAt(int64_t index)
{
    // The sign is tested first, as a negative index cast to unsigned would turn into a huge
    // number.
    if (index < 0 || static_cast<uint64_t>(index) >= m_sections.size()) return nullptr;
    return &m_sections[static_cast<size_t>(index)];
}

const ArrangementDraft::ArrangedSection* ArrangementDraft::sectionAt(int64_t index) const
{
    if (index < 0 || static_cast<uint64_t>(index) >= m_sections.size()) return nullptr;
    return &m_sections[static_cast<size_t>(index)];
}

// Gives a position that is valid for `insert`, the end included: in a list of four sections -3
// becomes 0, 99 becomes 4, and no position also gives 4.
size_t ArrangementDraft::insertionPoint(std::optional<int64_t> position) const
{
    if (!position) return m_sections.size();
    return static_cast<size_t>(std::clamp<int64_t>(*position, 0, static_cast<int64_t>(m_sections.size())));
}

// ---- edits ----

void ArrangementDraft::insertSection(int64_t mapIndex, std::optional<int64_t> position)
{
    // An index outside the map is refused here, so this edit cannot add a section with nothing
    // behind it.
    if (!m_song.section(mapIndex)) return;
    m_sections.insert(m_sections.begin() + static_cast<std::ptrdiff_t>(insertionPoint(position)), defaultSection(mapIndex));
}

void ArrangementDraft::insertClickLoop(std::optional<int64_t> position, int64_t bars)
{
    m_sections.insert(m_sections.begin() + static_cast<std::ptrdiff_t>(insertionPoint(position)), ArrangedSection::clickLoop(bars));
}

void ArrangementDraft::duplicateSection(int64_t index)
{
    if (const ArrangedSection* section = sectionAt(index)) {
        // Copied before the insert, which may reallocate the list and leave `section` dangling.
        // The copy lands directly behind its original.
        ArrangedSection copy = *section;
        m_sections.insert(m_sections.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(copy));
    }
}

void ArrangementDraft::removeSection(int64_t index)
{
    if (sectionAt(index)) m_sections.erase(m_sections.begin() + static_cast<std::ptrdiff_t>(index));
}

// Takes the chosen sections out and puts them back as one block. Because `destination` counts in
// the list before the move, it is lowered by the number of taken sections that stood in front of
// it. With A B C D E, positions 1 and 3 and destination 4, two are in front, so the target is 2 in
// A C E and the result is A C B D E.
void ArrangementDraft::moveSections(const std::set<int64_t>& positions, int64_t destination)
{
    std::vector<size_t> kept;
    // The set iterates in ascending order, so `kept` is sorted and free of duplicates; the block
    // order and the erasing below depend on that.
    for (const int64_t position : positions)
        if (sectionAt(position)) kept.push_back(static_cast<size_t>(position));
    if (kept.empty()) return;
    std::vector<ArrangedSection> taken;
    taken.reserve(kept.size());
    for (const size_t position : kept) taken.push_back(m_sections[position]);
    const int64_t below = std::count_if(kept.begin(), kept.end(), [&](size_t p) { return static_cast<int64_t>(p) < destination; });
    // Erased from the back so that the smaller positions still to come keep their meaning.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) m_sections.erase(m_sections.begin() + static_cast<std::ptrdiff_t>(*it));
    // Saturating: a destination near the integer range must not overflow.
    const int64_t target = destination < std::numeric_limits<int64_t>::min() + below ? 0 : destination - below;
    // Clamped against the shortened list, so a destination past the end appends the block.
    const size_t at = static_cast<size_t>(std::clamp<int64_t>(target, 0, static_cast<int64_t>(m_sections.size())));
    m_sections.insert(m_sections.begin() + static_cast<std::ptrdiff_t>(at), taken.begin(), taken.end());
}

// Discards the edits to the sections but keeps the draft's name and AbleSet switch.
void ArrangementDraft::resetToDefault() { m_sections = draftDefaultOrder(m_song.map().size()); }

// The head trim is served first and the tail gets what remains. For 8 bars with head 5 and tail 4,
// 7 bars may be trimmed: the head takes 5, the tail is cut to 2, and one bar still plays. A
// section with a bar count of 0 or 1 ends up with no trims.
void ArrangementDraft::setTrim(int64_t index, int64_t headBars, int64_t tailBars)
{
    ArrangedSection* section = sectionAt(index);
    if (!section || section->isClickLoop()) return;
    const songcard::MapSection* m = m_song.section(section->mapIndex);
    if (!m) return;
    const int64_t playable = std::max<int64_t>(m->barCount - 1, 0);
    section->trimStartBars = std::min(std::max<int64_t>(headBars, 0), playable);
    section->trimEndBars = std::min(std::max<int64_t>(tailBars, 0), playable - section->trimStartBars);
}

bool ArrangementDraft::renameSection(int64_t index, std::string_view text)
{
    ArrangedSection* section = sectionAt(index);
    if (!section || section->isClickLoop()) return false;
    const std::string trimmed = Text::trimHorizontal(text);
    if (trimmed.empty()) {
        section->renameTo.clear();
        return true;
    }
    // "chorus {x2}" becomes "CHORUS". The second trim removes the blank left in front of the
    // brace.
    std::string renamed = Text::upper(Text::trimHorizontal(draftCutBefore(trimmed, "{")));
    const std::vector<std::string>& pads = m_song.guidePads();
    // The comparison is exact, made with the upper-cased name. An empty pad list means there is
    // nothing to check against, and the name is accepted.
    if (!pads.empty() && std::find(pads.begin(), pads.end(), renamed) == pads.end()) return false;
    section->renameTo = std::move(renamed);
    return true;
}

// Works on click loops as well as song sections; a negative count becomes 0.
void ArrangementDraft::setLoopCount(int64_t index, int64_t count)
{
    if (ArrangedSection* section = sectionAt(index)) section->loopCount = std::max<int64_t>(count, 0);
}

void ArrangementDraft::setCountIn(int64_t index, bool countIn)
{
    ArrangedSection* section = sectionAt(index);
    if (section && !section->isClickLoop()) section->countIn = countIn;
}

// The lengths are stored even when `on` is false, and click loops are accepted too.
void ArrangementDraft::setCrossfade(int64_t index, bool on, double before, double after)
{
    if (ArrangedSection* section = sectionAt(index)) {
        section->crossfade = on;
        section->crossfadeBefore = fadeLengthOrZero(before);
        section->crossfadeAfter = fadeLengthOrZero(after);
    }
}

void ArrangementDraft::setRestOfLyrics(int64_t index, bool restOfLyrics)
{
    if (ArrangedSection* section = sectionAt(index)) section->restOfLyrics = restOfLyrics;
}

void ArrangementDraft::updateClickLoop(int64_t index, std::optional<TimeSignature> meter, bool countIn, int64_t countInBars,
                                       double bpm, std::optional<std::string> name)
{
    ArrangedSection* section = sectionAt(index);
    if (!section || !section->isClickLoop()) return;
    // An absent name keeps the current one, whereas a blank one is stored as empty.
    if (name) section->clickLoopName = Text::trimHorizontal(*name);
    section->clickLoopCountInBars = countInBars >= 2 ? 2 : 1;
    // Goes through the setter so that both ways of changing the tempo share one range check.
    setClickLoopBPM(index, bpm);
    // A numerator and denominator of 0 mean the loop has no meter of its own; `sectionLabel`
    // leaves the meter out then.
    section->clickLoopNumerator = meter ? meter->numerator : 0;
    section->clickLoopDenominator = meter ? meter->denominator : 0;
    section->clickLoopCountIn = countIn;
}

void ArrangementDraft::setClickLoopBPM(int64_t index, double bpm)
{
    ArrangedSection* section = sectionAt(index);
    if (!section || !section->isClickLoop()) return;
    // Both ends of the range are allowed. 0 marks the absence of an own tempo, so 19.9 or NaN
    // removes a tempo set earlier instead of keeping it.
    section->clickLoopBPM = std::isfinite(bpm) && bpm >= clickLoopBPMMin && bpm <= clickLoopBPMMax ? bpm : 0.0;
}

void ArrangementDraft::setClickLoopLyrics(int64_t index, std::optional<liveset::LoopLyrics> lyrics)
{
    ArrangedSection* section = sectionAt(index);
    if (!section || !section->isClickLoop()) return;
    // A new const object is made on each call instead of changing the old one, so another holder
    // of the earlier pointer keeps the earlier lyrics.
    section->clickLoopLyrics = lyrics ? std::make_shared<const liveset::LoopLyrics>(std::move(*lyrics)) : nullptr;
}

// ---- queries ----

bool ArrangementDraft::isIdentity() const
{
    if (m_sections.size() != m_song.map().size()) return false;
    for (size_t i = 0; i < m_sections.size(); ++i) {
        const ArrangedSection& s = m_sections[i];
        if (s.mapIndex != static_cast<int64_t>(i) || s.trimStartBars != 0 || s.trimEndBars != 0 || s.countIn || s.loopCount != 0 ||
            !s.renameTo.empty())
            return false;
    }
    return true;
}

std::optional<songcard::MapSection> ArrangementDraft::mapSection(int64_t index) const
{
    const ArrangedSection* section = sectionAt(index);
    if (!section) return std::nullopt;
    const songcard::MapSection* m = m_song.section(section->mapIndex);
    return m ? std::optional<songcard::MapSection>(*m) : std::nullopt;
}

bool ArrangementDraft::isClickLoop(int64_t index) const
{
    const ArrangedSection* section = sectionAt(index);
    return section && section->isClickLoop();
}

int64_t ArrangementDraft::totalBars() const
{
    int64_t total = 0;
    for (const ArrangedSection& section : m_sections) total = barsPlus(total, m_song.playedBars(section));
    return total;
}

// Trims are counted in bars but the range is in beats, so each trim is measured on the bar map at
// its own end of the section, where the meter may differ. In 4/4, a section of 8 bars over beats
// 64 to 96 with head 1 and tail 2 gives 68 to 88.
std::optional<std::pair<double, double>> ArrangementDraft::sourceBeatRange(int64_t index) const
{
    const ArrangedSection* section = sectionAt(index);
    if (!section) return std::nullopt;
    const songcard::MapSection* m = m_song.section(section->mapIndex);
    if (!m) return std::nullopt;
    const BarMap& barMap = m_song.barMap();
    const double headShift =
        section->trimStartBars <= 0 ? 0.0 : barMap.lengthOfBars(m->bar, barsPlus(m->bar, section->trimStartBars)).beats();
    const int64_t tail = std::max<int64_t>(section->trimEndBars, 0);
    const int64_t endBar = barsPlus(m->bar, m->barCount);
    const double tailShift = tail == 0 ? 0.0 : barMap.lengthOfBars(barsPlus(endBar, -tail), endBar).beats();
    const double start = m->beat + headShift;
    const double end = m->endBeat - tailShift;
    // Written as a negation so that a NaN bound is rejected along with an empty or reversed range.
    if (!(start < end)) return std::nullopt;
    return std::pair{start, end};
}

std::set<int64_t> ArrangementDraft::unusedMapIndices() const
{
    std::set<int64_t> unused;
    for (size_t i = 0; i < m_song.map().size(); ++i) unused.insert(static_cast<int64_t>(i));
    // Erasing an index that is not in the set does nothing, so repeated sections need no special
    // handling.
    for (const ArrangedSection& section : m_sections) unused.erase(section.mapIndex);
    return unused;
}

// A click loop shows its own settings in braces after its name, in the order meter, tempo,
// count-in. With only a two-bar count-in, a loop named "Click" reads "Click {2-bar count-in}";
// with no settings the name stands alone.
std::optional<std::string> ArrangementDraft::sectionLabel(int64_t index) const
{
    const ArrangedSection* section = sectionAt(index);
    if (!section) return std::nullopt;
    if (section->isClickLoop()) {
        const std::string name = section->safeClickLoopName();
        std::vector<std::string> parts;
        if (section->clickLoopNumerator >= 1 && section->clickLoopDenominator >= 1)
            parts.push_back(TimeSignature::description(section->clickLoopNumerator, section->clickLoopDenominator));
        if (section->clickLoopBPM > 0) parts.push_back(music::bpmLabel(section->clickLoopBPM));
        if (section->clickLoopCountIn) parts.push_back(section->clickLoopCountInBars < 2 ? "count-in" : "2-bar count-in");
        if (parts.empty()) return name;
        return name + " {" + Text::join(parts, " \u00b7 ") + "}";
    }
    const songcard::MapSection* m = m_song.section(section->mapIndex);
    if (!m) return std::nullopt;
    return effectiveSectionName(m->name, section->renameTo);
}

std::optional<Plan> ArrangementDraft::previewPlan() const
{
    if (m_song.map().empty() || m_sections.empty()) return std::nullopt;
    try {
        // The plan is built afresh on each call from the current list, so a result kept by the
        // caller does not follow later edits.
        return buildPlan(m_song.map(), m_name, m_sections, m_viaAbleSet, m_song.barMap(), m_song.songEnd(), m_song.guidePads());
    } catch (const RenderError&) {
        return std::nullopt;
    }
}

}  // namespace selvy::arrange
