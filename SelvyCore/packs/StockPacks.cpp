#include "packs/StockPacks.h"

#include "foundation/Resources.h"
#include "foundation/Text.h"
#include "foundation/Uuid.h"
#include "packs/ClickLibrary.h"
#include "packs/GuideFamilies.h"
#include "packs/GuideLibraryTidy.h"
#include "packs/GuidePack.h"
#include "packs/ZipArchive.h"
#include "packs/detail/FolderWalk.h"
#include "packs/detail/PackFiles.h"

#include <algorithm>
#include <system_error>

namespace selvy::GuidePack {

namespace fs = std::filesystem;

namespace {

/// Copies `from` to `to` whole, through a hidden staging name, so a copy that fails half-way
/// leaves `to` as it was. With `replace`, what is at `to` goes only once the copy is complete.
bool copyWhole(const fs::path& from, const fs::path& to, bool replace = false)
{
    const fs::path staging = to.parent_path() / ("." + to.filename().string() + ".installing-" + Uuid::random().text());
    std::error_code ec;
    fs::copy(from, staging, fs::copy_options::recursive, ec);
    if (!ec && replace) fs::remove_all(to, ec);
    if (!ec) fs::rename(staging, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return false;
    }
    return true;
}

/// Adds to the folder `to` whatever of `from` it lacks, at any depth; nothing in `to` is
/// replaced. False when something could not be copied.
bool addMissing(const fs::path& from, const fs::path& to)
{
    bool complete = true;
    for (const detail::FolderEntry& entry : detail::listFolder(from)) {
        const fs::path target = to / entry.name;
        if (!detail::somethingExists(target))
            complete = copyWhole(entry.path, target) && complete;
        else if (entry.isDirectory && isDirectory(target))
            complete = addMissing(entry.path, target) && complete;
    }
    return complete;
}

std::vector<std::string> install(std::string_view resource, std::string_view prefix, const fs::path& target, bool force)
{
    const auto archive = bundledArchiveURL(resource);
    if (!archive) return {};
    const fs::path temporary = fs::temp_directory_path() / (std::string(prefix) + Uuid::random().text());
    std::vector<std::string> installed;
    try {
        ZipArchive::extract(*archive, temporary);
        std::error_code ec;
        fs::create_directories(target, ec);
        for (const detail::FolderEntry& entry : detail::listFolder(temporary)) {
            if (!entry.isDirectory || entry.name == "__MACOSX") continue;
            const fs::path destination = target / entry.name;
            if (detail::somethingExists(destination)) {
                if (!force) {
                    // Present already: the user's files stay, and a stock family that was
                    // removed from it comes back.
                    if (isDirectory(destination)) addMissing(entry.path, destination);
                    installed.push_back(entry.name);
                    continue;
                }
            }
            if (copyWhole(entry.path, destination, force)) installed.push_back(entry.name);
        }
    } catch (const std::exception&) {
        // A damaged or missing archive installs nothing; the next start tries again.
    }
    std::error_code ignored;
    fs::remove_all(temporary, ignored);
    return installed;
}

}  // namespace

std::optional<fs::path> bundledArchiveURL(std::string_view name) { return Resources::url(name, "zip"); }

std::vector<std::string> installStockGuides(const fs::path& userLibrary, bool force)
{
    if (!force) {
        const auto families = installedFamilies(userLibrary);
        if (std::find(families.begin(), families.end(), stockFamily) != families.end()) return {};
    }
    auto installed = install("GuidePacks", "bundledguides-", guideSamplesFolderURL(userLibrary), force);
    if (!installed.empty()) normalizeGuideSamples(userLibrary);
    return installed;
}

std::vector<std::string> installStockClicks(const fs::path& userLibrary, bool force)
{
    if (!force) {
        for (const ClickSample& sample : clickSamples(clickSamplesFolderURL(userLibrary)))
            if (Text::caseInsensitiveCompare(sample.family, "Classic") == 0 && Text::caseInsensitiveCompare(sample.sound, "quarter") == 0)
                return {};
    }
    return install("ClickPacks", "bundledclicks-", clickSamplesFolderURL(userLibrary), force);
}

}  // namespace selvy::GuidePack
