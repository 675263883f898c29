/*
 * Shows one song of the library: its title and action buttons, a click-sound check, a timing
 * warning, an arrangement map and four pages of lists. showSong stores the chosen path; refresh
 * then looks the song up in the library model and fills the header and the body from what the
 * model holds at that moment. Model signals end in the same refresh, so the page keeps few facts
 * of its own. Two nested stacks decide what is visible: prompt or song, and within the song a
 * reading notice or the content. Clicks go back to the model or to the callbacks in m_actions,
 * with the stored path.
 */
#include "songlibrary/views/LibraryDetailPage.h"

#include "SelvyUI/ChoiceButtons.h"
#include "SelvyUI/FlowLayout.h"
#include "SelvyUI/LibraryRules.h"
#include "SelvyUI/SongTitleText.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "SelvyUI/TitleRow.h"
#include "common/views/LivePalette.h"
#include "common/views/TimingWarningBanner.h"
#include "common/views/ViewParts.h"
#include "cards/LibraryValues.h"
#include "library/LibraryScanner.h"
#include "job/ConvertJob.h"
#include "tracks/ReturnsEdits.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

namespace rules = selvy::ui::LibraryRules;
namespace theme = selvy::ui::Theme;
using ViewParts::Tone;
using TextStyle = theme::TextStyle;

namespace {

// The button is returned without a parent, and the layout it is added to takes it over. A null
// `symbol` leaves it without an icon, and an empty `help` without a tooltip. The icon's colour is
// taken from the palette once, when the button is made.
QPushButton* actionButton(const QString& text, const char* symbol, const QString& help, const char* name)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setAccessibleName(text);
    if (symbol) button->setIcon(selvy::ui::Symbols::icon(symbol, theme::primary(button->palette()), 14));
    if (!help.isEmpty()) button->setToolTip(help);
    return button;
}

// Makes a list for reading only: nothing can be selected, yet it takes the focus so that it can be
// scrolled by keyboard. The caller may change the column setup afterwards, as the lyrics list
// does.
QTreeWidget* plainList(const char* name, const QString& accessibleName, int columns)
{
    auto* list = new QTreeWidget;
    list->setObjectName(name);
    list->setAccessibleName(accessibleName);
    list->setColumnCount(columns);
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setUniformRowHeights(true);
    list->setFocusPolicy(Qt::StrongFocus);
    // With two columns the first is a fixed 60 pixels for a short label and the second takes the
    // rest. The header is hidden but still rules the widths.
    if (columns > 1) {
        list->header()->setSectionResizeMode(0, QHeaderView::Fixed);
        list->header()->resizeSection(0, 60);
        list->header()->setStretchLastSection(true);
    }
    return list;
}

/// The page's sections and cues: the job's when the song is open as one (its enabled cues
/// only), else the song's inspection.
struct PageLists {
    std::vector<selvy::cards::LibraryCue> sections;
    std::vector<selvy::cards::LibraryCue> cues;
};

// `job` may be null, and the inspection's lists are then returned as they are. With a job the
// inspection is ignored: three guide cues of which one is disabled give two entries, each with its
// beat and label. refreshBody feeds both the map and the lists from this one result, so they
// agree.
PageLists pageLists(const ConvertJob* job, const selvy::cards::SongInspection& inspection)
{
    if (!job) return {inspection.sections, inspection.cues};
    PageLists lists{selvy::cards::sectionCues(job->sectionNames, job->sectionBeats, job->sectionNotes), {}};
    for (const auto& cue : job->guideCues)
        if (cue.enabled) lists.cues.push_back({cue.beat.beats(), cue.label});
    return lists;
}

QIcon swatchIcon(int64_t colorIndex, const QPalette& palette)
{
    QPixmap pixmap(13, 13);
    // A new pixmap's pixels are undefined until filled; without this the corners outside the
    // rounded square could show anything.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The square runs from 0.25 to 12.75, so its outline, half a pixel wide and centred on the
    // edge, reaches exactly from 0 to 13 and is not clipped.
    path.addRoundedRect(QRectF(0.25, 0.25, 12.5, 12.5), 3, 3);
    painter.fillPath(path, AbletonSwatchPicker::swatchColor(colorIndex));
    QColor outline = theme::secondary(palette);
    outline.setAlphaF(0.3f);
    painter.strokePath(path, QPen(outline, 0.5));
    return QIcon(pixmap);
}

}  // namespace

// ---- Returns diagram ------------------------------------------------------------------------

ReturnsDiagram::ReturnsDiagram(QWidget* parent) : QWidget(parent)
{
    setObjectName("returnsDiagram");
    setAccessibleName("Returns and the tracks sent to them");
}

