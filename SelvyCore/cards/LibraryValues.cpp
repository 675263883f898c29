/*
 * Derives the small values and labels shown for songs from card records, name lists and pad maps
 * passed in by the caller. Most functions make one pass over their arguments and build a fresh
 * result; the folder count is the exception, as it walks the disk. Where lists run in parallel,
 * entries are matched by index, and the functions decide for themselves what a shorter list means.
 */
#include "cards/LibraryValues.h"

#include "cuenames/CueVocabulary.h"
#include "foundation/FolderListing.h"
#include "foundation/Text.h"
#include "music/TimeSignature.h"

#include <algorithm>

namespace selvy::cards {

namespace fs = std::filesystem;

// Walks the selection and looks each pad up in the song, which is why pads found only in the song
// never appear in the result.
std::vector<std::string> clickOffPads(const std::map<std::string, std::string>& songPads,
                                      const std::map<std::string, std::string>& selection)
{
    std::vector<std::string> off;
    for (const auto& [pad, sample] : selection) {
        const auto found = songPads.find(pad);
        // A pad the song lacks, or has without a sample, gives nothing to compare and does not
        // count as differing.
        if (found == songPads.end() || found->second.empty()) continue;
        if (Text::caseInsensitiveCompare(found->second, sample) != 0) off.push_back(pad);
    }
    std::sort(off.begin(), off.end());
    return off;
}

std::string timingWarningSignature(const std::vector<racks::TimingMismatch>& mismatches)
{
    std::vector<std::string> parts;
    parts.reserve(mismatches.size());
    for (const racks::TimingMismatch& m : mismatches) parts.push_back(m.field + "=" + m.folder + ">" + m.session);
    // Sorting before joining makes the text depend only on which mismatches there are: "b=3>4" and
    // "a=1>2" give "a=1>2|b=3>4" in either order. Text stored from an earlier call can only match
    // while this format stays the same.
    std::sort(parts.begin(), parts.end());
    std::string joined;
    for (const std::string& part : parts) {
        if (!joined.empty()) joined += '|';
        joined += part;
    }
    return joined;
}

// The 0 for a missing card is the value `isLockedLiveMajor` reads as unknown, so a song without a
// card is not locked.
int64_t savedByLiveMajor(const std::optional<songcard::SongCard>& card) { return card ? card->liveMajor : 0; }

std::vector<LibraryCue> sectionCues(const std::vector<std::string>& names, const std::vector<double>& beats,
                                    const std::vector<std::string>& notes)
{
    // Surplus entries of the longer list are dropped: three names with two beats give two markers.
    const size_t n = std::min(names.size(), beats.size());
    std::vector<LibraryCue> cues;
    cues.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // Notes do not limit the number of markers. An index past the end of `notes` counts as an
        // empty note, and the name is then used unchanged.
        const std::string_view note = i < notes.size() ? Text::trimBlanks(notes[i]) : std::string_view();
        cues.push_back({beats[i], note.empty() ? names[i] : names[i] + " {" + std::string(note) + "}"});
    }
    return cues;
}

FolderFileStats folderFileStats(const fs::path& folder)
{
    FolderFileStats stats;
    FolderListing::WalkOptions options;
    options.skipHidden = false;
    options.order = FolderListing::Order::codePoint;  // totals need no particular order
    FolderListing::walk(folder, options, [&stats](const FolderListing::WalkedEntry& walked) {
        // A link to a file counts as a file to the listing, but the bytes are the target's:
        // only the regular file itself is counted.
        if (!walked.entry.isFile || walked.entry.isLink) return;
        // The error code form keeps a file whose size cannot be read from throwing in the middle
        // of the walk. Such a file still adds to the count, but not to the bytes.
        std::error_code sizeError;
        const auto size = fs::file_size(walked.entry.path, sizeError);
        ++stats.files;
        if (!sizeError) stats.bytes += static_cast<int64_t>(size);
    });
    return stats;
}

std::string libraryBarLabel(const std::vector<songcard::MeterPointRec>& meterMap, std::string_view folderTimeSig,
                            double beat)
{
    std::vector<cuenames::MeterChange> events;
    if (!meterMap.empty()) {
        events.reserve(meterMap.size());
        // The points are passed on in the card's order; nothing is sorted here.
        for (const songcard::MeterPointRec& point : meterMap) events.push_back({point.beat, point.encoded});
    } else {
        const TimeSignature meter = TimeSignature::parse(folderTimeSig).value_or(TimeSignature{});
        // A single change at beat 0 applies the folder's meter to the whole song.
        events.push_back({0, meter.abletonEncoded()});
    }
    return cuenames::barBeatString(beat, events);
}

}  // namespace selvy::cards

namespace selvy::cards {

// The result has one entry per track name, in the same order, so callers can index both lists
// alike. If two returns list the same track, the lower index wins because the inner loop stops
// once `found` is set.
std::vector<std::optional<size_t>> returnIndexes(const std::vector<std::string>& trackNames,
                                                 const std::vector<songcard::ReturnRec>& returns)
{
    std::vector<std::optional<size_t>> indexes;
    indexes.reserve(trackNames.size());
    for (const std::string& name : trackNames) {
        std::optional<size_t> found;
        for (size_t i = 0; i < returns.size() && !found; ++i) {
            const auto& stems = returns[i].stems;
            if (std::find(stems.begin(), stems.end(), name) != stems.end()) found = i;
        }
        indexes.push_back(found);
    }
    return indexes;
}

std::string readingProgressText(int64_t done, int64_t total)
{
    // `done` counts finished songs, so the one in progress is `done` + 1. With a total of 5, both
    // 4 and 5 done read "Reading 5 of 5"; a total of 0 reads "Reading 0 of 0".
    return "Reading " + std::to_string(std::min(total, done + 1)) + " of " + std::to_string(total);
}

std::string unconvertedBannerText(int64_t count)
{
    // Negative counts are treated like zero and give an empty text.
    if (count < 1) return {};
    const bool one = count == 1;
    return std::to_string(count) + " MultiTracks download" + (one ? "" : "s") + " here " + (one ? "isn't" : "aren't")
           + " converted yet.";
}

std::string cardBadgeText(int64_t version) { return "CARD V" + std::to_string(version); }

std::string clickCheckText(size_t differingPads)
{
    if (differingPads == 0) return "Matches selection";
    return std::to_string(differingPads) + " pad" + (differingPads == 1 ? "" : "s") + " differ";
}

}  // namespace selvy::cards
