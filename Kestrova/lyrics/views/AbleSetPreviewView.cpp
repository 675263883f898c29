/*
 * Turns a lane's text into positioned lines and paints them in a scrolled canvas under a floating
 * zoom control. New text, a new zoom and a resize each lead to relayout(), which rebuilds the list
 * of lines with their boxes and hands it to the canvas with the font size used to measure them.
 * Painting then only reads that list, and so do lineTop() and setActiveLine(). Measuring and
 * painting repeat the same proportions of the font size, so a factor changed in one must change in
 * the other or text will leave its box.
 */
#include "lyrics/views/AbleSetPreviewView.h"

#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// QFontInfo names the family actually matched, which shows whether Georgia is installed. The floor
// of 1 is there because Qt rejects point sizes of zero or less.
QFont lyricFont(double size)
{
    QFont font("Georgia");
    if (QFontInfo(font).family() != "Georgia") font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(std::max(1.0, size));
    return font;
}

QFont systemFont(double size, bool bold = false)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(std::max(1.0, size));
    font.setBold(bold);
    return font;
}

/// One drawn piece of a lyric line.
struct Segment {
    QRectF box;  ///< the whole segment
    std::vector<selvy::ChartLineView::ChordPiece> chord;
    bool hasChordBox = false;
    // Stays 0 without a chord, so the wider of chord and word is then simply the word.
    double chordWidth = 0;
    QString word;
};

/// One line of the lane as laid out.
struct LaidLine {
    // The line's index in the lane's text, which setActiveLine() and lineTop() search for.
    int offset = 0;
    selvy::AbleSetPreview::Line::Kind kind = selvy::AbleSetPreview::Line::Kind::blank;
    QString text;
    double top = 0;
    double height = 0;
    std::vector<Segment> segments;
};

double chordWidth(const std::vector<selvy::ChartLineView::ChordPiece>& pieces, double base)
{
    double width = 0;
    for (const auto& piece : pieces)
        width += QFontMetricsF(systemFont(piece.small ? 0.66 * base : base)).horizontalAdvance(QString::fromStdString(piece.text));
    return width + 2 * 0.28 * base;
}

}  // namespace

class AbleSetPreviewView::Canvas : public QWidget {
public:
    std::vector<LaidLine> lines;
    // The size the boxes in `lines` were measured for; the two must be replaced together.
    double font = 12;

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.fillRect(rect(), QColor::fromRgbF(0.09f, 0.09f, 0.09f));
        const double chordBase = 0.6 * font;
        const QFont words = lyricFont(font);
        const QFontMetricsF wordMetrics(words);
        for (const LaidLine& line : lines) {
            if (line.kind == selvy::AbleSetPreview::Line::Kind::section) {
                const QFont bannerFont = systemFont(0.62 * font, true);
                const QFontMetricsF metrics(bannerFont);
                const QString name = line.text.toUpper();
                // The capsule starts 0.6 of the font size below the line's top and is 0.3 taller
                // than its text. Those amounts add up to the height relayout() reserves for a
                // section, so the banner ends where its line ends.
                const QRectF capsule(18, line.top + 0.6 * font, metrics.horizontalAdvance(name) + 0.8 * font, metrics.height() + 0.3 * font);
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor::fromRgbF(0.85f, 0.85f, 0.85f));
                painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
                painter.setPen(Qt::black);
                painter.setFont(bannerFont);
                painter.drawText(capsule, Qt::AlignCenter, name);
            } else if (line.kind == selvy::AbleSetPreview::Line::Kind::lyric) {
                for (const Segment& segment : line.segments) {
                    // The chord row is kept free even above a segment without a chord, so all
                    // words of a wrapped row share one baseline. At a font size of 20 the chord
                    // base is 12 and the row 19.2 high.
                    const double chordRow = 1.6 * chordBase;
                    if (segment.hasChordBox) {
                        const double boxHeight = QFontMetricsF(systemFont(chordBase)).height() + 0.08 * chordBase;
                        // The box hangs from the bottom of the chord row, which puts the spare
                        // height above the chord and keeps the chord close to its word.
                        const QRectF box(segment.box.left(), segment.box.top() + chordRow - boxHeight, segment.chordWidth, boxHeight);
                        painter.setPen(Qt::NoPen);
                        QColor fill = Qt::white;
                        fill.setAlphaF(0.09f);
                        painter.setBrush(fill);
                        painter.drawRoundedRect(box, 0.28 * chordBase, 0.28 * chordBase);
                        painter.setPen(Qt::white);
                        double x = box.left() + 0.28 * chordBase;
                        // One baseline serves the whole chord, taken from the full-size font.
                        // Small pieces are lifted from it by 0.4 of the base, so they read as
                        // superscripts beside the larger ones.
                        const double baseline = box.bottom() - 0.04 * chordBase - QFontMetricsF(systemFont(chordBase)).descent();
                        for (const auto& piece : segment.chord) {
                            const QFont pieceFont = systemFont(piece.small ? 0.66 * chordBase : chordBase);
                            painter.setFont(pieceFont);
                            const QString text = QString::fromStdString(piece.text);
                            painter.drawText(QPointF(x, baseline - (piece.small ? 0.4 * chordBase : 0)), text);
                            x += QFontMetricsF(pieceFont).horizontalAdvance(text);
                        }
                    }
                    painter.setPen(Qt::white);
                    painter.setFont(words);
                    // Drawing at a point places the text's baseline there, so the ascent is added
                    // to the top of the word area.
                    painter.drawText(QPointF(segment.box.left(), segment.box.top() + chordRow + 0.05 * font + wordMetrics.ascent()), segment.word);
                }
            }
        }
    }
};

