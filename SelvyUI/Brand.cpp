/*
 * Paints the app's mark in code and builds two widgets around it: a heading that follows the
 * palette, and an about page that keeps one background. Both take the mark from the same painting
 * function and the two-coloured name from the same HTML helper. The heading creates its labels
 * empty and leaves picture, colours and minimum width to a refresh step, which runs at the end of
 * construction and again on each palette change. The about page sets everything once in its
 * constructor.
 */
#include "SelvyUI/Brand.h"

#include "SelvyUI/Theme.h"
#include "SelvyUI/ViewChecks.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace selvy::ui {

QColor BrandColors::charcoal() { return {0x16, 0x17, 0x1B}; }
QColor BrandColors::offWhite() { return {0xF4, 0xF3, 0xEE}; }

QPixmap brandMarkPixmap(int height, bool dark, const QColor& accent)
{
    const qreal ratio = 2.0;
    // The pixmap holds twice the asked size in pixels: height 44 gives 88 × 88. Setting the ratio
    // before the painter opens lets the drawing still count in 44 units.
    QPixmap out(QSize(height, height) * ratio);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes are laid out on a 256-unit square. At height 44 the scale is 0.171875, so the
    // 240-unit tile comes out 41.25 wide.
    const double s = height / 256.0;
    p.scale(s, s);
    const QColor tile = dark ? BrandColors::offWhite() : BrandColors::charcoal();
    const QColor ink = dark ? BrandColors::charcoal() : BrandColors::offWhite();
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 52, 52);
    p.setPen(QPen(ink, 14, Qt::SolidLine, Qt::RoundCap));
    // Each row is x, top and bottom: {88, 84, 172} is an upright line at x 88. All four are
    // centred on y 128, the height of the chevron's tip.
    const double bars[][3] = {{60, 112, 144}, {88, 84, 172}, {116, 60, 196}, {144, 96, 160}};
    for (const auto& bar : bars) p.drawLine(QPointF(bar[0], bar[1]), QPointF(bar[0], bar[2]));
    p.setPen(QPen(accent, 16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF chevron[] = {{168, 76}, {200, 128}, {168, 180}};
    p.drawPolyline(chevron, 3);
    return out;
}

namespace {

// Escaping comes before the space replacement, or the ampersand of each "&nbsp;" would be escaped
// too. All four values go in with one `arg` call, so a "%1" inside a name is not filled in again.
QString nameHtml(const QString& lead, const QColor& leadColor, const QString& tail, const QColor& tailColor)
{
    return QStringLiteral("<span style=\"color:%1\">%2</span><span style=\"color:%3\">%4</span>")
        .arg(leadColor.name(), lead.toHtmlEscaped().replace(' ', "&nbsp;"), tailColor.name(), tail.toHtmlEscaped());
}

}  // namespace

BrandMark::BrandMark(QString lead, QString tail, QColor tailColor, QString accessibleLabel, QWidget* trailing, QWidget* parent)
    : QWidget(parent), m_lead(std::move(lead)), m_tail(std::move(tail)), m_tailColor(std::move(tailColor))
{
    setObjectName("brandMark");
    setAccessibleName(accessibleLabel);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_mark = new QLabel;
    m_name = new QLabel;
    m_name->setObjectName("brandName");
    m_name->setTextFormat(Qt::RichText);
    ViewChecks::markFixedColours(m_name);
    QFont font = m_name->font();
    font.setPixelSize(26);
    font.setBold(true);
    m_name->setFont(font);
    m_name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_mark);
    row->addWidget(m_name);
    // Without a trailing widget the row ends at the name. Otherwise the layout makes it a child of
    // this widget, which then deletes it; the top margin sets it 8 lower.
    if (trailing) {
        auto* holder = new QVBoxLayout;
        holder->setContentsMargins(0, 8, 0, 0);
        holder->addWidget(trailing);
        row->addLayout(holder);
    }
    // Last, because it writes to both labels and measures the name in the font set above.
    refresh();
}

void BrandMark::changeEvent(QEvent* event)
{
    // Only a palette change can alter the light or dark choice; the base class still gets every
    // event.
    if (event->type() == QEvent::PaletteChange) refresh();
    QWidget::changeEvent(event);
}

void BrandMark::refresh()
{
    const bool dark = Theme::isDark(palette());
    m_mark->setPixmap(brandMarkPixmap(44, dark, m_tailColor));
    // The colours sit inside the HTML, so the text must be built anew for them to change. It is
    // set before the width below is measured from it.
    m_name->setText(nameHtml(m_lead, dark ? BrandColors::offWhite() : BrandColors::charcoal(), m_tail, m_tailColor));
    // The name is never cut: the row widens (or the window stops narrowing) instead.
    m_name->setMinimumWidth(m_name->sizeHint().width());
}

AppAboutView::AppAboutView(const Content& content, QWidget* parent) : QWidget(parent)
{
    setObjectName("aboutView");
    setFixedSize(420, 470);
    // The view is charcoal in both appearances; its texts are held to that.
    QPalette charcoal = palette();
    charcoal.setColor(QPalette::Window, BrandColors::charcoal());
    setPalette(charcoal);
    ViewChecks::markSurface(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(18);
    // This stretch and the equal one at the end share the spare height, which centres the content
    // vertically.
    column->addStretch(1);

    auto* logo = new QLabel;
    logo->setPixmap(brandMarkPixmap(100, false, content.tailColor));
    logo->setFixedSize(100, 100);
    logo->setAccessibleName(content.lead + content.tail);
    column->addWidget(logo, 0, Qt::AlignHCenter);

    auto* name = new QLabel(nameHtml(content.lead, BrandColors::offWhite(), content.tail, content.tailColor));
    name->setObjectName("aboutName");
    ViewChecks::markFixedColours(name);
    // The label's text is HTML, so assistive technology is given the plain name instead.
    name->setAccessibleName(content.lead + content.tail);
    QFont nameFont = name->font();
    nameFont.setPixelSize(32);
    nameFont.setBold(true);
    name->setFont(nameFont);
    column->addWidget(name, 0, Qt::AlignHCenter);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(6);
    // One colour serves three texts: opaque for the tagline, then alpha 0.6 for the version line
    // and 0.7 for the blurb. Each alpha must be set before the style call that uses it.
    QColor soft = BrandColors::offWhite();
    auto* tagline = new QLabel(content.tagline);
    tagline->setObjectName("aboutTagline");
    Theme::style(tagline, Theme::TextStyle::headline, soft);
    lines->addWidget(tagline, 0, Qt::AlignHCenter);
    soft.setAlphaF(0.6f);
    auto* version = new QLabel(content.versionLine);
    version->setObjectName("aboutVersion");
    Theme::style(version, Theme::TextStyle::subheadline, soft);
    lines->addWidget(version, 0, Qt::AlignHCenter);
    column->addLayout(lines);

    soft.setAlphaF(0.7f);
    auto* blurb = new QLabel(content.blurb);
    blurb->setObjectName("aboutBlurb");
    blurb->setAlignment(Qt::AlignHCenter);
    Theme::style(blurb, Theme::TextStyle::callout, soft);
    column->addWidget(blurb, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void AppAboutView::paintEvent(QPaintEvent*)
{
    // Reads the same palette role the constructor set to charcoal, so the two must stay in step.
    QPainter(this).fillRect(rect(), palette().color(QPalette::Window));
}

}  // namespace selvy::ui
