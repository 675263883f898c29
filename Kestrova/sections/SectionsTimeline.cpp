/*
 * Works out a job's beat timeline once, in the constructor, and answers later questions from the
 * stored values. Meter segments and tempo steps are settled first, because the song's length in
 * beats is measured with the tempo. The const methods then convert between beats, seconds, bar
 * texts and x positions, most of them through the span of lead-in plus song. The free functions
 * below handle the job's parallel section lists as rows, pick the beat for a new section, and
 * format the transport clock.
 */
#include "sections/SectionsTimeline.h"

#include "sections/SectionListEdits.h"

#include "job/BuildInputs.h"

#include "foundation/Text.h"
#include "songbuild/FolderBuild.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace kestrova::sections {

namespace {

int clampedInt(int64_t value)
{
    // The lower bound of 1 matters most for denominators, which bar and beat lengths divide by.
    return static_cast<int>(std::clamp<int64_t>(value, 1, INT_MAX));
}

music::TempoSequence sequenceOf(const std::vector<TempoStep>& steps)
{
    std::vector<music::TempoPoint> points;
    points.reserve(steps.size());
    // A tempo below 1 bpm (or none at all) would stop the clock: the timeline always runs.
    for (const TempoStep& step : steps) points.push_back({step.beat, std::isnan(step.bpm) ? 1.0 : std::max(step.bpm, 1.0)});
    return music::TempoSequence(std::move(points), music::tempoRules::map);
}

/// Live's time-signature code of a meter: numerator − 1 + 99 × the whole part of log2(den).
int64_t packedCode(int num, int den)
{
    // Halving in whole numbers counts the exponent: 6/8 halves three times and packs to 5 + 297 =
    // 302. A denominator that is no power of two takes the one below it, so 6 packs like 4.
    int64_t exponent = 0;
    for (int64_t d = den; d > 1; d /= 2) ++exponent;
    return num - 1 + 99 * exponent;
}

}  // namespace

// The tempo sequence must be constructed before the steps are known, so it starts empty and is
// replaced once they are.
SectionsTimeline::SectionsTimeline(const ConvertJob& job, TimelineSource source) : m_tempo(std::vector<music::TempoPoint>{})
{
    const auto [num, den] = meterOfText(job.meta.timeSig);
    m_baseNum = clampedInt(num);
    m_baseDen = clampedInt(den);
    m_placeSpacing = source.placeSpacing;

    // A library song's job carries the tempo and meters its set was read with: until the card
    // or set is read again, they are the song's timing (a download's job has none).
    const bool songTimingRead = !source.songTempo.empty() || !source.songMeters.empty();
    // Tempo and meters are chosen together. A library song whose card gave tempo points but no
    // meters takes its base meter, not the job's meter changes.
    if (job.isManual || (!songTimingRead && job.loadedFromLibrary)) {
        std::vector<MeterStep> changes;
        changes.reserve(job.meterChanges.size());
        for (const MeterChange& change : job.meterChanges) changes.push_back({change.beat.beats(), clampedInt(change.num), clampedInt(change.den)});
        m_meters = preview::ClickLane::meterSteps(m_baseNum, m_baseDen, std::nullopt, changes);
        std::vector<TempoStep> points;
        points.reserve(job.tempoPoints.size());
        for (const TempoPoint& point : job.tempoPoints) points.push_back({point.beat.beats(), point.bpm});
        m_tempoSteps = preview::ClickLane::tempoSteps(points, std::max(job.meta.bpm, 1.0));
    } else {
        m_meters = preview::ClickLane::meterSteps(m_baseNum, m_baseDen, source.songMeters, {});
        m_tempoSteps = preview::ClickLane::tempoSteps(source.songTempo, std::max(job.meta.bpm, 1.0));
    }
    m_tempo = sequenceOf(m_tempoSteps);

    // A 200-second file with the song starting at 2 seconds leaves 198, which is 396 beats at 120
    // bpm. With no mix loaded, or an offset past its end, the length is held at 0.
    m_mixSeconds = std::max(0.0, source.fileDuration.value() - source.audioOffset.value());
    m_songBeats = std::max(0.0, m_tempo.beatAt(m_mixSeconds));

    // Bars become quarter-note beats in the base meter: two bars of 6/8 give 2 × 6 × 4 / 8 = 6.
    // The cast comes first so that the whole product is computed in doubles.
    const double countInBeats = static_cast<double>(job.countInBars) * m_baseNum * 4.0 / m_baseDen;
    m_leadIn = job.isManual && job.countInOn && job.countInBeforeSong ? countInBeats : 0;
    m_countInStart = job.countInBeforeSong ? -countInBeats : 0;

    for (std::size_t i = 0; i < job.sectionNames.size(); ++i) {
        // The spoken cue is compared, not the name as typed.
        if (selvy::songbuild::cueName(job.sectionNames[i]) != "ENDING") continue;
        const double beat = i < job.sectionBeats.size() ? job.sectionBeats[i] : 0;
        m_endingBeat = m_endingBeat ? std::max(*m_endingBeat, beat) : beat;
    }
}

