/*
 * Edits a clip's CC envelopes in a dialog laid over an edit model that the caller owns. The lane,
 * length and grid controls write their change straight to the model and then call refresh(), which
 * rebuilds the tabs and reloads the other controls from it, so the sheet keeps no second copy of
 * the lanes. Graph edits go into the model without a refresh. Saving runs the caller's callback
 * and closes the sheet only if the model has stopped editing, while rejecting the dialog cancels
 * the edit.
 */
#include "sections/views/SectionsCCSheet.h"

#include "SelvyUI/QtText.h"
#include "cliplibrary/views/CCGraphEditor.h"
#include "common/views/ViewParts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

using namespace sections;
using ViewParts::Tone;
using TextStyle = selvy::ui::Theme::TextStyle;

namespace {

using selvy::ui::qs;

}  // namespace

// The edit model is held by reference, so it must outlive the sheet. Signals are connected after
// the ranges and items have been set, and the closing refresh() fills in the values, so nothing
// done while building is written to the model.
SectionsCCSheet::SectionsCCSheet(SectionsCCEdit& edit, std::function<void()> save, QWidget* parent) : QDialog(parent), m_edit(edit)
{
    setObjectName("sectionsCCSheet");
    setWindowTitle("MIDI CC");
    setMinimumWidth(580);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto* strip = new QWidget;
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(0, 0, 0, 0);
    stripRow->setSpacing(8);
    stripRow->addWidget(ViewParts::label("MIDI CC", TextStyle::headline, Tone::primary));
    m_tabs = new QWidget;
    auto* tabsRow = new QHBoxLayout(m_tabs);
    tabsRow->setContentsMargins(0, 0, 0, 0);
    tabsRow->setSpacing(4);
    stripRow->addWidget(m_tabs);
    auto* add = ViewParts::symbolButton("plus", "Automate another CC controller in this clip", Tone::primary);
    add->setObjectName("ccAddLane");
    add->setAccessibleName("Add CC controller");
    stripRow->addWidget(add);
    auto* controller = new QSpinBox;
    controller->setObjectName("ccController");
    controller->setAccessibleName("CC controller");
    controller->setRange(0, 127);
    controller->setPrefix("CC ");
    stripRow->addWidget(controller);
    m_remove = ViewParts::symbolButton("trash", "Remove this controller", Tone::secondary);
    m_remove->setObjectName("ccRemoveLane");
    m_remove->setAccessibleName("Remove CC controller");
    stripRow->addWidget(m_remove);
    stripRow->addStretch(1);
    column->addWidget(strip);

    auto* lengthRow = new QWidget;
    auto* lengthLayout = new QHBoxLayout(lengthRow);
    lengthLayout->setContentsMargins(0, 0, 0, 0);
    lengthLayout->setSpacing(8);
    m_length = ViewParts::label("", TextStyle::body, Tone::primary);
    m_length->setMinimumWidth(130);
    lengthLayout->addWidget(m_length);
    auto* shorter = ViewParts::button("−", "ccShorter");
    shorter->setAccessibleName("Shorter");
    auto* longer = ViewParts::button("+", "ccLonger");
    longer->setAccessibleName("Longer");
    lengthLayout->addWidget(shorter);
    lengthLayout->addWidget(longer);
    lengthLayout->addSpacing(8);
    m_grid = new QComboBox;
    m_grid->setObjectName("ccGrid");
    m_grid->setAccessibleName("Grid");
    // Rows follow the order of gridUnits, so a row number is also an index into that array. The
    // activated handler and refresh() both rely on this.
    for (const CCGridUnit unit : CCEnvelopeModel::gridUnits) m_grid->addItem(qs(std::string(CCEnvelopeModel::label(unit))));
    lengthLayout->addWidget(m_grid);
    lengthLayout->addStretch(1);
    column->addWidget(lengthRow);

    m_graph = new CCGraphEditor;
    m_graph->setObjectName("ccGraph");
    m_graph->setAccessibleName("CC envelope");
    m_graph->setFixedHeight(240);
    column->addWidget(m_graph);
    auto* help = ViewParts::label("Click the line to add a point · drag to move (snaps to the grid & to whole values) · Ctrl fine · "
                                  "Alt-drag a segment to curve it · right-click a point to delete",
                                  TextStyle::caption2, Tone::secondary);
    help->setWordWrap(true);
    column->addWidget(help);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = ViewParts::button("Cancel", "ccCancel");
    auto* saveButton = ViewParts::button("Save", "ccSave");
    saveButton->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(saveButton);
    column->addLayout(buttons);

    connect(add, &QToolButton::clicked, this, [this] {
        m_edit.addLane();
        refresh();
    });
    connect(m_remove, &QToolButton::clicked, this, [this] {
        m_edit.removeLane(m_edit.sel());
        refresh();
    });
    // The selection is tested before sel() is used as an index. A value equal to the lane's own is
    // ignored, and after a real change the refresh puts the new number on the tab.
    connect(controller, &QSpinBox::valueChanged, this, [this](int value) {
        if (m_edit.hasSelection() && m_edit.lanes()[static_cast<std::size_t>(m_edit.sel())].controller != value) {
            m_edit.setController(m_edit.sel(), value);
            refresh();
        }
    });
    // Moves by one grid step: with a step of 0.5, 4 beats become 3.5. The refresh shows the length
    // the model then reports.
    connect(shorter, &QPushButton::clicked, this, [this] {
        m_edit.setLenBeats(m_edit.lenBeats() - m_edit.gridStep());
        refresh();
    });
    connect(longer, &QPushButton::clicked, this, [this] {
        m_edit.setLenBeats(m_edit.lenBeats() + m_edit.gridStep());
        refresh();
    });
    // The activated signal comes only from the user's choice, so setCurrentIndex() in refresh()
    // does not lead back here.
    connect(m_grid, &QComboBox::activated, this, [this](int index) {
        m_edit.setGridUnit(CCEnvelopeModel::gridUnits[static_cast<std::size_t>(index)]);
        refresh();
    });
    // No refresh follows, as the tabs, length and grid do not depend on the points.
    connect(m_graph, &CCGraphEditor::pointsEdited, this, [this](const std::vector<CCPoint>& points) { m_edit.setPoints(m_edit.sel(), points); });
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_edit.cancel();
        reject();
    });
    // The callback reports nothing back, so the model is asked instead: if it is still editing
    // after save(), the sheet stays open and the work is kept.
    connect(saveButton, &QPushButton::clicked, this, [this, save = std::move(save)] {
        save();
        if (!m_edit.editing()) accept();
    });
    // Escape and the window's close button also end in rejected, so they drop the edit as Cancel
    // does. The Cancel button gets here after its own cancel() call, so cancel() has to accept
    // being called twice.
    connect(this, &QDialog::rejected, this, [this] { m_edit.cancel(); });
    // Must be set before refresh(), which uses the box without testing the pointer.
    m_controllerBox = controller;
    refresh();
}

