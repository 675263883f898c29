/*
 * Keeps the Cue Library's state and turns each edit into file work followed by a fresh look at the
 * disk. An action copies what it needs out of the model, runs through onWorker, and its result
 * comes back to the model's thread, where the state changes and `changed` is emitted. start lists
 * the families and settles both choices before the first reload. Later edits go through
 * runFileWork, whose success step reloads or, for a new family, lists and selects, so the rows are
 * read anew rather than patched in memory.
 */
#include "SelvyUI/CueLibraryModel.h"

#include "SelvyUI/FamNode.h"
#include "foundation/HandedOver.h"
#include "packs/FamilyAliases.h"
#include "packs/FamilyRecordings.h"
#include "packs/GuideFamilies.h"
#include "packs/GuidePack.h"

#include <QPointer>
#include <QThreadPool>

#include <algorithm>

namespace selvy::ui {

namespace fs = std::filesystem;
using CueLibrarySheet::MatchRow;
using CueLibrarySheet::Recording;

CueLibraryModel::CueLibraryModel(Places places, std::string initialFamily, std::optional<std::string> initialCompare, QThreadPool* worker,
                                 CueLibraryPlayer* player, QObject* parent)
    : QObject(parent),
      m_places(std::move(places)),
      m_initialFamily(std::move(initialFamily)),
      m_initialCompare(std::move(initialCompare)),
      m_worker(worker),
      m_player(player),
      m_tab(m_initialCompare ? Tab::otherFamily : Tab::cues)
{
}

// `work` must not touch the model, which may change or go away while it runs; callers therefore
// capture values. `then` may use the model, since it runs on the model's thread.
template <class Work, class Then>
void CueLibraryModel::onWorker(Work work, Then then)
{
    // Without a pool both steps are over before this call returns, so a caller has to set its own
    // state, such as `m_loading`, before calling.
    if (!m_worker) {
        then(work());
        return;
    }
    // `then` usually captures the bare model pointer, so it may run only while this guard still
    // holds; a result for a destroyed model is dropped.
    QPointer<CueLibraryModel> guard(this);
    selvy::startHandedOver(*m_worker, [guard, work = std::move(work), then = std::move(then)]() mutable {
        auto result = work();
        QMetaObject::invokeMethod(
            guard.data(),
            selvy::HandedOver([guard, then = std::move(then), result = std::move(result)]() mutable {
                if (guard) then(std::move(result));
            }),
            Qt::QueuedConnection);
    });
}

void CueLibraryModel::setTab(Tab tab)
{
    m_tab = tab;
    emit changed();
}

std::optional<std::string> CueLibraryModel::currentFamily() const
{
    if (m_selectedFamily.empty()) return std::nullopt;
    return m_selectedFamily;
}

std::vector<std::string> CueLibraryModel::compareChoices() const
{
    std::vector<std::string> choices;
    for (const std::string& family : m_families)
        if (family != m_selectedFamily) choices.push_back(family);
    return choices;
}


void CueLibraryModel::listFamilies(std::function<void(std::vector<std::string>)> then)
{
    const fs::path userLibrary = m_places.userLibrary;
    onWorker([userLibrary] { return GuidePack::installedFamilies(userLibrary); }, std::move(then));
}

void CueLibraryModel::start()
{
    listFamilies([this](std::vector<std::string> families) {
        m_families = std::move(families);
        const auto listed = [this](const std::string& family) {
            return !family.empty() && std::find(m_families.begin(), m_families.end(), family) != m_families.end();
        };
        // The first installed candidate wins: the family already selected, then the initial one,
        // then the first listed. With Alto and Bass listed and Tenor as the initial family, Alto
        // is selected.
        if (!listed(m_selectedFamily)) {
            if (listed(m_initialFamily))
                m_selectedFamily = m_initialFamily;
            else
                m_selectedFamily = m_families.empty() ? std::string() : m_families.front();
        }
        // The compare family must be listed and differ from the selected one. Otherwise it is
        // chosen again, the initial one first; with a single family installed it stays empty.
        if (!listed(m_compareFamily) || m_compareFamily == m_selectedFamily) {
            m_compareFamily.clear();
            if (m_initialCompare && *m_initialCompare != m_selectedFamily && listed(*m_initialCompare)) m_compareFamily = *m_initialCompare;
            if (m_compareFamily.empty() && !compareChoices().empty()) m_compareFamily = compareChoices().front();
        }
        emit changed();
        reload();
    });
}

void CueLibraryModel::reload()
{
    // Two quick changes may start loads 5 and 6. If 5 lands last it no longer equals
    // `m_generation` and is dropped, and `m_loading` is cleared by 6 alone.
    const uint64_t generation = ++m_generation;
    m_loading = true;
    emit changed();
    const fs::path userLibrary = m_places.userLibrary;
    // Finding the system folder looks at the disk (and may move a legacy one): on the worker too.
    onWorker([packRoot = m_places.packRoot, userLibrary, family = m_selectedFamily, compare = m_compareFamily] {
        const fs::path root = packRoot ? *packRoot : GuidePack::guideSamplesFolderURL(userLibrary);
        return CueLibrarySheet::loadFamily(root, family, compare, userLibrary);
    },
             [this, generation](CueLibrarySheet::Loaded loaded) {
                 // A load of a family left behind since never replaces a newer one.
                 if (generation != m_generation) return;
                 m_loaded = std::move(loaded);
                 m_loading = false;
                 emit changed();
                 emit reloaded();
             });
}

void CueLibraryModel::refreshFamilies(const std::string& name)
{
    // The new list has to be in place before selectFamily runs, because the compare choices are
    // taken from it. If `name` is already selected, only the list changes and nothing is reloaded.
    listFamilies([this, name](std::vector<std::string> families) {
        m_families = std::move(families);
        emit changed();
        selectFamily(name);
    });
}

void CueLibraryModel::selectFamily(const std::string& family)
{
    if (family == m_selectedFamily) return;
    m_selectedFamily = family;
    // Selecting the family now compared with would line it up against itself, so the first
    // remaining choice takes its place.
    if (m_compareFamily == m_selectedFamily) {
        const std::vector<std::string> choices = compareChoices();
        m_compareFamily = choices.empty() ? std::string() : choices.front();
    }
    emit changed();
    reload();
}

void CueLibraryModel::chooseCompareFamily(const std::string& family)
{
    if (family == m_compareFamily) return;
    m_compareFamily = family;
    emit changed();
    reload();
}

void CueLibraryModel::runFileWork(std::function<void()> work, std::string lead, std::function<void()> then)
{
    // An exception cannot cross to the model's thread by itself, so it travels as a text; none
    // means success. Only std::exception and types derived from it are caught, so `work` must
    // throw nothing else. After a failure `then` is skipped, and with it the reload.
    onWorker(
        [work = std::move(work)]() -> std::optional<std::string> {
            try {
                work();
                return std::nullopt;
            } catch (const std::exception& e) {
                return std::string(e.what());
            }
        },
        [this, lead = std::move(lead), then = std::move(then)](std::optional<std::string> failure) {
            if (failure) {
                m_cueError = lead + *failure;
                emit changed();
                return;
            }
            then();
        });
}

void CueLibraryModel::setAlias(const std::string& cue, const std::optional<std::string>& alias)
{
    runFileWork([family = m_selectedFamily, cue, alias, userLibrary = m_places.userLibrary] { GuidePack::setAlias(family, cue, alias, userLibrary); },
                "", [this] { reload(); });
}

void CueLibraryModel::acceptSuggestions()
{
    // The pairs are copied before the work starts, so a reload in between cannot change them.
    // Reading `*row.suggestion` relies on suggestedRows giving only rows that have one.
    std::vector<std::pair<std::string, std::string>> answers;
    for (const MatchRow& row : CueLibrarySheet::suggestedRows(m_loaded.rows)) answers.emplace_back(row.key, *row.suggestion);
    runFileWork(
        [family = m_selectedFamily, answers = std::move(answers), userLibrary = m_places.userLibrary] {
            for (const auto& [cue, alias] : answers) GuidePack::setAlias(family, cue, alias, userLibrary);
        },
        "", [this] { reload(); });
}

void CueLibraryModel::newFamily(const std::string& name)
{
    m_cueError.reset();
    emit changed();
    // The work returns no value, so the name createFamily settled on reaches the success step
    // through this shared string. That name, not the typed one, is then selected.
    auto made = std::make_shared<std::string>();
    runFileWork([made, name, userLibrary = m_places.userLibrary] { *made = GuidePack::createFamily(name, userLibrary); },
                "Couldn't create the family: ", [this, made] { refreshFamilies(*made); });
}

bool CueLibraryModel::canAddRecording()
{
    if (currentFamily()) return true;
    m_cueError = "No cue folder for " + familyDisplayName(m_selectedFamily) + " yet.";
    emit changed();
    return false;
}

void CueLibraryModel::addRecording(const fs::path& file, const std::string& cue)
{
    if (!canAddRecording()) return;
    // The preview ends first, as the file it plays may be the one this import replaces.
    stopPreview();
    m_cueError.reset();
    emit changed();
    runFileWork([file, cue, family = m_selectedFamily, userLibrary = m_places.userLibrary] { GuidePack::importSample(file, cue, family, userLibrary); },
                "Couldn't add the recording: ", [this] { reload(); });
}

void CueLibraryModel::replaceRecording(const fs::path& stored, const fs::path& file)
{
    stopPreview();
    m_cueError.reset();
    emit changed();
    runFileWork([stored, file] { GuidePack::replaceImportedSample(stored, file); }, "Couldn't replace the recording: ", [this] { reload(); });
}

void CueLibraryModel::requestDelete(const Recording& recording)
{
    m_cueToDelete = recording;
    emit changed();
}

void CueLibraryModel::confirmDelete()
{
    if (!m_cueToDelete) return;
    stopPreview();
    // The path is copied before the reset destroys the recording that holds it. Clearing the
    // pending deletion here also makes a second confirm do nothing.
    const fs::path file = m_cueToDelete->url;
    m_cueToDelete.reset();
    emit changed();
    // A failed removal is not reported: the reload shows the file if it is still there.
    runFileWork([file] { GuidePack::deleteImportedSample(file); }, "", [this] { reload(); });
}

void CueLibraryModel::cancelDelete()
{
    m_cueToDelete.reset();
    emit changed();
}

void CueLibraryModel::listen(const std::optional<fs::path>& file)
{
    if (!file) return;
    if (m_player) m_player->play(*file, 0, listenSeconds);
    m_playing = file;
    emit changed();
}

void CueLibraryModel::finish() { stopPreview(); }

void CueLibraryModel::stopPreview()
{
    if (m_player) m_player->stop();
}

}  // namespace selvy::ui
