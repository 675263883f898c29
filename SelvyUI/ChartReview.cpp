/*
 * Supplies the parts of a chart review window: format help, a header, boxes for the chart's
 * details and warnings, and a PDF view beside the text. The PDF view opens and draws its file in
 * the background and receives the images on the main thread. Until then follow() keeps the latest
 * target; afterwards search() sends each new one to the background, where a mutex guards the
 * shared document, and showPage() scrolls to the answer if its ticket is still current.
 * ChartImportPanes remembers the target as well, because it creates and deletes the PDF view
 * whenever the original is switched on or off.
 */
#include "SelvyUI/ChartReview.h"

#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "SelvyUI/ToggleSwitch.h"
#include "charts/ChartImporter.h"
#include "charts/ChartPdf.h"
#include "foundation/HandedOver.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

namespace selvy::ui {

namespace {

QLabel* captionLabel(const QString& text, Theme::TextStyle style, bool secondary, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setFont(Theme::font(style));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondary ? Theme::secondary(QApplication::palette()) : Theme::primary(QApplication::palette()));
    label->setPalette(palette);
    label->setWordWrap(true);
    // Without this QLabel guesses the format, and chart text that looks like HTML would lose its
    // tags and be shown as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Pages are drawn this many pixels wide and scaled to the pane: sharp on a wide pane, a single
// drawing per page.
constexpr int kRenderWidth = 1200;
// Both are in widget pixels, not pixels of the drawn page. pageTop(), layoutPages() and
// paintEvent() share them, so the scroll position and the painted pages agree.
constexpr int kPageGap = 10;
constexpr int kPageMargin = 8;

/// The page without its empty margins (a little white kept round the print): a narrow pane
/// then shows the chart's lines at a size that reads, not a whole sheet of paper in miniature.
/// Every page of a document keeps the same left and right edges, so lines line up from page to
/// page. A blank page stays as it is.
std::vector<QImage> trimmedMargins(std::vector<QImage> pages)
{
    // One channel below 235 is enough to count as print, unless the pixel is fully transparent:
    // (234, 255, 255) is ink, (240, 240, 240) is paper.
    const auto ink = [](QRgb pixel) { return qAlpha(pixel) > 0 && (qRed(pixel) < 235 || qGreen(pixel) < 235 || qBlue(pixel) < 235); };
    // The left and right edges are gathered over all pages, while `rows` holds the first and last
    // inked row of each page, with -1 for a page without ink. The starting values make the first
    // inked pixel set both edges.
    int left = std::numeric_limits<int>::max(), right = -1;
    std::vector<std::pair<int, int>> rows(pages.size(), {-1, -1});
    for (size_t i = 0; i < pages.size(); ++i) {
        const QImage& page = pages[i];
        // The scan reads each row as 32-bit pixels, which other formats may not hold. A page
        // skipped here keeps its -1 and is returned uncut.
        if (page.isNull() || page.format() != QImage::Format_ARGB32) continue;
        for (int y = 0; y < page.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(page.constScanLine(y));
            for (int x = 0; x < page.width(); ++x) {
                if (!ink(line[x])) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                if (rows[i].first < 0) rows[i].first = y;
                rows[i].second = y;
            }
        }
    }
    // With no ink anywhere `left` is still the largest int, which must not reach the rectangle
    // below.
    if (right < 0) return pages;
    for (size_t i = 0; i < pages.size(); ++i) {
        QImage& page = pages[i];
        if (rows[i].first < 0) continue;
        // A page 1200 wide gets a pad of 30. Ink from x 150 to 1050 and y 100 to 1400 keeps x 120
        // to 1080 and y 70 to 1430, a copy of 961 by 1361 since both ends of the range count. The
        // intersection stops the pad at the paper's edge when the print runs close to it.
        const int pad = page.width() / 40;
        const QRect keep = QRect(QPoint(left, rows[i].first), QPoint(right, rows[i].second)).adjusted(-pad, -pad, pad, pad).intersected(page.rect());
        page = page.copy(keep);
    }
    return pages;
}

}  // namespace

// --- Format help ------------------------------------------------------------------------------

QString ChartFormatHelp::sample()
{
    return QStringLiteral(
        "Song Title | Artist | Key: G | 72 bpm | 4/4\n{Verse 1}\n[G]Amazing [C]grace how [G]sweet the sound\n"
        "[D]That saved a [G]wretch like me\n{Chorus}\n[G]How sweet the sound");
}

ChartFormatHelp::ChartFormatHelp(QWidget* parent) : QFrame(parent)
{
    setObjectName("chartFormatHelp");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    column->addWidget(captionLabel("Make your own chart", Theme::TextStyle::headline, false));
    column->addWidget(captionLabel("Any text (or a PDF of text) in this format imports cleanly:", Theme::TextStyle::caption, true));
    auto* sampleBox = new QLabel(sample());
    sampleBox->setObjectName("chartFormatSample");
    sampleBox->setTextFormat(Qt::PlainText);
    QFont mono = QFont("monospace");
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSizeF(Theme::font(Theme::TextStyle::caption).pointSizeF());
    sampleBox->setFont(mono);
    sampleBox->setContentsMargins(8, 8, 8, 8);
    // The style sheet gets the colour as #AARRGGBB, because the shorter #RRGGBB form would drop
    // the alpha and paint a solid box. The object name in the selector keeps the rule to this one
    // label.
    QColor fill = Theme::secondary(QApplication::palette());
    fill.setAlphaF(0.10f);
    sampleBox->setStyleSheet(QStringLiteral("QLabel#chartFormatSample { background: %1; border-radius: 6px; }").arg(fill.name(QColor::HexArgb)));
    column->addWidget(sampleBox);
    column->addWidget(captionLabel(QString::fromUtf8("The first line is optional. `{Section}` names should match the song\u2019s arrangement; "
                                                     "`[chord]` chords (letters or Nashville numbers) sit right before the word they land on."),
                                   Theme::TextStyle::caption2, true));
    // Leaves 380 pixels for the content between the two 14 pixel margins. The wrapping labels need
    // a settled width before their height, and so the popup's, can be worked out.
    setFixedWidth(380 + 2 * 14);
}

// --- Header -----------------------------------------------------------------------------------

ChartImportHeader::ChartImportHeader(charts::ChartFormat format, bool hasPDF, bool showOriginal, QWidget* parent) : QWidget(parent)
{
    setObjectName("chartImportHeader");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    row->addWidget(captionLabel("Import Chart", Theme::TextStyle::headline, false));
    auto* pill = captionLabel(QString::fromUtf8(std::string(ChartImporter::formatLabel(format)).c_str()), Theme::TextStyle::caption, true);
    pill->setObjectName("chartFormatPill");
    pill->setWordWrap(false);
    pill->setContentsMargins(6, 2, 6, 2);
    QColor fill = Theme::secondary(QApplication::palette());
    fill.setAlphaF(0.15f);
    pill->setStyleSheet(QStringLiteral("QLabel#chartFormatPill { background: %1; border-radius: 8px; }").arg(fill.name(QColor::HexArgb)));
    row->addWidget(pill);
    row->addStretch(1);
    // Without a PDF there is no switch, and showOriginalChanged isn't emitted from here. The
    // switch is set before it is connected, so its starting state is not announced: the owner has
    // to give its panes the same starting value, as ChartLyricsSheetDialog does by passing true to
    // both.
    if (hasPDF) {
        m_original = new ToggleSwitch(Theme::accent());
        m_original->setObjectName("chartOriginalSwitch");
        m_original->setChecked(showOriginal);
        m_original->setAccessibleName("Original");
        m_original->setToolTip("Show the original chart PDF alongside: it follows the review cursor.");
        auto* label = captionLabel("Original", Theme::TextStyle::caption, false);
        label->setWordWrap(false);
        label->setBuddy(m_original);
        row->addWidget(m_original);
        row->addWidget(label);
        connect(m_original, &QAbstractButton::toggled, this, &ChartImportHeader::showOriginalChanged);
    }
    m_help = new QToolButton;
    m_help->setObjectName("chartFormatButton");
    m_help->setText("Chart format");
    m_help->setAccessibleName("Chart format");
    m_help->setToolTip("How to write a chart by hand");
    m_help->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_help->setIcon(Symbols::icon("questionmark.circle", Theme::primary(QApplication::palette()), 14));
    connect(m_help, &QToolButton::clicked, this, &ChartImportHeader::showHelp);
    row->addWidget(m_help);
}

// Shows one help popup at a time. Closing the popup deletes it, through WA_DeleteOnClose, and the
// destroyed signal then clears m_popup so that the button works again.
void ChartImportHeader::showHelp()
{
    if (m_popup) return;
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ChartFormatHelp);
    m_popup = popup;
    connect(popup, &QObject::destroyed, this, [this] { m_popup = nullptr; });
    // The size has to be settled first, because the position is reckoned from the popup's width.
    // Its right edge is put under the button's: a button 100 wide and a popup 410 wide give x =
    // -310 in the button's coordinates, 4 pixels below its lower edge.
    popup->adjustSize();
    popup->move(m_help->mapToGlobal(QPoint(m_help->width() - popup->width(), m_help->height() + 4)));
    popup->show();
}

