// The Song Library's timing warning: what a song's name says that its set does not play.
#include "model/SongLibraryModel.h"

#include "model/SongChoicesService.h"

namespace kestrova {

namespace fs = std::filesystem;

// ---- Timing warning -----------------------------------------------------------------------

std::vector<selvy::racks::TimingMismatch> SongLibraryModel::timingMismatches(const fs::path& set) const
{
    // The card holds the tempo and meter read from the set, the listed song holds the name on
    // display. The comparison needs both, so a set missing from either gives no mismatches and
    // therefore no warning.
    const selvy::songcard::SongCard* found = card(set);
    const LibrarySong* listed = song(set);
    if (!found || !listed) return {};
    selvy::racks::CardTiming timing{found->version, std::nullopt, std::nullopt};
    // An empty meter or a tempo of 0 or less stays nullopt, so it is passed on as unknown and not
    // as a value to compare.
    if (!found->alsTimeSig.empty()) timing.alsTimeSig = found->alsTimeSig;
    if (found->alsTempo > 0) timing.alsTempo = found->alsTempo;
    return selvy::racks::timingMismatches(timing, listed->displayName);
}

bool SongLibraryModel::showsTimingWarning(const fs::path& set) const
{
    const auto mismatches = timingMismatches(set);
    if (mismatches.empty()) return false;
    if (!m_services.songChoices) return true;
    const auto& dismissed = m_services.songChoices->timingWarningDismissed();
    const auto found = dismissed.find(set.string());
    // A dismissal holds for the mismatches it was made for. Once the name or the set's timing
    // changes the signature, the stored one no longer matches and the warning returns.
    return found == dismissed.end() || found->second != selvy::cards::timingWarningSignature(mismatches);
}

void SongLibraryModel::dismissTimingWarning(const fs::path& set)
{
    const auto mismatches = timingMismatches(set);
    if (mismatches.empty() || !m_services.songChoices) return;
    // The setter replaces the whole map, so the dismissals of the other sets are copied and handed
    // back with this one.
    std::map<std::string, std::string> dismissed = m_services.songChoices->timingWarningDismissed();
    dismissed[set.string()] = selvy::cards::timingWarningSignature(mismatches);
    m_services.songChoices->setTimingWarningDismissed(std::move(dismissed));
}

}  // namespace kestrova
