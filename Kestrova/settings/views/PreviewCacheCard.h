#pragma once

#include <QGroupBox>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kestrova {

class PreviewCacheSection;

/// The card "Preview Cache": draws `section` (its report against the budget, the warning, the
/// songs that own the cached mixes and the actions) and passes the buttons on to it. Asks for a
/// fresh report each time it comes on screen.
class PreviewCacheCard : public QGroupBox {
    Q_OBJECT
public:
    /// Takes `section` as its child.
    explicit PreviewCacheCard(PreviewCacheSection* section, QWidget* parent = nullptr);

    PreviewCacheSection& section() const { return *m_section; }
    QLabel* usageLabel() const { return m_usage; }
    QLabel* budgetLabel() const { return m_budget; }
    QProgressBar* usageBar() const { return m_bar; }
    QWidget* warningBox() const { return m_warning; }
    QLabel* warningLabel() const { return m_warningText; }
    QPushButton* keepMoreButton() const { return m_keepMore; }
    QPushButton* freeUnusedButton() const { return m_freeUnused; }
    QToolButton* breakdownToggle() const { return m_breakdownToggle; }
    QWidget* breakdown() const { return m_breakdown; }
    QComboBox* budgetPicker() const { return m_picker; }
    QPushButton* reclaimButton() const { return m_reclaim; }
    QPushButton* renderButton() const { return m_render; }
    QPushButton* clearButton() const { return m_clear; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();

    PreviewCacheSection* m_section;
    QLabel* m_usage = nullptr;
    QLabel* m_budget = nullptr;
    QProgressBar* m_busy = nullptr;
    QProgressBar* m_bar = nullptr;
    QWidget* m_warning = nullptr;
    QLabel* m_warningText = nullptr;
    QPushButton* m_keepMore = nullptr;
    QPushButton* m_freeUnused = nullptr;
    QToolButton* m_breakdownToggle = nullptr;
    QWidget* m_breakdown = nullptr;
    QVBoxLayout* m_breakdownRows = nullptr;
    QComboBox* m_picker = nullptr;
    QPushButton* m_reclaim = nullptr;
    QPushButton* m_render = nullptr;
    QPushButton* m_clear = nullptr;
};

}  // namespace kestrova
