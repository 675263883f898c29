/*
 * Shows a song's meter changes as a row of buttons, each with a menu that edits or deletes its
 * change. A choice goes through SectionsController::edit; the binding's edited signal then calls
 * refresh, which drops the buttons and builds new ones from the job. A chip keeps the id of its
 * change, not a reference, so the menu action looks the change up in the job at the time of the
 * click.
 */
#include "app/SectionsMeterChipMenu.h"

#include "SelvyUI/FlowLayout.h"
#include "model/SectionsMeterChips.h"

#include <QMenu>

namespace kestrova {

using namespace sections;

SectionsMeterChipMenu::SectionsMeterChipMenu(SectionsController& controller, const MeterChange& change, QWidget* parent)
    : QToolButton(parent), m_controller(controller), m_id(change.id)
{
    setObjectName("meterChip");
    const QString text = QString::fromStdString(meterChipText(controller.timeline(), change));
    setText(text);
    setAccessibleName("Meter change " + text);
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setStyleSheet("QToolButton { background: rgba(175, 82, 222, 46); border-radius: 5px; padding: 2px 5px; font-size: 11px; } QToolButton::menu-indicator { image: none; width: 0px; }");
    auto* menu = new QMenu(this);
    for (std::size_t i = 0; i < std::size(commonMeters); ++i)
        menu->addAction(QString("%1/%2").arg(commonMeters[i].num).arg(commonMeters[i].den), this,
                        [this, i] { m_controller.edit([&](ConvertJob& job) { setMeterChangeToCommonMeter(job, m_id, i); }); });
    menu->addSeparator();
    menu->addAction("Delete", this, [this] { m_controller.edit([&](ConvertJob& job) { removeMeterChange(job, m_id); }); });
    setMenu(menu);
}

SectionsMeterChips::SectionsMeterChips(SectionsController& controller, QWidget* parent) : QWidget(parent), m_controller(controller)
{
    setObjectName("sectionsMeterChips");
    setAccessibleName("Meter changes");
    new selvy::ui::FlowBox(this, 6, 4);
    connect(&m_controller.binding(), &SectionsJobBinding::edited, this, &SectionsMeterChips::refresh);
    refresh();
}

void SectionsMeterChips::refresh()
{
    // Equal revisions mean the chips already match the job. m_revision starts at the largest
    // uint64_t, so the call in the constructor gets through and builds the first chips.
    if (m_revision == m_controller.binding().revision()) return;
    m_revision = m_controller.binding().revision();
    for (QWidget* chip : findChildren<SectionsMeterChipMenu*>(Qt::FindDirectChildrenOnly)) {
        layout()->removeWidget(chip);
        chip->hide();
        chip->deleteLater();  // the chip's own menu may be what changed the song
    }
    const ConvertJob& job = m_controller.job();
    // A song that is not manual hides the row even when it has meter changes.
    setVisible(job.isManual && !job.meterChanges.empty());
    for (const MeterChange& change : job.meterChanges) layout()->addWidget(new SectionsMeterChipMenu(m_controller, change, this));
}

}  // namespace kestrova
