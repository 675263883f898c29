#pragma once

#include "batch/LibraryBatchTexts.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace selvy {
class GuidePackIndex;
}

/// The voice report's sheet logic: the family's recordings its menus offer, which recordings
/// are in use or shared between cues, and matching a cue to a recording.
namespace kestrova::cuesreport {

/// The family's recording names in Finder order, each once (of names differing only in case,
/// the first listed wins); empty without a pack.
std::vector<std::string> familyCueNames(const selvy::GuidePackIndex* pack, const std::string& family);

/// cue → recording as the sheet shows it: the report's pairs, each replaced by the sheet's
/// own choice for the cue, plus the unmatched cues the sheet has matched.
std::map<std::string, std::string> effectiveMatches(const librarytexts::CuesReport& report,
                                                    const std::map<std::string, std::string>& cueMatches);
/// Upper-cased recording → the cues playing it, in cue order.
using SharingIndex = std::map<std::string, std::vector<std::string>>;
SharingIndex sharingIndex(const std::map<std::string, std::string>& effective);
/// The recordings in use before the sheet: the family's alias targets and those the run used,
/// upper-cased.
std::set<std::string> inUseSet(const std::map<std::string, std::string>& familyAliases, const std::set<std::string>& usedWavs);
/// Whether the recording is marked "in use" in the cue's menu: another cue plays it now; else
/// not when it is the cue's own recording (case ignored); else whether it was in use before.
bool recordingInUse(const std::string& recording, const std::string& cue, const std::optional<std::string>& current,
                    const SharingIndex& index, const std::set<std::string>& inUse);
/// The other cues that play the cue's current recording; empty without one.
std::vector<std::string> cuesSharingRecording(const std::string& cue, const std::optional<std::string>& recording,
                                              const SharingIndex& index);

/// What matching a cue did to the converted songs.
struct CueMatchOutcome {
    std::vector<std::filesystem::path> copied;  ///< the copies written, in song order
    /// Why a song got no copy (or why none did), one sentence each.
    std::vector<std::string> problems;
};
/// The file name a cue's copy takes in a song's "AbleSet/Cues/Custom" folder: the cue with "/"
/// made "-", plus "." and the extension ("wav" when the recording has none); none when the
/// name still cannot be a file name ("", ".", "..", control characters).
std::optional<std::string> customCueFileName(const std::string& cue, const std::filesystem::path& recording);
/// Gives the cue the family's recording: stores the alias, then copies the recording into
/// every converted song's "AbleSet/Cues/Custom" folder under the cue's name. A copy goes to a
/// temporary file and is renamed over the old one, so an old copy stays until the new one is
/// whole; a name that would leave the folder is refused. Without a pack, or a recording the
/// pack does not hold, only the alias is stored. Reads and writes files: off the GUI thread.
CueMatchOutcome matchCue(const std::string& cue, const std::string& recording, const librarytexts::CuesReport& report,
                         const std::filesystem::path& userLibrary, const selvy::GuidePackIndex* pack);

}  // namespace kestrova::cuesreport