// Works out the lines once, so that painting only reads them. paintEvent uses the same index for
// m_tracks and m_lines, so the three members have to change together, here. The size hint depends
// on the row counts, hence updateGeometry beside the repaint.
void ReturnsDiagram::setRouting(std::vector<selvy::songcard::TrackRec> tracks, std::vector<selvy::songcard::ReturnRec> returns)
{
    m_tracks = std::move(tracks);
    m_returns = std::move(returns);
    m_lines = rules::returnLines(m_tracks, m_returns);
    updateGeometry();
    update();
}

// Each pair is a track index and a return index. With lines of 1, none and 0 and two returns, the
// result is (0, 1) and (2, 0). An index beyond the returns is dropped, because paintEvent uses it
// to look up a return's starting point.
std::vector<std::pair<size_t, size_t>> ReturnsDiagram::curves() const
{
    std::vector<std::pair<size_t, size_t>> curves;
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i] && *m_lines[i] < m_returns.size()) curves.emplace_back(i, *m_lines[i]);
    return curves;
}

// The taller column sets the height. With a line height of 16, a track row is 30 and a return row
// 46, so five tracks and two returns need the larger of 150 and 92, plus 28 for the margins of 14
// above and below: 178.
QSize ReturnsDiagram::sizeHint() const
{
    const QFontMetrics metrics(theme::font(TextStyle::callout));
    const int trackRow = metrics.height() + 14;
    const int returnRow = metrics.height() * 2 + 14;
    const int h = std::max(static_cast<int>(m_tracks.size()) * trackRow, static_cast<int>(m_returns.size()) * returnRow) + 28;
    return {420, h};
}

// Draws the tracks, then the returns, noting where each row's curve starts or ends, and the curves
// last, as they need both ends. The steps between rows here belong with the row heights in
// sizeHint; change them together.
void ReturnsDiagram::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont callout = theme::font(TextStyle::callout);
    QFont bold = callout;
    bold.setWeight(QFont::DemiBold);
    const QFont caption2 = theme::font(TextStyle::caption2);
    const QFontMetrics metrics(callout);
    const QFontMetrics captionMetrics(caption2);
    const int trackStep = metrics.height() + 14;
    const int returnStep = metrics.height() + captionMetrics.height() + 14;
    // A band of 120 pixels around the middle is left for the curves. At a width of 420 the track
    // column ends at 150 and the return column starts at 270. Track names then run from 14 to 135,
    // and their dots from 142 to 150.
    const int middle = width() / 2;
    const int trackRight = middle - 60;
    const int returnLeft = middle + 60;
    const auto paletteColor = [](int64_t index) { return QColor::fromRgb(ReturnsEdits::stemPaletteColor(index)); };

    std::vector<QPointF> trackEnds;
    for (size_t i = 0; i < m_tracks.size(); ++i) {
        const int y = 14 + static_cast<int>(i) * trackStep;
        const double mid = y + metrics.height() / 2.0;
        // A track's dot takes the colour of the return it goes to, so the dots at both ends and
        // the curve match. A track without a return gets the pale tertiary colour and no curve.
        const QColor dot = m_lines[i] ? paletteColor(static_cast<int64_t>(*m_lines[i])) : theme::tertiary(palette());
        painter.setBrush(dot);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(trackRight - 8, mid - 4, 8, 8));
        painter.setFont(callout);
        painter.setPen(theme::primary(palette()));
        const QString name = metrics.elidedText(QString::fromStdString(m_tracks[i].name), Qt::ElideRight, trackRight - 8 - 7 - 14);
        painter.drawText(QRectF(14, y, trackRight - 8 - 7 - 14, metrics.height()), Qt::AlignRight | Qt::AlignVCenter, name);
        trackEnds.emplace_back(trackRight, mid);
    }
    std::vector<QPointF> returnStarts;
    for (size_t r = 0; r < m_returns.size(); ++r) {
        const int y = 14 + static_cast<int>(r) * returnStep;
        // The dot is centred on the two text lines together, not on the name alone; the curve ends
        // at this height.
        const double mid = y + (metrics.height() + captionMetrics.height()) / 2.0;
        painter.setBrush(paletteColor(static_cast<int64_t>(r)));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(returnLeft, mid - 4, 8, 8));
        // Long names end in "…" at the widget's edge rather than being cut.
        const int textWidth = std::max(width() - returnLeft - 15 - 14, 0);
        painter.setFont(bold);
        painter.setPen(theme::primary(palette()));
        // Drawing at a point sets the baseline, not the top, so the ascent is added. The output
        // text below does the same, one line height further down.
        painter.drawText(QPointF(returnLeft + 15, y + metrics.ascent()),
                         QFontMetrics(bold).elidedText(QString::fromStdString(m_returns[r].name), Qt::ElideRight, textWidth));
        painter.setFont(caption2);
        painter.setPen(theme::secondary(palette()));
        painter.drawText(QPointF(returnLeft + 15, y + metrics.height() + captionMetrics.ascent()),
                         captionMetrics.elidedText(QString::fromStdString(rules::returnOutputText(m_returns[r])), Qt::ElideRight, textWidth));
        returnStarts.emplace_back(returnLeft, mid);
    }
    // The brush still holds the last dot's colour; left in place, it would fill the area between
    // each curve and its chord.
    painter.setBrush(Qt::NoBrush);
    for (const auto& [track, ret] : curves()) {
        QColor color = paletteColor(static_cast<int64_t>(ret));
        color.setAlphaF(0.8f);
        painter.setPen(QPen(color, 1.5));
        const QPointF from = trackEnds[track];
        const QPointF to = returnStarts[ret];
        // Both control points lie halfway across, each at the height of its own end, so the curve
        // leaves and arrives level. Between x 150 and x 270 they sit at 210.
        const double cx = (from.x() + to.x()) / 2;
        QPainterPath path(from);
        path.cubicTo(QPointF(cx, from.y()), QPointF(cx, to.y()), to);
        painter.drawPath(path);
    }
}

