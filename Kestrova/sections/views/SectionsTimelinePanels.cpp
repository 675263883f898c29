/*
 * Paints the timeline's waveform panel and the guide recording strip below it, with the outline,
 * contrast and text-measuring helpers they use. Each panel hands its tiles a key built from the
 * song, the timeline and the peaks, plus a callback that draws one area; the outline is rebuilt
 * when that key changes and shared by the areas drawn after it. Anything new that a tile draws
 * must also go into its key, or a change to it goes unnoticed. The hover label, the strip's
 * caption and the loading notes are kept out of the tiles, so they can change without redrawing
 * them. Section colours pass through the mixing helpers first, which lighten or darken text until
 * it reads on what lies under it.
 */
#include "sections/views/SectionsTimelinePanels.h"

#include "SelvyUI/QtText.h"
#include "common/views/LivePalette.h"
#include "sections/views/SectionsTimelineView.h"
#include "common/views/ViewParts.h"
#include "sections/SectionsController.h"

#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "SelvyUI/SmallText.h"
#include "foundation/Counted.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPaintDevice>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrova {

using namespace sections;
using ViewParts::Tone;
using TextStyle = selvy::ui::Theme::TextStyle;

namespace {

using selvy::ui::qs;

// A hex that does not parse gives the standard gray, so callers need no check of their own.
QColor panelColor(const std::string& hex)
{
    return AbletonPalette::colorFromHex(hex).value_or(AbletonPalette::standardGray());
}

// Both heights come from the view, so the panels and the view that places them agree on the
// geometry.
constexpr int waveHeight = SectionsTimelineView::waveHeight;
constexpr int stripHeight = SectionsTimelineView::stripHeight;

}  // namespace

// ---- Outlines -------------------------------------------------------------------------------

OutlineColumns outlineColumns(const std::vector<OutlinePoint>& points, double top)
{
    // The points run along the top from left to right and back along the bottom.
    OutlineColumns columns;
    // Half the points are the top edge and half the bottom. With an odd number the division rounds
    // down and the last point is left out.
    const std::size_t count = points.size() / 2;
    columns.x.reserve(count);
    columns.top.reserve(count);
    columns.bottom.reserve(count);
    for (std::size_t j = 0; j < count; ++j) {
        columns.x.push_back(points[j].x);
        columns.top.push_back(top + points[j].y);
        // The bottom edge runs right to left, so column j takes its bottom from the far end. With
        // 6 points, count is 3: column 0 pairs points 0 and 5, column 2 pairs points 2 and 3.
        columns.bottom.push_back(top + points[2 * count - 1 - j].y);
    }
    return columns;
}

// Needs `columns.x` in ascending order, because the lookup is a binary search, and `top` and
// `bottom` as long as `x`.
void paintOutline(QPainter& painter, const OutlineColumns& columns, const QRect& area, const QColor& color, float fillOpacity)
{
    // One bar per point of width, its ends on the straight line between the two columns around
    // it, and the edge drawn where the outline's top and bottom cross that point.
    const std::vector<double>& xs = columns.x;
    if (xs.empty()) return;
    QColor fill = color;
    fill.setAlphaF(fillOpacity);
    QColor edge = color;
    edge.setAlphaF(0.75f);
    // Interpolates one edge at x. With columns at 10 and 20 whose values are 4 and 8, x = 15 finds
    // the column at 20, t is 0.5 and the result is 6. Outside the columns the nearest end's value
    // holds.
    const auto at = [&](const std::vector<double>& ys, double x) {
        const auto after = std::upper_bound(xs.begin(), xs.end(), x);
        if (after == xs.begin()) return ys.front();
        if (after == xs.end()) return ys.back();
        const std::size_t j = static_cast<std::size_t>(after - xs.begin());
        const double span = xs[j] - xs[j - 1];
        const double t = span > 0 ? (x - xs[j - 1]) / span : 0;
        return ys[j - 1] + (ys[j] - ys[j - 1]) * t;
    };
    // Only the part of the outline inside `area` is walked, so the cost follows what is redrawn.
    // When the two do not meet, `first` ends up past `last` and the loop does not run.
    const int first = std::max(area.left(), static_cast<int>(std::floor(xs.front())));
    const int last = std::min(area.right(), static_cast<int>(std::ceil(xs.back())));
    // Seeded with the centre of the point just left of `first`, so the edge at the start of one
    // area joins the edge drawn at the end of its neighbour.
    double topBefore = at(columns.top, first - 0.5);
    double bottomBefore = at(columns.bottom, first - 0.5);
    for (int x = first; x <= last; ++x) {
        // Sampled at the centre of the point, hence the 0.5.
        const double topHere = at(columns.top, x + 0.5);
        const double bottomHere = at(columns.bottom, x + 0.5);
        fillInBands(painter, QRectF(x, topHere, 1, bottomHere - topHere), fill);
        // y grows downward, so the smaller value is the higher one.
        const double high = std::min(topBefore, topHere);
        const double low = std::max(bottomBefore, bottomHere);
        // The edge spans from the previous height to this one, so a steep outline has no gaps.
        // From 10 to 14 it covers 9.6 to 14.4; on a flat stretch it is 1 point thick.
        painter.fillRect(QRectF(x, high - 0.4, 1, std::max(1.0, std::abs(topHere - topBefore) + 0.8)), edge);
        // The same for the bottom edge: from the higher of the two bottoms to the lower, with 0.4
        // added at either end.
        painter.fillRect(QRectF(x, std::min(bottomBefore, bottomHere) - 0.4, 1, std::max(1.0, low - std::min(bottomBefore, bottomHere) + 0.8)), edge);
        topBefore = topHere;
        bottomBefore = bottomHere;
    }
}