AbleSetPreviewView::AbleSetPreviewView(QWidget* parent) : QWidget(parent)
{
    setObjectName("ableSetPreview");
    setAccessibleName("AbleSet lyrics preview");
    setMinimumWidth(260);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName("ableSetPreviewScroll");
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The canvas keeps the size relayout() gives it, which may exceed the viewport; with automatic
    // resizing the scroll area would manage that size itself.
    m_scroll->setWidgetResizable(false);
    m_scroll->setFocusPolicy(Qt::StrongFocus);
    m_canvas = new Canvas;
    m_scroll->setWidget(m_canvas);
    QPalette dark = m_scroll->palette();
    dark.setColor(QPalette::Window, QColor::fromRgbF(0.09f, 0.09f, 0.09f));
    m_scroll->setPalette(dark);
    m_scroll->viewport()->setPalette(dark);
    m_scroll->viewport()->setAutoFillBackground(true);
    layout->addWidget(m_scroll);

    // A child of the view but not in its layout, so it floats over the scroll area. relayout() has
    // to place it and raise it.
    m_controls = new QWidget(this);
    m_controls->setObjectName("previewZoom");
    // A dark capsule over the dark display, whatever the app's appearance.
    m_controls->setAttribute(Qt::WA_StyledBackground);
    m_controls->setStyleSheet("QWidget#previewZoom { background: rgba(70, 70, 70, 215); border-radius: 13px; }"
                              "QLabel { color: white; } QToolButton { color: white; border: 1px solid rgba(255, 255, 255, 70); "
                              "border-radius: 4px; padding: 1px 5px; background: transparent; }");
    auto* row = new QHBoxLayout(m_controls);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(6);
    // Each call also appends its button to the row, so the order of the calls and of the label
    // between them is the order on screen. A null symbol makes a text button.
    auto button = [&](const char* symbol, const QString& text, const QString& name) {
        auto* b = new QToolButton;
        b->setAccessibleName(name);
        b->setToolTip(name);
        if (symbol)
            b->setIcon(selvy::ui::Symbols::icon(symbol, Qt::white, 12));
        else
            b->setText(text);
        row->addWidget(b);
        return b;
    };
    connect(button("minus", {}, "Zoom out"), &QToolButton::clicked, this, &AbleSetPreviewView::zoomOut);
    m_zoomLabel = new QLabel;
    m_zoomLabel->setObjectName("previewZoomLabel");
    m_zoomLabel->setFont(selvy::ui::Theme::font(selvy::ui::Theme::TextStyle::caption2));
    // A fixed width keeps the buttons from shifting as the text goes from "50%" to "300%".
    m_zoomLabel->setFixedWidth(34);
    m_zoomLabel->setAlignment(Qt::AlignCenter);
    row->addWidget(m_zoomLabel);
    connect(button("plus", {}, "Zoom in"), &QToolButton::clicked, this, &AbleSetPreviewView::zoomIn);
    connect(button(nullptr, "Fit", "Fit"), &QToolButton::clicked, this, &AbleSetPreviewView::fit);
    // Must come last: it writes the label and runs relayout(), which uses the scroll area, the
    // canvas and the controls.
    setZoom(1.0);
}