// ---- Page ---------------------------------------------------------------------------------

LibraryDetailPage::LibraryDetailPage(SongLibraryModel& library, LibrarySongActions actions, QWidget* parent)
    : QWidget(parent), m_library(library), m_actions(std::move(actions))
{
    setObjectName("libraryDetail");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Index 0 is the prompt and index 1 the song, by the order in which they are added below.
    // refresh and isReading rely on these numbers.
    m_stack = new QStackedWidget;
    column->addWidget(m_stack);

    auto* prompt = new QWidget;
    prompt->setObjectName("libraryNoSelection");
    auto* promptColumn = new QVBoxLayout(prompt);
    promptColumn->setContentsMargins(48, 12, 48, 12);
    promptColumn->setSpacing(8);
    promptColumn->addStretch(1);
    auto* symbol = new QLabel;
    symbol->setPixmap(selvy::ui::Symbols::pixmap("music.note.list", theme::secondary(palette()), 34));
    promptColumn->addWidget(symbol, 0, Qt::AlignHCenter);
    // The same prompt whether or not the library lists songs: the list beside it says the rest.
    m_prompt = ViewParts::label("Select a song to see its sections and guide cues.", TextStyle::body, Tone::secondary);
    m_prompt->setObjectName("libraryPrompt");
    m_prompt->setAlignment(Qt::AlignHCenter);
    m_prompt->setWordWrap(true);
    // Wrapped lines take the height they need: the label spans the column, its lines centred.
    ViewParts::holdWrappedHeight(m_prompt);
    promptColumn->addWidget(m_prompt);
    promptColumn->addStretch(1);
    m_stack->addWidget(prompt);

    auto* song = new QWidget;
    auto* songColumn = new QVBoxLayout(song);
    songColumn->setContentsMargins(0, 0, 0, 0);
    songColumn->setSpacing(0);
    songColumn->addWidget(makeHeader());
    songColumn->addWidget(ViewParts::divider());
    // Index 0 is the reading notice and index 1 the song's content; refreshBody switches between
    // them.
    m_body = new QStackedWidget;
    auto* reading = new QWidget;
    auto* readingColumn = new QVBoxLayout(reading);
    readingColumn->addStretch(1);
    readingColumn->addWidget(ViewParts::busyBar("libraryReadingSpinner"), 0, Qt::AlignHCenter);
    readingColumn->addWidget(ViewParts::label("Reading…", TextStyle::caption, Tone::secondary), 0, Qt::AlignHCenter);
    readingColumn->addStretch(1);
    m_body->addWidget(reading);

    auto* content = new QWidget;
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    contentColumn->addWidget(makeClickRow());
    // The banner starts without mismatches, and refreshBody supplies them. The callback reads
    // m_set when it is called, so it dismisses the warning of the song shown at that time.
    m_timing = new TimingWarningBanner({}, [this] {
        if (m_set) m_library.pass().dismissTimingWarning(*m_set);
    });
    m_timing->setObjectName("libraryTimingWarning");
    contentColumn->addWidget(m_timing);
    contentColumn->addWidget(ViewParts::divider());
    auto* mapBox = new QWidget;
    auto* mapLayout = new QVBoxLayout(mapBox);
    mapLayout->setContentsMargins(10, 6, 10, 6);
    m_map = new ArrangementMap;
    mapLayout->addWidget(m_map);
    contentColumn->addWidget(mapBox);
    contentColumn->addWidget(ViewParts::divider());
    contentColumn->addWidget(makePages(), 1);
    // In a short window the song's rows scroll rather than squeeze their texts.
    QScrollArea* contentScroll = ViewParts::scrollingColumn(content);
    contentScroll->setObjectName("libraryDetailScroll");
    m_body->addWidget(contentScroll);
    songColumn->addWidget(m_body, 1);
    m_stack->addWidget(song);

    // These signals name the set they are about, and news of other songs is ignored. With no song
    // chosen m_set is empty and equals no path, so nothing is refreshed.
    for (auto signal : {&LibrarySelection::inspectionChanged, &LibrarySelection::mapDataChanged, &LibrarySelection::mapPeaksChanged}) {
        connect(&m_library.selection(), signal, this, [this](const std::filesystem::path& set) {
            if (set == m_set) refresh();
        });
    }
    // From here on the page refreshes whichever song has changed. refresh takes no arguments, so
    // anything these signals carry is dropped and the current state is read from the model
    // instead.
    for (auto signal : {&LibraryCardPass::factsChanged, &LibraryCardPass::timingWarningsChanged})
        connect(&m_library.pass(), signal, this, &LibraryDetailPage::refresh);
    // The shown song may be gone after a change of the list; refresh looks it up again and falls
    // back to the prompt.
    connect(&m_library, &SongLibraryModel::songsChanged, this, &LibraryDetailPage::refresh);
    connect(&m_library.editing(), &LibrarySongEditing::editsStateChanged, this, &LibraryDetailPage::refresh);
    connect(&m_library, &SongLibraryModel::workingChanged, this, &LibraryDetailPage::refresh);
    connect(&m_library, &SongLibraryModel::scanningChanged, this, &LibraryDetailPage::refresh);
    // This comes last, when every widget that refresh may touch exists. Without a song it puts the
    // prompt in front.
    showSong(std::nullopt);
}