// ---- Expanding tick -------------------------------------------------------------------------

QFont ExpandingTick::labelFont()
{
    // `capsule` measures with this font and `paint` draws with it; if they differed, the text
    // would not fit its capsule.
    QFont font = selvy::ui::Theme::font(TextStyle::caption2);
    font.setBold(true);
    return font;
}

// Hovered, the capsule grows to hold the text plus padding and moves sideways by `shift`.
// Otherwise it has a fixed size, depends on `ring` for its width, and ignores `shift`.
QRectF ExpandingTick::capsule(QPointF centre) const
{
    if (hovered) {
        const QFontMetricsF metrics(labelFont());
        const double w = std::ceil(metrics.horizontalAdvance(text)) + 2 * labelPadX;
        const double h = std::ceil(metrics.height()) + 2 * labelPadY;
        return QRectF(centre.x() + shift - w / 2, centre.y() - h / 2, w, h);
    }
    const double w = ring ? widthWithRing : widthWithoutRing;
    return QRectF(centre.x() - w / 2, centre.y() - capsuleHeight / 2, w, capsuleHeight);
}

// While hovered, the area takes in the label as well as the thin target, so a label moved aside by
// `shift` still leaves the tick's own place covered.
QRectF ExpandingTick::target(QPointF centre) const
{
    const QRectF thin(centre.x() - targetWidth / 2, centre.y() - targetHeight / 2, targetWidth, targetHeight);
    return hovered ? thin.united(capsule(centre)) : thin;
}

