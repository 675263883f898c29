/*
 * Holds the editing state of a controller envelope: lanes of points, the selected lane, a length
 * in beats and a grid unit. A message is unpacked into lanes, edited by lane index, and packed
 * into a new message on saving. Changes of length or grid also pull the points of all lanes back
 * into range. Edits with an index out of range are ignored, so callers get no error from them.
 */
#include "cliplibrary/CCEnvelopeModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace kestrova {

std::string_view CCEnvelopeModel::rawValue(GridUnit unit)
{
    switch (unit) {
    case GridUnit::bar: return "bar";
    case GridUnit::beat: return "beat";
    case GridUnit::eighth: return "eighth";
    case GridUnit::sixteenth: return "sixteenth";
    }
    return "beat";
}

// Inverse of rawValue: the match is exact and case-sensitive, and unknown text gives nullopt
// rather than a default unit.
std::optional<CCEnvelopeModel::GridUnit> CCEnvelopeModel::gridUnit(std::string_view raw)
{
    for (const GridUnit unit : gridUnits)
        if (rawValue(unit) == raw) return unit;
    return std::nullopt;
}

std::string_view CCEnvelopeModel::label(GridUnit unit)
{
    switch (unit) {
    case GridUnit::bar: return "Bar";
    case GridUnit::beat: return "Beat";
    case GridUnit::eighth: return "1/8";
    case GridUnit::sixteenth: return "1/16";
    }
    return "Beat";
}

// Step in beats. A bar of 4 gives 4, 1, 0.5 and 0.25; the last two do not depend on the bar.
double CCEnvelopeModel::gridStep(GridUnit unit, double bar)
{
    switch (unit) {
    case GridUnit::bar: return std::max(bar, 0.25);
    case GridUnit::beat: return bar * 0.25;
    case GridUnit::eighth: return 0.5;
    case GridUnit::sixteenth: return 0.25;
    }
    return 0.25;
}

std::string CCEnvelopeModel::countLabel(double number, std::string_view word)
{
    // Whole numbers print without decimals, others with two: 2 gives "2 beats", 1.5 gives "1.50
    // beats". The 1e15 bound keeps the cast to long long in range.
    char digits[64];
    if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15)
        std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(number));
    else
        std::snprintf(digits, sizeof digits, "%.2f", number);
    std::string text = std::string(digits) + " " + std::string(word);
    if (number != 1) text += "s";
    return text;
}

CCEnvelopeModel::CCEnvelopeModel(double bar) : m_bar(bar) {}

std::string CCEnvelopeModel::lengthLabel(double beats, double bar)
{
    // 6 beats in a bar of 4 read "6 beats · 1.50 bars"; the floor of 0.001 prevents a division by
    // zero.
    return countLabel(beats, "beat") + " \u00b7 " + countLabel(beats / std::max(bar, 0.001), "bar");
}

double CCEnvelopeModel::graphLength() const { return std::max(m_lenBeats, minLengthBeats); }

std::vector<std::vector<CCPoint>> CCEnvelopeModel::ghosts() const
{
    std::vector<std::vector<CCPoint>> out;
    for (size_t i = 0; i < m_lanes.size(); ++i)
        if (static_cast<int>(i) != m_sel) out.push_back(m_lanes[i].points);
    return out;
}

// Replaces all lanes and selects the first. A CC message without lanes of its own becomes one lane
// built from its single controller and points; anything else starts as a ramp from 0 to 127 over 8
// beats.
void CCEnvelopeModel::loadLanes(const std::optional<MidiMsg>& midi)
{
    if (midi && midi->isCC) {
        if (midi->ccLanes && !midi->ccLanes->empty())
            m_lanes = *midi->ccLanes;
        else
            m_lanes = {CCLane{selvy::Uuid::random(), midi->number, midi->ccPoints, midi->value}};
        m_lenBeats = std::max(midi->lengthBeats, minLengthBeats);
    } else {
        const int64_t controller = midi ? midi->number : 74;
        m_lanes = {CCLane{selvy::Uuid::random(), controller, {CCPoint{0, 0, 0}, CCPoint{8, 127, 0}}, 100}};
        m_lenBeats = 8;
    }
    m_sel = 0;
}

void CCEnvelopeModel::selectLane(int index)
{
    if (index >= 0 && index < static_cast<int>(m_lanes.size())) m_sel = index;
}

namespace {

/// The smallest of 1…127 that no lane uses; absent when every one is taken.
std::optional<int64_t> freeEnvelopeController(const std::vector<CCLane>& lanes)
{
    std::set<int64_t> used;
    for (const CCLane& lane : lanes) used.insert(lane.controller);
    // Starts at 1, so controller 0 is never handed out here, though setController accepts it.
    // Lanes on 1, 2 and 4 give 3.
    for (int64_t controller = 1; controller <= CCEnvelopeModel::maxController; ++controller)
        if (!used.contains(controller)) return controller;
    return std::nullopt;
}

}  // namespace

