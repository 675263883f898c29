/*
 * Turns the library's songs into ready-made rows and shows them in a filtered list. libraryRows
 * and librarySearchEntries walk the songs in the same order, and setRows takes both results
 * together, matched by position. The list model keeps the full rows beside m_shown, the positions
 * that pass the search and the tag filter, so filtering changes only that index list. The delegate
 * reads rows straight from this model instead of through data(). Its painting, measuring and hover
 * tests repeat the same vertical steps, so a change to a row's layout has to reach all of them.
 */
#include "songlibrary/views/LibrarySongList.h"

#include "SelvyUI/HoverHelp.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/TagStyle.h"
#include "SelvyUI/Theme.h"
#include "job/ConvertJob.h"
#include "songlibrary/SongLibraryModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <map>
#include <tuple>

namespace kestrova {

namespace rules = selvy::ui::LibraryRules;
namespace theme = selvy::ui::Theme;

namespace {

// Pixel measures shared by paint, badgeRects and sizeHint, so that what is drawn, what is hovered
// and the height asked for stay in step.
constexpr int padX = 10;
constexpr int padY = 5;
constexpr int lineGap = 3;
constexpr int badgeH = 14;
constexpr int pencilSize = 16;

/// The fonts and metrics a row is drawn and measured with. Making them costs far more than a
/// row's drawing, and a list of thousands asks for every row's height on each layout: they are
/// made once and again only when the application's font (which the styles derive from) changes.
struct RowFonts {
    explicit RowFonts(const QFont& base)
        : key(base),
          title(withWeight(theme::font(theme::TextStyle::body), QFont::Medium)),
          caption(theme::font(theme::TextStyle::caption)),
          caption2(theme::font(theme::TextStyle::caption2)),
          badge(badgeFont()),
          titleMetrics(title),
          captionMetrics(caption),
          caption2Metrics(caption2),
          badgeMetrics(badge)
    {
    }
    static QFont withWeight(QFont font, QFont::Weight weight)
    {
        font.setWeight(weight);
        return font;
    }
    static QFont badgeFont()
    {
        QFont font = theme::font(theme::TextStyle::caption2);
        // Set in pixels like badgeH, so the text does not outgrow the fixed height of its capsule
        // when the application's font gets larger.
        font.setPixelSize(11);
        font.setBold(true);
        return font;
    }
    QFont key;
    QFont title, caption, caption2, badge;
    // Built from the fonts above, so these must stay declared after them: members are initialised
    // in the order of declaration, whatever the constructor's list says.
    QFontMetrics titleMetrics, captionMetrics, caption2Metrics, badgeMetrics;
};

/// The row fonts for the application's font now (main thread). Kept to the process's end on
/// purpose: fonts let go after the application object is gone reach into its freed font cache.
const RowFonts& rowFonts()
{
    static RowFonts* cached = nullptr;
    const QFont base = QApplication::font();
    // A changed application font deletes the old set, which ends every reference handed out
    // before. Callers fetch the fonts anew for each paint or measurement and must not keep them.
    if (!cached || !(cached->key == base)) {
        delete cached;
        cached = new RowFonts(base);
    }
    return *cached;
}

int badgeWidth(const rules::Badge& badge, const QFontMetrics& metrics)
{
    // The 12 is a 10 pixel symbol and a 2 pixel gap, and the 8 is 4 pixels of room at each end;
    // paint places the symbol and text by the same numbers. A text 30 pixels wide gives a badge of
    // 38 as a kind and 50 in the other forms.
    const int symbol = badge.form == rules::Badge::Form::kind ? 0 : 12;
    return metrics.horizontalAdvance(QString::fromStdString(badge.text)) + 8 + symbol;
}

std::vector<std::string> storedTagsOf(const ConvertJob* job, const selvy::songcard::SongCard* card)
{
    return rules::storedTags(job ? job->tags : std::nullopt, card);
}

std::vector<std::string> storedTagsOf(const SongLibraryModel& model, const LibrarySong& song)
{
    return storedTagsOf(model.editing().jobFor(song.als), model.pass().card(song.als));
}

}  // namespace

QColor libraryTintColor(rules::Tint tint, const QPalette& palette)
{
    switch (tint) {
    case rules::Tint::orange: return theme::orange();
    case rules::Tint::purple: return QColor(175, 82, 222);
    case rules::Tint::blue: return QColor(10, 132, 255);
    case rules::Tint::red: return theme::red();
    case rules::Tint::green: return theme::green();
    // Leaves the switch for the return below, the one tint that depends on the palette.
    case rules::Tint::secondary: break;
    }
    return theme::secondary(palette);
}

std::vector<LibraryRow> libraryRows(const SongLibraryModel& model)
{
    std::vector<LibraryRow> rows;
    rows.reserve(model.songs().size());
    // The strip depends only on the guide and click kinds and the card's Live and version.
    using StripKey = std::tuple<int, int, bool, int64_t, int64_t>;
    // Songs with equal keys share one computed strip. Anything more that badgeStrip comes to read
    // from the facts or the card must join the key, or songs would show each other's badges. The
    // -1 stands for absent facts, and the bool keeps a missing card apart from one whose numbers
    // are 0.
    std::map<StripKey, LibraryBadgeStrip> strips;
    // Rows are remade on the window's thread whenever the list or its facts change: each song's
    // facts and job are looked up once, not once for every field that reads them.
    for (const LibrarySong& song : model.songs()) {
        const selvy::cards::LibraryCardFacts* facts = model.pass().facts(song.als);
        // Points into the facts held by the pass and is used only within this turn of the loop;
        // the row takes what it needs as values.
        const selvy::songcard::SongCard* card = facts && facts->card ? &*facts->card : nullptr;
        const ConvertJob* job = model.editing().jobFor(song.als);
        LibraryRow row;
        row.set = song.als.native();
        row.title = rules::titleLine(song);
        row.nameTags = song.nameTags;
        row.color = rules::songColor(job ? job->color : std::nullopt, card, song.title);
        row.subtitle = rules::joinDot(song.artist, rules::metaLine(song, card));
        row.extraTags = rules::extraTagsLine(song.nameTags, storedTagsOf(job, card));
        const StripKey key{facts ? static_cast<int>(facts->guide) : -1, facts ? static_cast<int>(facts->click) : -1,
                           card != nullptr, card ? card->liveMajor : 0, card ? card->version : 0};
        auto strip = strips.find(key);
        if (strip == strips.end())
            strip = strips.emplace(key, rules::badgeStrip(facts ? std::optional(facts->guide) : std::nullopt,
                                                          facts ? std::optional(facts->click) : std::nullopt, card))
                        .first;
        row.badges = strip->second;
        // A job alone does not mark the song: it must have been loaded from the library and also
        // hold edits not yet applied.
        row.unapplied = job && job->loadedFromLibrary && model.editing().hasUnappliedEdits(song.als);
        row.locked = selvy::cards::isLockedLiveMajor(facts ? facts->liveMajor : 0);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<rules::SearchEntry> librarySearchEntries(const SongLibraryModel& model)
{
    std::vector<rules::SearchEntry> entries;
    entries.reserve(model.songs().size());
    // Keeps the order of the model's songs, as libraryRows does. Skipping or sorting songs in just
    // one of the two would attach search entries to the wrong rows.
    for (const LibrarySong& song : model.songs()) entries.push_back(rules::searchEntry(song, storedTagsOf(model, song)));
    return entries;
}

// ---- List model ---------------------------------------------------------------------------

LibrarySongListModel::LibrarySongListModel(QObject* parent) : QAbstractListModel(parent) {}

namespace {

/// Whether two rows take the same height: the lines a row draws depend on which of its texts
/// and strips are there.
bool sameHeight(const LibraryRow& a, const LibraryRow& b)
{
    // Only presence counts, not content: a new subtitle in place of an old one keeps the height,
    // while a first subtitle adds a line. The pencil is centred in the row and adds no height, so
    // unapplied is left out. These tests must name the same parts as sizeHint.
    return a.subtitle.empty() == b.subtitle.empty() && a.extraTags.empty() == b.extraTags.empty() &&
           a.badges.empty() == b.badges.empty();
}

bool sameSets(const std::vector<LibraryRow>& a, const std::vector<LibraryRow>& b)
{
    // Order matters here: the same songs in another order count as a different list and lead to a
    // reset.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const LibraryRow& x, const LibraryRow& y) { return x.set == y.set; });
}

}  // namespace

void LibrarySongListModel::setRows(std::vector<LibraryRow> rows, std::vector<rules::SearchEntry> entries)
{
    // Makes every position the filter returns valid for the rows too: a short list is filled up
    // with empty entries and a long one is cut.
    entries.resize(rows.size());
    std::vector<size_t> shown = rules::filterIndexes(entries, m_search, m_tagFilter);
    // The same songs shown as before (a pass's facts, an edit's mark): only the rows that
    // differ are told, so the view keeps its layout and lays out nothing again. A list of
    // thousands changes this way on every pass; a new list, or rows that change height, is
    // laid out anew.
    if (sameSets(rows, m_rows) && shown == m_shown) {
        bool heightsKept = true;
        // Hidden rows are compared too, so a height change in a song that is filtered out also
        // leads to the full reset.
        for (size_t i = 0; i < rows.size() && heightsKept; ++i) heightsKept = sameHeight(rows[i], m_rows[i]);
        if (heightsKept) {
            std::vector<int> changed;
            // Gathers positions in the shown list, which are the view's row numbers, not positions
            // in m_rows. It must run before the new rows replace the old ones, since both are
            // compared here.
            for (size_t i = 0; i < m_shown.size(); ++i)
                if (!(rows[m_shown[i]] == m_rows[m_shown[i]])) changed.push_back(static_cast<int>(i));
            m_rows = std::move(rows);
            m_entries = std::move(entries);
            // Joins neighbouring positions so that each run sends one signal: changed rows 2, 3, 4
            // and 7 give 2 to 4 and then 7 to 7. The new rows are already in place, because a view
            // may read them as soon as it is told.
            for (size_t i = 0; i < changed.size();) {
                size_t end = i;
                while (end + 1 < changed.size() && changed[end + 1] == changed[end] + 1) ++end;
                emit dataChanged(index(changed[i]), index(changed[end]));
                i = end + 1;
            }
            return;
        }
    }
    // The members may change only between the begin and end calls, so that views drop their old
    // indexes before the rows behind them are replaced.
    beginResetModel();
    m_rows = std::move(rows);
    m_entries = std::move(entries);
    m_shown = std::move(shown);
    endResetModel();
}

void LibrarySongListModel::setSearch(const std::string& search)
{
    if (search == m_search) return;
    m_search = search;
    refilter();
}

void LibrarySongListModel::setTagFilter(const std::set<std::string>& filter)
{
    if (filter == m_tagFilter) return;
    m_tagFilter = filter;
    refilter();
}

void LibrarySongListModel::refilter()
{
    std::vector<size_t> shown = rules::filterIndexes(m_entries, m_search, m_tagFilter);
    // A longer search often leaves the same songs shown. Stopping here spares the view a reset,
    // which would cost it its selection and current row. The new search or filter has already been
    // stored by the caller.
    if (shown == m_shown) return;
    beginResetModel();
    m_shown = std::move(shown);
    endResetModel();
}

std::vector<std::string> LibrarySongListModel::allTags() const
{
    std::vector<std::vector<std::string>> lists;
    lists.reserve(m_entries.size());
    // Reads the entries of all songs, not only those shown, so the tags on offer do not shrink as
    // the filter narrows the list.
    for (const auto& entry : m_entries) lists.push_back(entry.tags);
    return selvy::ui::TagFilterMenu::allTags(lists);
}

int LibrarySongListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

QVariant LibrarySongListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const LibraryRow& row = shownRow(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(row.title.text);
    case Qt::AccessibleTextRole: {
        QString text = QString::fromStdString(row.title.text);
        if (!row.subtitle.empty()) text += ", " + QString::fromStdString(row.subtitle);
        // Badges are told apart on screen by colour and symbol as well, but here they are read out
        // by their text alone, after the title and subtitle.
        for (const auto& badge : row.badges) text += ", " + QString::fromStdString(badge.text);
        if (row.unapplied) text += ", Unapplied changes";
        return text;
    }
    case SetPathRole:
        return QString::fromStdString(row.set);
    default:
        return {};
    }
}

int LibrarySongListModel::rowOf(const std::filesystem::path& set) const
{
    // Returns the row in the filtered list, or -1 when the song is unknown or filtered out. Paths
    // are compared as text, so the same file spelled another way is not found.
    for (size_t i = 0; i < m_shown.size(); ++i)
        if (m_rows[m_shown[i]].set == set.native()) return static_cast<int>(i);
    return -1;
}

// ---- Delegate -----------------------------------------------------------------------------

std::vector<QRect> LibrarySongDelegate::badgeRects(const QStyleOptionViewItem& option, const LibraryRow& row)
{
    const RowFonts& fonts = rowFonts();
    // Repeats the steps paint takes through the lines above the badges. With a row top of 100, a
    // title 17 high, a subtitle 14 high and no extra tags, the badges start at 142. sizeHint gives
    // that row a height of 61, which leaves padY below the 14 pixel badges.
    int y = option.rect.top() + padY + fonts.titleMetrics.height() + lineGap;
    if (!row.subtitle.empty()) y += fonts.captionMetrics.height() + lineGap;
    if (!row.extraTags.empty()) y += fonts.caption2Metrics.height() + lineGap;
    std::vector<QRect> rects;
    rects.reserve(row.badges.size() + 1);
    int x = option.rect.left() + padX;
    for (const auto& b : row.badges) {
        const int w = badgeWidth(b, fonts.badgeMetrics);
        rects.emplace_back(x, y, w, badgeH);
        x += w + 4;
    }
    // The pencil's rectangle comes last, after one for each badge in order. paint takes it with
    // back(), and helpEvent knows it by its index being past the badges.
    if (row.unapplied)
        rects.emplace_back(option.rect.right() - padX - pencilSize, option.rect.center().y() - pencilSize / 2, pencilSize, pencilSize);
    return rects;
}

QSize LibrarySongDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const LibrarySongListModel*>(index.model());
    // The row can be read only when the view sits directly on LibrarySongListModel. With a proxy
    // model between them the cast gives null and the base delegate takes over.
    if (!model) return QStyledItemDelegate::sizeHint(option, index);
    const LibraryRow& row = model->shownRow(index.row());
    const RowFonts& fonts = rowFonts();
    int h = padY * 2 + fonts.titleMetrics.height();
    if (!row.subtitle.empty()) h += lineGap + fonts.captionMetrics.height();
    if (!row.extraTags.empty()) h += lineGap + fonts.caption2Metrics.height();
    if (!row.badges.empty()) h += lineGap + badgeH;
    // An option without a width yet gets 280. The height does not depend on the width, since long
    // lines are shortened and not wrapped.
    return {option.rect.width() > 0 ? option.rect.width() : 280, h};
}

void LibrarySongDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const LibrarySongListModel*>(index.model());
    if (!model) return QStyledItemDelegate::paint(painter, option, index);
    const LibraryRow& row = model->shownRow(index.row());
    const QPalette& palette = option.palette;
    const bool dark = theme::isDark(palette);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool selected = option.state & QStyle::State_Selected;
    QColor selection = theme::accent();
    selection.setAlphaF(0.22f);
    if (selected) {
        QPainterPath path;
        path.addRoundedRect(QRectF(option.rect).adjusted(4, 1, -4, -1), 6, 6);
        painter->fillPath(path, selection);
    }
    // The right limit for the text lines. In a row 300 wide starting at 0 it is 289, or 267 with
    // the pencil, which then starts at 273 and so keeps 6 pixels clear of the text.
    const int right = option.rect.right() - padX - (row.unapplied ? pencilSize + 6 : 0);
    int y = option.rect.top() + padY;

