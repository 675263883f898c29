/*
 * Edits the controller envelopes of one spot in a job's custom lanes. open copies the spot's
 * message into working lanes and remembers the spot by ids; the setters change only that copy, and
 * save finds the spot again and writes a rebuilt message into it. Changes of length or grid pull
 * the points back into range. A save is refused while two lanes share a controller.
 */
#include "cliplibrary/SectionsCCEdit.h"

#include "cliplibrary/CCGraphModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace kestrova::sections {

namespace {

// Bar length in quarter notes: 6/8 gives 6 * 4 / 8 = 3. The floor on the lower number avoids a
// division by zero.
double barBeats(std::pair<int, int> meter)
{
    return meter.first * 4.0 / std::max(meter.second, 1);
}

}  // namespace

double ccGridStep(CCGridUnit unit, std::pair<int, int> meter)
{
    switch (unit) {
    // The floor keeps the step above zero for a meter whose upper number is 0; setGridUnit divides
    // by the step.
    case CCGridUnit::bar: return std::max(barBeats(meter), 0.25);
    case CCGridUnit::beat: return 4.0 / std::max(meter.second, 1);
    case CCGridUnit::eighth: return 0.5;
    case CCGridUnit::sixteenth: return 0.25;
    }
    return 1;
}

double roomAfterBeat(const CustomLaneModel& lane, const std::optional<selvy::Uuid>& excluding, double beat)
{
    // Stays at the largest double when no later spot exists, so the minimum taken in save leaves
    // the length as it is. With spots at 4 and 10, the room after beat 4 is 6.
    double next = std::numeric_limits<double>::max();
    for (const CustomSpot& spot : lane.spots) {
        if (excluding && spot.id == *excluding) continue;
        if (spot.beat.beats() > beat + 0.000001) next = std::min(next, spot.beat.beats() - beat);
    }
    return next;
}

std::vector<std::vector<CCPoint>> SectionsCCEdit::ghosts() const
{
    std::vector<std::vector<CCPoint>> out;
    for (std::size_t i = 0; i < m_lanes.size(); ++i)
        if (static_cast<int>(i) != m_sel) out.push_back(m_lanes[i].points);
    return out;
}

void SectionsCCEdit::open(const CustomLaneModel& lane, const CustomSpot& spot, std::pair<int, int> meter)
{
    m_meter = meter;
    const bool isCC = spot.midi && spot.midi->isCC;
    // Without a CC message the length defaults to two bars, which is 8 beats in 4/4.
    m_lenBeats = std::max(isCC ? spot.midi->lengthBeats : barBeats(meter) * 2, minLengthBeats);
    if (isCC) {
        const MidiMsg& midi = *spot.midi;
        // A lane list that is present but empty falls through to the message's single envelope, so
        // there is at least one lane after opening.
        if (midi.ccLanes && !midi.ccLanes->empty())
            m_lanes = *midi.ccLanes;
        else
            m_lanes = {CCLane{selvy::Uuid::random(), midi.number, midi.ccPoints, midi.value}};
        for (CCLane& ccLane : m_lanes)
            if (ccLane.points.empty()) ccLane.points.push_back(CCPoint{0, ccLane.value, 0});
    } else {
        m_lanes = {CCLane{selvy::Uuid::random(), 74, {CCPoint{0, 0, 0}, CCPoint{m_lenBeats, 127, 0}}, 100}};
    }
    m_sel = 0;
    m_editing = SpotRef{lane.id, spot.id};
}

void SectionsCCEdit::selectLane(int index)
{
    if (index >= 0 && index < static_cast<int>(m_lanes.size())) m_sel = index;
}

bool SectionsCCEdit::addLane()
{
    std::set<int64_t> used;
    for (const CCLane& lane : m_lanes) used.insert(lane.controller);
    for (int64_t controller = 1; controller <= 127; ++controller) {
        if (used.contains(controller)) continue;
        m_lanes.push_back(CCLane{selvy::Uuid::random(), controller, {CCPoint{0, 64, 0}, CCPoint{m_lenBeats, 64, 0}}, 100});
        m_sel = static_cast<int>(m_lanes.size()) - 1;
        return true;
    }
    return false;
}

