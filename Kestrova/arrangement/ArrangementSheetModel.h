#pragma once

#include "arrangement/ArrangementCardStore.h"
#include "arrangement/ArrangementDraftModel.h"
#include "arrangement/ArrangementEditSheets.h"
#include "songcard/ArrangementRecords.h"

#include <QObject>
#include <QThreadPool>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kestrova {

/// The arrangement sheet of one built song without its widgets: the song's card (its load, the
/// arrangements saved on it, saving and deleting them), the name field and the zoom. It owns
/// the draft being edited (`draftModel()`) and the editing sheets and menus over it (`sheets()`).
/// Card reads and writes run on worker threads and come back to the owner's thread in one step;
/// a result that arrives after the model is gone is dropped. Main thread only, apart from the
/// store calls it starts.
class ArrangementSheetModel : public QObject {
    Q_OBJECT
public:
    using NamedArrangement = selvy::songcard::NamedArrangement;

    /// `ableSetAddOn` is the add-on switch as the settings hold it when the sheet opens; the
    /// card's reads and writes run on `pool`, which the host joins as it quits.
    ArrangementSheetModel(std::filesystem::path set, std::shared_ptr<ArrangementCardStore> store, bool ableSetAddOn, QThreadPool& pool,
                          QObject* parent = nullptr);

    /// Starts the card load (once); `loaded` turns true when it has come back.
    void start();

    /// The draft, its tempo and what the toolbar, timeline and footer show of it.
    ArrangementDraftModel& draftModel() { return m_draftModel; }
    const ArrangementDraftModel& draftModel() const { return m_draftModel; }
    /// The section menus and the editing sheets.
    ArrangementEditSheets& sheets() { return m_sheets; }
    const ArrangementEditSheets& sheets() const { return m_sheets; }

    // ---- state ----
    const std::filesystem::path& set() const { return m_set; }
    const std::vector<NamedArrangement>& saved() const { return m_saved; }
    bool loaded() const { return m_loaded; }
    const std::string& loadError() const { return m_loadError; }
    /// The middle of the sheet without an editor: the load error, or "This song has no section map.".
    std::string errorText() const;
    const std::string& status() const { return m_status; }
    bool busy() const { return m_pending > 0; }

    std::string name;
    double zoom = 1.0;

    /// Whether the editor shows (loaded, a draft, no error).
    bool editing() const;
    bool canSave() const;
    bool isUpdate() const;
    /// "Update " and the trimmed name, or "Save arrangement".
    std::string saveTitle() const;
    /// The hint beside the save button is shown.
    bool showsNameHint() const;
    /// The arrangement menu's label: "3 saved" or "Arrangements".
    std::string menuTitle() const;

    // ---- arrangement menu and save row ----
    void pickSongAsBuilt();
    void pickSaved(const NamedArrangement& arrangement);
    /// Writes the arrangement on the card; `saved` (the sheet closes) or a status on failure.
    void save();
    /// Deletes the arrangement of that name from the card.
    void remove(const std::string& arrangementName);

    /// Tell the views that a field changed directly (the name and the zoom).
    void touch() { emit changed(); }

signals:
    /// The card's state, the name or the zoom changed.
    void changed();
    /// The card load came back (the view loads the stems then).
    void loadFinished();
    /// A save was written; the sheet closes.
    void savedAndDone();

private:
    void applyLoad(ArrangementLoad load);
    template <class Work, class Done> void runOffThread(Work work, Done done);

    std::filesystem::path m_set;
    std::shared_ptr<ArrangementCardStore> m_store;
    QThreadPool& m_pool;
    ArrangementDraftModel m_draftModel;
    ArrangementEditSheets m_sheets;
    bool m_started = false;
    std::vector<NamedArrangement> m_saved;
    bool m_loaded = false;
    std::string m_loadError;
    std::string m_status;
    int m_pending = 0;
};

}  // namespace kestrova
