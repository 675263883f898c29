#pragma once

#include <QProxyStyle>

#include <filesystem>
#include <set>

class QMenu;

namespace kestrova {

class LibraryVoiceFlows;

/// Draws the menu entries whose text is one of `texts` in `color`, made readable on the menu
/// (the other entries as the base style draws them), and gives a titled section room round its
/// title. Menus cannot colour one entry themselves.
class TintedEntriesStyle : public QProxyStyle {
    Q_OBJECT
public:
    TintedEntriesStyle(std::set<QString> texts, QColor color);
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const override;

private:
    std::set<QString> m_texts;
    QColor m_color;
};

/// Adds a song's "Guide Family" submenu to `menu`: the default voice, a divider, then every
/// voice offered, the song's choice ticked; each entry gives the song that voice through
/// `flows`. Disabled when `enabled` is false. Returns the submenu.
QMenu* addGuideFamilyMenu(QMenu* menu, LibraryVoiceFlows& flows, const std::filesystem::path& set, bool enabled);

}  // namespace kestrova
