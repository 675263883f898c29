#pragma once

#include "job/JobParts.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

/// The working copy of a MIDI clip's controller envelopes while its envelope sheet is open:
/// the lanes (one controller each), the selected lane, the clip length and the grid. The
/// message it was loaded from is touched only through `save`. A plain value; main thread.
class CCEnvelopeModel {
public:
    /// The grid of the graph and of the length stepper.
    enum class GridUnit { bar, beat, eighth, sixteenth };
    static constexpr std::array<GridUnit, 4> gridUnits{GridUnit::bar, GridUnit::beat, GridUnit::eighth, GridUnit::sixteenth};
    /// "bar", "beat", "eighth", "sixteenth".
    static std::string_view rawValue(GridUnit unit);
    /// The unit of a raw value; absent for any other text.
    static std::optional<GridUnit> gridUnit(std::string_view raw);
    /// The picker text: "Bar", "Beat", "1/8", "1/16".
    static std::string_view label(GridUnit unit);
    /// The unit's step in beats for a bar of `bar` beats: a beat is a quarter of the bar.
    static double gridStep(GridUnit unit, double bar);
    /// "8 beats", "1 beat", "1.75 beats", "0.44 bars": whole numbers without decimals, others
    /// with two; the word takes an "s" unless the number is exactly 1.
    static std::string countLabel(double number, std::string_view word);
    /// The longest clip the length stepper reaches, in beats.
    static constexpr double maxLengthBeats = 256;
    /// The shortest length a clip is saved with, in beats.
    static constexpr double minLengthBeats = 0.25;
    /// Controllers a lane may name.
    static constexpr int64_t maxController = 127;

    /// `bar`: beats per bar (the clip library passes 4). Starts with no lane, 8 beats, grid "Beat".
    explicit CCEnvelopeModel(double bar = 4.0);

    double bar() const { return m_bar; }
    const std::vector<CCLane>& lanes() const { return m_lanes; }
    /// Index of the selected lane; valid whenever there is a lane.
    int sel() const { return m_sel; }
    bool hasSelection() const { return m_sel >= 0 && m_sel < static_cast<int>(m_lanes.size()); }
    /// The selected lane; null when there is none.
    const CCLane* selectedLane() const { return hasSelection() ? &m_lanes[static_cast<size_t>(m_sel)] : nullptr; }
    double lenBeats() const { return m_lenBeats; }
    GridUnit gridUnit() const { return m_gridUnit; }
    /// The step of the current grid.
    double gridStep() const { return gridStep(m_gridUnit, m_bar); }
    /// The length stepper's text: "8 beats · 2 bars" for 8 beats in a bar of 4.
    static std::string lengthLabel(double beats, double bar);
    /// The graph's width in beats: the length, at least a quarter beat.
    double graphLength() const;
    /// The points of every lane but the selected one, in lane order (drawn faintly behind).
    std::vector<std::vector<CCPoint>> ghosts() const;

    /// Fills the lanes from a message: a CC message's lanes (or one lane of its single
    /// envelope); for a note or no message, one lane of controller 74 (or the note's number)
    /// ramping 0 to 127 over 8 beats. Selects the first lane.
    void loadLanes(const std::optional<MidiMsg>& midi);
    /// Selects the lane at `index`; an index outside the list is ignored.
    void selectLane(int index);
    /// True when "+" can add a lane: some controller of 1…127 is unused.
    bool canAddLane() const;
    /// Appends a lane on the smallest unused controller of 1…127 (flat at 64 over the clip)
    /// and selects it. False, and nothing added, when all of 1…127 are in use: a clip holds one
    /// envelope per controller.
    bool addLane();
    /// Removes the lane at `index` unless it is the last lane or the index is outside the list.
    void deleteLane(int index);
    /// Sets a lane's controller, kept within 0…127; an index outside the list is ignored.
    void setController(int index, int64_t controller);
    /// Replaces a lane's points (the graph's edits); an index outside the list is ignored.
    void setPoints(int index, std::vector<CCPoint> points);
    /// The length stepper: kept within one grid step and 256 beats, then the points clamped.
    void setLenBeats(double beats);
    /// The grid picker: the new unit, then the length snapped to it.
    void setGridUnit(GridUnit unit);
    /// Pulls every point into 0…length and 0…127 (points keep their order and bend, and get new
    /// identities).
    void clampPointsToLength();
    /// Rounds the length to the grid (halves away from zero), at least one step; then clamps.
    void snapLengthToGrid();

    /// The first controller (in lane order) that two lanes share; absent when each lane has its
    /// own. Live keeps one envelope per controller in a clip, so such a set cannot be saved.
    std::optional<int64_t> sharedController() const;
    /// The sentence shown while two lanes share a controller (`sharedController`); empty when
    /// none is shared.
    static std::string sharedControllerText(std::optional<int64_t> shared);
    bool canSave() const { return !sharedController().has_value(); }
    /// The message Save writes: a CC of the first lane's controller (1 without lanes), value
    /// 127, no single envelope, the length (at least a quarter beat) and the lanes. Absent
    /// while two lanes share a controller.
    std::optional<MidiMsg> save() const;

private:
    double m_bar;
    std::vector<CCLane> m_lanes;
    int m_sel = 0;
    double m_lenBeats = 8.0;
    GridUnit m_gridUnit = GridUnit::beat;
};

}  // namespace kestrova
