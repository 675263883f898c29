/*
 * Two dialogs over reorderable lists: one shows a family's guide cues in the user's order, the
 * other the template's guide pads against their trigger notes. Dragging and the move buttons both
 * end in the same steps, which reorder the sheet's own vector and then rebuild the rows from it,
 * so the vector is the truth and the tree only a picture of it. The cue sheet stores each move at
 * once, while the rack sheet stores on a confirmed apply. Both listen to the shared services, so
 * an order stored elsewhere reaches an open sheet.
 */
#include "settings/views/PadMapSheet.h"

#include "SelvyUI/Symbols.h"
#include "common/views/LivePalette.h"
#include "common/views/ViewParts.h"
#include "settings/SettingsRules.h"
#include "defaults/SongChoicesService.h"
#include "cuelibrary/SoundLibraryService.h"
#include "cuelibrary/TemplatePads.h"
#include "cuenames/KnownCueNames.h"

#include "foundation/HandedOver.h"

#include <QAbstractItemModel>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kestrova {

namespace fs = std::filesystem;
using selvy::ui::Theme::TextStyle;
using ViewParts::Tone;

namespace {

// Holds the position a row had in the sheet's vector when the list was last drawn. A drag moves
// the row but leaves this number, which is how the new order is recovered.
constexpr int kIndexRole = Qt::UserRole + 1;

/// A list whose rows are dragged to new places (never onto each other); `reordered` gives the
/// rows' earlier positions in their new order.
class ReorderTree : public QTreeWidget {
public:
    // Called after a drop. The sheet is expected to apply the order to its vector and redraw,
    // which also numbers the rows afresh for the next drag.
    std::function<void(std::vector<std::size_t>)> reordered;

    explicit ReorderTree(int columns)
    {
        setColumnCount(columns);
        setHeaderHidden(true);
        setRootIsDecorated(false);
        setDragDropMode(QAbstractItemView::InternalMove);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setAlternatingRowColors(false);
        header()->setStretchLastSection(true);
        // Rows drop between rows only: the root takes drops, the rows do not.
        invisibleRootItem()->setFlags(invisibleRootItem()->flags() | Qt::ItemIsDropEnabled);
    }

    /// The tree's rows end inside QWidget's destructor, when this is a tree no longer: the model
    /// they leave resets and would call `changed` on what is left of it.
    ~ReorderTree() override
    {
        for (const QMetaObject::Connection& watch : m_rowWatches) disconnect(watch);
    }