    // Title with its dot and tags.
    const RowFonts& fonts = rowFonts();
    const QFontMetrics& tMetrics = fonts.titleMetrics;
    painter->setFont(fonts.title);
    int x = option.rect.left() + padX;
    const auto runs = row.title.styled ? selvy::ui::TagStyle::titleRuns(row.title.text, row.nameTags, row.color)
                                       : std::vector<selvy::ui::TagStyle::TitleRun>{{selvy::ui::TagStyle::TitleRun::Kind::title, row.title.text}};
    for (const auto& run : runs) {
        QColor color = theme::primary(palette);
        // A dot whose stored colour cannot be read keeps the primary text colour.
        if (run.kind == selvy::ui::TagStyle::TitleRun::Kind::dot && row.color)
            color = selvy::ui::TagStyle::color(*row.color).value_or(color);
        if (run.kind == selvy::ui::TagStyle::TitleRun::Kind::tags) color = selvy::ui::TagStyle::nameColor(dark);
        painter->setPen(color);
        // Each run is shortened to the room left by the runs before it. The lower bound of 0
        // matters for the first run in a very narrow row; later runs are reached only while x is
        // still left of the limit.
        const QString text = tMetrics.elidedText(QString::fromStdString(run.text), Qt::ElideRight, std::max(right - x, 0));
        painter->drawText(QPoint(x, y + tMetrics.ascent()), text);
        x += tMetrics.horizontalAdvance(text);
        if (x >= right) break;
    }
    // y now stands at the bottom of the title. Each line below first adds lineGap and then its own
    // height, in the same order as badgeRects.
    y += tMetrics.height();

