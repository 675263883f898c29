#pragma once

#include "racks/TimingChecks.h"
#include "songcard/SongCard.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

/// The small values the Song Library shows for finished songs: which click pads differ from
/// the current choice, when a song is locked to an older Live, the text that remembers a
/// dismissed timing warning, a song's sections as markers, bar labels, a folder's size and the
/// words shown for counts (one copy for the window, the model and the command line).
/// Pure functions of their arguments apart from `folderFileStats`; safe on any thread.
namespace selvy::cards {

/// One marker on a song's timeline.
struct LibraryCue {
    double beat = 0;   ///< beats from the song's start; the card's stored numbers, read and written back unchanged
    std::string name;  ///< the text shown for it
    bool operator==(const LibraryCue&) const = default;
};

/// What the library read of one song: its sections, its guide cues and its click pads whose
/// sample differs from the current choice.
struct SongInspection {
    std::vector<LibraryCue> sections;
    std::vector<LibraryCue> cues;
    std::vector<std::string> clickOffPads;
    bool operator==(const SongInspection&) const = default;
};

/// The pads of `selection` that the song has with a non-empty sample differing (letter case
/// aside) from the selection's; pads only the song has are not reported. Byte order.
std::vector<std::string> clickOffPads(const std::map<std::string, std::string>& songPads,
                                      const std::map<std::string, std::string>& selection);

/// "field=folder>session" of each mismatch, in byte order, joined by "|"; empty for none. The
/// same whatever the order of the mismatches.
std::string timingWarningSignature(const std::vector<racks::TimingMismatch>& mismatches);

/// The Live major a card records, 0 without a card.
int64_t savedByLiveMajor(const std::optional<songcard::SongCard>& card);

/// True for a song saved by a Live other than 12 (a major of 0 means unknown): such songs
/// are never rewritten and cannot be opened for editing.
inline bool isLockedLiveMajor(int64_t major) { return major != 0 && major != 12; }

/// The sections of a song job as markers: as many as there are both names and beats, a note
/// (spaces and tabs trimmed) appended as " {note}" when not empty.
std::vector<LibraryCue> sectionCues(const std::vector<std::string>& names, const std::vector<double>& beats,
                                    const std::vector<std::string>& notes);

/// Regular files below a folder (hidden ones included) and their total bytes.
struct FolderFileStats {
    int64_t files = 0;
    int64_t bytes = 0;
    bool operator==(const FolderFileStats&) const = default;
};

/// See `FolderFileStats`; (0, 0) for a folder that cannot be read. Links are not followed.
FolderFileStats folderFileStats(const std::filesystem::path& folder);

/// The bar position of `beat` ("1.1" at the start, "2.1.5"): bars counted over the card's
/// meter map when it has one, else over the meter the folder's name gives (4/4 when it gives
/// none that parses).
std::string libraryBarLabel(const std::vector<songcard::MeterPointRec>& meterMap, std::string_view folderTimeSig,
                            double beat);  // the card's stored numbers, read and written back unchanged

// ---- Words the list and detail page show for counts ------------------------------------------

/// "Reading " i " of " n, i being `done` + 1 but never past `total` ("Reading 5 of 5").
std::string readingProgressText(int64_t done, int64_t total);

/// The banner over a library holding unconverted downloads: "1 MultiTracks download here isn't
/// converted yet.", "3 MultiTracks downloads here aren't converted yet."; empty for none.
std::string unconvertedBannerText(int64_t count);

/// "CARD V" and the card's version ("CARD V16").
std::string cardBadgeText(int64_t version);

/// The click check's status: "Matches selection" when no pad differs, else the count, " pad",
/// "s" unless 1, " differ" ("2 pads differ").
std::string clickCheckText(size_t differingPads);

}  // namespace selvy::cards

namespace selvy::cards {

/// For each name in `trackNames`, the index of the first return whose feeding tracks list
/// exactly that name; none for a track no return lists (it is drawn unrouted, never tied to
/// a return it does not feed).
std::vector<std::optional<size_t>> returnIndexes(const std::vector<std::string>& trackNames,
                                                 const std::vector<songcard::ReturnRec>& returns);

}  // namespace selvy::cards