MeterAt SectionsTimeline::meterAt(double beat) const
{
    // There is no early exit: the last match wins, which relies on the segments being in beat
    // order.
    const MeterStep* found = &m_meters.front();
    for (const MeterStep& segment : m_meters)
        if (segment.beat <= beat + beatTolerance) found = &segment;
    return {found->num, found->den, found->beat};
}

std::vector<selvy::cuenames::MeterChange> SectionsTimeline::packedMeterChanges() const
{
    std::vector<selvy::cuenames::MeterChange> packed;
    packed.reserve(m_meters.size());
    for (const MeterStep& segment : m_meters) packed.push_back({segment.beat, packedCode(segment.num, segment.den)});
    return packed;
}

bool SectionsTimeline::hasSongAudio() const
{
    return m_mixSeconds > 0;
}

double SectionsTimeline::leadInSeconds() const
{
    const double start = m_tempo.secondsAt(leadInBeats());
    return start <= 0 ? -start : 0;
}

double SectionsTimeline::snapToSpacing(double beat) const
{
    const MeterAt meter = meterAt(beat);
    const double step = m_placeSpacing > 0 ? m_placeSpacing : meter.meterBeat();
    // The negated test turns away a NaN step as well as 0, before the division below.
    if (!(step > 0)) return beat;
    // In a segment starting at 10.5 with a spacing of 1, beat 12.2 lies 1.7 steps in, rounds to 2
    // and lands on 12.5.
    return meter.start + std::round((beat - meter.start) / step) * step;
}

double SectionsTimeline::snappedPlayheadBeat(music::Seconds position) const
{
    return std::max(0.0, snapToSpacing(beatAt(position)));
}

std::string SectionsTimeline::barLabel(double beat) const
{
    // Count-in bars are measured in the base meter, as the lead-in is: in 4/4, beat −8 reads as
    // two bars.
    const double bar = m_baseNum * 4.0 / m_baseDen;
    if (beat < -beatTolerance && bar > 0) {
        char text[64];
        std::snprintf(text, sizeof text, "\u2212%.0f bar", std::round(beat / -bar));
        return text;
    }
    return selvy::cuenames::barBeatString(beat, packedMeterChanges());
}

std::string SectionsTimeline::timeText(double seconds)
{
    // Rounding to whole seconds comes before the split into minutes, so 59.7 reads "1:00" and
    // never "0:60". The sign is added separately, since dividing a negative number would put it on
    // both parts.
    const auto whole = static_cast<long long>(std::floor(std::fabs(seconds) + 0.5));
    char text[64];
    std::snprintf(text, sizeof text, "%s%lld:%02lld", seconds < 0 ? "-" : "", whole / 60, whole % 60);
    return text;
}

double SectionsTimeline::clickStopSeconds() const
{
    const double lead = m_tempo.secondsAt(leadInBeats());
    // The lead is zero or negative, so subtracting it adds the count-in. With an ending at beat
    // 64, a four-beat lead-in and 120 bpm, this is 32.25 + 2 = 34.25 seconds.
    if (m_endingBeat) return m_tempo.secondsAt(*m_endingBeat + 0.5) - lead;
    return m_mixSeconds + std::max(0.0, -lead);
}

double SectionsTimeline::contentWidth(double visibleWidth, double zoom)
{
    const double visible = std::max(visibleWidth, 1.0);
    return visible * std::max(zoom, 1.0);
}

double SectionsTimeline::span() const
{
    // The small floor keeps the division in xOfBeat valid when there is neither audio nor a
    // lead-in.
    return std::max(m_leadIn + m_songBeats, 0.0001);
}