    /// Calls `changed` (in `context`'s lifetime) whenever the rows or the chosen rows change,
    /// until this tree starts to go.
    void watchRows(QObject* context, const std::function<void()>& changed)
    {
        // The connections are kept so that the destructor can cut them. A redraw calls `clear`,
        // which resets the model, so watching `modelReset` is what tells the buttons that the
        // choice is gone.
        m_rowWatches = {connect(this, &QTreeWidget::itemSelectionChanged, context, changed),
                        connect(model(), &QAbstractItemModel::rowsInserted, context, changed),
                        connect(model(), &QAbstractItemModel::rowsRemoved, context, changed),
                        connect(model(), &QAbstractItemModel::modelReset, context, changed)};
    }

protected:
    void dropEvent(QDropEvent* event) override
    {
        // The base class moves the rows first; only then does walking them from the top give the
        // new order. With rows 0, 1, 2 and the last dragged to the top, `order` becomes 2, 0, 1.
        QTreeWidget::dropEvent(event);
        std::vector<std::size_t> order;
        for (int i = 0; i < topLevelItemCount(); ++i) order.push_back(topLevelItem(i)->data(0, kIndexRole).toULongLong());
        if (reordered) reordered(std::move(order));
    }

private:
    std::vector<QMetaObject::Connection> m_rowWatches;
};

// Builds a row that can be chosen and dragged. The flags leave out `Qt::ItemIsDropEnabled`, so a
// row cannot be dropped onto another and become its child, which the top-level walk in `dropEvent`
// would miss.
QTreeWidgetItem* rowItem(std::size_t index, const QStringList& texts)
{
    auto* item = new QTreeWidgetItem(texts);
    item->setData(0, kIndexRole, static_cast<qulonglong>(index));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    return item;
}

/// The selected rows' positions.
std::set<std::size_t> selectedRows(QTreeWidget* list)
{
    // An ordered set, because `selectedItems` promises no order and the move buttons take the
    // first entry as the topmost row and the last as the lowest.
    std::set<std::size_t> rows;
    for (QTreeWidgetItem* item : list->selectedItems()) rows.insert(static_cast<std::size_t>(list->indexOfTopLevelItem(item)));
    return rows;
}

// Puts `items` in the given order: a, b, c with 2, 0, 1 becomes c, a, b. Positions out of range
// are skipped, and if the result then differs in length from the input, the items are returned as
// they were, so a bad order does not lose entries.
template <typename T>
std::vector<T> permuted(const std::vector<T>& items, const std::vector<std::size_t>& order)
{
    std::vector<T> out;
    for (const std::size_t i : order)
        if (i < items.size()) out.push_back(items[i]);
    return out.size() == items.size() ? out : items;
}

/// Move Up and Move Down for the chosen rows: the keyboard's way to reorder. Each is enabled
/// only while it can move the chosen rows, and the moved rows stay chosen for the next press.
QHBoxLayout* moveButtons(QWidget* owner, ReorderTree* list, std::function<void(const std::set<std::size_t>&, std::size_t)> move)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* up = new QPushButton(QObject::tr("Move Up"));
    up->setObjectName("moveUp");
    up->setAccessibleName("Move Up");
    auto* down = new QPushButton(QObject::tr("Move Down"));
    down->setObjectName("moveDown");
    down->setAccessibleName("Move Down");
    row->addWidget(up);
    row->addWidget(down);
    // Works out afresh which moves are possible from the current choice and row count. It runs on
    // each watched change and after each move.
    const auto follow = [list, up, down] {
        const auto count = static_cast<std::size_t>(list->topLevelItemCount());
        const SettingsRules::RowMoves moves = SettingsRules::rowMoves(selectedRows(list), count);
        up->setEnabled(moves.up);
        down->setEnabled(moves.down);
    };
    // `move` makes the sheet redraw, which replaces the row items and drops the selection. The new
    // places are therefore worked out from positions, not from item pointers, and chosen again so
    // that repeated presses carry the same rows on.
    const auto moveTo = [list, move, follow](const std::set<std::size_t>& rows, std::size_t to) {
        const auto count = static_cast<std::size_t>(list->topLevelItemCount());
        move(rows, to);
        for (const std::size_t landed : SettingsRules::movedPositions(rows, to, count))
            if (QTreeWidgetItem* item = list->topLevelItem(static_cast<int>(landed))) item->setSelected(true);
        follow();
    };
    // A list drawn again (a drag, a new family) starts with nothing chosen.
    list->watchRows(owner, follow);
    QObject::connect(up, &QPushButton::clicked, owner, [list, moveTo] {
        const std::set<std::size_t> rows = selectedRows(list);
        // Nothing chosen, or the top row among the chosen: there is no place further up. The first
        // test also keeps `begin()` from being read on an empty set.
        if (rows.empty() || *rows.begin() == 0) return;
        // The target is the row that the moved ones go before. With row 2 chosen it is 1, so the
        // row lands at 1.
        moveTo(rows, *rows.begin() - 1);
    });
    QObject::connect(down, &QPushButton::clicked, owner, [list, moveTo] {
        const std::set<std::size_t> rows = selectedRows(list);
        // Written as an addition rather than `count - 1`, which would wrap round for an empty list
        // because the count is unsigned.
        if (rows.empty() || *rows.rbegin() + 1 >= static_cast<std::size_t>(list->topLevelItemCount())) return;
        // The target counts rows as they stand before the move, so going down one place means
        // going before the row after next. With row 1 chosen it is 3, and the row passes row 2 and
        // lands at 2. For the last row but one the target equals the row count, which means the
        // end.
        moveTo(rows, *rows.rbegin() + 2);
    });
    // The watches report later changes only, so the buttons need their first state set here.
    follow();
    return row;
}