QPen ExpandingTick::outline(const QPalette& palette) const
{
    // A ring is drawn in its own colour at 1.5 points. Without one, a hairline in the secondary
    // colour is used, its alpha scaled by 0.4 and not replaced, so a palette colour that is
    // already translucent becomes fainter still.
    QColor color = ring ? *ring : selvy::ui::Theme::secondary(palette);
    if (!ring) color.setAlphaF(color.alphaF() * 0.4f);
    QPen pen(color, ring ? 1.5 : 0.5);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

void ExpandingTick::paint(QPainter& painter, QPointF centre, const QPalette& palette) const
{
    const QRectF body = capsule(centre);
    // Half the shorter side gives fully round ends at both the thin and the hovered size.
    const double radius = std::min(body.width(), body.height()) / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(fill);
    painter.setPen(outline(palette));
    painter.drawRoundedRect(body, radius, radius);
    if (hovered) {
        painter.setFont(labelFont());
        painter.setPen(textColor);
        painter.drawText(body, Qt::AlignCenter | Qt::TextSingleLine, text);
    }
    painter.restore();
}

// ---- Readable ink ----------------------------------------------------------------------------

namespace {

// Turns a gamma-encoded sRGB channel into linear light, which luminance has to be summed in. Half
// intensity, 0.5, comes out at about 0.21.
double channelLight(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1. The colour's alpha plays no part.
double luminance(const QColor& color)
{
    return 0.2126 * channelLight(color.redF()) + 0.7152 * channelLight(color.greenF()) + 0.0722 * channelLight(color.blueF());
}

// Mixes channel by channel: alpha 0 gives `below`, 1 gives `above`. The colours' own alphas are
// ignored and the result is opaque, so a translucent layer has to be passed as its solid colour
// plus `alpha`.
QColor over(const QColor& below, const QColor& above, double alpha)
{
    return QColor::fromRgbF(static_cast<float>(below.redF() * (1 - alpha) + above.redF() * alpha),
                            static_cast<float>(below.greenF() * (1 - alpha) + above.greenF() * alpha),
                            static_cast<float>(below.blueF() * (1 - alpha) + above.blueF() * alpha));
}

}  // namespace

// Runs from 1 for equal colours to 21 for black on white (1.05 / 0.05). The order of the arguments
// does not matter, and alpha is ignored, so translucent layers must be flattened with `over`
// first.
double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The 0.18 that splits dark from light backgrounds lies near the luminance where black and white
// contrast equally well, at roughly 4.6:1. The goal chosen is therefore about the better of the
// two.
QColor readableOn(const QColor& ink, const QColor& background, double ratio)
{
    // Toward white on a dark background, toward black on a light one, in small steps, so the
    // ink keeps as much of its own colour as reading it allows.
    const QColor goal = luminance(background) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    QColor shown = ink;
    shown.setAlphaF(1);
    // Each step mixes from the original ink and not from the last result, so the steps stay an
    // even 5%. Step 20 is the goal itself, which is what comes back when even that misses `ratio`.
    for (int step = 1; step <= 20 && contrastRatio(shown, background) < ratio; ++step) shown = over(ink, goal, step / 20.0);
    return shown;
}

// The opacities 0.08 and 0.16 are the ones `drawLayer` paints the panel and the section bands
// with. Change them together, or text is matched to a background that is not on screen.
QColor panelBehindName(const QColor& window, const QColor& secondary, const QColor& section)
{
    // The panel's own tint over the window, then the section's band over that.
    return over(over(window, secondary, 0.08), section, 0.16);
}

// Like `readableOn`, but for text that crosses several backgrounds at once: a shade counts by its
// contrast on the worst of them. No single background can decide between white and black, so both
// directions are tried.
QColor readableOnAll(const QColor& ink, const std::vector<QColor>& backgrounds, double ratio)
{
    QColor plain = ink;
    plain.setAlphaF(1);
    const auto least = [&](const QColor& shown) {
        // 21 is the highest contrast there is, so the first background replaces it or equals it.
        double worst = 21;
        for (const QColor& background : backgrounds) worst = std::min(worst, contrastRatio(shown, background));
        return worst;
    };
    // With no backgrounds, or when the ink already reads on them all, the colour is kept and just
    // made opaque.
    if (backgrounds.empty() || least(plain) >= ratio) return plain;
    // Each way in the same small steps as `readableOn`: the first step that reads on all of them,
    // else the way that read best at its end.
    std::optional<std::pair<int, QColor>> best;
    QColor furthest;
    // A contrast is at least 1, so the first direction that fails at its last step replaces this
    // 0. `furthest` is therefore set whenever `best` is not.
    double furthestReads = 0;
    for (const QColor& goal : {QColor(Qt::white), QColor(Qt::black)}) {
        for (int step = 1; step <= 20; ++step) {
            const QColor shown = over(ink, goal, step / 20.0);
            const double reads = least(shown);
            if (reads >= ratio) {
                // The direction needing fewer steps wins, as it keeps more of the ink's colour. If
                // white reads at step 6 and black at step 4, black is taken; on a tie white stays,
                // being tried first.
                if (!best || step < best->first) best = std::pair{step, shown};
                // Further steps this way would only move away from the ink's own colour.
                break;
            }
            if (step == 20 && reads > furthestReads) {
                furthestReads = reads;
                furthest = shown;
            }
        }
    }
    return best ? best->second : furthest;
}

// The two backgrounds a name or label can lie on: the bare band and the band with the mix's
// outline over it. Outside any section the plain panel takes the band's place.
std::vector<QColor> waveformBackdrops(const QColor& window, const QColor& secondary, const std::optional<QColor>& section)
{
    const QColor panel = over(window, secondary, 0.08);
    const QColor band = section ? panelBehindName(window, secondary, *section) : panel;
    // The mix's outline is filled in the accent at 0.32 (`paintOutline`).
    return {band, over(band, selvy::ui::Theme::accent(), 0.32)};
}

QColor waveformTextInk(const QColor& colour, const QColor& window, const QColor& secondary, const std::optional<QColor>& section)
{
    // The names and marks are small text: their thin strokes need more than 4.5:1 as a pen.
    return readableOnAll(colour, waveformBackdrops(window, secondary, section), selvy::ui::Theme::smallTextRatio);
}

// 3 points are kept free on each side: a section at 100 whose band ends at 160 has room for 54.
// The result is zero or less for a band of 6 points or under. `drawLayer` starts the name at the
// same offset of 3.
double sectionNameRoom(double sectionX, double bandEnd)
{
    return bandEnd - (sectionX + 3) - 3;
}

// The left end wins when the item is wider than the range. Within 0 to 100, an item of width 30 at
// 90 moves to 70, while one of width 120 starts at 0.
double keptWithin(double left, double width, double from, double to)
{
    return std::max(from, std::min(left, to - width));
}

// ---- Labels ---------------------------------------------------------------------------------

double SectionsLabelCache::width(const QString& text, const QFontMetricsF& metrics)
{
    // The text alone is the key, so one cache can serve a single font. Widths asked for in another
    // font would return the first one's.
    auto known = m_widths.find(text);
    if (known == m_widths.end()) known = m_widths.emplace(text, metrics.horizontalAdvance(text)).first;
    return known->second;
}

// The font is used the first time a text is seen and is not part of the key. The returned
// reference points into the cache, so it must not be kept past `clear`.
const QStaticText& SectionsLabelCache::laidOut(const QString& text, const QFont& font)
{
    auto known = m_texts.find(text);
    if (known == m_texts.end()) {
        QStaticText made(text);
        // Without this Qt guesses the format, and a name that looks like markup would be drawn as
        // rich text.
        made.setTextFormat(Qt::PlainText);
        // Does the layout now, so that the first draw does not have to.
        made.prepare(QTransform(), font);
        known = m_texts.emplace(text, std::move(made)).first;
    }
    return known->second;
}

// Needed when the font changes, since neither cache would notice it.
void SectionsLabelCache::clear()
{
    m_widths.clear();
    m_texts.clear();
}

// ---- Waveform panel -------------------------------------------------------------------------

SectionsWaveformPanel::SectionsWaveformPanel(SectionsController& controller, SectionsTimelineView& view, SectionsLabelCache& labels)
    : m_controller(controller), m_view(view), m_labels(labels)
{
    // Over the empty waveform panel while the mix is made or its peaks are measured.
    m_loadingNote = new QWidget(&view);
    m_loadingNote->setObjectName("sectionsWaveformLoading");
    // Clicks and hovering go through the note to the timeline under it.
    m_loadingNote->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* note = new QVBoxLayout(m_loadingNote);
    note->setContentsMargins(0, 0, 0, 0);
    note->setSpacing(4);
    QProgressBar* spinner = ViewParts::busyBar("sectionsWaveformSpinner");
    spinner->setAccessibleName("Loading the waveform");
    note->addWidget(spinner, 0, Qt::AlignHCenter);
    m_loadingTitle = ViewParts::label("Generating waveform…", TextStyle::caption, Tone::secondary);
    m_loadingTitle->setObjectName("sectionsWaveformLoadingTitle");
    m_loadingTitle->setAlignment(Qt::AlignCenter);
    note->addWidget(m_loadingTitle);
    m_loadingDetail = ViewParts::label("Only once per song: it is cached after this.", TextStyle::caption2, Tone::tertiary);
    m_loadingDetail->setObjectName("sectionsWaveformLoadingDetail");
    m_loadingDetail->setAlignment(Qt::AlignCenter);
    // Shown by `setMixPreparing` while a mix is being made.
    m_loadingDetail->hide();
    note->addWidget(m_loadingDetail);
}

void SectionsWaveformPanel::setMixPreparing(bool preparing, std::size_t stems)
{
    const QString title = preparing ? QString("Mixing %1 for the first time…").arg(QString::fromStdString(selvy::Text::counted(static_cast<int64_t>(stems), "stem"))) : QString("Generating waveform…");
    // `isVisibleTo` asks whether the detail would show if the note did. Plain `isVisible` is false
    // whenever the note itself is hidden, and the comparison would then miss an unchanged state.
    if (title == m_loadingTitle->text() && preparing == m_loadingDetail->isVisibleTo(m_loadingNote)) return;
    m_loadingTitle->setText(title);
    m_loadingDetail->setVisible(preparing);
    // The new words change the note's size, so it is centred again with the width from last time.
    placeLoadingNote(m_visibleWidth);
}

void SectionsWaveformPanel::placeLoadingNote(double visibleWidth)
{
    // Remembered so that a change of text or peaks can place the note again without knowing the
    // visible width.
    m_visibleWidth = visibleWidth;
    // Peaks decide this alone: the note goes once there are some and returns if they are emptied.
    m_loadingNote->setVisible(m_mixPeaks.empty());
    if (!m_loadingNote->isVisibleTo(&m_view)) return;
    m_loadingNote->adjustSize();
    // Centred in the part of the panel the user sees first.
    const double visible = std::max(200.0, std::min(m_view.contentWidth(), m_visibleWidth));
    // With 800 points visible of a 3000-point timeline, a 200-point note sits at x = 300. A
    // visible width under 200 is treated as 200.
    m_loadingNote->move(static_cast<int>((visible - m_loadingNote->width()) / 2), (waveHeight - m_loadingNote->height()) / 2);
}

void SectionsWaveformPanel::setMixPeaks(std::vector<float> peaks)
{
    // The same peaks delivered again leave the generation alone, and so the key and the drawn
    // tiles.
    if (peaks.size() == m_mixPeaks.size() && peaks == m_mixPeaks) return;
    m_mixPeaks = std::move(peaks);
    // `key` otherwise sees just the number of peaks, so new peaks of the same length would leave
    // the old outline standing.
    ++m_mixGeneration;
    placeLoadingNote(m_visibleWidth);
    m_view.update(QRect(0, 0, m_view.width(), waveHeight));
}

void SectionsWaveformPanel::setColorLookup(SectionColorLookup lookup)
{
    m_colorLookup = std::move(lookup);
    // The revisions checked in `sectionColors` do not move when the lookup is replaced, so the
    // colours found with the old one have to be dropped here.
    forgetColors();
    m_view.update();
}

// Returns one hex per entry of `sectionBeats`, in that order; `drawLayer` indexes it by section.
// It also refreshes `m_countInColor`, so call it before reading that field.
const std::vector<std::string>& SectionsWaveformPanel::sectionColors()
{
    // A colour may come from the user's own sections in the settings, so it is looked up once
    // per edit of the song, not on every frame.
    // The family's spellings, arriving after the song, count as an edit of it here.
    const uint64_t revision = m_controller.binding().revision();
    // Both revisions must match: the song can stay the same while the family's spellings change.
    if (m_colorsRevision == revision && m_colorsSpelling == m_controller.spellingRevision()) return m_colors;
    m_colorsRevision = revision;
    m_colorsSpelling = m_controller.spellingRevision();
    const ConvertJob& job = m_controller.job();
    m_colors.clear();
    const FamilySpelling spelling = [this](std::string_view name) { return m_controller.familySpelling(name); };
    for (std::size_t i = 0; i < job.sectionBeats.size(); ++i) m_colors.push_back(sectionColorHex(job, i, m_colorLookup, spelling));
    m_countInColor = countInColorHex(m_colorLookup);
    return m_colors;
}

void SectionsWaveformPanel::paint(QPainter& painter, const QRect& exposed)
{
    const int w = static_cast<int>(std::ceil(m_view.contentWidth()));
    // A redraw that starts below the panel skips the work of building the key. `m_key` is assigned
    // as an argument, so it is already current when `drawLayer` compares it with `m_outlineKey`.
    if (exposed.top() < waveHeight)
        m_tiles.paint(painter, exposed, 0, w, waveHeight, m_key = key(), [this](QPainter& layer, const QRect& area) { drawLayer(layer, area); });
}

uint64_t SectionsWaveformPanel::key()
{
    const ConvertJob& job = m_controller.job();
    // Comes before `m_countInColor` is mixed in below, because this call is what brings that
    // colour up to date.
    const std::vector<std::string>& colors = sectionColors();
    uint64_t key = waveformSignature(job, m_controller.timeline(), m_view.contentWidth(), m_controller.recording().contents().peaks.size() + m_mixPeaks.size(),
                                     m_controller.audioSeconds(), colors);
    // What the signature leaves out but the panel draws: the names, the count-in's colour, the
    // peaks themselves and the note shown while there are none.
    const auto mix = [&key](uint64_t value) { key = (key ^ value) * 0x100000001b3ULL; };
    // The multiplication in `mix` makes the order count, so two sections swapping their names
    // change the key too.
    for (const std::string& name : job.sectionNames) mix(std::hash<std::string>{}(name));
    mix(std::hash<std::string>{}(m_countInColor));
    mix(m_mixGeneration);
    mix(m_controller.songRead() ? 1 : 2);
    mix(std::hash<double>{}(m_controller.placeSpacing()));
    return key;
}

// Later steps cover earlier ones: background, count-in shade, section bands, beat grid, mix
// outline, section lines and names, count-in line, meter and tempo marks, then the Spacing grid.
// Coordinates are the panel's own, and `area` just limits what is drawn.
void SectionsWaveformPanel::drawLayer(QPainter& painter, const QRect& area)
{
    const ConvertJob& job = m_controller.job();
    const SectionsTimeline& timeline = m_controller.timeline();
    const double w = m_view.contentWidth();
    const QColor secondary = selvy::ui::Theme::secondary(m_view.palette());
    // The spare point on each side keeps lines that straddle the border between two areas from
    // being cut in half.
    const auto inView = [&](double x0, double x1) { return x1 >= area.left() - 1 && x0 <= area.right() + 1; };
    QColor back = secondary;
    back.setAlphaF(0.08f);
    fillRoundedInBands(painter, QRectF(0, 0, w, waveHeight), 6, back);
    // The count-in the player plays before the song, shaded.
    if (const auto shade = leadInShade(timeline, w); shade && inView(shade->first, shade->second)) {
        QColor leadIn = secondary;
        leadIn.setAlphaF(0.06f);
        fillInBands(painter, QRectF(shade->first, 0, shade->second - shade->first, waveHeight), leadIn);
    }

    const std::vector<std::string>& colors = sectionColors();
    for (const SectionBand& band : sectionBands(job, timeline, w)) {
        if (!inView(band.x0, band.x1)) continue;
        QColor fill = panelColor(colors[band.section]);
        fill.setAlphaF(0.16f);
        fillInBands(painter, QRectF(band.x0, 0, band.x1 - band.x0, waveHeight), fill);
    }
    // Widened by 2 points on each side, so a line centred just outside the area still draws the
    // part that reaches in.
    const double from = timeline.beatOfX(area.left() - 2, w);
    const double to = timeline.beatOfX(area.right() + 2, w);
    QColor beatInk = secondary;
    beatInk.setAlphaF(0.12f);
    QColor barInk = secondary;
    barInk.setAlphaF(0.35f);
    for (const GridLine& line : timeline.gridLines(w, from, to)) {
        const double x = timeline.xOfBeat(line.beat, w);
        fillInBands(painter, QRectF(x - (line.bar ? 0.75 : 0.5), 0, line.bar ? 1.5 : 1.0, waveHeight), line.bar ? barInk : beatInk);
    }
    // Rebuilt once per key and not per area, since computing the outline covers the whole
    // timeline.
    if (m_outlineKey != m_key) {
        m_outlineKey = m_key;
        m_outline = outlineColumns(mixOutline(m_mixPeaks, m_controller.audioSeconds(), timeline, w, waveHeight), 0);
    }
    // Without peaks the loading note says why (a widget over the panel).
    if (!m_outline.x.empty()) paintOutline(painter, m_outline, area, selvy::ui::Theme::accent(), 0.32f);
    QFont nameFont = selvy::ui::Theme::font(TextStyle::caption2);
    painter.setFont(nameFont);
    const QFontMetricsF nameMetrics(nameFont);
    // A name stays within its section's band (cut short with "…" where the next section comes
    // soon), in its colour made as light or dark as reading it needs on the band and on the
    // mix's outline filled over it (a loud mix fills the panel to its edges).
    std::vector<double> bandEnds(job.sectionBeats.size(), -1);
    // A section without a band keeps the -1, which leaves its name negative room, so only its line
    // is drawn.
    for (const SectionBand& band : sectionBands(job, timeline, w)) bandEnds[band.section] = band.x1;
    const QColor window = m_view.palette().color(QPalette::Window);
    for (std::size_t i = 0; i < job.sectionBeats.size(); ++i) {
        const double x = timeline.xOfBeat(job.sectionBeats[i], w);
        // There may be fewer names than beats; a section beyond the last name counts as unnamed.
        const QString name = i < job.sectionNames.size() ? qs(job.sectionNames[i]) : QString();
        // Uses the full name's width though the drawn one may be cut short. That can only let
        // through a section that did not need drawing, not skip one that did.
        const double nameEnd = x + 3 + (name.isEmpty() ? 0 : m_labels.width(name, nameMetrics));
        if (!inView(x - 1, nameEnd)) continue;
        QColor line = panelColor(colors[i]);
        line.setAlphaF(0.9f);
        fillInBands(painter, QRectF(x - 0.5, 0, 1, waveHeight), line);
        const double room = sectionNameRoom(x, bandEnds[i]);
        // Checked after the line is drawn, so a section with no name or no room for it still shows
        // where it starts.
        if (name.isEmpty() || room <= 0) continue;
        const QString shown = nameMetrics.elidedText(name, Qt::ElideRight, room);
        // A lone "…" would tell the user nothing, so it is left out.
        if (shown.isEmpty() || shown == QStringLiteral("\u2026")) continue;
        painter.setPen(waveformTextInk(panelColor(colors[i]), window, secondary, panelColor(colors[i])));
        painter.drawText(QPointF(x + 3, waveHeight - 6), shown);
    }
    if (job.countInOn) {
        const double x = timeline.xOfBeat(timeline.countInStartBeat(), w);
        if (inView(x - 1, x + 1)) fillInBands(painter, QRectF(x - 1, 0, 2, waveHeight), panelColor(m_countInColor));
    }
    QFont bold = selvy::ui::Theme::font(TextStyle::caption2);
    bold.setBold(true);
    painter.setFont(bold);
    const QFontMetricsF boldMetrics(bold);
    // Meter changes dashed, tempo changes dotted: short bars down the panel. The label beside
    // a bar keeps the bar's hue, as light or dark as the section's band and the outline under
    // it need.
    const std::vector<SectionBand> bands = sectionBands(job, timeline, w);
    // Draws one bar of dashes and the label to its right; `labelY` is the text's baseline.
    const auto marker = [&](const TimelineMarker& mark, const QColor& color, double lineWidth, int dash, int gap, double labelY) {
        const double x = timeline.xOfBeat(mark.beat, w);
        const QString label = qs(mark.label);
        // Measured directly and not through `m_labels`, which keys by text alone and holds widths
        // in the regular font here, while these labels are bold.
        if (!inView(x - lineWidth, x + 3 + boldMetrics.horizontalAdvance(label))) return;
        // A dash of 6 and a gap of 3 start bars at 0, 9, 18 and so on; the last is shortened to
        // end at the panel's bottom.
        for (int y = 0; y < waveHeight; y += dash + gap) painter.fillRect(QRectF(x - lineWidth / 2, y, lineWidth, std::min(dash, waveHeight - y)), color);
        // The band is looked up where the label starts, 3 points right of the bar, because the
        // text is what has to read. It stays empty outside any section, and the plain panel is
        // used.
        std::optional<QColor> band;
        for (const SectionBand& under : bands)
            if (x + 3 >= under.x0 && x + 3 < under.x1) band = panelColor(colors[under.section]);
        painter.setPen(waveformTextInk(color, window, secondary, band));
        painter.drawText(QPointF(x + 3, labelY), label);
    };
    // Meter labels sit on a baseline of 18 and tempo labels on 33, so a beat where both change
    // shows both.
    for (const TimelineMarker& mark : meterMarkers(timeline)) marker(mark, QColor(0xaf, 0x52, 0xde), 1.5, 6, 3, 9 + 9);
    for (const TimelineMarker& mark : tempoMarkers(timeline)) marker(mark, selvy::ui::Theme::green(), 1, 1, 2, 24 + 9);

    // Over it all, the Spacing grid the playhead and the adds snap to: whole beats brighter and
    // wider. A half-point line is still one device pixel, so it shows at every pixel ratio.
    const double pixel = 1.0 / std::max<qreal>(painter.device() ? painter.device()->devicePixelRatioF() : 1.0, 1.0);
    QColor wholeInk(Qt::white);
    wholeInk.setAlphaF(0.16f);
    QColor stepInk(Qt::white);
    stepInk.setAlphaF(0.07f);
    for (const SpacingLine& line : spacingLines(timeline, from, to)) {
        const double x = timeline.xOfBeat(line.beat, w);
        // At a pixel ratio of 1 a step line widens from 0.5 to 1 point; at 2 it stays at 0.5,
        // which is one device pixel there.
        const double lineWidth = std::max(line.wholeBeat ? 1.0 : 0.5, pixel);
        fillInBands(painter, QRectF(x - lineWidth / 2, 0, lineWidth, waveHeight), line.wholeBeat ? wholeInk : stepInk);
    }
}

void SectionsWaveformPanel::setHover(std::optional<int> x)
{
    const SectionsTimeline& timeline = m_controller.timeline();
    QString name;
    if (x) {
        const std::optional<std::string> found = sectionNameAt(m_controller.job(), timeline, timeline.beatOfX(*x, m_view.contentWidth()));
        name = found ? QString::fromStdString(*found) : QString();
    }
    // A place without a section name counts as no hover, so moving about in it causes no repaint.
    if (name.isEmpty()) x.reset();
    if (x == m_hoverX && name == m_hoverName) return;
    // Taken before the fields change, as the rectangle is computed from them. Both the old and the
    // new place are repainted, or the old label would stay behind.
    const QRect before = hoverLabelRect();
    m_hoverX = x;
    m_hoverName = name;
    m_view.update(before);
    m_view.update(hoverLabelRect());
}

QRect SectionsWaveformPanel::hoverLabelRect() const
{
    // An empty rectangle meets nothing, so `paintHover` then draws nothing.
    if (!m_hoverX || m_hoverName.isEmpty()) return {};
    QFont font = selvy::ui::Theme::font(TextStyle::caption2);
    font.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(font);
    // Adds 7 points at each side of the text and, below, 3 above and under it. The font here must
    // stay the same as the one in `paintHover`.
    const int w = metrics.horizontalAdvance(m_hoverName) + 14;
    const int h = metrics.height() + 6;
    // Kept 40 points from the ends of the timeline, 14 down from the panel's top.
    const double centre = std::min(m_view.contentWidth() - 40, std::max(40.0, static_cast<double>(*m_hoverX)));
    // With the pointer at x = 10 the centre is held at 40, so a label 60 wide starts at 10.
    return QRect(static_cast<int>(std::lround(centre - w / 2.0)), 14 - h / 2, w, h);
}

// Painted over the tiles and absent from `key`, so moving the pointer redraws the label without
// redrawing the waveform.
void SectionsWaveformPanel::paintHover(QPainter& painter, const QRect& exposed)
{
    const QRect label = hoverLabelRect();
    if (!label.intersects(exposed)) return;
    QFont font = selvy::ui::Theme::font(TextStyle::caption2);
    font.setWeight(QFont::DemiBold);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 199));
    painter.drawRoundedRect(QRectF(label), label.height() / 2.0, label.height() / 2.0);
    painter.setPen(Qt::white);
    painter.setFont(font);
    painter.drawText(label, Qt::AlignCenter, m_hoverName);
    painter.restore();
}

