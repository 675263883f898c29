/*
 * Builds the settings card for the preview cache and keeps it in step with a
 * `PreviewCacheSection`. The constructor lays out the widgets once, many with empty texts, wires
 * the buttons and the budget picker to the section, and ends with a first `redraw`. From then on a
 * click calls the section, and whenever the section emits `changed`, `redraw` reads it again and
 * sets texts, visibility and enabled states. The card stores no cache figures; whether the
 * breakdown is open lives in the toggle's checked state. The breakdown rows are thrown away and
 * made anew at each redraw.
 */
#include "settings/views/PreviewCacheCard.h"

#include "SelvyUI/Symbols.h"
#include "common/views/ViewParts.h"
#include "settings/PreviewCacheSection.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

using selvy::ui::Theme::TextStyle;
using ViewParts::Tone;

namespace {

/// Takes every item out of the layout and deletes it, with the widgets and layouts inside.
void clearLayout(QLayout* layout)
{
    // Taking index 0 moves the later items down, so the loop ends with null once the layout is
    // empty.
    while (QLayoutItem* item = layout->takeAt(0)) {
        // A `QLayout` is itself a `QLayoutItem`, so `inner` and `item` are the same object:
        // deleting `inner` frees the item, and going on to `delete item` would free it twice. It
        // is emptied first because deleting a layout leaves the widgets it arranged alive.
        if (QLayout* inner = item->layout()) {
            clearLayout(inner);
            delete inner;
            continue;
        }
        // A widget item does not own its widget, hence the two deletes. For a spacer `widget()` is
        // null and the first one does nothing.
        delete item->widget();
        delete item;
    }
}

// The fixed size policy holds the button at its size hint, so the stretch in its row takes the
// spare width. A button made with an empty title gets its text from `redraw`, which must set the
// accessible name along with it, as a later `setText` does not touch that name.
QPushButton* small(const QString& title, const char* name)
{
    auto* button = new QPushButton(title);
    button->setObjectName(name);
    button->setAccessibleName(title);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

}  // namespace

PreviewCacheCard::PreviewCacheCard(PreviewCacheSection* section, QWidget* parent) : QGroupBox(parent), m_section(section)
{
    // From here the section is deleted with the card, whoever made it.
    m_section->setParent(this);
    auto* content = new QWidget;
    ViewParts::dressCard(*this, "Preview Cache", "previewCacheCard", content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QLabel* about = ViewParts::label("Each song's preview mix and waveform are built once and kept, so re-opening a song is instant. They rebuild "
                                     "from the stems whenever they are missing, so clearing them only costs time.",
                                     TextStyle::caption, Tone::secondary);
    about->setWordWrap(true);
    column->addWidget(about);

    auto* usage = new QHBoxLayout;
    usage->setSpacing(8);
    m_usage = ViewParts::label(QString(), TextStyle::caption, Tone::primary);
    m_usage->setObjectName("cacheUsage");
    m_budget = ViewParts::label(QString(), TextStyle::caption, Tone::secondary);
    m_budget->setObjectName("cacheBudget");
    usage->addWidget(m_usage);
    usage->addWidget(m_budget);
    usage->addStretch(1);
    m_busy = new QProgressBar;
    // An equal minimum and maximum turns the bar into a busy indicator with no percentage.
    // `redraw` decides when it shows.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(16, 16);
    m_busy->setAccessibleName("Working");
    usage->addWidget(m_busy);
    column->addLayout(usage);
    m_bar = new QProgressBar;
    m_bar->setObjectName("cacheBar");
    // The bar counts in thousandths of the budget, the scale `redraw` multiplies the used fraction
    // by.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    m_bar->setAccessibleName("Cache use");
    column->addWidget(m_bar);

    m_warning = new QWidget;
    m_warning->setObjectName("cacheWarning");
    m_warning->setAttribute(Qt::WA_StyledBackground);
    // The `#cacheWarning` selector limits the tint to this box; a bare rule would be inherited by
    // the labels and buttons inside it. An alpha of 26 out of 255 is about a tenth.
    m_warning->setStyleSheet("#cacheWarning { background: rgba(255, 149, 0, 26); border-radius: 6px; }");
    auto* warning = new QVBoxLayout(m_warning);
    warning->setContentsMargins(6, 6, 6, 6);
    warning->setSpacing(5);
    auto* warningRow = new QHBoxLayout;
    warningRow->setSpacing(5);
    auto* mark = new QLabel;
    mark->setPixmap(selvy::ui::Symbols::pixmap("exclamationmark.circle.fill", QColor(255, 149, 0), 14));
    warningRow->addWidget(mark);
    m_warningText = ViewParts::label(QString(), TextStyle::caption, Tone::primary);
    m_warningText->setObjectName("cacheWarningText");
    // Starts from the label's own font, so the caption style's family and size stay and just the
    // weight changes.
    QFont medium = m_warningText->font();
    medium.setWeight(QFont::Medium);
    m_warningText->setFont(medium);
    warningRow->addWidget(m_warningText);
    warningRow->addStretch(1);
    warning->addLayout(warningRow);
    QLabel* past = ViewParts::label("Past the limit, the songs you have not opened in the longest time are dropped first. They rebuild the next "
                                    "time you open them, which takes a moment: nothing is lost.",
                                    TextStyle::caption2, Tone::secondary);
    past->setWordWrap(true);
    warning->addWidget(past);
    auto* warningButtons = new QHBoxLayout;
    warningButtons->setSpacing(8);
    m_keepMore = small(QString(), "keepMore");
    m_freeUnused = small(QString(), "freeUnused");
    m_freeUnused->setToolTip("Mixes that belong to no song in your library any more.");
    warningButtons->addWidget(m_keepMore);
    warningButtons->addWidget(m_freeUnused);
    warningButtons->addStretch(1);
    warning->addLayout(warningButtons);
    column->addWidget(m_warning);

    m_breakdownToggle = new QToolButton;
    m_breakdownToggle->setObjectName("cacheBreakdownToggle");
    m_breakdownToggle->setCheckable(true);
    m_breakdownToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_breakdownToggle->setArrowType(Qt::RightArrow);
    m_breakdownToggle->setAutoRaise(true);
    column->addWidget(m_breakdownToggle);
    m_breakdown = new QWidget;
    m_breakdown->setObjectName("cacheBreakdown");
    m_breakdownRows = new QVBoxLayout(m_breakdown);
    m_breakdownRows->setContentsMargins(0, 4, 0, 0);
    m_breakdownRows->setSpacing(3);
    // Closed to begin with, to match the unchecked toggle and its right arrow.
    m_breakdown->hide();
    column->addWidget(m_breakdown);
    // Opens and closes at once, without waiting for a `changed`. `redraw` applies the same checked
    // state again, so both places have to agree on what "open" means.
    connect(m_breakdownToggle, &QToolButton::toggled, this, [this](bool open) {
        m_breakdownToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_breakdown->setVisible(open);
    });

    auto* pickerRow = new QHBoxLayout;
    pickerRow->addWidget(ViewParts::label("Keep at most", TextStyle::caption, Tone::primary));
    m_picker = new QComboBox;
    m_picker->setObjectName("cacheBudgetPicker");
    m_picker->setAccessibleName("Keep at most");
    m_picker->setToolTip("When the cache is over this, the songs you have not opened in the longest time are dropped first.");
    // The value in megabytes travels as the item's data. It is stored as `qlonglong` since both
    // the picker's handler and `redraw` read it back with `toLongLong`.
    for (const auto& [label, value] : previewcache::budgetChoices()) m_picker->addItem(QString::fromStdString(label), QVariant::fromValue<qlonglong>(value));
    pickerRow->addWidget(m_picker);
    pickerRow->addStretch(1);
    column->addLayout(pickerRow);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_reclaim = small(QString(), "reclaim");
    m_reclaim->setIcon(selvy::ui::Symbols::icon("trash", palette().color(QPalette::ButtonText), 14));
    m_reclaim->setToolTip("Removes the least recently used entries until the cache fits the limit.");
    m_render = small(QString(), "renderAll");
    m_render->setToolTip("Render the preview mix for every song in the library now, one at a time in the background, so no song pays the "
                         "first-open wait. About 37 MB per song.");
    m_clear = small("Clear all", "clearAll");
    actions->addWidget(m_reclaim);
    actions->addStretch(1);
    actions->addWidget(m_render);
    actions->addWidget(m_clear);
    column->addLayout(actions);

    // `activated` fires for a choice made by the user and not for `setCurrentIndex`, so the index
    // that `redraw` sets is not sent back to the section as a new budget.
    connect(m_picker, &QComboBox::activated, this, [this](int index) { m_section->setBudgetMB(m_picker->itemData(index).toLongLong()); });
    connect(m_keepMore, &QPushButton::clicked, m_section, &PreviewCacheSection::keepMore);
    connect(m_freeUnused, &QPushButton::clicked, m_section, &PreviewCacheSection::freeUnused);
    connect(m_reclaim, &QPushButton::clicked, m_section, &PreviewCacheSection::reclaim);
    connect(m_render, &QPushButton::clicked, m_section, &PreviewCacheSection::renderAll);
    connect(m_clear, &QPushButton::clicked, m_section, &PreviewCacheSection::clearAll);
    connect(m_section, &PreviewCacheSection::changed, this, [this] { redraw(); });
    // Comes last because it dereferences nearly every widget made above, and because they have
    // parents by now: `setVisible(true)` on a widget without a parent would open it as a window of
    // its own.
    redraw();
}

void PreviewCacheCard::showEvent(QShowEvent* event)
{
    QGroupBox::showEvent(event);
    // A show event also arrives when the window comes back from being minimised, so `appear` can
    // run many times in the life of one card.
    m_section->appear();
}

void PreviewCacheCard::redraw()
{
    // Sets everything that can change from the section's present state, with no record of what was
    // drawn before. It may therefore run at any time and any number of times; a new piece of
    // section state needs its line here to show up.
    const PreviewCacheSection& section = *m_section;
    m_usage->setText(QString::fromStdString(section.usageText()));
    m_budget->setText(QString::fromStdString(section.budgetText()));
    // With no limit there is nothing to measure against, so the budget text and the bar go away
    // together.
    m_budget->setVisible(!section.unlimited());
    m_busy->setVisible(section.busy());
    m_bar->setVisible(!section.unlimited());
    // A cache can be over its budget, so the fraction is capped first: 0.25 gives 250, while 1.3
    // becomes 1.0 and gives 1000. Without the cap the value would fall outside the bar's range,
    // and Qt ignores such a value.
    m_bar->setValue(static_cast<int>(std::min(section.usedFraction(), 1.0) * 1000));
    const QColor tint = section.nearLimit() ? QColor(255, 149, 0) : selvy::ui::Theme::accent();
    // Changes one role in a copy of the bar's palette, which leaves its other colours as they
    // were.
    QPalette barPalette = m_bar->palette();
    barPalette.setColor(QPalette::Highlight, tint);
    m_bar->setPalette(barPalette);
    m_warning->setVisible(section.nearLimit());
    m_warningText->setText(QString::fromStdString(section.warningText()));
    // An empty optional means the action is not on offer: the button is hidden and keeps its old
    // text, which is replaced before it is shown again.
    const std::optional<std::string> keepMore = section.keepMoreTitle();
    m_keepMore->setVisible(keepMore.has_value());
    if (keepMore) {
        m_keepMore->setText(QString::fromStdString(*keepMore));
        m_keepMore->setAccessibleName(m_keepMore->text());
    }
    const std::optional<std::string> freeUnused = section.freeUnusedTitle();
    m_freeUnused->setVisible(freeUnused.has_value());
    if (freeUnused) {
        m_freeUnused->setText(QString::fromStdString(*freeUnused));
        m_freeUnused->setAccessibleName(m_freeUnused->text());
    }

    const std::optional<std::string> title = section.breakdownTitle();
    m_breakdownToggle->setVisible(title.has_value());
    m_breakdownToggle->setText(title ? QString::fromStdString(*title) : QString());
    m_breakdownToggle->setAccessibleName(m_breakdownToggle->text());
    // Needs both a title and a checked toggle. When the title goes away the toggle stays checked,
    // so an opened breakdown is open again once a title returns.
    m_breakdown->setVisible(title && m_breakdownToggle->isChecked());
    // The old rows are deleted on the spot, so a pointer to a label in the breakdown does not
    // outlive the next redraw.
    clearLayout(m_breakdownRows);
    // Adds one line to the breakdown, the name at the left and the size at the right with a
    // stretch between them. Song rows and the row for leftover mixes share it, which makes their
    // sizes line up.
    const auto sizeRow = [this](const QString& name, int64_t bytes, Tone tone) {
        auto* row = new QHBoxLayout;
        QLabel* label = ViewParts::label(name, TextStyle::caption, tone);
        label->setToolTip(name);
        row->addWidget(label);
        row->addStretch(1);
        QLabel* size = ViewParts::label(QString::fromStdString(previewcache::sizeText(bytes)), TextStyle::caption, Tone::secondary);
        size->setObjectName("songSize");
        row->addWidget(size);
        m_breakdownRows->addLayout(row);
    };
    for (const PreviewCacheSection::SongUse& song : section.listedSongRows()) sizeRow(QString::fromStdString(song.name), song.bytes, Tone::primary);
    if (const std::optional<std::string> more = section.moreSongsText()) {
        QLabel* label = ViewParts::label(QString::fromStdString(*more), TextStyle::caption2, Tone::tertiary);
        label->setObjectName("moreSongs");
        m_breakdownRows->addWidget(label);
    }
    // Leftover mixes follow the songs under a divider. With 0 bytes the divider, the row and the
    // note are all left out.
    if (section.orphanBytes() >= 1) {
        m_breakdownRows->addWidget(ViewParts::divider());
        sizeRow("Not from any song in your library", section.orphanBytes(), Tone::secondary);
        QLabel* note = ViewParts::label("Left behind by a song that was renamed, deleted, or had its stems replaced. Nothing will use these again.",
                                        TextStyle::caption2, Tone::tertiary);
        note->setWordWrap(true);
        m_breakdownRows->addWidget(note);
    }

    const int64_t budget = section.budgetMB();
    // Stays -1 when the stored budget is not one of the choices. The picker then has no current
    // item and shows the placeholder, for example "5 GB" for a budget of 5120 MB.
    int chosen = -1;
    for (int i = 0; i < m_picker->count(); ++i)
        if (m_picker->itemData(i).toLongLong() == budget) chosen = i;
    m_picker->setPlaceholderText(QString::number(budget / 1024) + " GB");
    m_picker->setCurrentIndex(chosen);
    m_reclaim->setText(QString::fromStdString(section.reclaimTitle()));
    m_reclaim->setAccessibleName(m_reclaim->text());
    m_reclaim->setEnabled(section.canReclaim());
    m_render->setText(QString::fromStdString(section.renderTitle()));
    m_render->setAccessibleName(m_render->text());
    // The icon depends on state as well as the text: it is dropped while `warm()` holds and put
    // back afterwards, so it has to be set in both cases.
    m_render->setIcon(section.warm() ? QIcon() : selvy::ui::Symbols::icon("bolt", palette().color(QPalette::ButtonText), 14));
    m_render->setEnabled(section.canRender());
    m_clear->setEnabled(section.canClear());
}

}  // namespace kestrova