// Creates the header's widgets and connects their clicks. What depends on the song, such as the
// title, the facts and the states of Apply and Edit, is left to refreshHeader.
QWidget* LibraryDetailPage::makeHeader()
{
    // The song's title and facts beside its buttons while both fit; in a narrow pane the
    // buttons move under the title, and wrap among themselves, rather than cutting either.
    auto* titleBox = new QWidget;
    auto* titles = new QVBoxLayout(titleBox);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(2);
    m_title = new selvy::ui::SongTitleText({}, {});
    m_title->setObjectName("libraryDetailTitle");
    m_title->setFont(theme::font(TextStyle::headline));
    titles->addWidget(m_title);
    m_facts = ViewParts::label({}, TextStyle::caption, Tone::secondary);
    m_facts->setObjectName("libraryDetailFacts");
    titles->addWidget(m_facts);
    auto* buttons = new QWidget;
    auto* row = new selvy::ui::FlowBox(buttons, 8, 6);
    row->setContentsMargins(0, 0, 0, 0);
    row->setRowAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Spinner and button share a box, so refreshHeader can hide both at once and the wrapping row
    // keeps them side by side.
    m_applyBox = new QWidget;
    auto* applyRow = new QHBoxLayout(m_applyBox);
    applyRow->setContentsMargins(0, 0, 0, 0);
    m_applySpinner = ViewParts::busyBar("libraryApplySpinner");
    applyRow->addWidget(m_applySpinner);
    // No symbol is passed because actionButton would draw it in the primary colour; the icon is
    // set just below in the orange of the button's text.
    m_apply = actionButton("Apply changes", nullptr, "Write this song's edits back into its .als (backs up first)", "libraryApplyChanges");
    QPalette orange = m_apply->palette();
    const QColor applyInk = theme::orange();
    m_apply->setIcon(selvy::ui::Symbols::icon("square.and.arrow.down", applyInk, 14));
    orange.setColor(QPalette::ButtonText, applyInk);
    m_apply->setPalette(orange);
    applyRow->addWidget(m_apply);
    row->addWidget(m_applyBox);
    // The handlers in this header read m_set at the moment of the click, so they need no new
    // connection when another song is shown, and do nothing when there is none.
    connect(m_apply, &QPushButton::clicked, this, [this] {
        if (m_set) m_library.editing().applySongEdits(*m_set);
    });

    m_arrangements = actionButton("Arrangements", "square.stack.3d.down.right",
                                  "Build alternate arrangements of this song. The song itself is never changed: kestrova arrange "
                                  "render --named writes the arrangement you pick as a set of its own.",
                                  "libraryArrangements");
    row->addWidget(m_arrangements);
    connect(m_arrangements, &QPushButton::clicked, this, [this] {
        // A callback is tested before it is called, since the page can be given actions that leave
        // some of them unset.
        if (m_set && m_actions.openArrangements) m_actions.openArrangements(*m_set);
    });
    // The tooltip is left empty here: it depends on the song, and refreshHeader writes it.
    m_edit = actionButton("Edit", "slider.horizontal.3", {}, "libraryEdit");
    m_edit->setDefault(true);
    row->addWidget(m_edit);
    connect(m_edit, &QPushButton::clicked, this, [this] {
        if (m_set) m_library.editing().openInSongEditor(*m_set);
    });
    m_ableton = actionButton("Ableton", "arrow.up.forward.app", {}, "libraryOpenInLive");
    row->addWidget(m_ableton);
    connect(m_ableton, &QPushButton::clicked, this, [this] {
        if (m_set && m_actions.openInLive) m_actions.openInLive(*m_set);
    });
    m_finder = ViewParts::symbolButton("folder", {}, Tone::primary, 16);
    m_finder->setObjectName("libraryReveal");
    m_finder->setAccessibleName("Show in file manager");
    m_finder->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(m_finder);
    connect(m_finder, &QToolButton::clicked, this, [this] {
        if (m_set && m_actions.reveal) m_actions.reveal(*m_set);
    });
    auto* header = new selvy::ui::TitleRow(titleBox, buttons);
    header->setObjectName("libraryDetailHeader");
    return header;
}