// ---- Guide recording strip ------------------------------------------------------------------

SectionsGuideStrip::SectionsGuideStrip(SectionsController& controller, SectionsTimelineView& view) : m_controller(controller), m_view(view) {}

void SectionsGuideStrip::paint(QPainter& painter, int top, const QRect& exposed)
{
    const double w = m_view.contentWidth();
    const GuideRecording& recording = m_controller.recording().contents();
    // The recording's start in the song moves its outline too.
    const uint64_t signature = waveformSignature(m_controller.job(), m_controller.timeline(), w, recording.peaks.size(), recording.duration, {}) ^
                               std::hash<double>{}(m_controller.job().audioStartSec.value_or(-1.0)) ^
                               std::hash<const void*>{}(recording.peaks.data());
    // Besides the usual parts, the signature holds the recording's start (-1 for none) and the
    // address of its peaks, so another buffer with the same count and duration still counts as a
    // change.
    m_tiles.paint(painter, exposed, top, static_cast<int>(std::ceil(w)), stripHeight, signature, [&](QPainter& layer, const QRect& area) {
        QColor back = selvy::ui::Theme::orange();
        back.setAlphaF(0.06f);
        fillRoundedInBands(layer, QRectF(0, top, w, stripHeight), 6, back);
        // The outline is built for the first area drawn under a new signature and reused for the
        // rest. Its heights already include `top`.
        if (m_signature != signature) {
            m_signature = signature;
            m_outline =
                outlineColumns(guideOutline(m_controller.job(), recording.peaks, recording.duration, m_controller.timeline(), w, stripHeight), top);
        }
        paintOutline(layer, m_outline, area, selvy::ui::Theme::orange(), 0.3f);
    });
    // A recording that does not open comes back as zeros over no time: still nothing to show.
    if (recording.peaks.empty() || !(recording.duration > 0)) {
        // Drawn outside the tiles, so it disappears once peaks arrive without being part of any of
        // them.
        const QRectF note(4, top + 4, 300, stripHeight - 8);
        if (note.intersects(exposed)) {
            painter.setPen(selvy::ui::Theme::secondary(m_view.palette()));
            painter.setFont(selvy::ui::Theme::font(TextStyle::caption2));
            painter.drawText(note, Qt::AlignLeft | Qt::AlignBottom, "Loading guide…");
        }
    }
    // The caption on a plate, so the envelope under it does not blur it.
    const CaptionLayout caption = captionLayout(top);
    // Stands before the exposure check, so the button follows the end of the plate even when the
    // caption itself need not be repainted.
    if (m_learn) m_learn->move(static_cast<int>(caption.plate.right()) + 4, top + 1);
    if (!caption.plate.intersects(exposed)) return;
    QColor plateColor = m_view.palette().color(QPalette::Window);
    plateColor.setAlphaF(0.7f);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(plateColor);
    painter.drawRoundedRect(caption.plate, 3, 3);
    painter.restore();
    // Orange as the tint goes, deepened until it reads on the plate.
    const QColor ink = readableOn(selvy::ui::Theme::orange(), m_view.palette().color(QPalette::Window));
    painter.drawPixmap(caption.symbol, selvy::ui::Symbols::pixmap("waveform", ink, static_cast<int>(caption.symbol.width())), QRectF());
    painter.setPen(ink);
    painter.setFont(titleFont());
    // The rectangle is just as wide as the measured title; without `TextDontClip` a small overhang
    // would be cut off.
    painter.drawText(caption.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, title());
    if (m_status.isEmpty()) return;
    painter.setFont(statusFont());
    painter.drawText(caption.status, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, m_status);
}

