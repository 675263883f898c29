/*
 * Carries out on disk the steps a library batch runs on one Live set at a time: converting its
 * guide, matching it to the current sounds, rebuilding or reading its card, backing up and
 * restoring. The rewriting itself is left to the cards and songcard functions; what is added here
 * is their inputs, above all guide-pack indexes and template lanes kept between songs and read
 * again when file dates change. LazyLibraryOps stands in front and forwards to that worker,
 * building it at the first call, because the user library's folder may have to be looked up before
 * it is copied into the worker.
 */
#include "batch/LibraryBatchRunner.h"

#include "cards/LibraryCards.h"
#include "cards/SetFacts.h"
#include "cards/SongCardRebuild.h"
#include "cards/SongUpdates.h"
#include "foundation/Environment.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/SetHeader.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "songbuild/TemplateLanes.h"
#include "songcard/SongCardFile.h"
#include "songcard/detail/CueRecordings.h"

#include <chrono>
#include <map>
#include <exception>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

// Both caches live as long as the object, so a run over many songs pays for each pack and template
// once. The steps pass raw pointers into these caches, which must not be kept beyond the step: a
// later step may replace an entry and free what it held.
class DiskLibraryOps final : public LibraryCoreOps {
public:
    explicit DiskLibraryOps(const selvy::Environment& environment) : m_environment(environment) {}

    // Answers 0 when the version is not known: no such file, no creator in the header, or a
    // creator that yields no major version. A card whose liveMajor is 0 counts as no answer, so
    // the header is still asked.
    int64_t savedByLiveMajor(const fs::path& set) override
    {
        // A current card tells without opening the set; otherwise the set's header does,
        // which is read from its first kilobytes.
        if (const auto card = selvy::songcard::readSongCardWithDate(set, 0, m_environment); card && card->liveMajor != 0)
            return card->liveMajor;
        // The error_code form makes a missing or unreachable set answer 0 instead of throwing.
        std::error_code ec;
        if (!fs::is_regular_file(set, ec)) return 0;
        const selvy::SetHeader header = selvy::readSetHeader(set);
        const auto creator = header.creator();
        if (!creator) return 0;
        return selvy::cards::liveMajorOfCreator(*creator).value_or(0);
    }

    // Every step's rewrite holds an existing backup to the set it read before it writes, so
    // the set is not read here once more for that.
    void backUp(const fs::path& set) override { (void)selvy::SongBackup::ensurePresent(set); }

    selvy::cards::CueRecordingReport convertToCues(const fs::path& set, const selvy::cards::AbleSetCuesLanes& conversion) override
    {
        // The caller's conversion is const and serves the whole run, so the shared sources are put
        // into a copy made for this song.
        selvy::cards::AbleSetCuesLanes own = conversion;
        own.sources = sources(conversion.templateSet, conversion.guidePack);
        return selvy::cards::rebuildGuideLanes(set, own, m_environment);
    }

    void convertToDrumRack(const fs::path& set, const selvy::cards::DrumRackLanes& conversion) override
    {
        selvy::cards::DrumRackLanes own = conversion;
        own.sources = sources(conversion.templateSet, conversion.guidePack);
        selvy::cards::rebuildLoopAndJumpGuides(set, own, m_environment);
    }

    // Reports a failed match in the step instead of throwing, with the exception's text in
    // `failure`. Only the match itself is guarded: an exception while the inputs are gathered
    // still reaches the caller.
    ConsistentStep makeConsistent(const fs::path& set, const ConsistentInputs& inputs) override
    {
        ConsistentStep step;
        selvy::cards::SoundMatch match;
        match.family = inputs.voice;
        match.cueOrder = inputs.guidePadOrder;
        match.clickPadFamilies = inputs.clickPadFamilies;
        match.clickPitches = inputs.clickPitches;
        match.clickPadMutes = inputs.sixteenthPads;
        match.guideSamples = indexed(selvy::GuidePack::appFolder(m_environment.userLibrary) / "Guide Samples");
        // Null here means either that no pack was chosen or that the chosen one could not be
        // indexed.
        match.cuePack = inputs.guidePack ? indexed(*inputs.guidePack) : nullptr;
        match.templateLanes = templateLanes(selvy::MultiTracksImporter::tracksTemplateURL());
        selvy::cards::CardInputs card;
        card.voice = inputs.voice;
        card.updated = inputs.updated;
        try {
            // Filled by the match and moved into the step only after it returned, so a match that
            // throws halfway never passes on a half-filled card.
            selvy::songcard::SongCard made;
            (void)selvy::cards::matchSongToSounds(set, match, card, m_environment, made);
            step.card = std::move(made);
        } catch (const std::exception& error) {
            // Nothing was written; the card on disk still describes the set.
            step.failure = error.what();
            step.card = selvy::songcard::readSongCard(set, m_environment);
        }
        return step;
    }