QWidget* LibraryDetailPage::makeClickRow()
{
    m_clickRow = new QWidget;
    m_clickRow->setObjectName("libraryClickCheck");
    // Without this the tint that refreshBody puts into the row's Window colour would not be
    // painted.
    m_clickRow->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(m_clickRow);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(5);
    m_clickIcon = new QLabel;
    row->addWidget(m_clickIcon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(ViewParts::label("Click sounds", TextStyle::caption2, Tone::secondary));
    m_clickStatus = ViewParts::label({}, TextStyle::caption, Tone::primary);
    m_clickStatus->setObjectName("libraryClickStatus");
    QFont medium = m_clickStatus->font();
    medium.setWeight(QFont::Medium);
    m_clickStatus->setFont(medium);
    texts->addWidget(m_clickStatus);
    row->addLayout(texts);
    row->addStretch(1);
    auto* spinner = ViewParts::busyBar("libraryClickSpinner");
    spinner->setVisible(false);
    row->addWidget(spinner);
    // The signal passes the library's working state straight to setVisible, so this spinner turns
    // for any work of the library, not just for this song's.
    connect(&m_library, &SongLibraryModel::workingChanged, spinner, &QWidget::setVisible);
    m_makeConsistent = actionButton("Make consistent", "wand.and.stars",
                                    "Rewrite this song's guide + click instrument to match the current build (layout and sounds)",
                                    "libraryMakeConsistent");
    row->addWidget(m_makeConsistent);
    // Every library rewrite holds the library busy; the song's own waits for it, and the
    // others wait for the song's.
    const auto follow = [this] {
        // The button needs all of this: a callback to run, a library at rest and a song that is
        // not locked. refreshBody sets the same condition when the song changes, so keep the two
        // in step.
        m_makeConsistent->setEnabled(m_actions.makeConsistent && !m_library.working() && !(m_set && m_library.pass().isLocked(*m_set)));
    };
    connect(&m_library, &SongLibraryModel::workingChanged, m_makeConsistent, follow);
    // The signal reports changes only, so the first state is set by hand.
    follow();
    connect(m_makeConsistent, &QPushButton::clicked, this, [this] {
        if (m_set && m_actions.makeConsistent) m_actions.makeConsistent(*m_set);
    });
    return m_clickRow;
}

// Builds the page picker and the stack behind it. The lists are created empty here, once, and
// refreshBody refills them for each song.
QWidget* LibraryDetailPage::makePages()
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* pickerRow = new QHBoxLayout;
    pickerRow->setContentsMargins(10, 6, 10, 6);
    pickerRow->setSpacing(0);
    m_pageButtons = new QButtonGroup(box);
    m_pageButtons->setExclusive(true);
    // The ids run from 0 in the order of the titles: Sections 0, Returns 1, Tracks 2, Lyrics 3.
    // The pages are added to m_pages in the same order below, because setPage uses one number for
    // both the button and the page. A new page has to go in at the same place in both.
    int id = 0;
    for (const char* title : {"Sections", "Returns", "Tracks", "Lyrics"}) {
        auto* button = new QPushButton(title);
        button->setObjectName(QString("libraryPage") + title);
        button->setAccessibleName(title);
        selvy::ui::Theme::makeSegments({button});
        m_pageButtons->addButton(button, id++);
        pickerRow->addWidget(button);
    }
    pickerRow->addStretch(1);
    column->addLayout(pickerRow);
    column->addWidget(ViewParts::divider());
    // A click, a key or a screen reader's Toggle: each shows the page.
    selvy::ui::onGroupChosen(m_pageButtons, this, [this](int page) { setPage(page); });

    m_pages = new QStackedWidget;
    // Sections: two columns with their headers.
    auto* sections = new QWidget;
    auto* sectionsRow = new QHBoxLayout(sections);
    sectionsRow->setContentsMargins(0, 0, 0, 0);
    sectionsRow->setSpacing(0);
    // Builds one titled column and hands its count label and list back through the reference
    // parameters, which are the page's members. Sections and guide cues thus share one layout, and
    // refreshBody fills them with one function.
    const auto listColumn = [](const QString& title, QLabel*& count, QTreeWidget*& list, const char* name) {
        auto* widget = new QWidget;
        auto* col = new QVBoxLayout(widget);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        auto* header = new QHBoxLayout;
        header->setContentsMargins(10, 6, 10, 6);
        header->setSpacing(6);
        auto* titleLabel = ViewParts::label(title, TextStyle::subheadline, Tone::primary);
        QFont semibold = titleLabel->font();
        semibold.setWeight(QFont::DemiBold);
        titleLabel->setFont(semibold);
        header->addWidget(titleLabel);
        count = ViewParts::label("0", TextStyle::caption, Tone::secondary);
        header->addWidget(count);
        header->addStretch(1);
        col->addLayout(header);
        col->addWidget(ViewParts::divider());
        list = plainList(name, title, 2);
        col->addWidget(list, 1);
        return widget;
    };
    sectionsRow->addWidget(listColumn("Sections", m_sectionCount, m_sections, "librarySectionList"), 1);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    line->setForegroundRole(QPalette::Mid);
    sectionsRow->addWidget(line);
    sectionsRow->addWidget(listColumn("Guide cues", m_cueCount, m_cues, "libraryCueList"), 1);
    m_pages->addWidget(sections);

    // Returns: the diagram, or the note.
    m_returnsStack = new QStackedWidget;
    auto* returnsScroll = new QScrollArea;
    returnsScroll->setFrameShape(QFrame::NoFrame);
    returnsScroll->setWidgetResizable(true);
    m_returns = new ReturnsDiagram;
    returnsScroll->setWidget(m_returns);
    m_returnsStack->addWidget(returnsScroll);
    auto* noteBox = new QWidget;
    auto* noteColumn = new QVBoxLayout(noteBox);
    noteColumn->setContentsMargins(10, 6, 10, 6);
    m_returnsNote = ViewParts::label("No returns.", TextStyle::caption, Tone::secondary);
    noteColumn->addWidget(m_returnsNote);
    noteColumn->addStretch(1);
    m_returnsStack->addWidget(noteBox);
    m_pages->addWidget(m_returnsStack);

    m_tracks = plainList("libraryTrackList", "Tracks", 1);
    m_pages->addWidget(m_tracks);
    m_lyrics = plainList("libraryLyricList", "Lyric lanes", 2);
    // Unlike the other lists this one has two levels, lanes and their lines, so the arrows that
    // plainList turned off come back.
    m_lyrics->setRootIsDecorated(true);
    // These three lines replace plainList's widths: the lane's name takes the free space, and the
    // line count stays as wide as its text.
    m_lyrics->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_lyrics->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_lyrics->header()->setStretchLastSection(false);
    // The open lanes are remembered by the key that fillLyrics stores in each item. Items are
    // destroyed on each refill, so the state cannot live in them. Clearing the list sends no
    // collapse signals, and the remembered keys survive it.
    connect(m_lyrics, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        m_expandedLanes.insert(item->data(0, Qt::UserRole).toString().toStdString());
    });
    connect(m_lyrics, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        m_expandedLanes.erase(item->data(0, Qt::UserRole).toString().toStdString());
    });
    m_pages->addWidget(m_lyrics);
    column->addWidget(m_pages, 1);
    // Needs both the buttons and the pages, so it runs after all four are added; it also marks the
    // Sections button as chosen.
    setPage(0);
    return box;
}