// --- Meta and warnings ------------------------------------------------------------------------

QWidget* chartMetaRow(const QString& label, const std::optional<std::string>& value)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* name = captionLabel(label, Theme::TextStyle::caption, true);
    // The same width in each row makes the values line up in a column.
    name->setFixedWidth(52);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // An absent value and an empty string are treated alike: both show the dash.
    const bool empty = !value || value->empty();
    auto* shown = captionLabel(empty ? QString::fromUtf8("\u2014") : QString::fromStdString(*value), Theme::TextStyle::caption, false);
    // A screen reader hears the caption with the value ("Title: Morning Light"), never the
    // caption alone; the dash of a missing value is read as "none".
    shown->setAccessibleName(label + ": " + (empty ? QString("none") : QString::fromStdString(*value)));
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(name, 0, Qt::AlignTop);
    layout->addWidget(shown, 1, Qt::AlignTop);
    return row;
}

// Drops the fraction instead of rounding: 72.9 gives "72 bpm". An absent tempo is passed on as
// absent, so that chartMetaRow() draws its dash.
std::optional<std::string> ChartMetaBox::tempoText(const std::optional<double>& bpm)
{
    if (!bpm) return std::nullopt;
    return std::to_string(static_cast<long long>(std::trunc(*bpm))) + " bpm";
}

