#pragma once

#include "cues/GuideSlicer.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace selvy {
class GuidePackIndex;
}

/// Learns a guide voice: for every cue of a song's guide lane that detection left unconfirmed,
/// the phrase spoken at the cue's time is cut out of the song's guide stem and stored as an
/// alternate reference of that cue in the family's "_AltRefs" folder, so later detection
/// confirms the cue. A recording that already matches a reference is counted, not stored; each
/// cue keeps at most `maxPerCue` references. Synchronous; keeps no state; never throws.
namespace selvy::VoiceLearner {

/// What one teaching pass did.
struct TeachResult {
    int learned = 0;       ///< recordings stored (without `apply`: that would be stored)
    int alreadyKnown = 0;  ///< recordings that matched an existing reference of their cue
    int capped = 0;        ///< new recordings left out because their cue had `maxPerCue` references
    std::map<std::string, int> perCue;  ///< learned recordings by cue (family spelling, upper case)
    bool operator==(const TeachResult&) const = default;
};

/// One song of a library pass that learned or already knew something.
struct SongResult {
    std::string song;  ///< the song folder's name
    int cues = 0;      ///< clips on the song's "+GUIDE" track
    int unconfirmed = 0;
    int learned = 0;
    int alreadyKnown = 0;
    bool operator==(const SongResult&) const = default;
};

/// What a library pass did.
struct Summary {
    std::vector<SongResult> songs;
    int learned = 0;
    int alreadyKnown = 0;
    int capped = 0;
    std::map<std::string, int> perCue;
    std::vector<std::filesystem::path> touched;  ///< the sets of `songs`, same order
};

/// A guide-lane cue with its detection score in the guide stem.
struct LaneCue {
    double beat = 0;  // cue beats heard in audio, not placed on a grid
    std::string label;
    float score = 0;
};

struct TeachOptions {
    std::optional<std::set<size_t>> only;  ///< when present, only the cues at these indices
    bool sectionsOnly = false;             ///< only cues that name a song section
    int maxPerCue = 6;
    bool apply = true;                     ///< store recordings; false only counts
    std::optional<std::filesystem::path> scratch;  ///< a folder for scratch copies
};

struct LearnOptions {
    bool sectionsOnly = true;
    int maxPerCue = 6;
    bool apply = true;
    /// Called before each song folder with (index, folders, name) and once at the end with
    /// (folders, folders, ""), on the calling thread.
    std::function<void(int index, int total, const std::string& name)> progress;
};

/// The score from which a cue counts as confirmed and is not taught.
inline constexpr float confirmBar = 0.93f;

/// Teaches the unconfirmed cues of one guide stem whose phrases and cues the caller has.
/// A cue whose name cannot be a folder name (".." and the like) is passed over; a recording
/// that cannot be written is not counted as learned.
TeachResult teach(const std::filesystem::path& guide, const std::vector<GuideSlicer::Phrase>& phrases,
                  const std::function<double(double)>& beatOf, const std::vector<LaneCue>& cues, const std::string& family,
                  const GuidePackIndex& pack, const std::filesystem::path& userLibrary, const TeachOptions& options = {});

/// One song folder's share of a library pass.
struct SongPass {
    std::filesystem::path set;  ///< the song's set
    SongResult result;
    TeachResult taught;
};

/// Teaches from one built song folder as a library pass does (the pack read again first, so
/// recordings learned from earlier songs count). Absent when the folder holds no readable set,
/// its song no guide stem or no "+GUIDE" clip, or the User Library has no guide pack. `progress`
/// is not called.
std::optional<SongPass> learnSong(const std::filesystem::path& songFolder, const std::string& family,
                                  const std::filesystem::path& userLibrary, const LearnOptions& options = {});

/// The folders of a Song Library folder a pass goes through, in its order: byte order of their
/// names, hidden ones skipped, links not followed. Empty when the folder cannot be listed.
std::vector<std::string> songFolderNames(const std::filesystem::path& library);

/// Teaches from every built song of a Song Library folder (one folder per song, in byte order
/// of their names, hidden ones skipped). An empty summary when the User Library has no guide
/// pack.
Summary learn(const std::filesystem::path& library, const std::string& family, const std::filesystem::path& userLibrary,
              const LearnOptions& options = {});

/// The phrase whose start, in beats, lies closest to `beat` and within 1 beat of it (the first
/// of equals); absent when there is none.
std::optional<size_t> nearestPhrase(const std::vector<GuideSlicer::Phrase>& phrases,
                                    const std::function<double(double)>& beatOf, double beat);  // cue beats heard in audio, not placed on a grid

}  // namespace selvy::VoiceLearner
