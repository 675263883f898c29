#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

/// Listing one folder in a repeatable order, whatever order the file system keeps. Every area
/// lists folders through here, so "the first" entry of a folder is the same on every disk.
/// Nothing here throws; callable from any thread.
namespace selvy::FolderListing {

/// How the entries are sorted. Each order breaks its ties by the names' bytes, so no two
/// listings of one folder differ.
enum class Order {
    finder,     ///< as a file browser shows them (`Text::finderCompare`: case ignored, numbers by value)
    codePoint,  ///< plain code-point order of the names, case-sensitive
    lowerCase,  ///< code-point order of the names lower-cased (`Text::lower`), not locale-aware
};

/// Which kinds of entry are kept.
enum class Kinds {
    all,      ///< everything, links and devices included
    files,    ///< regular files, and links that lead to one
    folders,  ///< real folders; a link to a folder is left out, so no walk follows one out or round
};

/// One entry of a folder.
struct Entry {
    std::string name;
    std::filesystem::path path;
    bool isFolder = false;  ///< a real folder, not a link to one
    bool isFile = false;    ///< a regular file, or a link to one
    bool isLink = false;    ///< a symbolic link, to whatever it points at
    bool operator==(const Entry&) const = default;
};

/// What is kept and how it is sorted.
struct Options {
    bool skipHidden = true;  ///< leave out names that start with "." (AppleDouble "._" files among them)
    Kinds kinds = Kinds::all;
    /// Keep only names whose `FileNames::lowerExtension` is one of these (lower case, no dot);
    /// empty keeps every name.
    std::set<std::string, std::less<>> extensions = {};
    Order order = Order::finder;
};

/// The folder's entries that `options` keeps, sorted; absent when the folder cannot be listed
/// in full (a listing that fails part way is never taken for the whole folder).
std::optional<std::vector<Entry>> tryEntries(const std::filesystem::path& folder, const Options& options = {});

/// `tryEntries`, with the reason in `error` when the folder cannot be listed in full (cleared
/// when it can), for callers that tell the user why.
std::optional<std::vector<Entry>> tryEntries(const std::filesystem::path& folder, const Options& options,
                                             std::error_code& error);

/// `tryEntries`, with a folder that cannot be listed counted as empty.
std::vector<Entry> entries(const std::filesystem::path& folder, const Options& options = {});

/// The paths of `entries`, in its order; empty when the folder cannot be listed.
std::vector<std::filesystem::path> paths(const std::filesystem::path& folder, const Options& options = {});

/// The names of `tryEntries`, in its order; absent when the folder cannot be listed in full.
std::optional<std::vector<std::string>> tryNames(const std::filesystem::path& folder, const Options& options = {});

/// The names of `entries`, in its order; empty when the folder cannot be listed.
std::vector<std::string> names(const std::filesystem::path& folder, const Options& options = {});

/// The entry of `listing` named exactly `name`; null when it has none.
const Entry* named(const std::vector<Entry>& listing, std::string_view name);
/// Whether `listing` holds an entry named `name` in some letter case. A disk that ignores case
/// (many a removable drive does) finds such an entry under `name`, so a caller that finds it
/// only in another case asks the disk rather than the listing.
bool holdsInAnyCase(const std::vector<Entry>& listing, std::string_view name);

// ---- Listings kept for the reads that follow ---------------------------------------------------

/// Whole listings (hidden names too, every kind) that a scan made, kept by folder, so that the
/// reads which follow it in the same run answer from them rather than look at those folders
/// again. A kept listing may be moments old: only reads that write nothing use one. Filled on
/// one thread, then read from any number at once.
class KeptListings {
public:
    void keep(const std::filesystem::path& folder, std::vector<Entry> entries);
    /// The listing kept for `folder` (the same path, as written); null when none was kept.
    const std::vector<Entry>* find(const std::filesystem::path& folder) const;
    size_t size() const { return m_listings.size(); }

private:
    std::unordered_map<std::string, std::vector<Entry>> m_listings;  ///< by the folder's path text
};

// ---- Walking a tree ---------------------------------------------------------------------------

/// An entry met by `walk`: the entry, and the names of the folders between the root and it
/// (outermost first; empty for the root's own entries).
struct WalkedEntry {
    Entry entry;
    std::vector<std::string> folders;
};

/// How `walk` goes through a tree.
struct WalkOptions {
    /// Names that start with "." are neither visited nor, when folders, entered.
    bool skipHidden = true;
    Order order = Order::finder;
    /// Which real folders are entered once visited; empty enters every one.
    std::function<bool(const WalkedEntry&)> enter = {};
};

/// How a walk went.
struct WalkResult {
    bool rootListed = false;  ///< false when the root could not be listed in full: nothing was visited
    /// The first listing that failed, the root's or a folder's below it; empty when every one
    /// was listed. A folder below the root that fails is passed over and the walk goes on.
    std::error_code error;
    std::filesystem::path failedFolder;  ///< the folder `error` is about
};

/// Visits every entry below `root` that `options` keeps, depth first and in one repeatable
/// order: each folder's entries sorted by `options.order`, a real folder visited and then
/// entered where it sits in its parent's listing (so all of "Voice" comes before "Voice 2").
/// Links to folders are visited but never entered, so no link leads a walk out of the tree or
/// round in a circle. Entry kinds are not filtered: `visit` looks at `isFile`/`isFolder`.
WalkResult walk(const std::filesystem::path& root, const WalkOptions& options,
                const std::function<void(const WalkedEntry&)>& visit);

}  // namespace selvy::FolderListing
