/*
 * Loads a song's saved arrangements through the store, keeps that list and the typed name beside
 * the draft being edited, and writes or deletes entries on request. Store calls go through one
 * helper, which runs them on the pool and applies their result on the application's thread. The
 * load begun by start() has to come back first: until then nothing can be edited or saved. Results
 * end in changed(), followed by loadFinished() or savedAndDone() where the view must act.
 */
#include "arrangement/ArrangementSheetModel.h"

#include "foundation/Text.h"
#include "common/OffMainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

namespace kestrova {

namespace fs = std::filesystem;
using Draft = ArrangementDraftModel::Draft;

ArrangementSheetModel::ArrangementSheetModel(fs::path set, std::shared_ptr<ArrangementCardStore> store, bool ableSetAddOn,
                                             QThreadPool& pool, QObject* parent)
    : QObject(parent), m_set(std::move(set)), m_store(std::move(store)), m_pool(pool), m_draftModel(ableSetAddOn), m_sheets(m_draftModel)
{
}

// The pending count goes up here and down in the posted step, both on the main thread, so it needs
// no lock. Two jobs under way make it 2, and busy() holds until both are back. `done` receives the
// model as an argument instead of capturing it, since only the posted step knows whether it still
// exists.
template <class Work, class Done>
void ArrangementSheetModel::runOffThread(Work work, Done done)
{
    ++m_pending;
    QPointer<ArrangementSheetModel> self(this);
    detail::startHandedOver(m_pool, [self, work = std::move(work), done = std::move(done)]() mutable {
        auto result = work();
        // The result goes back to the application's thread; a model closed meanwhile is not touched.
        postToThreadOf(QCoreApplication::instance(), [self, done = std::move(done), result = std::move(result)]() mutable {
            // Tested on the thread that owns the model, so it cannot vanish between this check and
            // its use below.
            if (!self) return;
            --self->m_pending;
            done(*self, std::move(result));
        });
    });
}

void ArrangementSheetModel::start()
{
    if (m_started) return;
    m_started = true;
    runOffThread([store = m_store, set = m_set] { return store->load(set); },
                 [](ArrangementSheetModel& model, ArrangementLoad load) { model.applyLoad(std::move(load)); });
}

void ArrangementSheetModel::applyLoad(ArrangementLoad load)
{
    // All fields are in place before the first signal, so a slot never sees a half-applied load.
    m_saved = std::move(load.saved);
    m_loadError = std::move(load.error);
    m_loaded = true;
    m_draftModel.replace(std::move(load.draft), std::move(load.tempo));
    emit changed();
    emit loadFinished();
}

std::string ArrangementSheetModel::errorText() const
{
    return m_loadError.empty() ? "This song has no section map." : m_loadError;
}

bool ArrangementSheetModel::editing() const { return m_loaded && m_draftModel.draft() && m_loadError.empty(); }

bool ArrangementSheetModel::canSave() const
{
    const std::optional<Draft>& draft = m_draftModel.draft();
    // A name of blanks alone counts as no name.
    return m_loaded && m_loadError.empty() && draft && !draft->sections().empty() && !selvy::Text::trimWhitespace(name).empty();
}

bool ArrangementSheetModel::showsNameHint() const { return !canSave() && m_draftModel.draft() && m_loadError.empty(); }

bool ArrangementSheetModel::isUpdate() const
{
    const std::string trimmed = selvy::Text::trimWhitespace(name);
    // Compared in the trimmed form that save() writes, so "Live " finds a saved "Live" and the
    // title reads "Update Live".
    return std::any_of(m_saved.begin(), m_saved.end(), [&](const NamedArrangement& a) { return a.name == trimmed; });
}

std::string ArrangementSheetModel::saveTitle() const
{
    return isUpdate() ? "Update " + selvy::Text::trimWhitespace(name) : "Save arrangement";
}

std::string ArrangementSheetModel::menuTitle() const
{
    return m_saved.empty() ? "Arrangements" : std::to_string(m_saved.size()) + " saved";
}

// ---- arrangement menu and save row ----

void ArrangementSheetModel::pickSongAsBuilt()
{
    name.clear();
    m_draftModel.resetToDefault();
    emit changed();
}

void ArrangementSheetModel::pickSaved(const NamedArrangement& arrangement)
{
    // The draft's map, bar map, song end and guide pads stay as loaded.
    m_draftModel.edit([&](Draft& draft) { draft.setArrangement(arrangement); });
    name = arrangement.name;
    emit changed();
}

void ArrangementSheetModel::save()
{
    if (!m_draftModel.draft() || !canSave()) return;
    NamedArrangement arrangement = m_draftModel.draft()->arrangement();
    arrangement.name = selvy::Text::trimWhitespace(name);
    arrangement.updated.clear();
    runOffThread([store = m_store, set = m_set, arrangement] { return store->save(set, arrangement); },
                 [](ArrangementSheetModel& model, std::optional<std::vector<NamedArrangement>> saved) {
                     if (!saved) {
                         model.m_status = "Could not write the song card.";
                         emit model.changed();
                         return;
                     }
                     // The store hands back the whole list after the write, which replaces the old
                     // one; on failure the old list stays and the sheet remains open.
                     model.m_saved = std::move(*saved);
                     emit model.changed();
                     emit model.savedAndDone();
                 });
}

void ArrangementSheetModel::remove(const std::string& arrangementName)
{
    runOffThread([store = m_store, set = m_set, arrangementName] { return store->remove(set, arrangementName); },
                 [arrangementName](ArrangementSheetModel& model, std::optional<std::vector<NamedArrangement>> saved) {
                     if (!saved) {
                         model.m_status = "Could not update the song card.";
                         emit model.changed();
                         return;
                     }
                     model.m_saved = std::move(*saved);
                     model.m_status = "Deleted " + arrangementName;
                     // Only the arrangement named in the field takes the draft back to the default
                     // with it; deleting another leaves the current edits alone.
                     if (model.name == arrangementName) {
                         model.name.clear();
                         model.m_draftModel.resetToDefault();
                     }
                     emit model.changed();
                 });
}

}  // namespace kestrova
