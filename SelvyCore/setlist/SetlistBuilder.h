#pragma once

#include "library/SetItem.h"
#include "liveset/LiveVersion.h"
#include "merger/MergeOptions.h"
#include "merger/MergePlanTypes.h"

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
struct Environment;
struct Progress;
}  // namespace selvy

/// The set-list builder: a set list of songs, songs in a chosen arrangement and click loops
/// becomes one Live set for a gig. Each item's set is prepared in a work folder (a MultiTracks
/// download converted, an arrangement rendered, a click loop rendered from the song before it
/// or from a click-only set), then all are merged in playing order, the song titles written into
/// the merged set and the set list's title overrides applied.
namespace selvy::setlist::SetlistBuilder {

/// What a build did, for the person who asked.
struct Report {
    /// Titles of the songs converted from a MultiTracks download, in set-list order.
    std::vector<std::string> converted;
    /// Titles of the songs taken from their own set, in set-list order.
    std::vector<std::string> direct;
    /// One line per song rendered in an arrangement ("Title (name)", "Title (name, skips via
    /// AbleSet)"), in set-list order, then one per click loop that made it into the set
    /// ("Name (click loop)"), the last click loop first.
    std::vector<std::string> arranged;
    /// Every warning of the build, one line each: the songs' in set-list order, then the click
    /// loops' from the last one.
    std::vector<std::string> arrangementWarnings;
    /// The folder asked for that holds the intermediate sets; they stay after the build. Empty
    /// when the build made its own folder, which it removes.
    std::filesystem::path workFolder;

    bool operator==(const Report&) const = default;
};

/// Everything one build is asked to do.
struct Request {
    /// The set list in playing order.
    std::vector<SetItem> items{};
    /// The set file to write; never one of the songs' own sets.
    std::filesystem::path output{};
    /// The merge's choices; `tagsInTitles`, `templateSongMaps`, `setTemplate` and
    /// `laneMatchesTitle` are read by the builder itself, `setName` not at all.
    MergeOptions options{};
    /// The skeleton MultiTracks downloads are converted on; none: the built-in one of `liveVersion`.
    std::optional<std::filesystem::path> skeleton{};
    /// The folder of the intermediate sets, created when missing; none: a new private folder
    /// (readable by the user alone) in the system's temporary directory, made for this build
    /// and removed when the build ends, however it ends.
    std::optional<std::filesystem::path> workFolder{};
    LiveVersion liveVersion = LiveVersion::live12;
    /// A return's output target → the name that return takes; handed to the merge.
    std::map<std::string, std::string> returnNames{};
    /// How the merge consolidates returns; handed to the merge.
    std::optional<ALSMerger::ReturnPlan> returnPlan{};
};

/// A build asked to write its set over one of its songs' own sets; what() names the song and
/// says to choose another output.
class OutputError : public std::runtime_error {
public:
    explicit OutputError(const std::filesystem::path& songSet);
};

/// A set-list item holding a value no set can play (a click loop's bars, tempo or meter out of
/// range); what() names the item by its place in the list, the value and its range.
class ItemError : public std::runtime_error {
public:
    ItemError(size_t index, const std::string& problem);
};

/// Builds the set list into `request.output` and answers the report. Items are handled one after
/// another; `progress` hears of each and may cancel between steps (`Cancelled`). A render that
/// fails becomes a warning (the song is merged as built, a click loop left out); everything else
/// that fails is thrown and ends the build without a report: `OutputError`, the work folder's
/// file-system error, a conversion's error, the click-only lender's error, the merge's error
/// (`ALSMerger::MergeError::empty()` for a list without songs or click loops) and the errors of
/// applying the title overrides; `ALSMerger::MergeSizeError` for more items than
/// `Limits::maxSetlistItems`; `ItemError`, before anything is written, for a click loop whose
/// bars, tempo (above 0) or meter (both parts above 0) lie outside `ClickLoopValues`' ranges. The titles are written into the merged set before the merge
/// writes it, once. Work files are named from titles and names through the path-name validator
/// and numbered apart when two items would share a name; a work folder asked for keeps them,
/// the build's own temporary one is removed.
Report build(const Request& request, const Environment& environment, const Progress& progress);

/// The name the build's own temporary work folder begins with.
inline constexpr std::string_view kWorkFolderPrefix = "Corvanta-Convert-";

/// The work-file name of `base` followed by `suffix`: `base` as it is when it is a sound path
/// component, else with path separators and control characters made "_" (a name that stays
/// unsound becomes `fallback`), shortened so that the whole name fits one component.
std::string workFileName(const std::string& base, const std::string& suffix, const std::string& fallback);

}  // namespace selvy::setlist::SetlistBuilder
