#include "sections/views/SectionsWarpRow.h"

#include "common/views/ViewParts.h"
#include "sections/SectionsWarp.h"

#include "SelvyUI/FlowLayout.h"
#include "SelvyUI/MenuButton.h"
#include "SelvyUI/Theme.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace kestrova {

using namespace sections;
using ViewParts::Tone;
using TextStyle = selvy::ui::Theme::TextStyle;

namespace {

/// A menu of the modes; `pick` gets the chosen number.
QMenu* modeMenu(QWidget* parent, const std::function<void(int64_t)>& pick)
{
    auto* menu = new QMenu(parent);
    for (const WarpMode& mode : warpModes) menu->addAction(QString::fromUtf8(mode.name.data(), static_cast<int>(mode.name.size())), parent, [pick, mode] { pick(mode.number); });
    return menu;
}

}  // namespace

SectionsWarpRow::SectionsWarpRow(SectionsController& controller, QWidget* parent) : QWidget(parent), m_controller(controller)
{
    setObjectName("sectionsWarpRow");
    setAccessibleName("Warp");
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(ViewParts::label("Warp", TextStyle::caption, Tone::secondary));
    auto* all = new selvy::ui::MenuButton;
    all->setObjectName("warpSetAll");
    all->setText("Set all…");
    all->setAccessibleName("Set the warp mode of every stem");
    all->setAutoRaise(true);
    all->setMenu(modeMenu(all, [this](int64_t mode) { m_controller.edit([&](ConvertJob& job) { setAllWarpModes(job, mode); }); }));
    line->addWidget(all);
    // The quiet rule every toolbar row of the tab uses between its groups.
    line->addWidget(ViewParts::verticalDivider(14));
    // A song of many stems wraps its chips onto more lines rather than running off the edge.
    auto* chips = new QWidget;
    chips->setObjectName("warpChips");
    m_chips = new selvy::ui::FlowBox(chips, 6, 4);
    m_chips->setContentsMargins(0, 0, 0, 0);
    line->addWidget(chips, 1);
    // The chips show the warp modes, and the row the click import's warp markers; an edit that
    // changes both rebuilds once (the revision check).
    connect(&m_controller.binding(), &SectionsJobBinding::fieldChanged, this, [this](JobField field) {
        if (field == JobField::warpModes || field == JobField::clickImport) refresh();
    });
    refresh();
}

void SectionsWarpRow::refresh()
{
    if (m_revision == m_controller.binding().revision()) return;
    m_revision = m_controller.binding().revision();
    const ConvertJob& job = m_controller.job();
    setVisible(showsWarpRow(job));
    while (QLayoutItem* item = m_chips->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();  // the chip's own menu may be what changed the song
        }
        delete item;
    }
    for (const std::string& stem : job.stems) {
        auto* chip = new selvy::ui::MenuButton;
        chip->setArrowShown(false);
        chip->setObjectName("warpChip");
        chip->setText(QString::fromStdString(warpChipText(job, stem)));
        chip->setAccessibleName(QString("Warp mode of %1").arg(QString::fromStdString(stem)));
        chip->setAutoRaise(true);
        chip->setStyleSheet("QToolButton { background: rgba(0, 122, 255, 36); border-radius: 5px; padding: 2px 5px; font-size: 11px; } QToolButton::menu-indicator { image: none; width: 0px; }");
        chip->setMenu(modeMenu(chip, [this, stem](int64_t mode) { m_controller.edit([&](ConvertJob& song) { setWarpMode(song, stem, mode); }); }));
        m_chips->addWidget(chip);
    }
}

}  // namespace kestrova
