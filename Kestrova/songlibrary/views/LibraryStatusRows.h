#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QLabel;

namespace kestrova {

struct LibraryProgress;

namespace ViewParts {
class ElidedLabel;
}

/// The Song Library's orange banner over the list: how many MultiTracks downloads in the
/// library folder are not converted yet, and "Go to Convert". Hidden while there are none.
class UnconvertedBanner : public QWidget {
    Q_OBJECT
public:
    /// `goToConvert` is called by the banner's button; none: the button does nothing.
    explicit UnconvertedBanner(std::function<void()> goToConvert, QWidget* parent = nullptr);
    /// Shows the count's sentence (hides the banner with none).
    void setCount(int64_t unconverted);
    QLabel* text() const { return m_text; }

private:
    QLabel* m_text;
};

/// The row over the Song Library's list while song cards are rebuilt: which song of how many,
/// and its name. Hidden otherwise.
class LibraryReadingRow : public QWidget {
    Q_OBJECT
public:
    explicit LibraryReadingRow(QWidget* parent = nullptr);
    /// Shows the progress (none: hides the row).
    void setProgress(const std::optional<LibraryProgress>& progress);
    QLabel* text() const { return m_text; }

private:
    QLabel* m_text;
    ViewParts::ElidedLabel* m_name;
};

}  // namespace kestrova