bool CCEnvelopeModel::canAddLane() const { return freeEnvelopeController(m_lanes).has_value(); }

bool CCEnvelopeModel::addLane()
{
    const std::optional<int64_t> controller = freeEnvelopeController(m_lanes);
    if (!controller) return false;
    // The new lane is flat at 64 over the current length, and becomes the selected one.
    m_lanes.push_back(CCLane{selvy::Uuid::random(), *controller, {CCPoint{0, 64, 0}, CCPoint{m_lenBeats, 64, 0}}, 100});
    m_sel = static_cast<int>(m_lanes.size()) - 1;
    return true;
}

void CCEnvelopeModel::deleteLane(int index)
{
    // The last remaining lane cannot be deleted, so the selection below always has a lane to land
    // on.
    if (m_lanes.size() < 2 || index < 0 || index >= static_cast<int>(m_lanes.size())) return;
    m_lanes.erase(m_lanes.begin() + index);
    // Keeps the index in range: with three lanes and index 2 selected, deleting one leaves 1.
    m_sel = std::min(m_sel, static_cast<int>(m_lanes.size()) - 1);
}

void CCEnvelopeModel::setController(int index, int64_t controller)
{
    if (index < 0 || index >= static_cast<int>(m_lanes.size())) return;
    m_lanes[static_cast<size_t>(index)].controller = std::clamp<int64_t>(controller, 0, maxController);
}

void CCEnvelopeModel::setPoints(int index, std::vector<CCPoint> points)
{
    if (index < 0 || index >= static_cast<int>(m_lanes.size())) return;
    m_lanes[static_cast<size_t>(index)].points = std::move(points);
}

void CCEnvelopeModel::setLenBeats(double beats)
{
    // NaN would pass through the clamp unchanged, so it is refused first, as are infinities.
    if (!std::isfinite(beats)) return;
    const double step = gridStep();
    // The upper bound is raised to the step when one step exceeds the maximum, because std::clamp
    // needs its low bound not above its high one.
    m_lenBeats = std::clamp(beats, step, std::max(step, maxLengthBeats));
    clampPointsToLength();
}

void CCEnvelopeModel::setGridUnit(GridUnit unit)
{
    m_gridUnit = unit;
    snapLengthToGrid();
}

// Points past the end are moved onto it, not removed: shortening from 8 to 4 beats puts a point at
// 6 on 4, and lengthening again does not bring it back.
void CCEnvelopeModel::clampPointsToLength()
{
    const double length = graphLength();
    for (CCLane& lane : m_lanes)
        for (CCPoint& point : lane.points)
            point = CCPoint{std::min(length, std::max(point.beat, 0.0)), std::clamp<int64_t>(point.value, 0, 127), point.curve};
}

void CCEnvelopeModel::snapLengthToGrid()
{
    const double step = gridStep();
    // Rounds to the nearest whole step but never to zero. With a step of 4, 5 beats become 4, and
    // 1 beat, which rounds to 0, also becomes 4.
    m_lenBeats = std::max(step, std::round(m_lenBeats / step) * step);
    clampPointsToLength();
}

// Returns the duplicate whose first lane comes earliest: controllers 7, 1, 1, 7 give 7. Nullopt
// means all lanes differ.
std::optional<int64_t> CCEnvelopeModel::sharedController() const
{
    for (size_t i = 0; i < m_lanes.size(); ++i)
        for (size_t j = i + 1; j < m_lanes.size(); ++j)
            if (m_lanes[i].controller == m_lanes[j].controller) return m_lanes[i].controller;
    return std::nullopt;
}

std::string CCEnvelopeModel::sharedControllerText(std::optional<int64_t> shared)
{
    if (!shared) return {};
    return "Two lanes automate CC " + std::to_string(*shared) + ": a clip keeps one envelope per controller. Give one of them another number to save.";
}

std::optional<MidiMsg> CCEnvelopeModel::save() const
{
    if (!canSave()) return std::nullopt;
    MidiMsg out;
    out.isCC = true;
    // The number repeats the first lane's controller, while the points travel only in ccLanes,
    // which loadLanes prefers when it is not empty.
    out.number = m_lanes.empty() ? 1 : m_lanes.front().controller;
    out.value = 127;
    out.ccPoints = {};
    out.lengthBeats = std::max(m_lenBeats, minLengthBeats);
    out.ccLanes = m_lanes;
    return out;
}

}  // namespace kestrova