double AbleSetPreviewView::glyphWidthPerPoint()
{
    // Measured at 100 points and divided down, so rounding in the metrics weighs little. The
    // static keeps the first result for the life of the process.
    static const double width = QFontMetricsF(lyricFont(100)).horizontalAdvance(QStringLiteral("l")) / 100;
    return width;
}

double AbleSetPreviewView::lyricFontSize() const
{
    // The 36 is a margin of 18 on each side, and very narrow views count as 120. A view 400 wide
    // leaves 364, and at 150% the font is fitted to 546. relayout() computes the same width for
    // wrapping, so the two must agree.
    const double available = std::max(120.0, width() - 36.0);
    return selvy::AbleSetPreview::fitFontSize(available * m_zoom, selvy::AbleSetPreview::sizeClass(m_trackName), glyphWidthPerPoint());
}

QString AbleSetPreviewView::zoomText() const { return QString::number(std::lround(m_zoom * 100)) + "%"; }

void AbleSetPreviewView::setZoom(double zoom)
{
    // Steps of a tenth collect rounding; a hundredth's grid keeps "Fit" and the limits exact.
    m_zoom = std::clamp(std::round(zoom * 100) / 100, 0.5, 3.0);
    m_zoomLabel->setText(zoomText());
    relayout();
}

void AbleSetPreviewView::zoomIn() { setZoom(m_zoom + 0.1); }
void AbleSetPreviewView::zoomOut() { setZoom(m_zoom - 0.1); }
void AbleSetPreviewView::fit() { setZoom(1.0); }

void AbleSetPreviewView::setLane(const std::string& text, const std::string& trackName, bool stripChords)
{
    // An unchanged lane skips the layout. The track name is compared as well because its size
    // class affects the font size.
    if (text == m_text && trackName == m_trackName && stripChords == m_strip) return;
    m_text = text;
    m_trackName = trackName;
    m_strip = stripChords;
    relayout();
}

std::optional<double> AbleSetPreviewView::lineTop(int line) const
{
    for (const LaidLine& laid : m_canvas->lines)
        if (laid.offset == line) return laid.top;
    return std::nullopt;
}

