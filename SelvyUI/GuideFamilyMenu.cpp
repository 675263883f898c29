/*
 * Builds a button's nested menu from a list of family paths and reports the one picked. The list
 * and the selection are the state and the menu is made again from them, so a new selection changes
 * only the label until the next rebuild moves the checkmark.
 */
#include "SelvyUI/GuideFamilyMenu.h"

#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"

#include <QMenu>

namespace selvy::ui {

GuideFamilyMenu::GuideFamilyMenu(QWidget* parent) : MenuButton(parent)
{
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(tr("Guide family"));
    m_menu = new QMenu(this);
    setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &GuideFamilyMenu::rebuild);
    setEnabled(false);
    relabel();
}

void GuideFamilyMenu::setFamilies(std::vector<std::string> families)
{
    // The selection is left alone, even when the new list lacks it.
    m_families = std::move(families);
    setEnabled(!m_families.empty());
    rebuild();
}

void GuideFamilyMenu::setSelection(std::string family)
{
    m_selection = std::move(family);
    relabel();
}

QMenu* GuideFamilyMenu::familyMenu()
{
    rebuild();
    return m_menu;
}

void GuideFamilyMenu::addBranch(QMenu* menu, const std::vector<FamNode>& nodes, const std::string& selection,
                                const std::function<void(const std::string&)>& pick)
{
    for (const FamNode& node : nodes) {
        if (!node.children.empty() || !node.path) {
            addBranch(menu->addMenu(QString::fromStdString(node.name)), node.children, selection, pick);
            continue;
        }
        QAction* item = menu->addAction(QString::fromStdString(node.name));
        if (*node.path == selection) {
            item->setIcon(Symbols::icon("checkmark", Theme::primary(menu->palette())));
        }
        // The action outlives this call, so it keeps its own copies of the path and of `pick`.
        const std::string path = *node.path;
        QObject::connect(item, &QAction::triggered, menu, [pick, path] { pick(path); });
    }
}

void GuideFamilyMenu::rebuild()
{
    m_menu->clear();
    addBranch(m_menu, FamNode::tree(m_families), m_selection, [this](const std::string& family) {
        // Selected before the signal, so a listener that asks for selection() gets the new family.
        // This only relabels; a rebuild here would clear the action that is still being triggered.
        setSelection(family);
        emit familyChosen(QString::fromStdString(family));
    });
}

void GuideFamilyMenu::relabel()
{
    const QString shown = QString::fromStdString(familyDisplayName(m_selection));
    setText(shown);
    setAccessibleDescription(shown);
}

}  // namespace selvy::ui
