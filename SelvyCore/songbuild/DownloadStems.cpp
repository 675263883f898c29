#include "songbuild/DownloadStems.h"

#include "importer/StemNames.h"

#include <set>

namespace selvy::songbuild {

namespace {

std::vector<std::string> firstOfEachName(std::vector<std::string> bases)
{
    std::vector<std::string> stems;
    std::set<std::string> seen;
    // A base name listed twice (two tracks on one file, or "Bass.wav" beside "Bass.WAV")
    // keeps its first place.
    for (std::string& base : bases)
        if (seen.insert(base).second) stems.push_back(std::move(base));
    return stems;
}

}  // namespace

std::vector<std::string> packageStems(const std::filesystem::path& downloadSet)
{
    return firstOfEachName(MultiTracksImporter::stemNamesInSetOrder(downloadSet, "MultiTracks"));
}

std::vector<std::string> packageStems(const SetView& downloadSet)
{
    return firstOfEachName(MultiTracksImporter::stemNamesInSetOrder(downloadSet, "MultiTracks"));
}

}  // namespace selvy::songbuild
