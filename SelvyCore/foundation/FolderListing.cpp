/*
 * Reads folders with opendir and readdir into sorted lists of entries, and walks trees on top of
 * that. The listing functions all end in the tryEntries that takes an error code, and differ in
 * what they return and in whether a failure comes back as absent or as empty. walk lists the root
 * itself, then walkFolder recurses, handing one result and one stack of folder names down through
 * the levels. KeptListings only stores listings it is given and never touches the disk.
 */
#include "foundation/FolderListing.h"

#include "foundation/FileNames.h"
#include "foundation/Text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

namespace selvy::FolderListing {

namespace fs = std::filesystem;

namespace {

/// Whether the name alone already leaves the entry out.
bool keepsName(const Options& options, const std::string& name)
{
    if (options.skipHidden && name.starts_with('.')) return false;
    return options.extensions.empty() || options.extensions.contains(FileNames::lowerExtension(name));
}

bool keepsKind(const Options& options, const Entry& entry)
{
    if (options.kinds == Kinds::files && !entry.isFile) return false;
    if (options.kinds == Kinds::folders && !entry.isFolder) return false;
    return true;
}

/// The kind of the entry `name` of the open folder `folder`. The listing itself tells it on
/// most file systems; the entry is looked up only when it does not, and for a link (to tell
/// whether it leads to a file). An entry that cannot be looked up is of no kind.
void readKind(int folder, const dirent& listed, Entry& entry)
{
    struct stat own {};
    unsigned char type = listed.d_type;
    if (type == DT_UNKNOWN) {
        // All three flags stay false, so such an entry is kept only under Kinds::all.
        if (::fstatat(folder, listed.d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) return;
        type = S_ISDIR(own.st_mode) ? DT_DIR : S_ISREG(own.st_mode) ? DT_REG : S_ISLNK(own.st_mode) ? DT_LNK : DT_UNKNOWN;
    }
    entry.isFolder = type == DT_DIR;
    entry.isLink = type == DT_LNK;
    struct stat target {};
    // Flag 0 makes fstatat follow the link, and only links pay for this call. A broken link fails
    // here and stays an entry with isLink true and isFile false.
    entry.isFile = type == DT_REG || (type == DT_LNK && ::fstatat(folder, listed.d_name, &target, 0) == 0 && S_ISREG(target.st_mode));
}

struct CloseFolder {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

bool before(Order order, const std::string& a, const std::string& b)
{
    if (order == Order::finder) {
        // Two different names may compare equal here, such as two that differ only in case. They
        // fall through to the byte comparison at the end, because std::sort promises no order for
        // equal elements.
        const int compared = Text::finderCompare(a, b);
        if (compared != 0) return compared < 0;
    } else if (order == Order::lowerCase) {
        const std::string lowerA = Text::lower(a), lowerB = Text::lower(b);
        if (lowerA != lowerB) return lowerA < lowerB;
    }
    return a < b;
}

}  // namespace

std::optional<std::vector<Entry>> tryEntries(const fs::path& folder, const Options& options)
{
    std::error_code error;
    return tryEntries(folder, options, error);
}

std::optional<std::vector<Entry>> tryEntries(const fs::path& folder, const Options& options, std::error_code& error)
{
    error.clear();
    // One pass over the folder: each entry's kind comes with it, so a large folder costs no
    // look-up per entry.
    const std::unique_ptr<DIR, CloseFolder> listing(::opendir(folder.c_str()));
    if (!listing) {
        error = std::error_code(errno, std::generic_category());
        return std::nullopt;
    }
    // The descriptor belongs to the open listing and is closed with it, so it must not be closed
    // on its own.
    const int descriptor = ::dirfd(listing.get());
    std::vector<Entry> kept;
    while (true) {
        // readdir returns null both at the end and on failure; errno, zeroed before each call, is
        // what tells them apart.
        errno = 0;
        const dirent* listed = ::readdir(listing.get());
        if (!listed) {
            if (errno != 0) {
                error = std::error_code(errno, std::generic_category());
                return std::nullopt;
            }
            break;
        }
        std::string name = listed->d_name;
        // The name is tested first because that needs no system call: a name left out here never
        // costs the look-ups readKind may make.
        if (name == "." || name == ".." || !keepsName(options, name)) continue;
        Entry entry;
        entry.path = folder / name;
        entry.name = std::move(name);
        readKind(descriptor, *listed, entry);
        if (keepsKind(options, entry)) kept.push_back(std::move(entry));
    }
    std::sort(kept.begin(), kept.end(), [&](const Entry& a, const Entry& b) { return before(options.order, a.name, b.name); });
    return kept;
}

std::vector<Entry> entries(const fs::path& folder, const Options& options)
{
    std::optional<std::vector<Entry>> listed = tryEntries(folder, options);
    return listed ? std::move(*listed) : std::vector<Entry>{};
}

std::vector<fs::path> paths(const fs::path& folder, const Options& options)
{
    std::vector<fs::path> result;
    for (Entry& entry : entries(folder, options)) result.push_back(std::move(entry.path));
    return result;
}

std::optional<std::vector<std::string>> tryNames(const fs::path& folder, const Options& options)
{
    std::optional<std::vector<Entry>> listed = tryEntries(folder, options);
    if (!listed) return std::nullopt;
    std::vector<std::string> result;
    for (Entry& entry : *listed) result.push_back(std::move(entry.name));
    return result;
}

std::vector<std::string> names(const fs::path& folder, const Options& options)
{
    return tryNames(folder, options).value_or(std::vector<std::string>{});
}

// The pointer leads into the caller's vector and is good only until that vector is changed or
// destroyed.
const Entry* named(const std::vector<Entry>& listing, std::string_view name)
{
    const auto found = std::find_if(listing.begin(), listing.end(), [&](const Entry& entry) { return entry.name == name; });
    return found == listing.end() ? nullptr : &*found;
}

namespace {

/// `Text::lower`, without its cost for the plain ASCII names most entries have.
std::string lowerName(std::string_view name)
{
    // A byte of 0x80 or more means the name is not plain ASCII. The cast matters where char is
    // signed: such bytes would be negative there and pass for ASCII.
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) return Text::lower(name);
    std::string lowered(name);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

}  // namespace

bool holdsInAnyCase(const std::vector<Entry>& listing, std::string_view name)
{
    const std::string wanted = lowerName(name);
    return std::any_of(listing.begin(), listing.end(), [&](const Entry& entry) { return lowerName(entry.name) == wanted; });
}

// Keeping a folder a second time replaces its listing, so pointers to entries of the earlier one
// no longer hold.
void KeptListings::keep(const fs::path& folder, std::vector<Entry> entries) { m_listings.insert_or_assign(folder.native(), std::move(entries)); }

const std::vector<Entry>* KeptListings::find(const fs::path& folder) const
{
    // The key is the path's text, so a listing kept for "a/b" is not found under "a/b/".
    const auto found = m_listings.find(folder.native());
    return found == m_listings.end() ? nullptr : &found->second;
}

namespace {

// Goes depth first with one shared stack: a folder's name is pushed before its contents are walked
// and popped after, so its siblings see the same stack it saw. For A/B/x below the root, x is
// visited with folders "A", "B".
void walkFolder(const std::vector<Entry>& entries, const Options& listing, const WalkOptions& options,
                std::vector<std::string>& folders, WalkResult& result, const std::function<void(const WalkedEntry&)>& visit)
{
    for (const Entry& entry : entries) {
        // Holds copies of the entry and the stack, so a visitor may keep it while the walk goes
        // on.
        WalkedEntry walked{entry, folders};
        visit(walked);
        if (!entry.isFolder || (options.enter && !options.enter(walked))) continue;
        std::error_code error;
        // The folder is read only after its visit, so changes the visitor made inside it show up
        // here, while the current level was read before its first visit.
        const auto inner = tryEntries(entry.path, listing, error);
        if (!inner) {
            if (!result.error) {
                // An empty error tells the caller that everything was listed, so a failure that
                // came without a code is given io_error.
                result.error = error ? error : std::make_error_code(std::errc::io_error);
                result.failedFolder = entry.path;
            }
            continue;
        }
        folders.push_back(entry.name);
        walkFolder(*inner, listing, options, folders, result, visit);
        folders.pop_back();
    }
}

}  // namespace

WalkResult walk(const fs::path& root, const WalkOptions& options, const std::function<void(const WalkedEntry&)>& visit)
{
    WalkResult result;
    // Kinds and extensions keep their defaults, which let everything through; a filter for files
    // here would hide the folders the walk has to enter.
    const Options listing{.skipHidden = options.skipHidden, .order = options.order};
    std::error_code error;
    const auto entries = tryEntries(root, listing, error);
    if (!entries) {
        result.error = error ? error : std::make_error_code(std::errc::io_error);
        result.failedFolder = root;
        return result;
    }
    // Stays true when a folder further down fails; that failure shows only in the error and its
    // folder.
    result.rootListed = true;
    std::vector<std::string> folders;
    walkFolder(*entries, listing, options, folders, result, visit);
    return result;
}

}  // namespace selvy::FolderListing