// The title row shows the `title` argument, not chart.title, so a caller can put in a title from
// elsewhere when the chart has none.
ChartMetaBox::ChartMetaBox(const charts::ParsedChart& chart, const std::optional<std::string>& title, QWidget* parent)
    : QGroupBox("From the chart", parent)
{
    setObjectName("chartMetaBox");
    auto* column = new QVBoxLayout(this);
    column->setSpacing(4);
    column->addWidget(chartMetaRow("Title", title));
    column->addWidget(chartMetaRow("Artist", chart.artist));
    column->addWidget(chartMetaRow("Key", chart.key));
    column->addWidget(chartMetaRow("Tempo", tempoText(chart.bpm)));
    column->addWidget(chartMetaRow("Time", chart.timeSig));
    // Names are listed in the chart's order with repeats kept: Verse 1, Chorus, Verse 1 shows
    // three entries. An empty arrangement leaves out the divider and the caption too.
    if (!chart.arrangement.empty()) {
        auto* line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        Theme::makeDivider(line);
        line->setContentsMargins(0, 2, 0, 2);
        column->addWidget(line);
        column->addWidget(captionLabel("Arrangement", Theme::TextStyle::caption, true));
        QStringList names;
        for (const std::string& name : chart.arrangement) names << QString::fromStdString(name);
        auto* list = captionLabel(names.join(", "), Theme::TextStyle::caption, true);
        list->setObjectName("chartArrangement");
        column->addWidget(list);
    }
}

