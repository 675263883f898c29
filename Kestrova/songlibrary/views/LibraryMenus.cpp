#include "songlibrary/views/LibraryMenus.h"

#include "songlibrary/LibraryVoiceFlows.h"

#include <QAction>
#include <QMenu>
#include <QStyleOptionMenuItem>

namespace kestrova {

TintedEntriesStyle::TintedEntriesStyle(std::set<QString> texts, QColor color) : m_texts(std::move(texts)), m_color(std::move(color)) {}

void TintedEntriesStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuItem || !item || !m_texts.contains(item->text) || !(item->state & State_Enabled)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    QStyleOptionMenuItem tinted(*item);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            tinted.palette.setColor(group, role, m_color);
    QProxyStyle::drawControl(element, &tinted, painter, widget);
}

QMenu* addGuideFamilyMenu(QMenu* menu, LibraryVoiceFlows& flows, const std::filesystem::path& set, bool enabled)
{
    QMenu* family = menu->addMenu("Guide Family");
    family->setObjectName("libraryGuideFamilyMenu");
    family->menuAction()->setEnabled(enabled);
    const std::vector<songops::GuideFamilyEntry> entries = flows.guideFamilyEntries(set);
    for (size_t index = 0; index < entries.size(); ++index) {
        const songops::GuideFamilyEntry& entry = entries[index];
        QAction* action = family->addAction(QString::fromStdString(entry.label));
        QObject::connect(action, &QAction::triggered, &flows, [&flows, set, voice = entry.voice] { flows.chooseGuideFamily(set, voice); });
        // The default entry stands apart from the voices offered.
        if (index == 0) family->addSeparator();
    }
    return family;
}

}  // namespace kestrova