// Serves clicks and calls from code alike, so the picker's button is set here too. m_page keeps
// the number that was asked for, while the stack and the button both use the one that detailPage
// returns for it.
void LibraryDetailPage::setPage(int page)
{
    m_page = page;
    const int shown = rules::detailPage(page);
    m_pages->setCurrentIndex(shown);
    selvy::ui::showChosen(m_pageButtons, shown);
}

// True while a song is chosen but its inspection has not arrived. The outer index is checked as
// well, because the inner stack keeps its last index while the prompt is showing.
bool LibraryDetailPage::isReading() const { return m_stack->currentIndex() == 1 && m_body->currentIndex() == 0; }

void LibraryDetailPage::showSong(std::optional<std::filesystem::path> set)
{
    m_set = std::move(set);
    refresh();
}

// The song is looked up anew each time and the pointer is not kept, as the library's list may
// change between calls. If the path is not found, the prompt appears but m_set stays, so a later
// refresh shows the song again once the library lists it.
void LibraryDetailPage::refresh()
{
    const LibrarySong* song = m_set ? m_library.song(*m_set) : nullptr;
    if (!song) {
        m_stack->setCurrentIndex(0);
        return;
    }
    m_stack->setCurrentIndex(1);
    refreshHeader(*song);
    refreshBody(*song);
}