double SectionsTimeline::xOfBeat(double beat, double width) const
{
    // With a lead-in of 4 beats, a song of 396 and a width of 800, beat 0 falls at 4 / 400 × 800 =
    // 8.
    return (beat + m_leadIn) / span() * width;
}

double SectionsTimeline::beatOfX(double x, double width) const
{
    return span() * (x / std::max(width, 1.0)) - m_leadIn;
}

double SectionsTimeline::tickX(double beat, double width) const
{
    // The right limit is itself held at 6, so a timeline narrower than 12 points puts its ticks at
    // 6.
    return std::min(std::max(xOfBeat(beat, width), 6.0), std::max(width - 6.0, 6.0));
}

double SectionsTimeline::dragBeat(double fromBeat, double dx, double width) const
{
    // The distance is scaled to beats before snapping: 8 points in a width of 800 over 400 beats
    // is 4 beats. The grid used is that of the segment the drag ends in.
    return std::max(0.0, snapToSpacing(fromBeat + dx / std::max(width, 1.0) * span()));
}

std::vector<GridLine> SectionsTimeline::gridLines(double width, double fromBeat, double toBeat) const
{
    std::vector<GridLine> lines;
    const double total = span();
    const auto wideEnough = [&](double step) { return step / total * width >= 6.0; };
    const double lower = std::max(fromBeat, -m_leadIn - beatTolerance);

    // Lines from index `first` on, every `stride` steps of `step` from `origin`, walking only
    // the window: a meter like 1/4096 must not make the walk run over the whole song.
    const auto walk = [&](double origin, double step, int barSteps, double lastBeat, int direction) {
        const bool beats = wideEnough(step);
        // When beats are too narrow, the walk steps by whole bars, so only bar lines are produced.
        const int64_t stride = beats ? 1 : barSteps;
        const double near = direction > 0 ? lower : toBeat;
        // This is the distance, in steps, from the origin to the window's nearer edge, rounded up;
        // the tolerance keeps a line lying on the edge itself. With step 1 and an edge at 10.5,
        // the walk starts at index 11.
        const double firstIndex = std::ceil(std::max(0.0, direction * (near - origin)) / step - beatTolerance);
        // Rejects NaN and values too large for the cast that follows.
        if (!(firstIndex < 1e15)) return;
        int64_t first = static_cast<int64_t>(firstIndex);
        // Index 0 is beat 0, which belongs to the forward walk, so the backward walk leaves it
        // out.
        if (direction < 0) first = std::max<int64_t>(first, 1);
        // Rounds up to a multiple of the stride, so bar-only walks stay on bar lines: 11 with a
        // stride of 4 becomes 12.
        first = (first + stride - 1) / stride * stride;
        // The line list is shared by the walks, so the cap holds for the whole result and not per
        // segment.
        for (int64_t i = first; lines.size() < maxGridLines; i += stride) {
            const double beat = origin + direction * static_cast<double>(i) * step;
            if (direction > 0 ? beat > std::min(lastBeat, toBeat) : beat < std::max(lastBeat, lower)) break;
            if (beat < lower || beat > toBeat) continue;
            lines.push_back({beat, i % barSteps == 0});
        }
    };

    if (m_leadIn > beatTolerance) {
        const MeterStep& first = m_meters.front();
        walk(0, 4.0 / first.den, std::max(first.num, 1), -m_leadIn - beatTolerance, -1);
        // The backward walk yields falling beats; reversing them before the segments are appended
        // keeps the result in beat order.
        std::reverse(lines.begin(), lines.end());
    }
    for (std::size_t k = 0; k < m_meters.size(); ++k) {
        const MeterStep& segment = m_meters[k];
        const bool last = k + 1 == m_meters.size();
        // The tolerance lets the last segment draw a line lying exactly at the song's end.
        double end = (last ? m_songBeats : m_meters[k + 1].beat) + beatTolerance;
        // The next segment draws the line where the two meet.
        if (!last) end -= 2 * beatTolerance;
        if (segment.beat > end) continue;
        walk(segment.beat, 4.0 / segment.den, std::max(segment.num, 1), end, 1);
    }
    return lines;
}

