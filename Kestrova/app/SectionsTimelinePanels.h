#pragma once
// Qt first: moc cannot read the standard library headers the model headers bring in before
// Qt's own have been read.
#include <QObject>
#include <QRect>
#include <QStaticText>
#include <QString>

#include "app/SectionsLayerTiles.h"
#include "model/SectionsWaveform.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QColor;
class QFont;
class QFontMetricsF;
class QLabel;
class QPainter;
class QPushButton;
class QWidget;

namespace kestrova {

namespace sections {
class SectionsController;
}
class SectionsTimelineView;

/// A recording's outline as one column per point of its top and bottom edges.
struct OutlineColumns {
    std::vector<double> x;
    std::vector<double> top;
    std::vector<double> bottom;
};
/// The columns of an outline whose points run along the top and back along the bottom, moved
/// down by `top`.
OutlineColumns outlineColumns(const std::vector<sections::OutlinePoint>& points, double top);
/// Fills the outline in `area`, one bar per point of width, with its edge drawn over it.
void paintOutline(QPainter& painter, const OutlineColumns& columns, const QRect& area, const QColor& color, float fillOpacity);

/// The timeline's labels measured and laid out once per text (all in one font): a lane repeats
/// few labels many times, and the waveform's tiles measure the same section names.
class SectionsLabelCache {
public:
    double width(const QString& text, const QFontMetricsF& metrics);
    const QStaticText& laidOut(const QString& text, const QFont& font);
    /// Other fonts: everything is measured again.
    void clear();

private:
    std::map<QString, double> m_widths;
    std::map<QString, QStaticText> m_texts;
};

/// The waveform panel at the top of the timeline: the sections' bands and names, the beat grid,
/// the mix's outline, the count-in and the meter and tempo markers, drawn in tiles that a
/// playhead move only copies; the note over it while the mix has no peaks; and the name of the
/// section under the pointer.
class SectionsWaveformPanel {
public:
    SectionsWaveformPanel(sections::SectionsController& controller, SectionsTimelineView& view, SectionsLabelCache& labels);

    /// The colour of a section name (none: the palette's fallback).
    void setColorLookup(sections::SectionColorLookup lookup);
    /// Reads the section colours afresh at the next paint (the user's own sections may have
    /// changed meanwhile); they are otherwise kept per job revision.
    void forgetColors() { m_colorsRevision.reset(); }
    /// The mix's peaks from song time 0 (the player's).
    void setMixPeaks(std::vector<float> peaks);
    /// What the panel says while the mix has no peaks: whether the player is mixing the stems
    /// for the first time, and how many.
    void setMixPreparing(bool preparing, std::size_t stems);
    /// The note shown over the panel while the mix has no peaks.
    QWidget* loadingNote() const { return m_loadingNote; }
    /// Centres the note in the first `visibleWidth` points of the panel (kept for later).
    void placeLoadingNote(double visibleWidth);
    /// How many tiles have been drawn: a playhead move draws none.
    std::size_t tilesDrawn() const { return m_tiles.tilesDrawn(); }

    /// Follows the pointer over the panel (none: it left).
    void setHover(std::optional<int> x);
    /// The name under the pointer (the section there, or "COUNT-IN"); empty while the pointer
    /// is elsewhere or over no section.
    QString hoverName() const { return m_hoverName; }

    /// Paints the panel's part of `exposed`, and the hover name over everything once the rest
    /// of the timeline is painted.
    void paint(QPainter& painter, const QRect& exposed);
    void paintHover(QPainter& painter, const QRect& exposed);
    /// Light or dark: the drawn tiles are out of date.
    void clearTiles() { m_tiles.clear(); }

private:
    /// The panel's key: it changes with anything the panel draws, never with the playhead.
    uint64_t key();
    void drawLayer(QPainter& painter, const QRect& area);
    const std::vector<std::string>& sectionColors();
    QRect hoverLabelRect() const;

    sections::SectionsController& m_controller;
    SectionsTimelineView& m_view;
    SectionsLabelCache& m_labels;
    sections::SectionColorLookup m_colorLookup;
    std::optional<uint64_t> m_colorsRevision;
    uint64_t m_colorsSpelling = 0;
    std::vector<std::string> m_colors;
    std::string m_countInColor;
    // The outline is rebuilt only when what it draws changes.
    std::vector<float> m_mixPeaks;
    uint64_t m_mixGeneration = 0;
    uint64_t m_key = 0;
    std::optional<uint64_t> m_outlineKey;
    OutlineColumns m_outline;
    SectionsLayerTiles m_tiles;
    double m_visibleWidth = 600;
    QWidget* m_loadingNote = nullptr;
    QLabel* m_loadingTitle = nullptr;
    QLabel* m_loadingDetail = nullptr;
    std::optional<int> m_hoverX;
    QString m_hoverName;
};

/// The song's own guide recording under the waveform panel: its outline on the song's time, a
/// caption with the match counts and the button that offers to learn its voice.
class SectionsGuideStrip : public QObject {
    Q_OBJECT
public:
    SectionsGuideStrip(sections::SectionsController& controller, SectionsTimelineView& view);

    /// The caption, and how many cues the learn button offers (none: no button).
    void setCaption(QString caption, int learnable);
    QString caption() const { return m_caption; }
    /// Paints the strip's part of `exposed`, the strip's top at `top`.
    void paint(QPainter& painter, int top, const QRect& exposed);
    /// Light or dark: the drawn tiles are out of date.
    void clearTiles() { m_tiles.clear(); }

signals:
    /// The learn button.
    void learnPressed();

private:
    sections::SectionsController& m_controller;
    SectionsTimelineView& m_view;
    QString m_caption;
    QPushButton* m_learn = nullptr;
    std::optional<uint64_t> m_signature;
    OutlineColumns m_outline;
    SectionsLayerTiles m_tiles;
};

}  // namespace kestrova