ChartWarningsBox::ChartWarningsBox(const std::vector<std::string>& warnings, QWidget* parent) : QGroupBox(parent)
{
    setObjectName("chartWarningsBox");
    auto* column = new QVBoxLayout(this);
    column->setSpacing(4);
    for (const std::string& warning : warnings) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        auto* mark = new QLabel;
        mark->setPixmap(Symbols::pixmap("exclamationmark.triangle", Theme::secondary(QApplication::palette()), 12));
        layout->addWidget(mark, 0, Qt::AlignTop);
        auto* text = captionLabel(QString::fromStdString(warning), Theme::TextStyle::caption2, true);
        text->setAccessibleName(QString::fromStdString(warning));
        layout->addWidget(text, 1);
        column->addWidget(row);
    }
    // Nothing to say takes no room.
    setVisible(!warnings.empty());
    if (warnings.empty()) setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

// --- Original PDF -----------------------------------------------------------------------------

/// The opened document and the last search, shared with the worker tasks: one task at a time
/// reads them.
struct OriginalPdfView::Document {
    // Guards both members below. The opening task holds it until the last page is drawn, so a
    // search that runs meanwhile waits and then finds the document ready.
    std::mutex mutex;
    std::unique_ptr<charts::ChartPdf> pdf;
    OriginalPDFPane::Coordinator coordinator;
};

class OriginalPdfView::PagesWidget : public QWidget {
public:
    // The view owns this widget through setWidget(), so the reference is good whenever a paint
    // event comes.
    explicit PagesWidget(OriginalPdfView& owner) : m_owner(owner) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const int width = this->width() - 2 * kPageMargin;
        for (size_t i = 0; i < m_owner.m_pages.size(); ++i) {
            const QImage& page = m_owner.m_pages[i];
            const int top = m_owner.pageTop(static_cast<int>(i) + 1);
            // Keeps the page's proportions, and must stay the same formula as in pageTop() or
            // pages would overlap or drift apart. In a pane 416 wide the page gets 400 pixels, so
            // an image of 960 by 1300 is painted 542 high. An empty image, left by a page that
            // couldn't be drawn, gets height 0 instead of a division by zero.
            const int height = page.width() > 0 ? static_cast<int>(std::lround(1.0 * page.height() * width / page.width())) : 0;
            const QRect target(kPageMargin, top, width, height);
            // Painted one pixel larger on each side and before the page, so that only a thin
            // outline of it remains visible.
            painter.fillRect(target.adjusted(-1, -1, 1, 1), QColor(0, 0, 0, 40));
            painter.drawImage(target, page);
        }
    }

private:
    OriginalPdfView& m_owner;
};

