#pragma once

#include "cards/SongUpdates.h"
#include "job/ConvertJob.h"
#include "job/CoreTypes.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace selvy {
class GuidePackIndex;
struct Environment;
}  // namespace selvy

/// Writing a job's edits into its song that is already built, in place, group by group: the
/// song's content, its card's tags, whether the tags show in its title, and its colour.
namespace kestrova {

/// What the app's settings lend an apply.
struct ApplySettings {
    std::shared_ptr<const selvy::GuidePackIndex> guidePack{};  ///< none: names are not re-spelled
    std::string guideVoice{};
    BuilderOutput clickOutput = BuilderOutput::main();
    BuilderOutput guideOutput = BuilderOutput::main();
    bool laneFollowsTitle = true;
    DefaultSectionColor defaultColor{};
};

/// Everything an apply writes, taken from the job when it starts; the file work reads nothing
/// else of the job or the model.
struct ApplySnapshot {
    std::filesystem::path set{};
    selvy::cards::SongEdits edits{};
    std::shared_ptr<const selvy::GuidePackIndex> guidePack{};  ///< kept alive for `edits.guidePack`
    std::optional<std::vector<std::string>> tags{};
    bool tagsInTitle = true;
    std::vector<std::string> titleTags{};  ///< what the titles carry when their tags show
    bool laneFollowsTitle = true;
    std::optional<std::string> color{};
    bool contentChanged = false;
    bool titleTagsChanged = false;
    bool colorChanged = false;
    int64_t editHash = 0;
    int64_t contentHash = 0;
};

/// The song length an apply writes lanes to: the last section, lyric line or stop plus 16
/// beats; 512 when the job has none. With the end the set's SECTIONS lane has now
/// (`setEnd`), that end while everything of the job starts before it, so a song written back
/// unchanged keeps its length.
double applySongLength(const ConvertJob& job, std::optional<double> setEnd = std::nullopt);

/// The snapshot of the job's edits, with the set's time signatures read from disk now.
ApplySnapshot applySnapshot(const ConvertJob& job, const ApplySettings& settings);

/// What an apply wrote.
struct ApplyReport {
    selvy::cards::ApplyResult result{};
    bool cardWritten = false;      ///< the card's tags, or the card rebuilt
    bool setWritten = false;       ///< the set file was replaced
    std::optional<std::filesystem::path> backup{};  ///< the set's backup, when it exists now
    bool backupMade = false;       ///< this apply made the backup
    /// Where this apply set aside a file that stood at the backup's path but was no backup of
    /// this song's set (unreadable, or another song's); none when it set nothing aside.
    std::optional<std::filesystem::path> backupSetAside{};
    /// The backup this apply made is recorded as this song's own; false when its record could
    /// not be written (the backup is kept, and judged later by the files it plays).
    bool backupRecorded = true;
};

/// An apply that stopped: the sentence saying why, naming the song's set; what earlier steps
/// wrote stays written.
struct ApplyFailure {
    std::string message;
};

/// Writes the snapshot's groups into the built song: the card's tags, the content, the title
/// tags, the card rebuilt when its tags could not be written, then the colour. A set is only
/// rewritten after its backup exists: a backup that cannot be made stops the apply before the
/// set is touched.
std::variant<ApplyReport, ApplyFailure> applyEdits(const ApplySnapshot& snapshot, const selvy::Environment& environment);

/// The warning an apply that set a bad backup aside gives; none when it set nothing aside.
std::optional<std::string> backupSetAsideWarning(const ApplyReport& report);

/// The warning an apply whose backup could not be recorded as this song's gives; none otherwise.
std::optional<std::string> backupUnrecordedWarning(const ApplyReport& report);

/// The warning an apply that left custom lanes unwritten gives; none when it left none.
std::optional<std::string> customLaneWarning(const selvy::cards::ApplyResult& result);

}  // namespace kestrova