// Card and job may both be missing. The job is tested before its colour is read; a null card is
// handed on to the rules as it is.
void LibraryDetailPage::refreshHeader(const LibrarySong& song)
{
    const selvy::songcard::SongCard* card = m_library.pass().card(song.als);
    const ConvertJob* job = m_library.editing().jobFor(song.als);
    const rules::TitleLine title = rules::titleLine(song);
    // A styled title also gets the song's name tags and a colour, for which the job's own colour
    // is offered beside the card. Any other title is plain text with neither.
    if (title.styled)
        m_title->setTitle(title.text, song.nameTags, rules::songColor(job ? job->color : std::nullopt, card, song.title));
    else
        m_title->setTitle(title.text, {});
    m_facts->setText(QString::fromStdString(rules::joinDot(song.artist, rules::metaLine(song, card))));

    const bool applying = m_library.editing().isApplying(song.als);
    // The box follows the unapplied edits, not the writing itself. While edits are being written
    // the spinner shows and the button is off, so the same edits cannot be applied twice at once.
    m_applyBox->setVisible(m_library.editing().hasUnappliedEdits(song.als));
    m_applySpinner->setVisible(applying);
    m_apply->setEnabled(!applying);
    // A locked song's Edit is off; its help says which Live saved it and what unlocks it.
    const int64_t major = m_library.pass().liveMajor(song.als);
    m_edit->setEnabled(!selvy::cards::isLockedLiveMajor(major));
    m_edit->setToolTip(QString::fromStdString(rules::editHelp(major)));
}

// Refills the whole content from the model: click check, timing warning, map and lists, in the
// order they stand on the page. Only the inspection is required. Card, map data and peaks may each
// be missing, and their parts then show empty or as a note.
void LibraryDetailPage::refreshBody(const LibrarySong& song)
{
    const selvy::cards::SongInspection* inspection = m_library.selection().inspection(song.als);
    // The widgets keep the previous song's values at this point, but the reading notice covers
    // them until a later refresh has an inspection to fill them from.
    if (!inspection) {
        m_body->setCurrentIndex(0);
        return;
    }
    m_body->setCurrentIndex(1);
    const selvy::songcard::SongCard* card = m_library.pass().card(song.als);

    // Click-sound check.
    const size_t differing = inspection->clickOffPads.size();
    const QColor tint = differing == 0 ? theme::green() : theme::orange();
    QPalette rowPalette = m_clickRow->palette();
    QColor background = tint;
    background.setAlphaF(0.1f);
    rowPalette.setColor(QPalette::Window, background);
    m_clickRow->setPalette(rowPalette);
    m_clickIcon->setPixmap(selvy::ui::Symbols::pixmap(differing == 0 ? "checkmark.circle.fill" : "exclamationmark.triangle.fill", tint, 16));
    m_clickStatus->setText(QString::fromStdString(selvy::cards::clickCheckText(differing)));
    m_makeConsistent->setVisible(differing > 0);
    // Repeated here because the row's own connection reacts only to the library's working state,
    // while the lock belongs to the song and changes with the selection.
    m_makeConsistent->setEnabled(m_actions.makeConsistent && !m_library.working() && !m_library.pass().isLocked(song.als));

    // Timing warning.
    const bool warn = m_library.pass().showsTimingWarning(song.als);
    // The mismatches are set before the banner shows, so it does not appear with another song's
    // list. When there is no warning the old ones stay in the hidden banner.
    if (warn) m_timing->setMismatches(m_library.pass().timingMismatches(song.als));
    m_timing->setVisible(warn);

    // Map and lists.
    const PageLists lists = pageLists(m_library.editing().jobFor(song.als), *inspection);
    const SongMapData* mapData = m_library.selection().mapData(song.als);
    const std::vector<float>* peaks = m_library.selection().mapPeaks(song.als);
    // Map data and peaks have signals of their own, so the map is drawn with whatever is there: a
    // missing part becomes an empty list, and the lanes are built from the cues with a null
    // pointer. Each later arrival leads to a refresh that adds its part.
    ArrangementMap::Content map;
    map.sections = lists.sections;
    map.peaks = peaks ? *peaks : std::vector<float>{};
    map.meter = mapData ? mapData->meter : std::vector<MeterMark>{};
    map.tempo = mapData ? mapData->tempo : std::vector<TempoMark>{};
    map.lanes = rules::mapLanes(mapData ? &mapData->lanes : nullptr, lists.cues);
    m_map->setContent(std::move(map));

    // Stands in when there is no card, so that meterMap can be a reference in both cases and the
    // card's list is not copied. It has to live as long as `fill` is used.
    const std::vector<selvy::songcard::MeterPointRec> noMeter;
    const auto& meterMap = card ? card->meterMap : noMeter;
    // Clears the list and adds the new rows in one call, which spares the view an update per row.
    // The count shows the number of rows, so cues that pageLists left out are not counted.
    const auto fill = [&](QTreeWidget* list, QLabel* count, const std::vector<selvy::cards::LibraryCue>& rows) {
        list->clear();
        QList<QTreeWidgetItem*> items;
        items.reserve(static_cast<qsizetype>(rows.size()));
        for (const auto& cue : rows) {
            // A row shows a bar label rather than a beat. It is worked out from the card's meter
            // map and the song's time signature, so both lists need the song's own values.
            auto* item = new QTreeWidgetItem({QString::fromStdString(selvy::cards::libraryBarLabel(meterMap, song.timeSig, cue.beat)),
                                              QString::fromStdString(cue.name)});
            item->setForeground(0, theme::secondary(palette()));
            // A fixed-width font keeps the digits of the bar labels under one another.
            item->setFont(0, QFontDatabase::systemFont(QFontDatabase::FixedFont));
            items.push_back(item);
        }
        list->addTopLevelItems(items);
        count->setText(QString::number(rows.size()));
    };
    fill(m_sections, m_sectionCount, lists.sections);
    fill(m_cues, m_cueCount, lists.cues);

    // The diagram needs both sides: tracks without returns, or returns without tracks, show the
    // note instead. The diagram then keeps its old routing, out of sight.
    const bool routed = card && !card->tracks.empty() && !card->returns.empty();
    if (routed) m_returns->setRouting(card->tracks, card->returns);
    m_returnsStack->setCurrentIndex(routed ? 0 : 1);

    m_tracks->clear();
    // A missing card and a card without tracks look the same to the reader: one grey row saying
    // so.
    if (!card || card->tracks.empty()) {
        auto* note = new QTreeWidgetItem({"No instrument tracks."});
        note->setForeground(0, theme::secondary(palette()));
        m_tracks->addTopLevelItem(note);
    } else {
        for (const auto& track : card->tracks) {
            auto* item = new QTreeWidgetItem({QString::fromStdString(track.name)});
            item->setIcon(0, swatchIcon(track.color, palette()));
            m_tracks->addTopLevelItem(item);
        }
    }
    fillLyrics(song, card);
}

