/*
 * Collects a download's stems, unpitched stem names, sections and meter. The overload taking paths
 * opens the set, through the KeptSets when one is given, and hands its view to the other overload.
 * If opening throws, it fills what can be had from the paths alone and leaves sections and meter
 * empty.
 */
#include "sources/DownloadFacts.h"

#include "foundation/FileNames.h"
#include "foundation/Text.h"
#include "importer/MultiTracksDetector.h"
#include "library/LibraryConverter.h"
#include "liveset/SetLocators.h"
#include "racks/TimingChecks.h"
#include "songbuild/DownloadStems.h"
#include "sources/KeptSets.h"

#include <algorithm>

namespace selvy::sources {

namespace fs = std::filesystem;

namespace {

fs::path stemsFolderOf(const fs::path& songFolder) { return FileNames::standardizedFolder(songFolder) / "MultiTracks"; }

}  // namespace

DownloadFacts readDownloadFacts(const SetView& set, const fs::path& songFolder)
{
    DownloadFacts facts;
    facts.multiTracksSet = MultiTracksDetector::isMultiTracksSet(set);
    facts.stems = songbuild::packageStems(set);
    facts.unpitched = racks::defaultNoShift(stemsFolderOf(songFolder));
    std::vector<liveset::TimedName> locators = liveset::locatorList(set.root());
    std::erase_if(locators, [](const auto& locator) { return Text::trimWhitespace(locator.name).empty(); });
    // Stable, so locators on the same beat keep their list order.
    std::stable_sort(locators.begin(), locators.end(), [](const auto& a, const auto& b) { return a.beat < b.beat; });
    // Name and beat are pushed in pairs, so equal indexes belong together: "Verse" at beat 16 and
    // "Count Off" at 0 give COUNT-IN, VERSE and 0, 16.
    for (const auto& locator : locators) {
        facts.sectionNames.push_back(Text::lower(locator.name) == "count off" ? "COUNT-IN" : Text::upper(locator.name));
        facts.sectionBeats.push_back(locator.beat.beats());
    }
    try {
        facts.timeSig = LibraryConverter::inspect(set).timeSig;
    } catch (const std::exception&) {
        // A set that can't be inspected leaves the meter to the user.
    }
    return facts;
}

DownloadFacts readDownloadFacts(const fs::path& songFolder, const fs::path& setFile, KeptSets* kept)
{
    // Declared outside the try so that the opened set still backs the view passed on below.
    std::optional<OpenSet> set;
    try {
        set.emplace(kept ? kept->openAndKeep(setFile) : OpenSet::open(setFile));
    } catch (const std::exception&) {
        // An unreadable set is still a job: the build says what is wrong with it.
        DownloadFacts facts;
        facts.multiTracksSet = MultiTracksDetector::isMultiTracksSet(setFile);
        facts.stems = songbuild::packageStems(setFile);
        facts.unpitched = racks::defaultNoShift(stemsFolderOf(songFolder));
        return facts;
    }
    return readDownloadFacts(set->view(), songFolder);
}

}  // namespace selvy::sources
