/*
 * Reads from disk which state a download or stem folder is in: already in the song library,
 * resumable as a draft, or new. The checks run in that order and stop at the first that holds, so
 * the fields after it keep their defaults. No state is kept here; each result goes back by value.
 */
#include "converter/SourceReads.h"

#include "convert/TemplateSongBuilder.h"
#include "converter/DraftService.h"
#include "sources/AlreadyConverted.h"

namespace kestrova::SourceReads {

namespace fs = std::filesystem;

bool isAlreadyConverted(const fs::path& songFolder, const fs::path& setFile, const selvy::Environment& environment,
                        const std::optional<fs::path>& destination)
{
    return selvy::sources::isAlreadyConverted(songFolder, setFile, environment, destination);
}

DownloadRead readDownload(const fs::path& songFolder, const fs::path& setFile, const selvy::Environment& environment,
                          const std::optional<fs::path>& destination, selvy::sources::KeptSets* kept)
{
    DownloadRead read;
    read.songFolder = songFolder;
    read.setFile = setFile;
    read.alreadyConverted = isAlreadyConverted(songFolder, setFile, environment, destination);
    if (read.alreadyConverted) return read;
    read.draft = DraftService::resumableDraft(songFolder, setFile);
    if (read.draft) return read;
    // The cast assigns only the base part, so the paths and the results of the checks above stay
    // as they are.
    static_cast<selvy::sources::DownloadFacts&>(read) = selvy::sources::readDownloadFacts(songFolder, setFile, kept);
    return read;
}

StemFolder readStemFolder(const fs::path& folder, const selvy::Environment& environment, const std::optional<fs::path>& destination)
{
    StemFolder read;
    read.stems = audioFilesIn(folder);
    // Without audio there is nothing to look up; the caller recognises this case by the empty
    // `stems`.
    if (read.stems.empty()) return read;
    // A stem folder has no set file, so the folder stands in for both, here and in the draft
    // lookup.
    read.alreadyConverted = isAlreadyConverted(folder, folder, environment, destination);
    if (read.alreadyConverted) return read;
    read.draft = DraftService::resumableDraft(folder, folder);
    if (!read.draft) read.unpitched = selvy::TemplateSongBuilder::stemBaseNames(folder);
    return read;
}

}  // namespace kestrova::SourceReads
