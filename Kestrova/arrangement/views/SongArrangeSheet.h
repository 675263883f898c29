#pragma once

#include <QDialog>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QMenu;

namespace selvy {
class UserDefaults;
}
namespace selvy::ui {
class ArrangementTimeline;
class ToggleSwitch;
class TrimPopover;
}  // namespace selvy::ui

namespace kestrova {

class ArrangementSheetModel;
namespace preview {
class StemMixPlayer;
}

/// The arrangement sheet of one built song: the saved arrangements' menu and the name field,
/// the preview and AbleSet switch above the timeline of section cards, the bar totals, the
/// planner's warnings and the save row below it. A thin view over `ArrangementSheetModel` and
/// the draft and editing sheets it hands out; the four editing sheets and the trim popover are
/// open while the editing sheets' index for them is set.
class SongArrangeSheet : public QDialog {
    Q_OBJECT
public:
    /// Starts the model's load; the stems go into the player once it is done (none: no preview).
    SongArrangeSheet(std::unique_ptr<ArrangementSheetModel> model, std::unique_ptr<preview::StemMixPlayer> player, QString title,
                     std::vector<std::filesystem::path> stems, selvy::UserDefaults& defaults, QWidget* parent = nullptr);
    ~SongArrangeSheet() override;

    ArrangementSheetModel& model() { return *m_model; }
    preview::StemMixPlayer& player() { return *m_player; }
    /// The stems it previews.
    const std::vector<std::filesystem::path>& stems() const { return m_stems; }
    selvy::ui::ArrangementTimeline* timeline() const { return m_timeline; }
    /// The open editing sheet or popover, if any.
    QWidget* openSheet() const;
    /// The section menu the timeline shows for card i (built fresh).
    QMenu* sectionMenu(int64_t index, QWidget* parent);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* header();
    QWidget* toolbar();
    QWidget* footer();
    void scheduleRefresh();
    void refresh();
    void presentSheets();
    void rebuildArrangementMenu();

    std::unique_ptr<ArrangementSheetModel> m_model;
    std::unique_ptr<preview::StemMixPlayer> m_player;
    std::vector<std::filesystem::path> m_stems;
    bool m_refreshQueued = false;

    QStackedWidget* m_middle = nullptr;
    QLabel* m_errorText = nullptr;
    selvy::ui::ArrangementTimeline* m_timeline = nullptr;
    QToolButton* m_arrangements = nullptr;
    QLineEdit* m_name = nullptr;
    QToolButton* m_play = nullptr;
    QLabel* m_previewState = nullptr;
    QLabel* m_summaryDot = nullptr;
    QLabel* m_summary = nullptr;
    selvy::ui::ToggleSwitch* m_ableSet = nullptr;
    QWidget* m_ableSetRow = nullptr;
    QSlider* m_zoom = nullptr;
    QLabel* m_played = nullptr;
    QLabel* m_difference = nullptr;
    QLabel* m_asBuilt = nullptr;
    QLabel* m_unchanged = nullptr;
    QLabel* m_status = nullptr;
    QVBoxLayout* m_warnings = nullptr;
    QPushButton* m_reset = nullptr;
    QLabel* m_nameHint = nullptr;
    QPushButton* m_save = nullptr;
    QPointer<QWidget> m_sheet;
    QPointer<selvy::ui::TrimPopover> m_trim;
};

}  // namespace kestrova