OriginalPdfView::OriginalPdfView(std::filesystem::path pdf, ChartBackground background, QWidget* parent)
    : QScrollArea(parent), m_document(std::make_shared<Document>()), m_background(std::move(background))
{
    setObjectName("originalPdfPane");
    setAccessibleName("Original chart PDF");
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // layoutPages() sizes the content itself; with this on, the scroll area would resize the
    // widget on its own.
    setWidgetResizable(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Base));
    setPalette(palette);
    m_content = new PagesWidget(*this);
    m_content->setAutoFillBackground(true);
    m_content->setPalette(palette);
    setWidget(m_content);

    // Opening parses the file and drawing the pages runs the renderer: a worker's job. The pane
    // may be gone when the pages arrive, and then they are dropped.
    QPointer<OriginalPdfView> self(this);
    m_background([self, document = m_document, file = std::move(pdf)] {
        std::vector<QImage> pages;
        {
            // Held for the opening and for all the drawing. The block ends before the margins are
            // trimmed, since that works on the images alone. If the file can't be opened, `pdf` is
            // null and an empty list is still delivered, so the view does leave its loading state.
            std::lock_guard lock(document->mutex);
            charts::OpenedPdf opened = charts::ChartPdf::open(file);
            document->pdf = std::move(opened.pdf);
            if (document->pdf)
                for (size_t page = 1; page <= document->pdf->pageCount(); ++page) {
                    const std::optional<charts::RenderedPage> drawn = document->pdf->renderPage(page, kRenderWidth);
                    if (!drawn) {
                        // The empty image holds the page's place: entry i has to stay page i + 1,
                        // because the search answers with page numbers of the document.
                        pages.emplace_back();
                        continue;
                    }
                    // This QImage only borrows the pixels of `drawn`, which is gone at the end of
                    // the loop pass; copy() gives the list an image that owns its memory.
                    QImage image(drawn->pixels.data(), drawn->width, drawn->height, drawn->bytesPerRow, QImage::Format_ARGB32);
                    pages.push_back(image.copy());
                }
        }
        pages = trimmedMargins(std::move(pages));
        QMetaObject::invokeMethod(
            qApp,
            selvy::HandedOver([self, pages = std::move(pages)]() mutable {
                if (self) self->pagesArrived(std::move(pages));
            }),
            Qt::QueuedConnection);
    });
}

// Doesn't wait for the worker. A task still running holds its own share of the Document, and its
// queued answer finds `self` null.
OriginalPdfView::~OriginalPdfView() = default;

// The pages are laid out before `loaded` is emitted, so a listener sees the final geometry. A
// target that came in during loading is searched last; it is copied out first, as m_pending is
// cleared before the search starts.
void OriginalPdfView::pagesArrived(std::vector<QImage> pages)
{
    m_pages = std::move(pages);
    m_loaded = true;
    layoutPages();
    emit loaded(pageCount());
    if (m_pending) {
        const OriginalPDFPane::Target target = *m_pending;
        m_pending.reset();
        search(target);
    }
}

// Pages count from 1. In a viewport 416 wide, two pages that are each painted 542 high start at 8
// and 8 + 542 + 10 = 560, and page 3, one past the end, gives 1112, which layoutPages() uses to
// find the total height. The lower bound of 1 keeps the heights from turning negative in a
// viewport narrower than its margins.
int OriginalPdfView::pageTop(int page) const
{
    const int width = std::max(1, viewport()->width() - 2 * kPageMargin);
    int top = kPageMargin;
    for (int i = 1; i < page && i <= static_cast<int>(m_pages.size()); ++i) {
        const QImage& image = m_pages[static_cast<size_t>(i - 1)];
        const int height = image.width() > 0 ? static_cast<int>(std::lround(1.0 * image.height() * width / image.width())) : 0;
        top += height + kPageGap;
    }
    return top;
}

void OriginalPdfView::layoutPages()
{
    const int width = viewport()->width();
    // Takes back the gap after the last page and adds the bottom margin: 1112 - 10 + 8 = 1110 for
    // those two pages. Without pages the result is 6, and the resize below raises it to the
    // viewport's height.
    const int height = pageTop(pageCount() + 1) - kPageGap + kPageMargin;
    m_content->resize(width, std::max(height, viewport()->height()));
    m_content->update();
    // A new width changes the page heights, so the old scroll value would point elsewhere. It
    // comes after the resize because the bar's range follows the content's height. An m_shownPage
    // of 0 means that no search has shown a page yet.
    if (m_shownPage > 0) verticalScrollBar()->setValue(pageTop(m_shownPage) - kPageMargin);
}

void OriginalPdfView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    layoutPages();
}

// No target leaves the view where it is. Before the pages are there each new target replaces the
// waiting one, so only the latest is searched.
void OriginalPdfView::follow(const std::optional<OriginalPDFPane::Target>& target)
{
    if (!target) return;
    if (!m_loaded) {
        m_pending = target;
        return;
    }
    search(*target);
}

