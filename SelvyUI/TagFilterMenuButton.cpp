/*
 * Keeps the offered tags and the current filter, and derives the button's text and visibility from
 * them each time one is set. The menu stays untouched until it is about to show, so the setters
 * stay cheap. A click on an item goes through `choose`, which stores the new set, refreshes and
 * then emits; `setFilter` does the same without the signal, so an owner can hand a filter back
 * without starting a loop.
 */
#include "SelvyUI/TagFilterMenuButton.h"

#include "SelvyUI/TagStyle.h"

#include <QMenu>

namespace selvy::ui {

TagFilterMenuButton::TagFilterMenuButton(QWidget* parent) : MenuButton(parent), m_menu(new QMenu(this))
{
    setObjectName("tagFilterMenu");
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setToolTip("Show only songs with these AbleSet tags");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &TagFilterMenuButton::rebuildMenu);
    refresh();
}

void TagFilterMenuButton::setTags(std::vector<std::string> tags)
{
    m_tags = std::move(tags);
    refresh();
}

void TagFilterMenuButton::setFilter(std::set<std::string> filter)
{
    m_filter = std::move(filter);
    refresh();
}

void TagFilterMenuButton::refresh()
{
    setText(QString::fromStdString(TagFilterMenu::label(m_filter)));
    setVisible(!m_tags.empty());
}

void TagFilterMenuButton::rebuildMenu()
{
    m_menu->clear();
    for (const std::string& tag : m_tags) {
        QAction* item = m_menu->addAction(QString::fromStdString("#" + tag));
        // The menu's own check mark shows a chosen tag.
        item->setCheckable(true);
        item->setChecked(TagFilterMenu::isSelected(m_filter, tag));
        // The tag is captured by value, as the loop variable refers into `m_tags`, which a later
        // `setTags` replaces; `m_filter` is read at the click.
        connect(item, &QAction::triggered, this, [this, tag] { choose(TagFilterMenu::toggled(m_filter, tag)); });
    }
    if (!m_filter.empty()) {
        m_menu->addSeparator();
        QAction* clear = m_menu->addAction("Clear tags");
        clear->setObjectName("clearTags");
        connect(clear, &QAction::triggered, this, [this] { choose({}); });
    }
}

void TagFilterMenuButton::choose(std::set<std::string> filter)
{
    m_filter = std::move(filter);
    refresh();
    emit filterChanged(m_filter);
}

}  // namespace selvy::ui