    if (!row.subtitle.empty()) {
        const QFontMetrics& metrics = fonts.captionMetrics;
        y += lineGap;
        painter->setFont(fonts.caption);
        painter->setPen(theme::secondary(palette));
        painter->drawText(QPoint(option.rect.left() + padX, y + metrics.ascent()),
                          metrics.elidedText(QString::fromStdString(row.subtitle), Qt::ElideRight, right - option.rect.left() - padX));
        y += metrics.height();
    }
    if (!row.extraTags.empty()) {
        const QFontMetrics& metrics = fonts.caption2Metrics;
        y += lineGap;
        painter->setFont(fonts.caption2);
        painter->setPen(theme::tertiary(palette));
        painter->drawText(QPoint(option.rect.left() + padX, y + metrics.ascent()),
                          metrics.elidedText(QString::fromStdString(row.extraTags), Qt::ElideRight, right - option.rect.left() - padX));
    }

    // Takes the badge places from the function that helpEvent also uses, so the hover areas lie
    // exactly on the painted pills.
    const std::vector<QRect> rects = badgeRects(option, row);
    painter->setFont(fonts.badge);
    // A badge's text reads on its own pale pill, which lies on the row (or on its selection).
    const QColor base = palette.color(QPalette::Base);
    // The selection colour is translucent, so it is blended over the base first; the pill's
    // colours are then chosen against what really shows behind it.
    const QColor under = selected ? theme::over(selection, base) : base;
    for (size_t i = 0; i < row.badges.size(); ++i) {
        const rules::Badge& badge = row.badges[i];
        const QRect rect = rects[i];
        const theme::Pill pill = theme::pill(libraryTintColor(badge.tint, palette), under);
        const QColor color = pill.ink;
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(rect), rect.height() / 2.0, rect.height() / 2.0);
        painter->fillPath(capsule, pill.fill);
        int textX = rect.left() + 4;
        if (badge.form != rules::Badge::Form::kind) {
            // Every form that is neither kind nor lock gets the warning triangle, so a form added
            // later would show it too.
            const char* symbol = badge.form == rules::Badge::Form::lock ? "lock.fill" : "exclamationmark.triangle.fill";
            painter->drawPixmap(QRect(textX, rect.top() + 2, 10, 10), selvy::ui::Symbols::pixmap(symbol, color, 10));
            textX += 12;
        }
        painter->setPen(color);
        painter->drawText(QRect(textX, rect.top(), rect.right() - textX, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          QString::fromStdString(badge.text));
    }
    if (row.unapplied)
        painter->drawPixmap(rects.back(), selvy::ui::Symbols::pixmap("pencil.circle.fill", theme::orange(), pencilSize));
    painter->restore();
}

