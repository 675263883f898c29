#pragma once

#include "SelvyUI/FamNode.h"
#include "SelvyUI/MenuButton.h"

#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace selvy::ui {

/// The guide family picker: a menu button labelled with the chosen family's display name, whose
/// menu nests the families by folder. A node that holds sub-families offers only those. The menu
/// is rebuilt from the list each time it opens; disabled while the list is empty.
class GuideFamilyMenu : public MenuButton {
    Q_OBJECT
public:
    explicit GuideFamilyMenu(QWidget* parent = nullptr);

    void setFamilies(std::vector<std::string> families);
    const std::vector<std::string>& families() const { return m_families; }
    /// The chosen family path; "" for none. Setting it does not signal.
    void setSelection(std::string family);
    const std::string& selection() const { return m_selection; }
    /// The menu as it reads now.
    QMenu* familyMenu();

    /// Adds the nodes to the menu: a sub-menu for a node with children or without a family, else
    /// an item that calls `pick` with the node's family path; the item equal to `selection` is
    /// checked.
    static void addBranch(QMenu* menu, const std::vector<FamNode>& nodes, const std::string& selection,
                          const std::function<void(const std::string&)>& pick);

signals:
    /// The user chose a family (its path exactly as listed).
    void familyChosen(const QString& family);

private:
    void rebuild();
    void relabel();

    std::vector<std::string> m_families;
    std::string m_selection;
    QMenu* m_menu = nullptr;
};

}  // namespace selvy::ui
