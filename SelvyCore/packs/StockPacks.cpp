#include "packs/StockPacks.h"

#include "foundation/Progress.h"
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
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace selvy::GuidePack {

namespace fs = std::filesystem;

namespace {

/// Holds the User Library's install lock: one install at a time into one library, so two
/// installs never both add a family the other is laying out. The lock is the kernel's
/// (flock), so it goes with the process that held it, however that process ends.
class InstallLock {
public:
    explicit InstallLock(const fs::path& userLibrary)
    {
        std::error_code ec;
        fs::create_directories(userLibrary, ec);
        m_fd = ::open((userLibrary / ".kestrova-install.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // Without a lock file (a read-only library) the install goes on and fails on its own.
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~InstallLock()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;

private:
    int m_fd = -1;
};

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

/// Copies `from` to `to` whole, through a hidden staging name, so a copy that fails half-way
/// leaves `to` as it was. With `replace`, what is at `to` goes only once the copy is complete.
/// The reason when it failed.
std::optional<std::string> copyWhole(const fs::path& from, const fs::path& to, bool replace = false)
{
    const fs::path staging = to.parent_path() / ("." + to.filename().string() + ".installing-" + Uuid::random().text());
    std::error_code ec;
    fs::copy(from, staging, fs::copy_options::recursive, ec);
    if (!ec && replace) fs::remove_all(to, ec);
    if (!ec) fs::rename(staging, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return quoted(to.string()) + " could not be written (" + ec.message() + ")";
    }
    return std::nullopt;
}

/// Adds to the folder `to` whatever of `from` it lacks, at any depth; nothing in `to` is
/// replaced. What it adds goes into `added`. The first reason something could not be copied.
std::optional<std::string> addMissing(const fs::path& from, const fs::path& to, std::vector<fs::path>& added)
{
    std::optional<std::string> problem;
    for (const FolderListing::Entry& entry : FolderListing::entries(from)) {
        const fs::path target = to / entry.name;
        std::optional<std::string> failed;
        if (!detail::somethingExists(target)) {
            failed = copyWhole(entry.path, target);
            if (!failed) added.push_back(target);
        } else if (entry.isFolder && isDirectory(target)) {
            failed = addMissing(entry.path, target, added);
        }
        if (!problem) problem = failed;
    }
    return problem;
}

/// Installs the archive's top-level folders into `target`. A cancel stops it with `Cancelled`
/// and takes back what it added (a folder it replaced with `force` stays replaced, whole).
StockInstall install(std::string_view resource, std::string_view prefix, const fs::path& target, bool force,
                     const Progress& progress)
{
    StockInstall result;
    const auto archive = bundledArchiveURL(resource);
    if (!archive) {
        result.problem = "the application's resources lack " + quoted(std::string(resource) + ".zip");
        progress.finish("Installed");
        return result;
    }
    const fs::path temporary = fs::temp_directory_path() / (std::string(prefix) + Uuid::random().text());
    std::vector<fs::path> added;
    try {
        progress.step(0, "Unpacking");
        ZipArchive::extract(*archive, temporary, {}, progress);
        progress.step(0.5, "Installing");
        std::error_code ec;
        // The outermost folder this install makes goes again on a cancel.
        fs::path outermostNew;
        for (fs::path folder = target; !folder.empty() && !detail::somethingExists(folder); folder = folder.parent_path()) {
            outermostNew = folder;
            if (folder == folder.parent_path()) break;
        }
        fs::create_directories(target, ec);
        if (!ec && !outermostNew.empty()) added.push_back(outermostNew);
        if (ec) result.problem = "the folder " + quoted(target.string()) + " cannot be made (" + ec.message() + ")";
        std::vector<FolderListing::Entry> entries;
        for (FolderListing::Entry& entry : ec ? std::vector<FolderListing::Entry>{} : FolderListing::entries(temporary))
            if (entry.isFolder && entry.name != "__MACOSX") entries.push_back(std::move(entry));
        for (size_t i = 0; i < entries.size(); ++i) {
            const FolderListing::Entry& entry = entries[i];
            const fs::path destination = target / entry.name;
            std::optional<std::string> failed;
            if (detail::somethingExists(destination) && !force) {
                // Present already: the user's files stay, and a stock family that was
                // removed from it comes back.
                if (isDirectory(destination)) failed = addMissing(entry.path, destination, added);
                result.folders.push_back(entry.name);
            } else {
                const bool wasThere = detail::somethingExists(destination);
                failed = copyWhole(entry.path, destination, force);
                if (!failed) result.folders.push_back(entry.name);
                if (!failed && !wasThere) added.push_back(destination);
            }
            if (failed && !result.problem) result.problem = *failed;
            progress.step(0.5 + 0.5 * static_cast<double>(i + 1) / static_cast<double>(entries.size()), entry.name);
        }
    } catch (const Cancelled&) {
        std::error_code ignored;
        for (auto it = added.rbegin(); it != added.rend(); ++it) fs::remove_all(*it, ignored);
        fs::remove_all(temporary, ignored);
        throw;
    } catch (const std::exception& error) {
        // A damaged or refused archive installs nothing; the next start tries again.
        std::string reason = error.what();
        if (reason.ends_with('.')) reason.pop_back();
        result.problem = reason;
    }
    std::error_code ignored;
    fs::remove_all(temporary, ignored);
    progress.finish("Installed");
    return result;
}

}  // namespace

std::optional<fs::path> bundledArchiveURL(std::string_view name) { return Resources::url(name, "zip"); }

StockInstall stockGuidesInstall(const fs::path& userLibrary, bool force, const Progress& progress)
{
    progress.check();
    if (!bundledArchiveURL("GuidePacks")) return install("GuidePacks", "bundledguides-", {}, force, progress);
    const InstallLock lock(userLibrary);
    if (!force) {
        const auto families = installedFamilies(userLibrary);
        if (std::find(families.begin(), families.end(), stockFamily) != families.end()) {
            // Installed already; an install that once ran beside another may have left a
            // recording twice, with and without its language word: the copy with it goes.
            stripLanguagePrefixes(userLibrary);
            progress.finish("Installed");
            return {};
        }
    }
    StockInstall result = install("GuidePacks", "bundledguides-", guideSamplesFolderURL(userLibrary), force, progress);
    if (!result.folders.empty()) normalizeGuideSamples(userLibrary);
    return result;
}

StockInstall stockClicksInstall(const fs::path& userLibrary, bool force, const Progress& progress)
{
    progress.check();
    if (!bundledArchiveURL("ClickPacks")) return install("ClickPacks", "bundledclicks-", {}, force, progress);
    const InstallLock lock(userLibrary);
    if (!force) {
        for (const ClickSample& sample : clickSamples(clickSamplesFolderURL(userLibrary)))
            if (Text::caseInsensitiveCompare(sample.family, "Classic") == 0 && Text::caseInsensitiveCompare(sample.sound, "quarter") == 0) {
                progress.finish("Installed");
                return {};
            }
    }
    return install("ClickPacks", "bundledclicks-", clickSamplesFolderURL(userLibrary), force, progress);
}

std::vector<std::string> installStockGuides(const fs::path& userLibrary, bool force, const Progress& progress)
{
    return stockGuidesInstall(userLibrary, force, progress).folders;
}

std::vector<std::string> installStockClicks(const fs::path& userLibrary, bool force, const Progress& progress)
{
    return stockClicksInstall(userLibrary, force, progress).folders;
}

}  // namespace selvy::GuidePack
