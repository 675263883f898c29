#pragma once

#include "library/SetTitles.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace selvy {
class UserDefaults;
}

namespace selvy::ui {

/// "Leave out of previews": the preview skip words as comma-separated text. Typing changes
/// only the field; Return, leaving the field and closing the view store the words (the
/// defaults are never stored). Writes through `defaults`, which must outlive the view.
class PreviewSkipWordsField : public QWidget {
    Q_OBJECT
public:
    explicit PreviewSkipWordsField(UserDefaults& defaults, QWidget* parent = nullptr);
    ~PreviewSkipWordsField() override;
    /// Stores what the field holds and shows the stored words.
    void commit();
    /// Removes the stored words and shows the defaults.
    void reset();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshReset();
    UserDefaults& m_defaults;
    QLineEdit* m_text;
    QPushButton* m_reset;
};

/// The song-title choices: the live sample, the four field switches, the lane switch, the
/// warning about an older companion and the note for the all-off case. Every switch writes at
/// once through `defaults`.
class SongTitleSettings : public QWidget {
    Q_OBJECT
public:
    SongTitleSettings(UserDefaults& defaults, QString takesEffect, std::optional<std::string> outdatedReader,
                      QWidget* parent = nullptr);

private:
    void refresh();
    UserDefaults& m_defaults;
    std::optional<std::string> m_outdatedReader;
    SongTitleFields m_fields;
    QLabel* m_sample;
    QLabel* m_warning;
    QLabel* m_emptyNote;
};

}  // namespace selvy::ui
