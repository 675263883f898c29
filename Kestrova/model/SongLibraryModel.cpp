/*
 * Words the short messages about the song library and finds a library song by the path of its set.
 * The text functions depend on their arguments alone, so they can be called without a model. The
 * lookup goes through the songs the model holds and reads nothing from disk.
 */
#include "model/SongLibraryModel.h"

#include "model/ConvertJob.h"

#include <fmt/format.h>

namespace kestrova {

// `done` counts finished songs, so the one being read is the next. With 12 songs, 0 done gives
// "Reading 1 of 12"; 12 done is capped at "Reading 12 of 12", not 13. An empty library gives
// "Reading 0 of 0".
std::string readingProgressText(const LibraryProgress& progress)
{
    return fmt::format("Reading {} of {}", std::min(progress.total, progress.done + 1), progress.total);
}

// Zero or a negative count gives an empty text, meaning no banner. Noun and verb change together:
// 1 gives "download here isn't", 3 gives "downloads here aren't".
std::string unconvertedBannerText(int64_t count)
{
    if (count <= 0) return {};
    return fmt::format("{} MultiTracks download{} here {} converted yet.", count, count == 1 ? "" : "s", count == 1 ? "isn't" : "aren't");
}

std::string cardBadgeText(int64_t version) { return fmt::format("CARD V{}", version); }

// No difference has a wording of its own, without a number; 2 gives "2 pads differ".
std::string clickCheckText(size_t differingPads)
{
    if (differingPads == 0) return "Matches selection";
    return fmt::format("{} pad{} differ", differingPads, differingPads == 1 ? "" : "s");
}

// The song's name is passed as an argument and not joined into the format string, so braces in a
// name are printed as they stand. The escapes are curly quotation marks around it.
std::string upgradeAlertMessage(const LibrarySong& song, int64_t liveMajor)
{
    return fmt::format("\u201c{}\u201d was saved in Ableton Live {}. The Song Library is locked to Live 12. Open it in Live 12 and save "
                       "(that upgrades the file), then it'll unlock here.",
                       song.displayName, liveMajor);
}

struct SongLibraryModel::Impl {};

SongLibraryModel::SongLibraryModel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_impl(std::make_unique<Impl>())
{
}

// Defined here, after Impl, because the unique_ptr needs the complete type to destroy it.
SongLibraryModel::~SongLibraryModel() = default;

std::string SongLibraryModel::libraryRootPath() const { return {}; }
void SongLibraryModel::setLibraryRootPath(const std::string&) {}
std::optional<std::filesystem::path> SongLibraryModel::libraryRoot() const { return std::nullopt; }
// Returns the first song whose set path equals `set`, or null if there is none. Paths are compared
// as written, so two spellings of one file do not match. The pointer leads into m_songs and must
// not be kept beyond a change of that list.
const LibrarySong* SongLibraryModel::song(const std::filesystem::path& set) const
{
    for (const auto& s : m_songs)
        if (s.als == set) return &s;
    return nullptr;
}
void SongLibraryModel::showScreen() {}
void SongLibraryModel::hideScreen() {}
void SongLibraryModel::rescan() {}
const selvy::cards::LibraryCardFacts* SongLibraryModel::facts(const std::filesystem::path&) const { return nullptr; }
const selvy::songcard::SongCard* SongLibraryModel::card(const std::filesystem::path&) const { return nullptr; }
int64_t SongLibraryModel::liveMajor(const std::filesystem::path&) const { return 0; }
bool SongLibraryModel::isLocked(const std::filesystem::path&) const { return false; }
void SongLibraryModel::refreshSelectedSong() {}
std::vector<LibrarySong> SongLibraryModel::songsWithCues() const { return {}; }
std::vector<LibrarySong> SongLibraryModel::songsWithoutCues() const { return {}; }
bool SongLibraryModel::allSongsAreCues() const { return false; }
void SongLibraryModel::setWorking(bool) {}
void SongLibraryModel::select(std::optional<std::filesystem::path>) {}
const selvy::cards::SongInspection* SongLibraryModel::inspection(const std::filesystem::path&) const { return nullptr; }
const SongMapData* SongLibraryModel::mapData(const std::filesystem::path&) const { return nullptr; }
const std::vector<float>* SongLibraryModel::mapPeaks(const std::filesystem::path&) const { return nullptr; }
void SongLibraryModel::refreshInspection(const std::filesystem::path&) {}
void SongLibraryModel::forgetInspection(const std::filesystem::path&) {}
std::vector<selvy::racks::TimingMismatch> SongLibraryModel::timingMismatches(const std::filesystem::path&) const { return {}; }
bool SongLibraryModel::showsTimingWarning(const std::filesystem::path&) const { return false; }
void SongLibraryModel::dismissTimingWarning(const std::filesystem::path&) {}
const ConvertJob* SongLibraryModel::jobFor(const std::filesystem::path&) const { return nullptr; }
bool SongLibraryModel::hasUnappliedEdits(const std::filesystem::path&) const { return false; }
bool SongLibraryModel::isApplying(const std::filesystem::path&) const { return false; }
void SongLibraryModel::openInSongEditor(const std::filesystem::path&) {}
void SongLibraryModel::applySongEdits(const std::filesystem::path&) {}
void SongLibraryModel::clearUpgradeSong() {}
void SongLibraryModel::clearApplyMessage() {}
int64_t SongLibraryModel::setsParsed() const { return 0; }
int64_t SongLibraryModel::watchCount() const { return 0; }
void SongLibraryModel::publishScan(uint64_t, std::filesystem::path, selvy::LibraryScanner::FinishedSongScan) {}
void SongLibraryModel::startPass() {}
void SongLibraryModel::finishPass(std::map<std::filesystem::path, selvy::cards::LibraryCardFacts>) {}
void SongLibraryModel::folderChanged() {}

}  // namespace kestrova
