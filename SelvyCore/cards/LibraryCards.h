#pragma once

#include "foundation/FolderListing.h"
#include "liveset/SetTracks.h"
#include "racks/ClickRack.h"
#include "songcard/SongCard.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace selvy {
struct Environment;
class GuidePackIndex;
class UserDefaults;
}  // namespace selvy

/// What the Song Library knows of a finished song from its card alone: the card, whether it is
/// current, how the guide and click sound, the Live that saved it, whether its locators still
/// need names and how many cue recordings of the chosen voice it lacks. A song with a current
/// card is judged without opening its set; only a stale or missing card is rebuilt from the
/// set, and only when asked. Safe on any thread.
namespace selvy::cards {

/// The oldest card version the library trusts without rebuilding.
inline constexpr int64_t kLibraryFreshCardVersion = 6;

/// One song's facts as the library lists them.
struct LibraryCardFacts {
    std::optional<songcard::SongCard> card;  ///< the current card, else any card found
    bool cardCurrent = false;                ///< version 6 or later and not older than the set
    bool cardRebuilt = false;                ///< rebuilt from the set by this read
    bool setParsed = false;                  ///< this read opened the set to rebuild the card
    liveset::GuideLaneKind guide = liveset::GuideLaneKind::none;
    racks::ClickLaneKind click = racks::ClickLaneKind::none;
    bool cues = false;                       ///< the guide runs on AbleSet's Cues plugin
    bool locatorsUnnamed = false;            ///< only a card newer than version 13 can tell
    std::optional<int64_t> missingCueFiles;  ///< none without a voice and a guide pack
    int64_t liveMajor = 0;                   ///< 0 when unknown
    bool locked = false;
    /// Why the set cannot be read as a Live set, naming it (`setFileProblem`); only looked for
    /// when the read asks (`LibraryCardRead::checkSet`), or found by a rebuild that failed.
    std::optional<std::string> setProblem;
    bool hasBackup = false;                  ///< a file sits at the set's path + ".bak"
};

/// How the library reads a song's card.
struct LibraryCardRead {
    /// Rebuild a missing or stale card from the set and write it (the song's voice and guide
    /// switches kept; on, with no voice, without any card).
    bool refreshCards = false;
    std::string stamp;                 ///< the `updated` value of rebuilt cards
    std::string guideVoice;            ///< the voice whose missing recordings are counted
    const GuidePackIndex* pack = nullptr;
    /// Read the start of every set, current card or not, so that a set Live cannot open is named
    /// (`LibraryCardFacts::setProblem`) rather than judged by its card alone.
    bool checkSet = false;
    /// The listings of the sets' folders made by the scan this read follows: a read that writes
    /// nothing finds a card beside its set from them, without looking in that folder again.
    const FolderListing::KeptListings* listed = nullptr;
};

/// The facts of the song whose set is `setFile`. A card that cannot be read counts as none;
/// without a card (and without a rebuild) every fact keeps its default.
LibraryCardFacts readLibraryCardFacts(const std::filesystem::path& setFile, const LibraryCardRead& read,
                                      const Environment& environment);

/// The facts a card gives (guide and click kind, cues state, unnamed locators, Live major,
/// lock); the card's freshness and the missing recordings are the caller's.
LibraryCardFacts cardFacts(const std::optional<songcard::SongCard>& card);

}  // namespace selvy::cards
