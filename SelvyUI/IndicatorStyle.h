#pragma once

#include <QProxyStyle>

namespace selvy::ui {

/// The app's style: its base style (Fusion when an appearance is chosen), with the indicators
/// of radio buttons and check boxes drawn by us so they read in both appearances. The base
/// style's ring and box are hardly darker than a dark window (about 1.2:1), so a choice showed
/// as a grey dot floating on nothing and the other choices did not show at all: here the ring
/// or box stands out of the window at 3:1 or more and the chosen mark out of the face at
/// 4.5:1, in the palette's own colours. Every other element is the base style's. Main thread only.
class IndicatorStyle : public QProxyStyle {
    Q_OBJECT
public:
    /// Takes `base` over (null: the application's default style).
    explicit IndicatorStyle(QStyle* base = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget = nullptr) const override;

    /// The ring of an indicator in `palette`: its text colour mixed into its window colour, at
    /// the strength that reads at 3:1 on the window and on the base of lists.
    static QColor ring(const QPalette& palette);
};

}  // namespace selvy::ui