// Used for both measuring in `captionLayout` and painting, so the plate fits its words.
QFont SectionsGuideStrip::titleFont()
{
    QFont font = selvy::ui::Theme::font(TextStyle::caption2);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont SectionsGuideStrip::statusFont() { return selvy::ui::Theme::font(TextStyle::caption2); }

// The one source of the caption's geometry for `paint` and `helpAt`. The symbol covers x 7 to 17
// and the title starts at 20; a title 60 wide and a status 50 wide put the status at 83 to 133 and
// the plate's end at 137.
SectionsGuideStrip::CaptionLayout SectionsGuideStrip::captionLayout(int top) const
{
    // The symbol, the title and the words after it, 3 points apart, inset 4 on the plate.
    constexpr double plateLeft = 3, plateHeight = 14, inset = 4, gap = 3, symbolSize = 10;
    const double y = top + 3;
    CaptionLayout layout;
    layout.symbol = QRectF(plateLeft + inset, y + (plateHeight - symbolSize) / 2, symbolSize, symbolSize);
    layout.title = QRectF(layout.symbol.right() + gap, y, std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(title())), plateHeight);
    const double statusWidth = m_status.isEmpty() ? 0 : std::ceil(QFontMetricsF(statusFont()).horizontalAdvance(m_status));
    // Without a status the gap goes too: in the same example the plate would end at 84.
    layout.status = QRectF(layout.title.right() + (m_status.isEmpty() ? 0 : gap), y, statusWidth, plateHeight);
    layout.plate = QRectF(plateLeft, y, layout.status.right() + inset - plateLeft, plateHeight);
    return layout;
}