QLabel* emptyText(const QString& text)
{
    QLabel* label = ViewParts::label(text, TextStyle::body, Tone::secondary);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// --- Guide Cues -----------------------------------------------------------------------------

PadMapSheet::PadMapSheet(Services services, QWidget* parent) : QDialog(parent), m_services(std::move(services))
{
    setObjectName("padMap");
    setWindowTitle("Guide Cues");
    setMinimumSize(460, 400);
    resize(560, 600);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header gives back only its button, so the title label is looked up by its text just
    // after. This has to come before `loadCues`, which writes the family's title into `m_title`.
    QPushButton* done = ViewParts::addSheetHeader(column, "Guide Cues");
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    // The header's title follows the family.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->text() == "Guide Cues") m_title = label;

    m_area = new QStackedWidget;
    // The empty text is page 0 and the list page 1; `redraw` switches between them by these
    // numbers.
    m_area->addWidget(emptyText("No guide cues installed: add a family with Import Family\u2026 in the Cues card."));
    auto* tree = new ReorderTree(4);
    tree->setObjectName("cueList");
    tree->setAccessibleName("Guide cues");
    tree->reordered = [this](std::vector<std::size_t> order) {
        // `m_items` takes the new order before it is stored. The `cueOrderChanged` handler below
        // compares the announced order with `m_items`, so with the two already equal it does not
        // draw the list a second time.
        m_items = permuted(m_items, order);
        m_services.songChoices->setCueOrder(PadMap::storedOrder(m_items));
        redraw();
    };
    m_list = tree;
    m_area->addWidget(m_list);
    column->addWidget(m_area, 1);
    column->addWidget(ViewParts::divider());

    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(8, 8, 8, 8);
    footer->setSpacing(6);
    auto* counts = new QHBoxLayout;
    m_cueCount = ViewParts::label(QString(), TextStyle::caption, Tone::secondary);
    m_cueCount->setObjectName("cueCount");
    counts->addWidget(m_cueCount);
    counts->addStretch(1);
    m_padCount = ViewParts::label(QString(), TextStyle::caption, Tone::secondary);
    m_padCount->setObjectName("padCount");
    counts->addWidget(m_padCount);
    footer->addLayout(counts);
    auto* actions = new QHBoxLayout;
    auto* reorder = new QPushButton("Reorder drum rack\u2026");
    reorder->setObjectName("reorderDrumRack");
    reorder->setAccessibleName("Reorder drum rack\u2026");
    actions->addWidget(reorder);
    // The hint wraps beside the button rather than running under the move buttons.
    QLabel* hint = ViewParts::label("Rearrange the actual pads (note + sample) in Ableton.", TextStyle::caption, Tone::tertiary);
    hint->setWordWrap(true);
    actions->addWidget(hint, 1);
    // The buttons and a drag reach the same result by different routes: a drag reports a whole
    // permutation, the buttons a set of rows and a target for `moveRows`.
    actions->addLayout(moveButtons(this, tree, [this](const std::set<std::size_t>& from, std::size_t to) { moveRows(from, to); }));
    footer->addLayout(actions);
    column->addLayout(footer);
    connect(reorder, &QPushButton::clicked, this, [this] { openRackReorder(); });

    // Another family means other cues, so they are read from disk again rather than rearranged.
    connect(m_services.sounds, &SoundLibraryService::guideVoiceChanged, this, [this] { loadCues(); });
    // An order stored elsewhere (the drum-rack reorder) shows at once. The sheet's own move
    // stores the order it already shows, and is drawn once, by the move.
    connect(m_services.songChoices, &SongChoicesService::cueOrderChanged, this, [this](const std::vector<std::string>& order) {
        // Nothing is done while a reading is under way, since `showInCueOrder` asks for the stored
        // order anyway when the entries arrive.
        if (!m_loading && order != PadMap::storedOrder(m_items)) showInCueOrder(m_items);
    });
    // Stands in until the pads have been loaded. The callback holds a guarded pointer because the
    // sheet may be closed before it is called.
    m_padCount->setText("\u2026");
    m_services.pads->loadGuidePads([self = QPointer<PadMapSheet>(this)](const std::vector<TemplatePads::GuidePadInfo>& pads) {
        if (!self) return;
        self->m_padCount->setText(QString::fromStdString(PadMap::padCountText(pads.size())));
        ViewParts::setTone(self->m_padCount, PadMap::rackFull(pads.size()) ? Tone::orange : Tone::secondary);
    });
    loadCues();
}

void PadMapSheet::loadCues()
{
    // Each reading takes a number, and a result is shown only if its number is still the latest.
    // If family A starts reading 1 and family B reading 2, A's result finds 2 in `m_generation`
    // and is dropped, even when it arrives last. `m_loading` then stays true until B's result
    // comes.
    const int generation = ++m_generation;
    m_loading = true;
    const std::string family = m_services.sounds->guideVoice();
    m_title->setText(QString::fromStdString(PadMap::title(family)));
    QPointer<PadMapSheet> self(this);
    // The family, the pack and the library path are copied into the closure on this thread, so the
    // worker does not have to ask the service or the sheet for them.
    selvy::startHandedOver(*m_services.fileWork, [self, generation, family, pack = m_services.sounds->guidePackURL(), library = m_services.userLibrary] {
        std::vector<PadMap::CueEntry> entries = PadMap::read(pack, family, library);
        // The result goes back through the sheet's event loop, because the members and widgets it
        // changes belong to the UI thread.
        QMetaObject::invokeMethod(
            self.data(),
            selvy::HandedOver([self, generation, entries = std::move(entries)]() mutable {
                // A family chosen since has its own reading on the way.
                if (!self || generation != self->m_generation) return;
                self->m_loading = false;
                self->showInCueOrder(std::move(entries));
            }),
            Qt::QueuedConnection);
    });
}

// The entries come by value, which matters because the `cueOrderChanged` handler passes `m_items`
// itself and this method assigns to `m_items`. It changes only what is shown and stores nothing,
// so an order from elsewhere is not written back.
void PadMapSheet::showInCueOrder(std::vector<PadMap::CueEntry> entries)
{
    m_items = PadMap::inOrder(entries, m_services.songChoices->sortedByCueOrder(PadMap::names(entries)));
    redraw();
}

void PadMapSheet::moveRows(const std::set<std::size_t>& from, std::size_t to)
{
    // As with a drag, the vector changes first, the order is stored second and the rows are drawn
    // last. `to` counts rows before the move: with a, b, c, d, moving row 1 to 3 gives a, c, b, d.
    m_items = SettingsRules::movingOffsets(m_items, from, to);
    m_services.songChoices->setCueOrder(PadMap::storedOrder(m_items));
    redraw();
}

void PadMapSheet::redraw()
{
    // Rebuilding the rows gives each one its current index, so the positions a later drag reports
    // match `m_items` again. The selection is lost here, and `moveButtons` restores it after its
    // own moves.
    m_list->clear();
    const QIcon handle = selvy::ui::Symbols::icon("line.3.horizontal", selvy::ui::Theme::secondary(palette()), 14);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const PadMap::CueEntry& entry = m_items[i];
        QTreeWidgetItem* item =
            rowItem(i, {QString(), QString::fromStdString(selvy::cuenames::shownCueName(entry.name)), entry.imported ? "imported" : QString(), QString::fromStdString(entry.sample)});
        item->setIcon(0, handle);
        item->setForeground(2, QColor(10, 132, 255));
        item->setFont(2, selvy::ui::Theme::font(TextStyle::caption));
        item->setFont(3, selvy::ui::Theme::font(TextStyle::caption));
        item->setForeground(3, selvy::ui::Theme::secondary(palette()));
        m_list->addTopLevelItem(item);
    }
    m_list->setColumnWidth(0, 28);
    m_list->setColumnWidth(1, 160);
    m_list->setColumnWidth(2, 64);
    m_area->setCurrentIndex(m_items.empty() ? 0 : 1);
    m_cueCount->setText(QString::fromStdString(PadMap::cueCountText(m_items.size())));
}

