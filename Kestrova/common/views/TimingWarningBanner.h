#pragma once

#include "racks/TimingChecks.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kestrova {

/// The orange banner of a song whose folder name disagrees with what its set plays: a warning
/// sign, the headline "This song's name doesn't match what it plays", one line per mismatch and
/// a note on how to fix it; with a dismiss action, a "Dismiss" button. Main thread only.
class TimingWarningBanner : public QWidget {
    Q_OBJECT
public:
    /// `onDismiss` absent: no button (the Song Editor always shows the banner).
    explicit TimingWarningBanner(std::vector<selvy::racks::TimingMismatch> mismatches = {}, std::function<void()> onDismiss = {},
                                 QWidget* parent = nullptr);

    void setMismatches(std::vector<selvy::racks::TimingMismatch> mismatches);
    const std::vector<selvy::racks::TimingMismatch>& mismatches() const { return m_mismatches; }
    /// The lines shown under the headline, one per mismatch.
    QStringList lines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<selvy::racks::TimingMismatch> m_mismatches;
    QVBoxLayout* m_lines;
};

}  // namespace kestrova
