#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include "SelvyUI/LibraryRules.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrova {

class SongLibraryModel;

/// A row's badges. A library of thousands of songs has only a few different strips, so rows
/// made together share each strip instead of every row holding its own copies of the hover
/// texts. Reads like the list of badges it holds.
class LibraryBadgeStrip {
public:
    using Badges = std::vector<selvy::ui::LibraryRules::Badge>;
    LibraryBadgeStrip() = default;
    LibraryBadgeStrip(Badges badges) : m_badges(std::make_shared<const Badges>(std::move(badges))) {}
    Badges::const_iterator begin() const { return items().begin(); }
    Badges::const_iterator end() const { return items().end(); }
    size_t size() const { return items().size(); }
    bool empty() const { return items().empty(); }
    const selvy::ui::LibraryRules::Badge& operator[](size_t i) const { return items()[i]; }
    bool operator==(const LibraryBadgeStrip& other) const { return m_badges == other.m_badges || items() == other.items(); }

private:
    const Badges& items() const
    {
        static const Badges none;
        return m_badges ? *m_badges : none;
    }
    std::shared_ptr<const Badges> m_badges;
};

/// What one song row draws, worked out once whenever the library's data change.
struct LibraryRow {
    /// The set's path as text: rows of thousands of songs are remade, copied and compared on
    /// the window's thread, where a path's parsed parts cost several times more.
    std::string set;
    selvy::ui::LibraryRules::TitleLine title;
    std::vector<std::string> nameTags;
    std::optional<std::string> color;
    std::string subtitle;   ///< artist · meta line
    std::string extraTags;  ///< "#a #b"; empty for none
    LibraryBadgeStrip badges;
    bool unapplied = false;
    bool locked = false;
    bool operator==(const LibraryRow&) const = default;
};

/// The rows of every listed song, in list order, from the model's state.
std::vector<LibraryRow> libraryRows(const SongLibraryModel& model);
/// What a search looks at for each listed song, in list order.
std::vector<selvy::ui::LibraryRules::SearchEntry> librarySearchEntries(const SongLibraryModel& model);

/// The song list's rows: every listed song that the search and the tag filter keep. The
/// delegate paints them; no widget is made per row. Main thread.
class LibrarySongListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SetPathRole = Qt::UserRole + 1 };

    explicit LibrarySongListModel(QObject* parent = nullptr);

    /// New rows and search entries (same length, list order); the filter stays.
    void setRows(std::vector<LibraryRow> rows, std::vector<selvy::ui::LibraryRules::SearchEntry> entries);
    void setSearch(const std::string& search);
    void setTagFilter(const std::set<std::string>& filter);
    const std::string& search() const { return m_search; }
    const std::set<std::string>& tagFilter() const { return m_tagFilter; }
    /// The tags of every listed song (not only those shown), for the tag menu.
    std::vector<std::string> allTags() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    /// The shown row at `row`.
    const LibraryRow& shownRow(int row) const { return m_rows[m_shown[static_cast<size_t>(row)]]; }
    /// The shown position of a set; -1 when it is filtered out or not listed.
    int rowOf(const std::filesystem::path& set) const;

private:
    void refilter();
    std::vector<LibraryRow> m_rows;
    std::vector<selvy::ui::LibraryRules::SearchEntry> m_entries;
    std::vector<size_t> m_shown;
    std::string m_search;
    std::set<std::string> m_tagFilter;
};

/// Paints a song row: the title with its colour dot and tags, the artist and meta line, any
/// extra stored tags, the badge strip, and the orange pencil of unapplied edits. A badge under
/// the pointer shows its hover card. Main thread.
class LibrarySongDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) override;

    /// The rectangles of the row's badges, then of the pencil when it shows (view coordinates).
    static std::vector<QRect> badgeRects(const QStyleOptionViewItem& option, const LibraryRow& row);
};

/// The colour a badge tint stands for under the palette.
QColor libraryTintColor(selvy::ui::LibraryRules::Tint tint, const QPalette& palette);

}  // namespace kestrova