    // Builds the card from the set as it is now and stores it. When no card can be made from the
    // set, nothing is stored and the result is none.
    std::optional<selvy::songcard::SongCard> refreshCard(const fs::path& set, const std::string& fallbackVoice,
                                                         const std::string& updated) override
    {
        selvy::cards::CardInputs inputs;
        inputs.updated = updated;
        // The stored card keeps its voice and switches; only a song without one takes the
        // run's voice.
        if (!selvy::songcard::readSongCard(set, m_environment)) inputs.voice = fallbackVoice;
        const auto made = selvy::cards::songCardFromSet(set, inputs, m_environment.settings());
        if (!made) return std::nullopt;
        return selvy::cards::storeRebuiltCard(made, set, m_environment);
    }

    selvy::SongBackup::RestoreReport restore(const fs::path& set) override { return selvy::SongBackup::restore(set); }

    std::optional<std::string> setProblem(const fs::path& set) override { return selvy::setFileProblem(set); }

    std::optional<selvy::songcard::SongCard> currentCard(const fs::path& set) override
    {
        selvy::cards::LibraryCardRead read;
        read.refreshCards = true;
        read.stamp = selvy::songcard::cardTimestamp(std::chrono::system_clock::now());
        return selvy::cards::readLibraryCardFacts(set, read, m_environment).card;
    }

    // Rebuilds the rack first and installs the recordings second. The number returned is the rack
    // rebuild's own; installing recordings does not change it. Without a pack, a voice or a
    // readable index, the recordings are left alone and the rack's result still stands.
    int rematchInstruments(const fs::path& set, const ConsistentInputs& inputs) override
    {
        const int refreshed = selvy::cards::rebuildGuideRack(set, inputs.voice, inputs.guidePadOrder, inputs.clickPadFamilies,
                                                             inputs.clickPitches, inputs.sixteenthPads, m_environment);
        // The recordings follow only a rack that was rebuilt: a failed rebuild threw above.
        if (inputs.guidePack && !inputs.voice.empty())
            if (const selvy::GuidePackIndex* pack = indexed(*inputs.guidePack))
                selvy::songcard::detail::installCustomCuesForSet(set, inputs.voice, *pack);
        return refreshed;
    }

private:
    /// What the songs of a conversion share, read once.
    selvy::cards::ConversionSources sources(const fs::path& templateSet, const std::optional<fs::path>& guidePack)
    {
        selvy::cards::ConversionSources out;
        out.templateLanes = templateLanes(templateSet);
        out.guidePack = guidePack ? indexed(*guidePack) : nullptr;
        out.guideSamples = indexed(selvy::GuidePack::appFolder(m_environment.userLibrary) / "Guide Samples");
        return out;
    }

    /// The template's control lanes, read once (again only when the file changed); null when
    /// it cannot be read, and the rewrite then reads it itself and reports why.
    const selvy::songbuild::TemplateLanes* templateLanes(const fs::path& templateSet)
    {
        // The date is taken before the load, so a template saved while it is being read differs
        // from the stored date and is loaded again next time.
        std::error_code error;
        const fs::file_time_type date = fs::last_write_time(templateSet, error);
        auto& entry = m_templates[templateSet];
        if (!entry.lanes || error || entry.date != date) {
            try {
                entry = {selvy::songbuild::TemplateLanes::load(templateSet), date};
            } catch (const std::exception&) {
                // Clearing the entry drops lanes of an earlier version, so a template that has
                // become unreadable is not served from the cache, and the next call tries again.
                entry = {};
            }
        }
        return entry.lanes.get();
    }

    /// A guide pack indexed once for many songs, again when a file was added, removed or
    /// renamed in it since (its folders' dates tell); null when it cannot be read.
    const selvy::GuidePackIndex* indexed(const fs::path& root)
    {
        auto found = m_packs.find(root);
        if (found == m_packs.end() || !unchanged(found->second.folders)) {
            // Braces evaluate left to right, so the dates are taken before the index is built. A
            // file added during the build then shows as a change at the next call; the other order
            // could hide it.
            PackEntry entry{folderDates(root), selvy::GuidePackIndex::build(root)};
            found = m_packs.insert_or_assign(root, std::move(entry)).first;
        }
        // A pack that could not be indexed is remembered too: while its folder dates hold, the
        // answer stays null without another build.
        return found->second.index ? &*found->second.index : nullptr;
    }

