#pragma once

#include <QWidget>

#include "SelvyUI/LibraryRules.h"
#include "songlibrary/LibrarySelection.h"

#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kestrova {

/// A painted row of the arrangement map whose marks start at `m_startXs`: the pointer hovers one
/// mark, which the row draws.
class MapHoverLane : public QWidget {
public:
    /// The mark under the pointer (index in beat order); none while the pointer is away.
    std::optional<size_t> hovered() const { return m_hovered; }
    /// Moves the hover point as the pointer would (none: left the row).
    void setHoverX(std::optional<double> x);

protected:
    MapHoverLane(double songEnd, double width, double height, QWidget* parent);
    /// The mark the pointer at `x` hovers.
    virtual std::optional<size_t> markAt(double x) const = 0;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

    std::vector<double> m_startXs;
    double m_songEnd;
    double m_width;
    std::optional<size_t> m_hovered;
};

/// The sections row of the arrangement map: hover shows a section's name.
class MapSectionLane : public MapHoverLane {
    Q_OBJECT
public:
    MapSectionLane(std::vector<selvy::cards::LibraryCue> sections, double songEnd, double width, double height,
                   QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    std::optional<size_t> markAt(double x) const override;

private:
    std::vector<selvy::cards::LibraryCue> m_sections;  ///< sorted by beat
};

/// One clip lane of the arrangement map: one painted row of ticks and spans.
class MapCueLane : public MapHoverLane {
    Q_OBJECT
public:
    MapCueLane(std::vector<selvy::ui::LibraryRules::MapCue> cues, QColor color, double songEnd, double width, double height,
               QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    std::optional<size_t> markAt(double x) const override;

private:
    std::vector<selvy::ui::LibraryRules::MapCue> m_cues;  ///< sorted by beat
    QColor m_color;
};

/// A read-only map of a built song on one beat scale that scrolls sideways: a gutter of row
/// names, then the sections, the band's waveform with its meter and tempo marks, and one row per
/// clip lane. A short song is stretched to the pane's width rather than leaving it half empty.
/// Each row is one painted widget; nothing is made per section or clip. Main thread.
class ArrangementMap : public QWidget {
    Q_OBJECT
public:
    struct Content {
        std::vector<selvy::cards::LibraryCue> sections;
        std::vector<float> peaks;
        std::vector<MeterMark> meter;
        std::vector<TempoMark> tempo;
        std::vector<selvy::ui::LibraryRules::MapLane> lanes;
        bool operator==(const Content&) const = default;
    };

    explicit ArrangementMap(QWidget* parent = nullptr);
    /// Rebuilds the rows for new content; the same content keeps the rows (and their hover).
    void setContent(Content content);
    const Content& content() const { return m_content; }
    double songEnd() const { return m_songEnd; }
    /// The rows' width: the song at its points per beat, at least 320 points, and at least the
    /// width the pane shows.
    double contentWidth() const { return m_width; }
    MapSectionLane* sectionLane() const { return m_sectionLane; }
    std::vector<MapCueLane*> cueLanes() const { return m_cueLanes; }
    /// True while "No sections or cues" shows.
    bool showsEmptyNote() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    /// The width the rows take in the pane as it is now.
    double fillWidth() const;
    void placeEmptyNote();

    selvy::ui::LibraryRules::MapLayout m_layout;
    Content m_content;
    double m_songEnd = 24;
    double m_width = 320;
    QWidget* m_gutter;
    QScrollArea* m_scroll;
    QLabel* m_emptyNote;
    MapSectionLane* m_sectionLane = nullptr;
    std::vector<MapCueLane*> m_cueLanes;
};

/// The orange of guide lanes and the purple of a song's own clip lanes.
QColor mapLaneColor(bool custom);

}  // namespace kestrova
