#pragma once

#include "SelvyUI/MenuButton.h"

#include <set>
#include <string>
#include <vector>

class QMenu;

namespace selvy::ui {

/// The menu that restricts a song list to the songs carrying chosen AbleSet tags. It offers
/// `tags` in their order ("#" + tag, checked when chosen, ignoring case), "Clear tags" while
/// something is chosen, and reads "Tags" or the chosen "#A #b". Hidden while there are no tags
/// to offer. It owns no filter: it shows the one handed to `setFilter` and reports each choice
/// through `filterChanged`. Main thread only.
class TagFilterMenuButton : public MenuButton {
    Q_OBJECT
public:
    explicit TagFilterMenuButton(QWidget* parent = nullptr);

    void setTags(std::vector<std::string> tags);
    void setFilter(std::set<std::string> filter);
    const std::set<std::string>& filter() const { return m_filter; }
    const std::vector<std::string>& tags() const { return m_tags; }
    /// The menu, rebuilt from the tags and filter each time it opens.
    QMenu* tagMenu() const { return m_menu; }
    /// Fills the menu as it opens.
    void rebuildMenu();

signals:
    /// The filter after a choice (a tag toggled, or cleared).
    void filterChanged(const std::set<std::string>& filter);

private:
    void refresh();
    void choose(std::set<std::string> filter);
    std::vector<std::string> m_tags;
    std::set<std::string> m_filter;
    QMenu* m_menu;
};

}  // namespace selvy::ui