QString SectionsGuideStrip::helpAt(QPoint at) const
{
    // The help explains match counts, so a status of another kind gets none.
    if (!m_counts) return {};
    // Assumes the strip lies directly under the waveform panel. This must equal the `top` that
    // `paint` receives, or the help answers beside the words.
    const CaptionLayout caption = captionLayout(waveHeight + SectionsTimelineView::rowSpacing);
    return caption.status.contains(at) ? qs(std::string(guideMatchHelp)) : QString();
}

void SectionsGuideStrip::setCaption(QString status, bool counts, int learnable)
{
    // The button is made on the first call, which is why `paint` checks for it before moving it.
    if (!m_learn) {
        m_learn = new QPushButton(&m_view);
        m_learn->setObjectName("sectionsLearnVoice");
        m_learn->setFlat(true);
        m_learn->setCursor(Qt::PointingHandCursor);
        m_learn->setFont(selvy::ui::Theme::font(TextStyle::caption2));
        m_learn->setStyleSheet(QString("QPushButton { color: %1; border: none; padding: 0 2px; font-weight: 600; }").arg(selvy::ui::Theme::orange().name()));
        m_learn->setToolTip("This song's cues are already right, and its guide says them in a voice the matcher does not know. Save those as "
                            "examples and it will recognise this voice in other songs too. Nothing about what this song builds or is "
                            "labelled with changes.");
        connect(m_learn, &QPushButton::clicked, this, &SectionsGuideStrip::learnPressed);
    }
    const QString learn = learnable > 0 ? QString("· learn %1 from this guide").arg(learnable) : QString();
    m_learn->setText(learn);
    m_learn->setAccessibleName(learn.isEmpty() ? QString("Learn this voice") : QString("Learn %1 from this guide").arg(QString::fromStdString(selvy::Text::counted(learnable, "cue"))));
    // The button is in no layout, so it has to be resized by hand when its text changes.
    m_learn->adjustSize();
    // Needs both something to learn and a guide stem to learn it from.
    m_learn->setVisible(learnable > 0 && m_controller.recording().stem().has_value());
    // Set before the early return: the same words may come with a different `counts`, and `helpAt`
    // reads it.
    m_counts = counts;
    if (status == m_status) return;
    m_status = std::move(status);
    // Repaints just the strip; that paint also moves the button to the end of the new caption.
    m_view.update(QRect(0, waveHeight + SectionsTimelineView::rowSpacing, m_view.width(), stripHeight));
}

}  // namespace kestrova
