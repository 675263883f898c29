#pragma once

#include <QDialog>
#include <QTimer>

#include "library/LibraryConverter.h"
#include "library/SongRenamer.h"
#include "batch/LibrarySongOps.h"
#include "songlibrary/RenameNaming.h"
#include "songlibrary/SongLibraryModel.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QThreadPool;
class QToolButton;

namespace kestrova {

/// The rename sheet of a library song: the five naming fields, the preview of what a rename
/// would move (asked of the renamer on a worker after each edit), the note that the tempo and
/// meter only relabel, and "Rename", which carries the plan out on a worker. A failed rename
/// keeps the sheet open with its message; one that moved the files before it failed goes on
/// from the set's new place. Main thread.
class SongRenameSheet : public QDialog {
    Q_OBJECT
public:
    /// How a rename ended: the set's new place, or the sentence of what stopped it (and where
    /// the set is now when it moved before the stop). The command line's rename ends the same way.
    using Renamed = songops::RenameOutcome;
    struct Services {
        QThreadPool* workers = nullptr;
        /// On a worker: what renaming the set to the naming data would do; none outside a song folder.
        std::function<std::optional<selvy::SongRenamer::Plan>(const std::filesystem::path& set, const selvy::LibraryConverter::Meta& meta)> plan;
        /// On a worker: carries the plan out and rebuilds the card at the new place
        /// (`songops::renameSong`, as the command line's rename does).
        std::function<Renamed(const selvy::SongRenamer::Plan& plan, const selvy::LibraryConverter::Meta& meta)> apply;
    };

    SongRenameSheet(const LibrarySong& song, Services services, QWidget* parent = nullptr);

    /// The naming data the fields give now, with each value a folder name cannot carry
    /// (`renameNaming`); Rename stays off while there is one.
    RenameNaming editedNaming() const;
    /// `editedNaming().meta` (trimmed; a tempo that is not a number keeps the song's).
    selvy::LibraryConverter::Meta editedMeta() const;
    const std::optional<selvy::SongRenamer::Plan>& plan() const { return m_plan; }
    bool planPending() const { return m_planPending; }
    bool working() const { return m_working; }
    const std::filesystem::path& set() const { return m_set; }
    QLineEdit* field(int index) const { return m_fields[index]; }
    QPushButton* renameButton() const { return m_rename; }
    QLabel* preview() const { return m_preview; }
    QLabel* errorLabel() const { return m_error; }

signals:
    /// After a rename, with the set's new place.
    void renamed(const std::filesystem::path& set);

private:
    void askForPlan();
    void showPlan();
    void startRename();
    /// Why Rename is off now, in the order the sheet tests it; none when it is on.
    std::optional<std::string> renameOffReason() const;
    /// Turns Rename on or off, its help saying why it is off.
    void showRenameButton();
    /// "Already exists: " and the plan's colliding names.
    std::string collisionText() const;

    Services m_services;
    std::filesystem::path m_set;
    selvy::LibraryConverter::Meta m_current;
    QLineEdit* m_fields[5];
    QLabel* m_preview;
    QToolButton* m_everyChange;
    QLabel* m_changes;
    QLabel* m_error;
    QPushButton* m_rename;
    QWidget* m_spinner;
    QTimer m_typing;
    std::optional<selvy::SongRenamer::Plan> m_plan;
    bool m_planPending = false;
    bool m_working = false;
    uint64_t m_planRequest = 0;
};

}  // namespace kestrova