void SectionsCCEdit::removeLane(int index)
{
    if (m_lanes.size() < 2 || index < 0 || index >= static_cast<int>(m_lanes.size())) return;
    m_lanes.erase(m_lanes.begin() + index);
    // Keeps the selection inside the shorter list: with the third of three lanes selected, it
    // drops from 2 to 1.
    m_sel = std::min(m_sel, static_cast<int>(m_lanes.size()) - 1);
}

void SectionsCCEdit::setController(int index, int64_t controller)
{
    if (index < 0 || index >= static_cast<int>(m_lanes.size())) return;
    m_lanes[static_cast<std::size_t>(index)].controller = std::clamp<int64_t>(controller, 0, 127);
}

void SectionsCCEdit::setPoints(int index, std::vector<CCPoint> points)
{
    if (index < 0 || index >= static_cast<int>(m_lanes.size())) return;
    m_lanes[static_cast<std::size_t>(index)].points = std::move(points);
}

void SectionsCCEdit::setLenBeats(double beats)
{
    // NaN would pass through the clamp below and spoil the length and every point clamped to it.
    if (!std::isfinite(beats)) return;
    const double step = gridStep();
    // std::clamp needs its upper limit to be no lower than the lower one, so the limit is raised
    // if a step exceeds the maximum length.
    m_lenBeats = std::clamp(beats, step, std::max(step, maxLengthBeats));
    clampLanes();
}

void SectionsCCEdit::setGridUnit(CCGridUnit unit)
{
    m_gridUnit = unit;
    const double step = gridStep();
    // With a step of 4, a length of 7 becomes 8; a length of 1 would round to 0 and is raised to
    // 4.
    m_lenBeats = std::max(step, std::round(m_lenBeats / step) * step);
    clampLanes();
}

void SectionsCCEdit::clampLanes()
{
    const double length = std::max(m_lenBeats, minLengthBeats);
    for (CCLane& lane : m_lanes)
        for (CCPoint& point : lane.points)
            point = CCPoint{std::clamp(point.beat, 0.0, length), std::clamp<int64_t>(point.value, 0, 127), point.curve};
}

std::optional<int64_t> SectionsCCEdit::sharedController() const
{
    std::set<int64_t> seen;
    for (const CCLane& lane : m_lanes)
        if (!seen.insert(lane.controller).second) return lane.controller;
    return std::nullopt;
}

bool SectionsCCEdit::save(ConvertJob& job)
{
    if (!m_editing) return false;
    // Checked before the edit is closed, so it stays open and the controllers can still be
    // changed. Past this point the edit ends even if the lane or spot no longer exists.
    if (sharedController()) return false;
    const SpotRef ref = *m_editing;
    m_editing.reset();
    const auto lane = std::find_if(job.customLanes.begin(), job.customLanes.end(), [&](const CustomLaneModel& l) { return l.id == ref.laneID; });
    if (lane == job.customLanes.end()) return false;
    const auto spot = std::find_if(lane->spots.begin(), lane->spots.end(), [&](const CustomSpot& s) { return s.id == ref.spotID; });
    if (spot == lane->spots.end()) return false;

    // The message must not run into the next spot: a length of 8 with the next spot 6 beats away
    // is saved as 6. The room can also push it below the minimum length.
    const double length = std::min(roomAfterBeat(*lane, spot->id, spot->beat.beats()), std::max(m_lenBeats, minLengthBeats));
    std::vector<CCLane> rebuilt = m_lanes;
    for (CCLane& ccLane : rebuilt) {
        // Sorting comes before trimming because trimming can put several points on the same beat,
        // where their order in time could no longer be told.
        sortCCPointsByBeat(ccLane.points);
        for (CCPoint& point : ccLane.points) point = CCPoint{std::min(length, point.beat), point.value, point.curve};
        if (ccLane.points.empty()) ccLane.points.push_back(CCPoint{0, ccLane.value, 0});
    }
    MidiMsg midi;
    midi.isCC = true;
    midi.number = rebuilt.empty() ? 74 : rebuilt.front().controller;
    // Reading the first point is valid because the loop above gave each empty lane one.
    midi.value = rebuilt.empty() ? 0 : rebuilt.front().points.front().value;
    midi.lengthBeats = length;
    midi.ccLanes = std::move(rebuilt);
    spot->midi = std::move(midi);
    return true;
}

}  // namespace kestrova::sections