    using FolderDates = std::vector<std::pair<fs::path, fs::file_time_type>>;

    // Lists the root and the folders below it with their dates. If the root's date cannot be read,
    // the list holds the root alone, which `unchanged` rejects as long as the read fails, so a
    // pack folder that appears later is found. Linked folders are left out, as the iterator does
    // not walk into them by default.
    static FolderDates folderDates(const fs::path& root)
    {
        FolderDates dates;
        std::error_code error;
        dates.emplace_back(root, fs::last_write_time(root, error));
        if (error) return dates;
        for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
            if (it->is_directory(error) && !it->is_symlink(error)) dates.emplace_back(it->path(), fs::last_write_time(it->path(), error));
        return dates;
    }

    // A folder that is gone or unreadable counts as changed. New subfolders need no search of
    // their own: creating one alters the date of its parent, which is in the list.
    static bool unchanged(const FolderDates& dates)
    {
        for (const auto& [folder, date] : dates) {
            std::error_code error;
            if (fs::last_write_time(folder, error) != date || error) return false;
        }
        return true;
    }

    // A copy, so changes to the caller's environment after construction do not reach the steps.
    selvy::Environment m_environment;
    struct PackEntry {
        FolderDates folders;
        std::optional<selvy::GuidePackIndex> index;
    };
    std::map<fs::path, PackEntry> m_packs;
    // `date` is the file's date just before `lanes` was loaded; the lanes are used only while the
    // two still match.
    struct TemplateEntry {
        std::shared_ptr<const selvy::songbuild::TemplateLanes> lanes;
        fs::file_time_type date;
    };
    std::map<fs::path, TemplateEntry> m_templates;
};

}  // namespace

std::unique_ptr<LibraryCoreOps> coreLibraryOps(const selvy::Environment& environment)
{
    return std::make_unique<DiskLibraryOps>(environment);
}

LazyLibraryOps::LazyLibraryOps(selvy::Environment environment, std::function<fs::path()> findUserLibrary)
    : m_environment(std::move(environment)), m_findUserLibrary(std::move(findUserLibrary))
{
}

LazyLibraryOps::~LazyLibraryOps() = default;

// If the lookup or the construction throws, call_once leaves the flag unset and the next call
// tries again. A user library already set is kept and no lookup is made.
LibraryCoreOps& LazyLibraryOps::ops()
{
    // A run's worker and a sheet's worker may both be first: the lookup happens once.
    std::call_once(m_made, [this] {
        // Must come before the worker is built, since the worker copies the environment.
        if (m_environment.userLibrary.empty() && m_findUserLibrary) m_environment.userLibrary = m_findUserLibrary();
        m_ops = coreLibraryOps(m_environment);
    });
    return *m_ops;
}

const selvy::Environment& LazyLibraryOps::environment()
{
    // Called for its effect: without it the environment could be returned with its user library
    // still empty.
    ops();
    return m_environment;
}

// This and the forwards below each go through ops(), so whichever is called first makes the
// worker.
int64_t LazyLibraryOps::savedByLiveMajor(const fs::path& set) { return ops().savedByLiveMajor(set); }
void LazyLibraryOps::backUp(const fs::path& set) { ops().backUp(set); }
selvy::cards::CueRecordingReport LazyLibraryOps::convertToCues(const fs::path& set, const selvy::cards::AbleSetCuesLanes& conversion)
{
    return ops().convertToCues(set, conversion);
}
void LazyLibraryOps::convertToDrumRack(const fs::path& set, const selvy::cards::DrumRackLanes& conversion)
{
    ops().convertToDrumRack(set, conversion);
}
ConsistentStep LazyLibraryOps::makeConsistent(const fs::path& set, const ConsistentInputs& inputs) { return ops().makeConsistent(set, inputs); }
std::optional<selvy::songcard::SongCard> LazyLibraryOps::refreshCard(const fs::path& set, const std::string& fallbackVoice,
                                                                     const std::string& updated)
{
    return ops().refreshCard(set, fallbackVoice, updated);
}
selvy::SongBackup::RestoreReport LazyLibraryOps::restore(const fs::path& set) { return ops().restore(set); }
std::optional<std::string> LazyLibraryOps::setProblem(const fs::path& set) { return ops().setProblem(set); }
std::optional<selvy::songcard::SongCard> LazyLibraryOps::currentCard(const fs::path& set) { return ops().currentCard(set); }
int LazyLibraryOps::rematchInstruments(const fs::path& set, const ConsistentInputs& inputs) { return ops().rematchInstruments(set, inputs); }

}  // namespace kestrova
