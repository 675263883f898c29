#pragma once

#include "settings/ArtistInitialsList.h"

#include <QGroupBox>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QThreadPool;
class QVBoxLayout;

namespace kestrova {

class SoundLibraryService;

/// The card "Artist initials": the user's overrides of the initials an artist's songs are
/// named with, one row each with the rule's own initials beside those that differ, and a row to
/// add one. The store is read and written on the file queue; the list is read again after each
/// change.
class ArtistInitialsCard : public QGroupBox {
    Q_OBJECT
public:
    /// Both must outlive the card.
    ArtistInitialsCard(SoundLibraryService& sounds, QThreadPool& fileWork, QWidget* parent = nullptr);

    const std::vector<ArtistInitialsList::Row>& entries() const { return m_entries; }
    bool loading() const { return m_pending > 0; }
    void reload();
    /// "Add": stores the typed artist and initials, clears the fields.
    void addOverride();
    /// A row's remove button: the artist goes back to the rule.
    void removeOverride(const std::string& artist);

    QLineEdit* artistField() const { return m_artist; }
    QLineEdit* initialsField() const { return m_initials; }
    QPushButton* addButton() const { return m_add; }
    QLabel* emptyLabel() const { return m_empty; }
    QLabel* ruleLabel() const { return m_rule; }

private:
    /// Runs `write` (may be empty) then a read on the file queue, and shows what was read.
    void writeThenRead(std::function<void(const std::filesystem::path&)> write);
    void redraw();
    void refreshAddRow();

    SoundLibraryService& m_sounds;
    QThreadPool& m_fileWork;
    std::vector<ArtistInitialsList::Row> m_entries;
    int m_pending = 0;
    QLabel* m_empty = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QLineEdit* m_artist = nullptr;
    QLineEdit* m_initials = nullptr;
    QLabel* m_rule = nullptr;
    QPushButton* m_add = nullptr;
};

}  // namespace kestrova
