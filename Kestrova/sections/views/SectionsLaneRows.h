#pragma once
#include <QWidget>

#include "sections/SectionsController.h"
#include "sections/lanes/SectionsLaneAdd.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace kestrova {

class LaneDefaultsService;

/// The lane list under the Sections timeline: a header with the Spacing grid, the "Add lane"
/// menu and the clip library, the guide lane's row while the song has a guide lane (with the
/// AbleSet Cues count-in option under it when the song speaks through AbleSet Cues), the Loop
/// Guide and Jump Guide rows while those lanes are on, then one row per custom lane of the song
/// with its select circle, its name, its "Add cue" menu, its clip count and its trash button.
/// Every change is an edit of the controller's job; a row follows the job without losing the
/// name being typed. Main thread.
class SectionsLaneRows : public QWidget {
    Q_OBJECT
public:
    /// What the rows ask of the tab.
    struct Actions {
        /// The player's position, song seconds.
        std::function<double()> playhead{};
        /// Shows the "That spot is taken" alert.
        std::function<void()> spotTaken{};
        /// Opens the CC envelope sheet, or the OSC command sheet, on a clip of a lane.
        std::function<void(const selvy::Uuid& lane, const selvy::Uuid& spot)> openCCEditor{};
        std::function<void(const selvy::Uuid& lane, const selvy::Uuid& spot)> openOscEditor{};
        /// Fills the guide lane's "Add cue" menu (count-ins, performance cues, sections).
        std::function<void(QMenu& menu)> fillGuideAddMenu{};
    };

    /// `lanes`: the saved clips and the default lanes; null: neither is offered.
    SectionsLaneRows(sections::SectionsController& controller, LaneDefaultsService* lanes, Actions actions, QWidget* parent = nullptr);

    /// Follows the job and the tab's state: rows for new lanes, counts, names, the selection,
    /// and the add menus enabled only with song audio.
    void refresh();
    /// Enables the add menus once the song has audio, disables them while it has none.
    void setSongAudio(bool known);

    /// Adds a lane's add items ("Note", "CC…", "OSC…", "From library", "Blank cue") below what
    /// `menu` holds, each adding to that lane at the playhead and greyed while the song has no
    /// audio. The row's "Add cue" menu and the lower part of the lane strip's menu.
    void fillAddCueMenu(QMenu& menu, const selvy::Uuid& lane);
    /// Fills the "Add lane" menu.
    void fillAddLaneMenu(QMenu& menu);

    /// Adds one item of a lane's "Add cue" menu at the playhead and opens what follows it.
    sections::LaneAddResult addToLane(const selvy::Uuid& lane, sections::LaneAddItem item, int64_t note = 0, const CommandDef* saved = nullptr);

    /// The row of a lane (null for none), for tests and the screen reader's walk.
    QWidget* row(const selvy::Uuid& lane) const;
    /// The guide lane's row (hidden while the song has no guide lane).
    QWidget* guideRow() const { return m_guideRows[0].widget; }
    /// The row of the guide, Loop Guide or Jump Guide lane (hidden while that lane is off); null
    /// for a custom lane.
    QWidget* guideLaneRow(sections::LaneSel::Kind lane) const;
    /// The AbleSet Cues count-in option's row (hidden unless the song speaks through AbleSet Cues).
    QWidget* cuesCountInOption() const { return m_countInOption; }
    /// Adds a Loop or Jump Guide cue at the playhead, as its row's "Add cue" menu does.
    sections::Placement addGuideLaneCue(sections::LaneSel::Kind lane, const std::string& label);

private:
    struct Row {
        selvy::Uuid lane;
        QWidget* widget = nullptr;
        QToolButton* select = nullptr;
        QLineEdit* name = nullptr;
        QToolButton* addCue = nullptr;
        QLabel* count = nullptr;
        QToolButton* trash = nullptr;
        std::optional<bool> selected;  ///< as last drawn
    };
    Row makeRow(const CustomLaneModel& lane);
    void updateRow(Row& row, const CustomLaneModel& lane);
    void addLane(const std::function<selvy::Uuid(ConvertJob&)>& add);
    void openSheet(QWidget* sheet);
    /// The rows of the guide lane and its two twins, in the list's order.
    struct GuideRow {
        sections::LaneSel::Kind lane = sections::LaneSel::Kind::guide;
        QWidget* widget = nullptr;
        QToolButton* select = nullptr;
        QToolButton* addCue = nullptr;
        QLabel* count = nullptr;       ///< the twins' cue count; null for the guide lane
        QToolButton* trash = nullptr;  ///< the twins' remove button; null for the guide lane
        std::optional<bool> selected;  ///< as last drawn
    };
    GuideRow makeGuideRow(sections::LaneSel::Kind lane);
    void updateGuideRows();
    void fillGuideLaneCueMenu(QMenu& menu, sections::LaneSel::Kind lane);
    QWidget* makeCountInOption();

    sections::SectionsController& m_controller;
    LaneDefaultsService* m_lanes = nullptr;
    Actions m_actions;
    bool m_songAudio = false;
    QComboBox* m_spacing = nullptr;
    std::array<GuideRow, 3> m_guideRows;
    QWidget* m_countInOption = nullptr;
    QCheckBox* m_countInSwitch = nullptr;
    QVBoxLayout* m_rowsColumn = nullptr;
    std::vector<Row> m_rows;
};

}  // namespace kestrova