std::vector<SectionRow> sectionRows(const ConvertJob& job)
{
    std::vector<SectionRow> rows;
    rows.reserve(job.sectionNames.size());
    // The names alone set the row count; surplus entries in the other lists are not read, so
    // writing the rows back drops them.
    for (std::size_t i = 0; i < job.sectionNames.size(); ++i) {
        SectionRow row;
        row.name = job.sectionNames[i];
        if (i < job.sectionBeats.size()) row.beat = job.sectionBeats[i];
        if (i < job.sectionNotes.size()) row.note = job.sectionNotes[i];
        if (i < job.sectionColors.size()) row.color = job.sectionColors[i];
        if (i < job.sectionCueOn.size()) row.cueOn = job.sectionCueOn[i];
        rows.push_back(std::move(row));
    }
    return rows;
}

void writeSectionRows(ConvertJob& job, const std::vector<SectionRow>& rows)
{
    // All five lists are rebuilt together, so one index means the same section in each of them.
    job.sectionNames.clear();
    job.sectionBeats.clear();
    job.sectionNotes.clear();
    job.sectionColors.clear();
    job.sectionCueOn.clear();
    for (const SectionRow& row : rows) {
        job.sectionNames.push_back(selvy::Text::upper(row.name));
        job.sectionBeats.push_back(row.beat);
        job.sectionNotes.push_back(row.note);
        job.sectionColors.push_back(row.color);
        job.sectionCueOn.push_back(row.cueOn);
    }
}

void sortSectionRowsByBeat(std::vector<SectionRow>& rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const SectionRow& a, const SectionRow& b) { return a.beat < b.beat; });
}

SectionPreset newSectionPreset(const std::vector<SectionPreset>& standard)
{
    const auto verse = std::find_if(standard.begin(), standard.end(), [](const SectionPreset& preset) { return preset.name == "Verse"; });
    if (verse != standard.end()) return *verse;
    // With no standard sections at all, a neutral-coloured "Verse" stands in, so the caller gets a
    // usable preset.
    return standard.empty() ? SectionPreset{"Verse", SectionPreset::neutralHex()} : standard.front();
}

namespace {

void addSectionAt(ConvertJob& job, const SectionsTimeline& timeline, bool atPlayhead, music::Seconds playhead, const SectionPreset& preset)
{
    double start = 0;
    if (atPlayhead) {
        start = timeline.snapToSpacing(timeline.beatAt(playhead));
    } else {
        const auto [num, den] = timeline.baseMeter();
        const double bar = num * 4.0 / den;
        // Starting from minus one bar makes the sum 0 when there are no sections. Otherwise the
        // largest beat is searched for, so the list need not be sorted; in 3/4, a latest section
        // at 12 puts the new one at 15.
        const double latest = job.sectionBeats.empty() ? -bar : *std::max_element(job.sectionBeats.begin(), job.sectionBeats.end());
        start = latest + bar;
    }
    // A playhead in the count-in can snap to a negative beat, which is raised to 0 here.
    applySectionListEdit(job, SectionListEdit::insert({preset.name, std::max(start, 0.0), "", preset.hex, true}));
}

}  // namespace

void addSectionHere(ConvertJob& job, const SectionsTimeline& timeline, music::Seconds playhead, const SectionPreset& preset)
{
    addSectionAt(job, timeline, timeline.hasSongAudio(), playhead, preset);
}

void addSectionFromList(ConvertJob& job, const SectionsTimeline& timeline, music::Seconds playhead, bool playing, const SectionPreset& preset)
{
    addSectionAt(job, timeline, playing && timeline.hasSongAudio(), playhead, preset);
}

TransportClockText transportClockText(const SectionsTimeline& timeline, double position, double audioSeconds)
{
    TransportClockText text;
    // The position keeps its sign, so two seconds before the song the clock reads "-0:02" beside
    // "count-in".
    text.time = SectionsTimeline::timeText(position) + " / " + SectionsTimeline::timeText(std::max(0.0, audioSeconds));
    // A hair before 0 still reads as the song's first beat, never as a bar of the count-in.
    text.bar = position < -beatTolerance ? "count-in" : "bar " + timeline.barLabel(std::max(0.0, timeline.beatAt(music::Seconds(position))));
    return text;
}

void setSectionCueOn(ConvertJob& job, std::size_t index, bool on)
{
    while (job.sectionCueOn.size() < job.sectionNames.size()) job.sectionCueOn.push_back(true);
    if (index < job.sectionCueOn.size()) job.sectionCueOn[index] = on;
}

}  // namespace kestrova::sections