RackReorderSheet* PadMapSheet::openRackReorder()
{
    // The new sheet gets a copy of the services, whose pointers lead to the same objects, so what
    // it stores is announced to this sheet too. `open` returns at once, and the sheet deletes
    // itself on closing, so the returned pointer is good only until then.
    auto* sheet = new RackReorderSheet(m_services, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    return sheet;
}

// --- Reorder Drum Rack -------------------------------------------------------------------------

RackReorderSheet::RackReorderSheet(PadSheetServices services, QWidget* parent) : QDialog(parent), m_services(std::move(services))
{
    setObjectName("rackReorder");
    setWindowTitle("Reorder Drum Rack");
    setMinimumSize(460, 400);
    resize(540, 600);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(10, 10, 10, 10);
    header->setSpacing(8);
    header->addWidget(ViewParts::label("Reorder Drum Rack", TextStyle::headline, Tone::primary));
    header->addStretch(1);
    m_cancel = new QPushButton("Cancel");
    m_cancel->setAccessibleName("Cancel");
    m_cancel->setAutoDefault(false);
    m_apply = new QPushButton("Apply\u2026");
    m_apply->setAccessibleName("Apply\u2026");
    m_apply->setDefault(true);
    // Stays disabled until `redraw` has pads to show, so nothing can be applied before the
    // template has been read.
    m_apply->setEnabled(false);
    header->addWidget(m_cancel);
    header->addWidget(m_apply);
    column->addLayout(header);
    column->addWidget(ViewParts::divider());
    m_area = new QStackedWidget;
    m_area->addWidget(emptyText("No guide pads found in the template."));
    auto* tree = new ReorderTree(4);
    tree->setObjectName("padList");
    tree->setAccessibleName("Guide pads");
    tree->reordered = [this](std::vector<std::size_t> order) {
        // Marks the layout as the user's own, after which a pad order announced from elsewhere no
        // longer replaces it. Unlike the cue sheet's handler, this one stores nothing.
        m_moved = true;
        m_layout.items = permuted(m_layout.items, order);
        redraw();
    };
    m_list = tree;
    m_area->addWidget(m_list);
    column->addWidget(m_area, 1);
    column->addWidget(ViewParts::divider());
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(8, 8, 8, 8);
    // The note's words keep clear of the buttons beside them.
    footer->setSpacing(16);
    QLabel* note = ViewParts::label("Drag a pad to change which trigger note it sits on. Applied to every song you convert from now on; "
                                    "already-converted songs keep their old layout.",
                                    TextStyle::caption, Tone::secondary);
    note->setWordWrap(true);
    footer->addWidget(note, 1);
    footer->addLayout(moveButtons(this, tree, [this](const std::set<std::size_t>& from, std::size_t to) { moveRows(from, to); }));
    column->addLayout(footer);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, [this] { requestApply(); });

    m_services.pads->loadGuidePads([self = QPointer<RackReorderSheet>(this)](const std::vector<TemplatePads::GuidePadInfo>& pads) {
        if (!self) return;
        // The pads are kept as loaded, so that an order announced later can be laid out without
        // loading them again.
        self->m_pads = pads;
        self->showLayout(RackReorder::load(pads, self->m_services.sounds->guidePadOrder()));
    });
    // An order stored elsewhere (another app sharing the sound library) shows at once, unless
    // the user has moved pads here: those moves stand until applied or cancelled.
    connect(m_services.sounds, &SoundLibraryService::guidePadOrderChanged, this, [this](const std::vector<std::string>& order) {
        // Before the pads are loaded there is nothing to lay out, and the loading callback asks
        // for the current order itself, so skipping the signal then loses nothing.
        if (m_loaded && !m_moved) showLayout(RackReorder::load(m_pads, order));
    });
}

