#include "songbuild/DownloadStems.h"

#include "importer/StemNames.h"

#include <set>

namespace selvy::songbuild {

std::vector<std::string> packageStems(const std::filesystem::path& downloadSet)
{
    std::vector<std::string> stems;
    std::set<std::string> seen;
    // A base name listed twice (two tracks on one file, or "Bass.wav" beside "Bass.WAV")
    // keeps its first place.
    for (std::string& base : MultiTracksImporter::stemNamesInSetOrder(downloadSet, "MultiTracks"))
        if (seen.insert(base).second) stems.push_back(std::move(base));
    return stems;
}

}  // namespace selvy::songbuild