// Rebuilds the lanes and opens those the user had open. Called on each refresh of the body, so it
// has to leave m_expandedLanes as it found it.
void LibraryDetailPage::fillLyrics(const LibrarySong& song, const selvy::songcard::SongCard* card)
{
    m_lyrics->clear();
    if (!card || card->lyricLanes.empty()) {
        auto* note = new QTreeWidgetItem({"No lyric lanes."});
        note->setForeground(0, theme::secondary(palette()));
        m_lyrics->addTopLevelItem(note);
        return;
    }
    for (size_t i = 0; i < card->lyricLanes.size(); ++i) {
        const auto& lane = card->lyricLanes[i];
        // The count includes blank lines, as each of them gets a row below too.
        auto* item = new QTreeWidgetItem({QString::fromStdString(rules::lyricLaneName(lane.name)), QString::number(lane.lines.size())});
        QFont semibold = item->font(0);
        semibold.setWeight(QFont::DemiBold);
        item->setFont(0, semibold);
        item->setForeground(1, theme::secondary(palette()));
        // The key joins the song's path and the lane's position, so the second lane of Song.als
        // ends in "Song.als#1". Two lanes of the same name stay apart, and so do lanes of
        // different songs.
        const std::string key = song.als.string() + "#" + std::to_string(i);
        // Set before the lane can be expanded, because the handler of itemExpanded reads the key
        // from the item.
        item->setData(0, Qt::UserRole, QString::fromStdString(key));
        for (const std::string& line : lane.lines) {
            auto* child = new QTreeWidgetItem({line.empty() ? QString(" ") : QString::fromStdString(line)});
            child->setForeground(0, theme::secondary(palette()));
            item->addChild(child);
        }
        // The lane joins the list before it is opened, since expanding an item that is in no tree
        // has no effect. Opening it sends itemExpanded, which inserts a key already in the set and
        // so changes nothing.
        m_lyrics->addTopLevelItem(item);
        if (m_expandedLanes.contains(key)) item->setExpanded(true);
    }
}

}  // namespace kestrova