void RackReorderSheet::showLayout(RackReorder::Layout layout)
{
    m_layout = std::move(layout);
    m_loaded = true;
    redraw();
}

void RackReorderSheet::moveRows(const std::set<std::size_t>& from, std::size_t to)
{
    m_moved = true;
    // Only the items move; `m_layout.positions` stays as it is. That is what puts a pad on another
    // trigger note.
    m_layout.items = SettingsRules::movingOffsets(m_layout.items, from, to);
    redraw();
}

void RackReorderSheet::redraw()
{
    m_list->clear();
    const QIcon handle = selvy::ui::Symbols::icon("line.3.horizontal", selvy::ui::Theme::secondary(palette()), 14);
    QFont mono = selvy::ui::Theme::font(TextStyle::body);
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily("monospace");
    for (std::size_t i = 0; i < m_layout.items.size(); ++i) {
        // The note belongs to the row, not to the pad. With positions 36 and 37 holding pads A and
        // B, swapping the pads shows B at 36 and A at 37. A row beyond the known positions gets a
        // dash instead of reading past the end.
        const QString note = i < m_layout.positions.size() ? QString::fromStdString(abletonNoteName(m_layout.positions[i])) : QString("\u2014");
        QTreeWidgetItem* item = rowItem(i, {QString(), note, QString::fromStdString(m_layout.items[i].name),
                                            QString::fromStdString(m_layout.items[i].sample)});
        item->setIcon(0, handle);
        item->setFont(1, mono);
        item->setForeground(1, selvy::ui::Theme::secondary(palette()));
        item->setFont(3, selvy::ui::Theme::font(TextStyle::caption));
        item->setForeground(3, selvy::ui::Theme::secondary(palette()));
        m_list->addTopLevelItem(item);
    }
    m_list->setColumnWidth(0, 28);
    m_list->setColumnWidth(1, 52);
    m_list->setColumnWidth(2, 150);
    m_area->setCurrentIndex(m_layout.items.empty() ? 0 : 1);
    // An empty layout leaves nothing to apply; `requestApply` makes the same test for callers that
    // do not come through the button.
    m_apply->setEnabled(!m_layout.items.empty());
}

