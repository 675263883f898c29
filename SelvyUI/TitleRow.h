#pragma once

#include <QMargins>
#include <QWidget>

namespace selvy::ui {

/// A header's two halves: the leading one (a title) and the trailing one (its buttons). They
/// sit side by side while the row is wide enough for both at their natural widths; otherwise
/// the trailing half moves under the leading one, right-aligned, so neither is cut. A trailing
/// half whose layout wraps (a `FlowBox`) wraps further when even a row of its own is too
/// narrow. Main thread only.
class TitleRow : public QWidget {
    Q_OBJECT
public:
    TitleRow(QWidget* leading, QWidget* trailing, QWidget* parent = nullptr);

    void setMargins(const QMargins& margins);
    void setSpacing(int spacing);
    /// True while the trailing half sits under the leading one.
    bool stacked() const { return m_stacked; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool fitsSideBySide(int width) const;
    int trailingHeight(int width) const;
    void arrange();

    QWidget* m_leading;
    QWidget* m_trailing;
    QMargins m_margins{10, 10, 10, 10};
    int m_spacing = 8;
    bool m_stacked = false;
};

}  // namespace selvy::ui
