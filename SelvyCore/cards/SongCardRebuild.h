#pragma once

#include "foundation/Environment.h"
#include "songcard/SongCard.h"
#include "cues/GuideFingerprints.h"
#include "liveset/TempoMap.h"
#include "liveset/OpenSet.h"
#include "liveset/TimedName.h"
#include "foundation/NamedFile.h"

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvy {
class GuidePackIndex;
class UserDefaults;
}

/// Rebuilding a song's card from its saved set. A card is never patched key by key: after
/// every build or rewrite of a song its card is read afresh from the set, with the few values
/// only the caller or the stored card know (voice, guide switches, source, tags, colour,
/// saved arrangements) merged in.
namespace selvy::cards {

/// The card values only the user chooses. What is left at its default keeps the stored
/// card's value.
struct CardChoices {
    std::string voice{};                ///< the guide voice; "" keeps the stored one
    std::optional<bool> loopGuide{};    ///< none keeps the stored switch (true without a card)
    std::optional<bool> jumpGuide{};
    std::optional<std::vector<std::string>> tags{};
    std::optional<bool> tagsInTitle{};
};

/// What the caller knows of the song besides its set: the user's choices, and where the song
/// was built from and when. What is left at its default keeps the stored card's value
/// (`updated` excepted: it is always taken as given).
struct CardInputs : CardChoices {
    std::string updated;              ///< the time stamp to store, as given
    std::string source;               ///< the name of the folder the song was built from
    std::string sourceSig;            ///< `sourceSignature` of that folder
    /// The guide fingerprints the caller made already (a build, of the stem it analysed);
    /// none: the guide stem is analysed afresh.
    std::shared_ptr<const cues::GuideFingerprints> guideFingerprints;
    /// The User Library's guide samples, indexed once for many songs; none: indexed here.
    const GuidePackIndex* guideSamples = nullptr;
    /// Cue scores the caller knows still hold (a rewrite that left the guide stem and the
    /// cues' beats alone), with the guide family that heard them. Taken when the card's family
    /// comes out the same and every named cue of the set was heard; otherwise the stem is heard.
    struct HeardCues {
        std::string family;
        std::set<std::string> heard;          ///< `cueConfirmationKey` of every named cue that was heard
        std::map<std::string, float> scores;  ///< `cueConfirmationKey` → score
    };
    std::optional<HeardCues> heardCues;
};

/// One request to confirm a song's guide cues by listening to its guide stem.
struct CueScoringRequest {
    std::filesystem::path guideStem;
    std::vector<TempoMap::Point> tempoPoints;
    std::vector<liveset::TimedName> clips;                ///< every guide clip, named or not, by beat
    std::vector<GuidePack::NamedFile> cueList;   ///< the family's recordings
    const GuidePackIndex* pack = nullptr;
    std::string family;
    double windowBeats = 4.0;  // a search window's width, not a grid position
    float threshold = 0.8f;
};

/// Scores each clip of the request: one score per clip, in order; 0 or below when the cue
/// was not heard. Called on the rebuilding thread; may take seconds.
using CueScorer = std::function<std::vector<float>(const CueScoringRequest&)>;

/// The card the set's song should carry, read from the set file and merged with the stored
/// card and the inputs; version 18. The guide family is chosen from the guide library in the
/// User Library the defaults name; the guide clips are confirmed by listening to the song's
/// guide stem (`scoreExistingCues`, or `scorer` when given), which can take seconds. Absent
/// when the set cannot be read, or when a section or the song's end lies beyond
/// `SetLimits::kMaxCardBeat` (no bar can be told for it). Reads only; writes nothing.
std::optional<songcard::SongCard> songCardFromSet(const std::filesystem::path& setFile, const CardInputs& inputs,
                                        const UserDefaults& defaults, const CueScorer& scorer = {});
/// `songCardFromSet` of a set already open (a build's set just saved): nothing is read again,
/// and the set is left as it is.
std::optional<songcard::SongCard> songCardFromSet(const SetView& set, const CardInputs& inputs, const Environment& environment,
                                        const CueScorer& scorer = {});

/// Why `songCardFromSet` gives no card for the set: a sentence naming the file and saying what
/// is wrong with it (missing, a folder, a loop of links, unreadable, not a Live set, truncated,
/// beyond a bound, a section beyond any arrangement).
std::string songCardFailure(const std::filesystem::path& setFile);

/// Rebuilds the set's card (`songCardFromSet`) and writes it where `songCardURL` says. When
/// the set cannot be read, nothing is written and the stored card comes back unchanged, or an
/// empty card without one. A card that cannot be encoded or written is still returned.
songcard::SongCard rebuildSongCard(const std::filesystem::path& setFile, const CardInputs& inputs, const UserDefaults& defaults,
                         const CueScorer& scorer = {});
/// `rebuildSongCard` of a set already open, its card written where the environment keeps cards.
songcard::SongCard rebuildSongCard(const SetView& set, const CardInputs& inputs, const Environment& environment, const CueScorer& scorer = {});
/// The second half of `rebuildSongCard`: writes `card` (made by `songCardFromSet`) for the set
/// at `setFile` where the environment keeps cards, or without one gives back the stored card.
songcard::SongCard storeRebuiltCard(const std::optional<songcard::SongCard>& card, const std::filesystem::path& setFile,
                                    const Environment& environment);

/// Gives the song's title locator and title-lane clips the colour (`SetTitles::syncTitleLanes`)
/// and stores the colour in its card ("" for none). The set is saved only when a name changed,
/// after its ".als.bak" backup is made; the stored card is kept as it is but for the colour,
/// or rebuilt when there is none. A card that was older than its set before stays older.
/// Returns the number of names changed. Throws the set's read or write error,
/// `ALSMerger::MergeError::badDocument` for a set without a root element,
/// `SongBackup::BackupError` when no backup can be made (the set is then left alone), and
/// `FileError` when the card cannot be encoded or written.
int syncSongTitleLanes(const std::filesystem::path& setFile, const std::optional<std::string>& color,
                       const UserDefaults& defaults);

}  // namespace selvy::cards