void RackReorderSheet::requestApply()
{
    if (m_layout.items.empty()) return;
    // A confirmation given by the services replaces the dialog entirely. Otherwise the lambda runs
    // on the spot and blocks in `exec` until the user has answered.
    const bool confirmed = m_services.confirmRackReorder ? m_services.confirmRackReorder(this) : [this] {
        QMessageBox box(QMessageBox::Warning, "Reorder the drum rack?", "Reorder the drum rack?", QMessageBox::NoButton, this);
        box.setInformativeText("This permutes the actual guide drum-rack pad trigger notes so the rack grid in Ableton matches this order, on "
                               "every song you convert from now on. Songs you already converted keep their old layout and may misplace cues "
                               "if you rebuild them.");
        QPushButton* apply = box.addButton("Apply New Order", QMessageBox::DestructiveRole);
        // Cancel is the default, so pressing Enter out of habit does not apply the order.
        box.setDefaultButton(box.addButton(QMessageBox::Cancel));
        box.exec();
        // Compares with the apply button, so every other way of closing the box counts as no.
        return box.clickedButton() == apply;
    }();
    if (!confirmed) return;
    // The same order goes to both stores, so the pads and the cue list agree. It is taken before
    // `accept` closes the sheet, and a declined confirmation leaves the sheet open with the moves
    // still in place.
    const std::vector<std::string> order = RackReorder::appliedOrder(m_layout.items);
    m_services.sounds->setGuidePadOrder(order);
    m_services.songChoices->setCueOrder(order);
    accept();
}

}  // namespace kestrova
