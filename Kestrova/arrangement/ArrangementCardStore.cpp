/*
 * Reads and rewrites the arrangements kept on a set's song card. Loading takes no lock and gathers
 * the draft, the saved arrangements and the tempo map into one result. Saving and removing hold
 * the set's lock while they change the card and read its list back. The locks sit in one map
 * shared by every store, and the environment is asked for anew in each call, on the calling
 * thread.
 */
#include "arrangement/ArrangementCardStore.h"

#include "arrange/SongReaders.h"
#include "songcard/SongCardFile.h"

#include <map>
#include <mutex>

namespace kestrova {

namespace {

namespace fs = std::filesystem;

/// One lock per song set (a set has one card), for the life of the process: each write reads,
/// changes and writes the whole card, so two writes of one card must not overlap or the first
/// change is lost.
std::shared_ptr<std::mutex> cardLock(const fs::path& set)
{
    // Guards the map alone. The path is resolved before it is taken, so slow file system work on
    // one set does not hold up callers for another.
    static std::mutex registryLock;
    static std::map<fs::path, std::shared_ptr<std::mutex>> locks;
    std::error_code error;
    // Different spellings of one set must give one key, or two writers would hold different locks.
    // If resolving fails, the path is tidied as text only: "/a/b/../c" becomes "/a/c".
    fs::path key = fs::weakly_canonical(set, error);
    if (error) key = set.lexically_normal();
    const std::lock_guard guard(registryLock);
    std::shared_ptr<std::mutex>& lock = locks[key];
    if (!lock) lock = std::make_shared<std::mutex>();
    return lock;
}

class SongCardStore final : public ArrangementCardStore {
public:
    explicit SongCardStore(std::function<selvy::Environment()> environment) : m_environment(std::move(environment)) {}

    ArrangementLoad load(const fs::path& set) override
    {
        ArrangementLoad result;
        const selvy::Environment environment = m_environment();
        const std::optional<selvy::songcard::SongCard> card = selvy::songcard::readSongCard(set, environment);
        // Must come before the card is dereferenced below: a missing card has to be reported here
        // as a problem.
        if (const std::optional<std::string> problem = selvy::arrange::arrangeableCardProblem(card)) {
            result.error = *problem;
            return result;
        }
        result.draft = selvy::arrange::ArrangementDraft::load(set, "", environment);
        result.saved = card->arrangements;
        result.tempo = selvy::TempoMap::fromSetFile(set, selvy::TempoMap::fallbackBPM);
        return result;
    }

    std::optional<std::vector<selvy::songcard::NamedArrangement>> save(const fs::path& set,
                                                                      const selvy::songcard::NamedArrangement& arrangement) override
    {
        const std::shared_ptr<std::mutex> lock = lockFor(set);
        const std::lock_guard guard(*lock);
        const selvy::Environment environment = m_environment();
        if (!selvy::songcard::saveArrangementToCard(set, arrangement, environment)) return std::nullopt;
        // Read back under the same lock, so no other write through these stores can slip in
        // between.
        return selvy::songcard::savedArrangements(set, environment);
    }

    std::optional<std::vector<selvy::songcard::NamedArrangement>> remove(const fs::path& set, const std::string& name) override
    {
        const std::shared_ptr<std::mutex> lock = lockFor(set);
        const std::lock_guard guard(*lock);
        const selvy::Environment environment = m_environment();
        if (!selvy::songcard::removeArrangementFromCard(set, name, environment)) return std::nullopt;
        return selvy::songcard::savedArrangements(set, environment);
    }

private:
    static std::shared_ptr<std::mutex> lockFor(const fs::path& set) { return cardLock(set); }

    std::function<selvy::Environment()> m_environment;
};

}  // namespace

std::shared_ptr<ArrangementCardStore> songCardStore(selvy::Environment environment)
{
    return std::make_shared<SongCardStore>([environment = std::move(environment)] { return environment; });
}

std::shared_ptr<ArrangementCardStore> songCardStore(std::function<selvy::Environment()> environment)
{
    return std::make_shared<SongCardStore>(std::move(environment));
}

}  // namespace kestrova
