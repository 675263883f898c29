#pragma once
#include <QColor>
#include <QFont>
#include <QObject>
#include <QPen>
#include <QRect>
#include <QStaticText>
#include <QString>

#include "sections/views/SectionsLayerTiles.h"
#include "sections/SectionsWaveform.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QFont;
class QFontMetricsF;
class QLabel;
class QPainter;
class QPalette;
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

/// The WCAG contrast ratio of two colours (1 to 21).
double contrastRatio(const QColor& a, const QColor& b);
/// `ink` moved toward white (on a dark background) or black (on a light one) just far enough
/// to read with `ratio` contrast on `background`.
QColor readableOn(const QColor& ink, const QColor& background, double ratio = 4.5);
/// The waveform panel's colour behind a section's name: the window, the panel's tint, the band.
QColor panelBehindName(const QColor& window, const QColor& secondary, const QColor& section);
/// `ink` moved toward white or black (whichever gets there sooner) just far enough to read
/// with `ratio` contrast on every one of `backgrounds`: text that lies on more than one fill.
QColor readableOnAll(const QColor& ink, const std::vector<QColor>& backgrounds, double ratio = 4.5);
/// What a text on the waveform panel lies on: the panel with the band of `section` (none: the
/// panel alone), and that with the mix's outline filled over it.
std::vector<QColor> waveformBackdrops(const QColor& window, const QColor& secondary, const std::optional<QColor>& section);
/// The ink of a text on the waveform panel in the hue of `colour` (a section's name, a meter or
/// tempo mark): read on both of `waveformBackdrops`, as the outline may or may not reach it.
QColor waveformTextInk(const QColor& colour, const QColor& window, const QColor& secondary, const std::optional<QColor>& section);
/// The width a section's name may take: from 3 points after its line to 3 before its band ends
/// (a band of -1: none, the section shares its beat with a later one).
double sectionNameRoom(double sectionX, double bandEnd);

/// The left of a span `width` wide that starts at `left`, moved just far enough to lie whole
/// between `from` and `to` (at `from` when it is wider than that): a label or handle near an
/// edge is shown whole beside its mark rather than cut by the edge.
double keptWithin(double left, double width, double from, double to);

/// The marker of a cue or clip on a lane: a thin capsule in its fill, outlined by its ring (or
/// faintly without one), that widens into a capsule holding its label while the pointer is over
/// it. Its pointer target is 11 × 22 points around the thin capsule, the label's capsule while
/// expanded.
struct ExpandingTick {
    static constexpr double targetWidth = 11;
    static constexpr double targetHeight = 22;
    static constexpr double capsuleHeight = 15;
    static constexpr double widthWithRing = 5;
    static constexpr double widthWithoutRing = 3;
    static constexpr double labelPadX = 5;
    static constexpr double labelPadY = 2;

    QString text;
    QColor fill;
    std::optional<QColor> ring;
    QColor textColor;
    bool hovered = false;
    /// How far the open label's capsule sits right of its tick's centre (left when negative):
    /// a tick near an edge of what is in view keeps its label whole inside it.
    double shift = 0;

    /// The label's font: bold caption 2.
    static QFont labelFont();
    /// The capsule drawn around `centre`: thin, or the label's while hovered (never cut short),
    /// moved by `shift`.
    QRectF capsule(QPointF centre) const;
    /// Where the pointer finds the tick.
    QRectF target(QPointF centre) const;
    /// The capsule's outline: the ring at 1.5 points, else the secondary colour at opacity 0.4
    /// at 0.5 points.
    QPen outline(const QPalette& palette) const;
    void paint(QPainter& painter, QPointF centre, const QPalette& palette) const;
};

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

    /// The caption's title, after the recording's symbol.
    static QString title() { return "ORIGINAL GUIDE · tap to hear"; }
    /// The words after the title ("· 1 confirmed", "· checking cues…"; empty: the title alone),
    /// whether they are the match counts (which explain themselves on hover), and how many cues
    /// the learn button offers (none: no button).
    void setCaption(QString status, bool counts, int learnable);
    /// The caption as it reads: the title, then the words after it.
    QString caption() const { return m_status.isEmpty() ? title() : title() + " " + m_status; }
    /// The help where the pointer rests at `at` (the view's coordinates): the counts' meaning
    /// over the counts, empty elsewhere.
    QString helpAt(QPoint at) const;
    /// Paints the strip's part of `exposed`, the strip's top at `top`.
    void paint(QPainter& painter, int top, const QRect& exposed);
    /// Light or dark: the drawn tiles are out of date.
    void clearTiles() { m_tiles.clear(); }

signals:
    /// The learn button.
    void learnPressed();

private:
    /// Where the caption's parts go, the strip's top at `top`: its plate, the symbol, the title
    /// and the words after it.
    struct CaptionLayout {
        QRectF plate;
        QRectF symbol;
        QRectF title;
        QRectF status;
    };
    CaptionLayout captionLayout(int top) const;
    static QFont titleFont();
    static QFont statusFont();

    sections::SectionsController& m_controller;
    SectionsTimelineView& m_view;
    QString m_status;
    bool m_counts = false;
    QPushButton* m_learn = nullptr;
    std::optional<uint64_t> m_signature;
    OutlineColumns m_outline;
    SectionsLayerTiles m_tiles;
};

}  // namespace kestrova
