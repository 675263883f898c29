/*
 * Builds the guide lane's row and keeps its select circle in step with the timeline. The selection
 * lives in the tab's timeline, not in this widget: a click changes it there, and the timeline's
 * selectedLaneChanged signal brings it back through showSelection. The cue menu is filled by the
 * tab each time it opens.
 */
#include "app/SectionsGuideLaneRow.h"

#include "app/SectionsTab.h"
#include "app/ViewParts.h"

#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace kestrova {

using TextStyle = selvy::ui::Theme::TextStyle;

// The tab is held by reference and used by the menu and the circle long after construction, so it
// must outlive this row.
SectionsGuideLaneRow::SectionsGuideLaneRow(SectionsTab& tab, QWidget* parent) : QWidget(parent), m_tab(tab)
{
    setObjectName("sectionsGuideLaneRow");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_select = new QToolButton;
    m_select->setObjectName("sectionsGuideLaneSelect");
    m_select->setAccessibleName("Select the guide lane");
    m_select->setAutoRaise(true);
    m_select->setCheckable(true);
    m_select->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(m_select);
    auto* megaphone = new QLabel;
    megaphone->setPixmap(selvy::ui::Symbols::icon("megaphone", selvy::ui::Theme::secondary(palette())).pixmap(14, 14));
    row->addWidget(megaphone);
    QLabel* name = ViewParts::label("Guide", TextStyle::body, ViewParts::Tone::primary);
    name->setFixedWidth(200);
    row->addWidget(name);

    m_addCue = new QToolButton;
    m_addCue->setObjectName("sectionsGuideLaneAddCue");
    m_addCue->setText("Add cue");
    m_addCue->setAccessibleName("Add cue to the guide lane");
    m_addCue->setIcon(selvy::ui::Symbols::icon("plus.circle", palette().color(QPalette::ButtonText)));
    m_addCue->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_addCue->setAutoRaise(true);
    m_addCue->setPopupMode(QToolButton::InstantPopup);
    m_addCue->setFocusPolicy(Qt::StrongFocus);
    // Parented to the button because setMenu does not take ownership; the menu goes when the
    // button does.
    auto* menu = new QMenu(m_addCue);
    menu->setObjectName("sectionsGuideLaneAddMenu");
    // Filled as it opens: what the family can speak changes with the family and its samples.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // Without this the items of every earlier opening would still be in the menu.
        menu->clear();
        m_tab.fillGuideLaneAddItems(*menu);
    });
    m_addCue->setMenu(menu);
    row->addWidget(m_addCue);
    row->addWidget(ViewParts::label(hint(), TextStyle::caption2, ViewParts::Tone::tertiary));
    row->addStretch(1);

    // The circle toggles the guide lane in and out of the selection.
    connect(m_select, &QToolButton::clicked, this, [this] {
        // The choice is made from the timeline's selection, not from the button's checked state,
        // which the click has already flipped. If another lane is selected, the click moves the
        // selection to the guide lane.
        SectionsTimelineView& timeline = m_tab.timeline();
        const bool selected = timeline.selectedLane() && timeline.selectedLane()->kind == sections::LaneSel::Kind::guide;
        if (selected) timeline.setSelectedLane(std::nullopt);
        else timeline.setSelectedLane(sections::LaneSel{sections::LaneSel::Kind::guide, std::nullopt});
    });
    connect(&m_tab.timeline(), &SectionsTimelineView::selectedLaneChanged, this, &SectionsGuideLaneRow::showSelection);
    // The signal reports only later changes, so the state at construction is shown by hand.
    showSelection();
}

// With no selection, or with a lane of another kind selected, the circle is shown as off.
void SectionsGuideLaneRow::showSelection()
{
    const std::optional<sections::LaneSel>& selected = m_tab.timeline().selectedLane();
    const bool on = selected && selected->kind == sections::LaneSel::Kind::guide;
    m_select->setChecked(on);
    // A filled ring in the lane's orange while selected, a plain one otherwise.
    m_select->setText(on ? QString::fromUtf8("\u25C9") : QString::fromUtf8("\u25CB"));
    // Works on a copy of the button's palette so that only the text colour changes.
    QPalette ink = m_select->palette();
    ink.setColor(QPalette::ButtonText, on ? selvy::ui::Theme::orange() : selvy::ui::Theme::secondary(palette()));
    m_select->setPalette(ink);
}

}  // namespace kestrova
