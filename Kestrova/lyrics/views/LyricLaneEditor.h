#pragma once

#include "SelvyUI/ChartEditing.h"
#include "foundation/Uuid.h"
#include "lyrics/LyricLanes.h"

#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kestrova {

class JobListService;
struct ConvertJob;

/// The Lyrics tab's editor of one lyric lane: its name and strip switch, "Time lyrics…" and
/// "Copy from", the lane's body section by section under banners that follow the song's
/// arrangement (chords typed inline or taken from the palette of the song's chords), and boxes
/// of their own for the lines before the first section and the blocks past the last. Every edit
/// writes the job at once. Main thread.
class LyricLaneEditor : public QWidget {
    Q_OBJECT
public:
    LyricLaneEditor(JobListService& jobs, selvy::Uuid jobID, QWidget* parent = nullptr);
    ~LyricLaneEditor() override;

    /// Shows lane `lane` as the song has it now: new boxes when the lane, the section count or
    /// the presence of lead or tail lines changed, else the same boxes refilled. A different lane
    /// starts with its first section active; none, or a lane the song no longer has, shows nothing.
    void showLane(const std::optional<selvy::Uuid>& lane);
    /// The next `showLane` builds new boxes (with an undo history of their own).
    void discardBoxes();

    /// The shown lane's line that holds the caret (0-based, in its whole body).
    int caretLine() const { return m_caretLine; }
    int activeSection() const { return m_activeSection; }
    /// Types "[chord]" at the caret of the active section's box (the body's box without sections).
    void insertChord(const std::string& chord);

    QLineEdit* nameField() const { return m_name; }
    QCheckBox* stripCheck() const { return m_strip; }
    QPushButton* timeButton() const { return m_time; }
    QToolButton* copyFromButton() const { return m_copyFrom; }
    /// The editor of section `section`'s box; with no sections, the whole body's editor at 0.
    selvy::ui::HighlightingTextEditor* sectionEditor(size_t section) const;
    QLineEdit* noteField(size_t section) const;
    /// The boxes of the lines before the first banner and of the blocks past the last section;
    /// null when the lane has none.
    selvy::ui::HighlightingTextEditor* leadEditor() const { return m_leadEditor; }
    selvy::ui::HighlightingTextEditor* tailEditor() const { return m_tailEditor; }
    std::vector<QToolButton*> paletteButtons() const;

protected:
    /// A box left ends its typing: the boxes read the body again.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    /// The caret moved: `caretLine` is the line it is on now.
    void caretMoved(int line);
    /// "Time lyrics…" was pressed for the lane at `laneIndex` of the song.
    void timeLyricsRequested(int laneIndex);

private:
    const ConvertJob* job() const;
    std::optional<size_t> laneIndex() const;
    void edit(const std::function<void(ConvertJob&)>& change);
    void rebuildBoxes();
    void refreshBoxes();
    void rebuildPalette();
    void caretTo(int line);
    selvy::ui::HighlightingTextEditor* makeBox(const QString& name, QVBoxLayout* column);

    JobListService& m_jobs;
    selvy::Uuid m_jobID;
    std::optional<selvy::Uuid> m_lane;

    selvy::ui::EditorController m_editorController;
    std::vector<std::unique_ptr<selvy::ui::EditorController>> m_sectionControllers;
    int m_activeSection = 0;
    int m_caretLine = 0;

    QLineEdit* m_name = nullptr;
    QCheckBox* m_strip = nullptr;
    QPushButton* m_time = nullptr;
    QToolButton* m_copyFrom = nullptr;
    QScrollArea* m_boxesScroll = nullptr;
    std::vector<selvy::ui::HighlightingTextEditor*> m_sectionEditors;
    std::vector<QLineEdit*> m_noteFields;
    selvy::ui::HighlightingTextEditor* m_leadEditor = nullptr;
    selvy::ui::HighlightingTextEditor* m_tailEditor = nullptr;
    QScrollArea* m_paletteScroll = nullptr;
    QHBoxLayout* m_paletteRow = nullptr;
    std::vector<std::string> m_palette;

    /// What the boxes were built for: the lane, the section count and whether the lead and
    /// tail boxes are there. A change of any rebuilds them.
    struct Built {
        std::optional<selvy::Uuid> lane;
        size_t sections = 0;
        bool lead = false;
        bool tail = false;
        bool operator==(const Built&) const = default;
    };
    std::optional<Built> m_built;
    /// The box being typed in and where its lines lie in the body.
    LyricsTracksSheet::BoxTyping m_boxTyping;
};

}  // namespace kestrova
