/*
 * Finds the stem files of a song's preview mix by choosing a set, then that set's stems folder,
 * and handing the folder with the skip words to `previewStemFiles`.
 */
#include "settings/SongPreviewStems.h"

#include "foundation/FolderListing.h"
#include "job/ConvertJob.h"
#include "editor/SongEditorModel.h"

namespace kestrova {

namespace fs = std::filesystem;

fs::path librarySongStemsFolder(const fs::path& songFolder, const fs::path& setFile)
{
    ConvertJob job = ConvertJob::forLibrarySong(songFolder, setFile);
    std::error_code error;
    // Clearing an override that is no directory lets `previewStemsFolder` choose without it. The
    // `error` overload returns false instead of throwing, so a folder that cannot be checked is
    // dropped as well.
    if (job.stemsDirOverride && !fs::is_directory(*job.stemsDirOverride, error)) job.stemsDirOverride.reset();
    return SongEditorModel::previewStemsFolder(job);
}

std::vector<fs::path> librarySongPreviewStems(const fs::path& songFolder, const fs::path& setFile, const std::vector<std::string>& skipWords)
{
    return previewStemFiles(librarySongStemsFolder(songFolder, setFile), skipWords);
}

std::vector<fs::path> songFolderPreviewStems(const fs::path& songFolder, const std::vector<std::string>& skipWords)
{
    const std::vector<fs::path> sets =
        selvy::FolderListing::paths(songFolder, {.extensions = {"als"}, .order = selvy::FolderListing::Order::codePoint});
    if (sets.empty()) return previewStemFiles(songFolder, skipWords);
    return librarySongPreviewStems(songFolder, sets.front(), skipWords);
}

}  // namespace kestrova