bool LibrarySongDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    const auto* model = qobject_cast<const LibrarySongListModel*>(index.model());
    // Also guards the event and the view, as both are used below.
    if (!model || !event || !view) return false;
    const LibraryRow& row = model->shownRow(index.row());
    const std::vector<QRect> rects = badgeRects(option, row);
    for (size_t i = 0; i < rects.size(); ++i) {
        if (!rects[i].contains(event->pos())) continue;
        selvy::ui::HoverInfoContent content;
        // Indexes below the badge count are badges; the one left over can only be the pencil,
        // present when the row has unapplied edits.
        if (i < row.badges.size()) {
            const rules::Badge& badge = row.badges[i];
            content = {QString::fromStdString(badge.hoverTitle), QString::fromStdString(badge.hoverSymbol),
                       libraryTintColor(badge.hoverTint, view->palette()), QString::fromStdString(badge.hoverDetail)};
        } else {
            content = {"Unapplied changes", "pencil.circle.fill", theme::orange(), {}};
        }
        // Made at the first hover and then kept, so every row's panel is shown under the same
        // owner.
        static const QUuid owner = QUuid::createUuid();
        // The rectangles are in the viewport's coordinates, like the event's position, while the
        // panel is anchored in screen coordinates.
        const QRect anchor(view->viewport()->mapToGlobal(rects[i].topLeft()), rects[i].size());
        selvy::ui::HoverInfoPanel::shared().show(content, selvy::ui::HoverEdge::bottom, owner, anchor);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace kestrova
