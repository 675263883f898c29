/*
 * Recolours chosen menu entries while they are drawn, and builds the submenu that gives a song its
 * guide voice. The style sits in front of the base style: it changes a copy of the item's option,
 * or the size that comes back, and leaves the drawing itself to the base. The submenu asks the
 * flows object for its entries once, as it is built, and each later click goes back to that same
 * object.
 */
#include "songlibrary/views/LibraryMenus.h"

#include "SelvyUI/Theme.h"
#include "songlibrary/LibraryVoiceFlows.h"

#include <QAction>
#include <QMenu>
#include <QStyleOptionMenuItem>

namespace kestrova {

TintedEntriesStyle::TintedEntriesStyle(std::set<QString> texts, QColor color) : m_texts(std::move(texts)), m_color(std::move(color)) {}

void TintedEntriesStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    // The match is on the entry's exact text, so an entry that is reworded loses its tint until
    // the set is changed too. A disabled entry takes this path as well, which keeps its greyed
    // look.
    if (element != CE_MenuItem || !item || !m_texts.contains(item->text) || !(item->state & State_Enabled)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    QStyleOptionMenuItem tinted(*item);
    // The tint as a text colour that reads on the menu.
    const QColor ink = selvy::ui::Theme::readable(m_color, item->palette.color(QPalette::Window));
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            tinted.palette.setColor(group, role, ink);
    QProxyStyle::drawControl(element, &tinted, painter, widget);
}

QSize TintedEntriesStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const
{
    QSize out = QProxyStyle::sizeFromContents(type, option, size, widget);
    // A titled section gets room above and below its title, which otherwise sits on the
    // menu's edge.
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type == CT_MenuItem && item && item->menuItemType == QStyleOptionMenuItem::Separator && !item->text.isEmpty()) out.rheight() += 14;
    return out;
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
        // The flows object is also the connection's context, so Qt drops the connection when it is
        // destroyed and the captured reference is not used after that. The set and voice are
        // captured as copies because the entries end with this function.
        QObject::connect(action, &QAction::triggered, &flows, [&flows, set, voice = entry.voice] { flows.chooseGuideFamily(set, voice); });
        // The default entry stands apart from the voices offered.
        if (index == 0) family->addSeparator();
    }
    return family;
}

}  // namespace kestrova