void OriginalPdfView::search(const OriginalPDFPane::Target& target)
{
    if (m_pages.empty()) return;
    // The same target again is no new search (the coordinator would refuse it), and must not
    // void the answer still on its way.
    if (m_asked == target) return;
    m_asked = target;
    // Counted up on the main thread and copied into the task. If search 5 is asked for while 4 is
    // still running, the answer to 4 no longer matches m_ticket and showPage() ignores it.
    const uint64_t ticket = ++m_ticket;
    QPointer<OriginalPdfView> self(this);
    m_background([self, document = m_document, target, ticket] {
        std::optional<size_t> page;
        {
            std::lock_guard lock(document->mutex);
            if (document->pdf) page = document->coordinator.follow(*document->pdf, target.text, target.occ);
        }
        // Text that isn't found leaves the current page in view. Its ticket has still been used,
        // so a late answer to an earlier search is ignored too.
        if (!page) return;
        QMetaObject::invokeMethod(
            qApp, selvy::HandedOver([self, page = static_cast<int>(*page), ticket] {
                if (self) self->showPage(page, ticket);
            }),
            Qt::QueuedConnection);
    });
}

void OriginalPdfView::showPage(int page, uint64_t ticket)
{
    // A newer search has been asked for: its answer decides.
    if (ticket != m_ticket) return;
    // Remembered so that layoutPages() can return to this page after a resize.
    m_shownPage = page;
    verticalScrollBar()->setValue(pageTop(page) - kPageMargin);
    emit pageShown(page);
}

// --- Panes ------------------------------------------------------------------------------------

ChartImportPanes::ChartImportPanes(std::optional<std::filesystem::path> source, QWidget* sidebar, QWidget* editor, bool showOriginal,
                                   ChartBackground background, QWidget* parent)
    : QWidget(parent), m_source(std::move(source)), m_background(std::move(background))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal);
    m_splitter->setObjectName("chartImportPanes");
    m_splitter->setChildrenCollapsible(false);
    sidebar->setMinimumWidth(260);
    sidebar->setMaximumWidth(360);
    editor->setMinimumWidth(340);
    m_splitter->addWidget(sidebar);
    m_splitter->addWidget(editor);
    // Spare width goes to the editor, and to the PDF pane when there is one; the sidebar keeps its
    // size.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    layout->addWidget(m_splitter);
    setShowOriginal(showOriginal);
    // Comes after setShowOriginal(), because the third width is meant for the PDF pane, which has
    // to be in the splitter by then.
    m_splitter->setSizes({340, 520, 420});
}

bool ChartImportPanes::showsPDFSource() const { return m_source && ChartImporter::isPDF(*m_source); }

// m_pdf itself records whether the pane is shown, so repeating the same value does nothing.
// Switching on without a PDF source also changes nothing.
void ChartImportPanes::setShowOriginal(bool on)
{
    if (on && showsPDFSource() && !m_pdf) {
        m_pdf = new OriginalPdfView(*m_source, m_background);
        m_pdf->setMinimumWidth(300);
        m_splitter->addWidget(m_pdf);
        m_splitter->setStretchFactor(2, 1);
        // The new view has missed the earlier setTarget() calls, so it is given the stored target,
        // which it keeps until its pages have arrived.
        m_pdf->follow(m_target);
    } else if (!on && m_pdf) {
        // Deleting the view also takes it out of the splitter. The drawn pages go with it, so
        // switching on again opens and draws the file anew.
        delete m_pdf;
        m_pdf = nullptr;
    }
}

void ChartImportPanes::setTarget(const std::optional<OriginalPDFPane::Target>& target)
{
    // Stored even while no PDF pane exists, so that one created later can start at the current
    // place.
    m_target = target;
    if (m_pdf) m_pdf->follow(target);
}

}  // namespace selvy::ui
