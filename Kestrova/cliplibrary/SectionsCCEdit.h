#pragma once

#include "cliplibrary/CCEnvelopeModel.h"
#include "job/ConvertJob.h"

#include "foundation/Uuid.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

/// The CC envelopes of a custom-lane clip while its sheet is open: a working copy of the
/// clip's controller lanes, its length and the drawing grid. Nothing reaches the job before
/// Save, which caps the clip at the next clip on its lane.
namespace kestrova::sections {

/// A clip of a custom lane.
struct SpotRef {
    selvy::Uuid laneID;
    selvy::Uuid spotID;
    bool operator==(const SpotRef&) const = default;
};

using CCGridUnit = CCEnvelopeModel::GridUnit;

/// The grid step in beats in the song's base meter: a bar (at least a quarter beat), a meter
/// beat, an eighth (0.5) or a sixteenth (0.25) of a quarter note.
double ccGridStep(CCGridUnit unit, std::pair<int, int> meter);

/// Beats from `beat` to the next clip of the lane that starts after it (clips within a
/// millionth of a beat and the `excluding` clip do not count); the largest double when none does.
double roomAfterBeat(const CustomLaneModel& lane, const std::optional<selvy::Uuid>& excluding, double beat);

class SectionsCCEdit {
public:
    /// The longest clip the length reaches, in beats.
    static constexpr double maxLengthBeats = 256;
    /// The shortest clip saved, room allowing.
    static constexpr double minLengthBeats = 0.25;

    /// The clip being edited; none while the sheet is closed.
    const std::optional<SpotRef>& editing() const { return m_editing; }
    const std::vector<CCLane>& lanes() const { return m_lanes; }
    int sel() const { return m_sel; }
    bool hasSelection() const { return m_sel >= 0 && m_sel < static_cast<int>(m_lanes.size()); }
    double lenBeats() const { return m_lenBeats; }
    CCGridUnit gridUnit() const { return m_gridUnit; }
    std::pair<int, int> meter() const { return m_meter; }
    double gridStep() const { return ccGridStep(m_gridUnit, m_meter); }
    /// The points of every lane but the selected one, in lane order (drawn faintly behind).
    std::vector<std::vector<CCPoint>> ghosts() const;

    /// Opens the sheet on a clip of the lane in a song of base meter `meter`: a CC clip shows
    /// its lanes (or one lane of its older single envelope), a lane without points holding
    /// its value from beat 0; any other clip shows a rising ramp of CC 74 over two bars. The
    /// grid stays the last one chosen.
    void open(const CustomLaneModel& lane, const CustomSpot& spot, std::pair<int, int> meter);
    /// Closes the sheet; the job is not touched.
    void cancel() { m_editing.reset(); }

    void selectLane(int index);
    /// Adds a flat lane at the middle value on the smallest controller of 1…127 that no lane
    /// uses, and selects it. Controller 0 is Bank Select, which would switch a synth's sound
    /// bank on stage, so it is never picked on its own. False when every one is in use.
    bool addLane();
    /// Removes a lane unless it is the last one; the lane that moves into its place is selected.
    void removeLane(int index);
    /// Sets a lane's controller, within 0…127.
    void setController(int index, int64_t controller);
    /// Replaces a lane's points (the graph's edits).
    void setPoints(int index, std::vector<CCPoint> points);
    /// Sets the length, within one grid step and 256 beats, then pulls the points inside it.
    void setLenBeats(double beats);
    /// Sets the grid; the length is rounded to it (at least one step) and the points pulled in.
    void setGridUnit(CCGridUnit unit);

    /// The first controller two lanes share; a clip keeps one envelope per controller, so
    /// such a copy is not saved.
    std::optional<int64_t> sharedController() const;

    /// Writes the working copy into the clip: its length capped at the next clip, its points
    /// sorted and kept within it, a lane left without points holding its value. Closes the
    /// sheet. False, and the job unchanged, when the clip or its lane is gone or two lanes
    /// share a controller (the sheet then stays open).
    bool save(ConvertJob& job);

private:
    void clampLanes();

    std::optional<SpotRef> m_editing;
    std::vector<CCLane> m_lanes;
    int m_sel = 0;
    double m_lenBeats = 8;
    CCGridUnit m_gridUnit = CCGridUnit::beat;
    std::pair<int, int> m_meter{4, 4};
};

}  // namespace kestrova::sections