// Tabs are rebuilt rather than updated, because lanes may have been added, removed or renumbered.
// With no lane selected, the controller box and the graph are hidden and keep their old contents.
void SectionsCCSheet::refresh()
{
    // The cast holds because the constructor gives m_tabs a QHBoxLayout; changing that layout's
    // type means changing this line too.
    auto* tabsRow = static_cast<QHBoxLayout*>(m_tabs->layout());
    while (QLayoutItem* item = tabsRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (std::size_t i = 0; i < m_edit.lanes().size(); ++i) {
        auto* tab = ViewParts::button(QString("CC %1").arg(m_edit.lanes()[i].controller), "ccLaneTab");
        tab->setCheckable(true);
        tab->setChecked(static_cast<int>(i) == m_edit.sel());
        // Each tab carries its own lane index, which stays right because the sheet's lane changes
        // are followed by a rebuild of the tabs.
        connect(tab, &QPushButton::clicked, this, [this, i] {
            m_edit.selectLane(static_cast<int>(i));
            refresh();
        });
        tabsRow->addWidget(tab);
    }
    const auto [num, den] = m_edit.meter();
    // Beats are quarter notes, so a bar holds num * 4 / den of them: 4 in 4/4 and 3 in 6/8, where
    // 12 beats read as 4 bars. A denominator below 1 counts as 1, which avoids a division by zero.
    m_length->setText(qs(CCEnvelopeModel::countLabel(m_edit.lenBeats(), "beat") + " · " +
                         CCEnvelopeModel::countLabel(m_edit.lenBeats() / (num * 4.0 / std::max(den, 1)), "bar")));
    m_grid->setCurrentIndex(static_cast<int>(std::find(CCEnvelopeModel::gridUnits.begin(), CCEnvelopeModel::gridUnits.end(), m_edit.gridUnit()) -
                                             CCEnvelopeModel::gridUnits.begin()));
    // The last lane cannot be removed from the sheet, as the button shows only from two lanes up.
    m_remove->setVisible(m_edit.lanes().size() >= 2);
    m_controllerBox->setVisible(m_edit.hasSelection());
    m_graph->setVisible(m_edit.hasSelection());
    if (m_edit.hasSelection()) {
        const CCLane& lane = m_edit.lanes()[static_cast<std::size_t>(m_edit.sel())];
        // Keeps this setValue() from arriving in the valueChanged handler as if the user had typed
        // it. Otherwise a controller outside 0 to 127, which the box would clamp, could be written
        // back changed.
        const QSignalBlocker block(m_controllerBox);
        m_controllerBox->setValue(static_cast<int>(lane.controller));
        // The graph is given at least a quarter beat of width, then the beats in a bar, the grid
        // step and the beats in one denominator note. In 6/8 the second is 3 and the last is 0.5.
        m_graph->setScale(std::max(m_edit.lenBeats(), 0.25), num * 4.0 / std::max(den, 1), m_edit.gridStep(), 4.0 / std::max(den, 1));
        m_graph->setGhosts(m_edit.ghosts());
        m_graph->setPoints(lane.points);
    }
}

}  // namespace kestrova