void AbleSetPreviewView::setActiveLine(std::optional<int> line)
{
    // The line is remembered even when it is not laid out, and scrolling happens only on a change:
    // setting the same line again leaves the user's own scrolling alone.
    if (line == m_activeLine) return;
    m_activeLine = line;
    if (!line) return;
    for (const LaidLine& laid : m_canvas->lines) {
        if (laid.offset != *line) continue;
        QScrollBar* bar = m_scroll->verticalScrollBar();
        // Puts the middle of the line at the middle of the viewport. A line at 900 with height 40
        // in a viewport of 300 gives 920 − 150 = 770. Lines near either end are held to the bar's
        // range.
        const int target = std::clamp(static_cast<int>(laid.top + laid.height / 2 - m_scroll->viewport()->height() / 2.0), bar->minimum(), bar->maximum());
        // With no start value set, the animation runs from the bar's current position. It deletes
        // itself when stopped, and the bar owns it until then.
        auto* animation = new QPropertyAnimation(bar, "value", bar);
        animation->setDuration(150);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setEndValue(target);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
}

// Rebuilds everything from the text, walking down with y as the top of the next line. The zoom
// scales the wrapping width and, through lyricFontSize(), the font fitted to it.
void AbleSetPreviewView::relayout()
{
    const double available = std::max(120.0, width() - 36.0);
    const double textWidth = available * m_zoom;
    const double font = lyricFontSize();
    const double chordBase = 0.6 * font;
    const QFontMetricsF wordMetrics(lyricFont(font));
    const QFontMetricsF bannerMetrics(systemFont(0.62 * font, true));
    std::vector<LaidLine> laid;
    double y = 18;
    for (const selvy::AbleSetPreview::Line& line : selvy::AbleSetPreview::lines(m_text, m_strip)) {
        // Puts a gap of 2 between lines; the first line still has y at the top margin and gets
        // none.
        if (y > 18) y += 2;
        LaidLine out;
        out.offset = static_cast<int>(line.offset);
        out.kind = line.kind;
        out.text = QString::fromStdString(line.text);
        out.top = y;
        switch (line.kind) {
        case selvy::AbleSetPreview::Line::Kind::section: out.height = 0.6 * font + bannerMetrics.height() + 0.3 * font; break;
        case selvy::AbleSetPreview::Line::Kind::blank: out.height = 0.4 * font; break;
        case selvy::AbleSetPreview::Line::Kind::lyric: {
            const double rowHeight = 1.6 * chordBase + 0.05 * font + wordMetrics.height();
            double x = 18;
            double rowTop = y + 0.5 * font;
            bool rowHasSegment = false;
            for (const selvy::ChartLineView::Segment& piece : selvy::ChartLineView::segments(line.text)) {
                Segment segment;
                segment.word = QString::fromStdString(piece.word);
                if (piece.chord && !piece.chord->empty()) {
                    segment.chord = selvy::ChartLineView::chordText(*piece.chord);
                    segment.hasChordBox = true;
                    segment.chordWidth = chordWidth(segment.chord, chordBase);
                }
                const double wide = std::max(segment.chordWidth, wordMetrics.horizontalAdvance(segment.word));
                // Wraps before a segment that would cross the right edge. With a text width of 364
                // the edge is 382, so a segment 90 wide at x = 300 moves to a new row. The first
                // segment of a row never wraps, so one wider than the display stays there and
                // leaves no empty row before it.
                if (rowHasSegment && x + wide > 18 + textWidth) {
                    x = 18;
                    rowTop += rowHeight + 0.3 * font;
                }
                segment.box = QRectF(x, rowTop, wide, rowHeight);
                x += wide;
                rowHasSegment = true;
                out.segments.push_back(std::move(segment));
            }
            // Reaches from the line's top to the bottom of its last row, so it covers the space
            // above the first row and the gaps between wrapped rows. A lyric line without segments
            // still gets one row.
            out.height = rowTop + rowHeight - y;
            break;
        }
        }
        y += out.height;
        laid.push_back(std::move(out));
    }
    m_canvas->lines = std::move(laid);
    m_canvas->font = font;
    // At least as large as the viewport, so a short lane still fills the display; beyond that, the
    // text plus its margins decides and the scroll bars follow.
    m_canvas->resize(static_cast<int>(std::max<double>(m_scroll->viewport()->width(), textWidth + 36)),
                     static_cast<int>(std::max<double>(m_scroll->viewport()->height(), y + 18)));
    m_canvas->update();
    m_controls->adjustSize();
    // Moved after adjustSize(), because its right edge sits 8 from the view's and the position
    // depends on its final width.
    m_controls->move(width() - m_controls->width() - 8, 8);
    m_controls->raise();
}

void AbleSetPreviewView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The view's width sets both the font size and the wrapping, so a resize needs a full layout,
    // not just a repaint.
    relayout();
}

}  // namespace kestrova
