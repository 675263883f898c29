/*
 * Pins down how folders are listed and how trees are walked: which entries appear, in what order,
 * and what is reported when a folder cannot be read. Two fixtures build real folders whose names
 * and links make the rules disagree, and tables of options and expected names run against them.
 * The first half covers a single folder; the second half covers the walk, which hands each entry
 * to a callback together with the folders above it. Expected lists are compared whole, so a wrong
 * order fails just like a missing name.
 */
#include "foundation/FolderListing.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;

namespace {

/// A folder holding what the listings disagree about: letter case, numbers inside names,
/// hidden and AppleDouble names, links to a file and to a folder, a broken link.
struct MixedFolder {
    test::TempDir dir;
    MixedFolder()
    {
        // "b.WAV" and "B.wav" differ in the letter case of the name as well as of the extension,
        // so both exist only where the file system tells case apart.
        for (const char* name : {"Song 10.wav", "Song 2.wav", "b.WAV", "B.wav", "a.wav", ".hidden.wav", "._Song 2.wav", "notes.txt",
                                 "Zeta.als", "alpha.als", ".als"})
            test::writeBytes(dir / name, "x");
        fs::create_directory(dir / "Stems");
        fs::create_directory(dir / ".cache");
        // Its name sorts right after "Stems", and it must never be taken for a real folder.
        fs::create_directory_symlink(dir / "Stems", dir / "Stems link");
        fs::create_symlink(dir / "a.wav", dir / "linked.wav");
        // "gone.wav" is never made, so the link has a name to list but no file behind it.
        fs::create_symlink(dir / "gone.wav", dir / "broken.wav");
    }
};

}  // namespace

TEST(FolderListing, SortsAndFiltersAsAsked)
{
    using FolderListing::Kinds;
    using FolderListing::Order;
    struct Case {
        const char* what;
        FolderListing::Options options;
        std::vector<std::string> names;
    };
    // Finder order compares numbers by value, so "Song 2" comes before "Song 10"; the two plain
    // orders compare digit by digit, and "1" comes before "2". "B.wav" and "b.WAV" are equal once
    // case is ignored, so their bytes decide: B is 0x42, b is 0x62. Code-point order puts all
    // capitals before small letters, which moves "Zeta.als" ahead of "a.wav".
    const std::vector<Case> cases = {
        {"everything visible in Finder order, ties by bytes",
         {},
         {"a.wav", "alpha.als", "B.wav", "b.WAV", "broken.wav", "linked.wav", "notes.txt", "Song 2.wav", "Song 10.wav", "Stems",
          "Stems link", "Zeta.als"}},
        {"hidden names too",
         {.skipHidden = false},
         {"._Song 2.wav", ".als", ".cache", ".hidden.wav", "a.wav", "alpha.als", "B.wav", "b.WAV", "broken.wav", "linked.wav",
          "notes.txt", "Song 2.wav", "Song 10.wav", "Stems", "Stems link", "Zeta.als"}},
        {"code-point order",
         {.order = Order::codePoint},
         {"B.wav", "Song 10.wav", "Song 2.wav", "Stems", "Stems link", "Zeta.als", "a.wav", "alpha.als", "b.WAV", "broken.wav",
          "linked.wav", "notes.txt"}},
        {"lower-cased code-point order",
         {.order = Order::lowerCase},
         {"a.wav", "alpha.als", "B.wav", "b.WAV", "broken.wav", "linked.wav", "notes.txt", "Song 10.wav", "Song 2.wav", "Stems",
          "Stems link", "Zeta.als"}},
        {"files, a link to one counted, a broken link not",
         {.kinds = Kinds::files},
         {"a.wav", "alpha.als", "B.wav", "b.WAV", "linked.wav", "notes.txt", "Song 2.wav", "Song 10.wav", "Zeta.als"}},
        {"real folders, never a link to one", {.kinds = Kinds::folders}, {"Stems"}},
        {"hidden folders too", {.skipHidden = false, .kinds = Kinds::folders}, {".cache", "Stems"}},
        {"extensions in any letter case; a name that is only an extension has none",
         {.skipHidden = false, .extensions = {"als"}},
         {"alpha.als", "Zeta.als"}},
        {"extensions and files",
         {.kinds = Kinds::files, .extensions = {"wav"}},
         {"a.wav", "B.wav", "b.WAV", "linked.wav", "Song 2.wav", "Song 10.wav"}},
    };
    // One folder serves all cases, since listing changes nothing in it.
    const MixedFolder folder;
    for (const Case& c : cases) EXPECT_EQ(FolderListing::names(folder.dir.path(), c.options), c.names) << c.what;
}

TEST(FolderListing, EntriesSayWhatTheyAre)
{
    const MixedFolder folder;
    const auto entries = FolderListing::entries(folder.dir.path());
    const auto find = [&](const std::string& name) {
        // Dereferenced without a check for the end, so ask only for names the default listing
        // holds; a hidden name would not be found.
        return *std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
    };
    EXPECT_EQ(find("Stems").path, folder.dir / "Stems");
    EXPECT_TRUE(find("Stems").isFolder);
    // A link to a folder is neither a folder nor a file here, while a link to a file counts as a
    // file. Code that goes down into folders therefore cannot be led round in circles by a link.
    EXPECT_FALSE(find("Stems link").isFolder);
    EXPECT_FALSE(find("Stems link").isFile);
    EXPECT_TRUE(find("linked.wav").isFile);
    EXPECT_FALSE(find("broken.wav").isFile);
    EXPECT_TRUE(find("a.wav").isFile);
}

TEST(FolderListing, AFolderThatCannotBeListedIsAbsentOrEmpty)
{
    test::TempDir dir;
    test::writeBytes(dir / "file.wav", "x");
    // A path that is missing and one that is a file must behave alike: tryEntries gives no list at
    // all, while entries and paths give an empty one and hide the difference.
    for (const fs::path& path : {dir / "missing", dir / "file.wav"}) {
        EXPECT_FALSE(FolderListing::tryEntries(path)) << path;
        EXPECT_TRUE(FolderListing::entries(path).empty()) << path;
        EXPECT_TRUE(FolderListing::paths(path).empty()) << path;
    }
    fs::create_directory(dir / "empty");
    // An empty folder still gives a list, which separates it from one that could not be read. It
    // must be an ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(FolderListing::tryEntries(dir / "empty"));
    EXPECT_TRUE(FolderListing::tryEntries(dir / "empty")->empty());
}

TEST(FolderListing, AFailedListingSaysWhy)
{
    test::TempDir dir;
    test::writeBytes(dir / "file.wav", "x");
    // Shared by all three calls on purpose: the last one succeeds and must reset the value the
    // second one left behind.
    std::error_code error;
    EXPECT_FALSE(FolderListing::tryEntries(dir / "missing", {}, error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(FolderListing::tryEntries(dir / "file.wav", {}, error));
    EXPECT_EQ(error, std::errc::not_a_directory);
    ASSERT_TRUE(FolderListing::tryEntries(dir.path(), {}, error));
    EXPECT_FALSE(error) << "a good listing clears an earlier failure";
}

namespace {

/// A tree whose walk order no disk keeps by itself: same names in "Voice" and "Voice 2"
/// (made in the opposite order), a subfolder between two files, hidden entries, a link to a
/// folder and a folder the walks may refuse to enter.
struct WalkTree {
    test::TempDir dir;
    WalkTree()
    {
        // No folder is made separately, so writeBytes has to create the parents. "Voice 2" comes
        // before "Voice" here to keep creation order from passing for sorted order.
        for (const char* name : {"Voice 2/Chorus.wav", "b.wav", "Voice/Sub/x.wav", "Voice/Chorus.wav", "Backup/y.wav", "A.wav",
                                 ".hidden/h.wav", ".h.wav"})
            test::writeBytes(dir / name, "x");
        // Entering this link would list the contents of "Voice" a second time, under "link/".
        fs::create_directory_symlink(dir / "Voice", dir / "link");
    }
};

/// Each entry a walk visits as its folders and name joined by "/".
std::vector<std::string> walkedPaths(const fs::path& root, const FolderListing::WalkOptions& options)
{
    std::vector<std::string> seen;
    FolderListing::walk(root, options, [&](const FolderListing::WalkedEntry& walked) {
        std::string path;
        // The folders run from just below the root down to the entry's parent, so x.wav arrives
        // with "Voice" and "Sub" and becomes "Voice/Sub/x.wav". An entry directly in the root has
        // none.
        for (const std::string& folder : walked.folders) path += folder + "/";
        seen.push_back(path + walked.entry.name);
    });
    return seen;
}

}  // namespace

TEST(FolderListing, WalksATreeDepthFirstInOneOrder)
{
    struct Case {
        const char* what;
        FolderListing::WalkOptions options;
        std::vector<std::string> paths;
    };
    // Decides only whether a folder is entered. "Backup" is still visited and listed; just
    // "Backup/y.wav" is missing.
    const auto notBackup = [](const FolderListing::WalkedEntry& walked) { return walked.entry.name != "Backup"; };
    // Each folder is sorted by itself and its contents follow it at once. Sorting whole paths as
    // text would give another result: a space (0x20) comes before a slash (0x2F), so "Voice
    // 2/Chorus.wav" would land ahead of "Voice/Chorus.wav".
    const std::vector<Case> cases = {
        {"Finder order; a folder's contents where it sits, all of Voice before Voice 2; the link not entered",
         {},
         {"A.wav", "b.wav", "Backup", "Backup/y.wav", "link", "Voice", "Voice/Chorus.wav", "Voice/Sub", "Voice/Sub/x.wav", "Voice 2",
          "Voice 2/Chorus.wav"}},
        {"hidden entries too",
         {.skipHidden = false},
         {".h.wav", ".hidden", ".hidden/h.wav", "A.wav", "b.wav", "Backup", "Backup/y.wav", "link", "Voice", "Voice/Chorus.wav",
          "Voice/Sub", "Voice/Sub/x.wav", "Voice 2", "Voice 2/Chorus.wav"}},
        {"a folder visited but not entered",
         {.enter = notBackup},
         {"A.wav", "b.wav", "Backup", "link", "Voice", "Voice/Chorus.wav", "Voice/Sub", "Voice/Sub/x.wav", "Voice 2",
          "Voice 2/Chorus.wav"}},
        {"code-point order",
         {.order = FolderListing::Order::codePoint},
         {"A.wav", "Backup", "Backup/y.wav", "Voice", "Voice/Chorus.wav", "Voice/Sub", "Voice/Sub/x.wav", "Voice 2",
          "Voice 2/Chorus.wav", "b.wav", "link"}},
    };
    const WalkTree tree;
    for (const Case& c : cases) EXPECT_EQ(walkedPaths(tree.dir.path(), c.options), c.paths) << c.what;
}

// A folder that fails below the root must not end the walk or count as a failed root; the result
// names it and the remaining entries are still visited.
TEST(FolderListing, AWalkPassesOverAFolderItCannotListAndSaysWhich)
{
    const WalkTree tree;
    std::vector<std::string> seen;
    // The folder goes between its visit and its listing, as when another program removes it.
    const auto result = FolderListing::walk(tree.dir.path(), {}, [&](const FolderListing::WalkedEntry& walked) {
        seen.push_back(walked.entry.name);
        // Works because the callback runs before the folder's contents are read; a walk that
        // listed first and visited later would still report them.
        if (walked.entry.name == "Voice") fs::remove_all(walked.entry.path);
    });
    EXPECT_TRUE(result.rootListed);
    EXPECT_EQ(result.error, std::errc::no_such_file_or_directory);
    EXPECT_EQ(result.failedFolder, tree.dir / "Voice");
    // "y.wav" belongs to "Backup" and "Chorus.wav" to "Voice 2". Nothing from "Voice" appears, yet
    // the walk goes on to the folder after it.
    EXPECT_EQ(seen, (std::vector<std::string>{"A.wav", "b.wav", "Backup", "y.wav", "link", "Voice", "Voice 2", "Chorus.wav"}));

    seen.clear();
    // When the root itself cannot be listed, rootListed is false, the root is the failed folder
    // and the callback is not called.
    const auto missing = FolderListing::walk(tree.dir / "gone", {}, [&](const auto& walked) { seen.push_back(walked.entry.name); });
    EXPECT_FALSE(missing.rootListed);
    EXPECT_EQ(missing.error, std::errc::no_such_file_or_directory);
    EXPECT_EQ(missing.failedFolder, tree.dir / "gone");
    EXPECT_TRUE(seen.empty());

    // "Voice" is gone by now, so the same tree walks without an error. "link" has lost its target,
    // but that does no harm because links are not entered.
    const auto whole = FolderListing::walk(tree.dir.path(), {}, [](const auto&) {});
    EXPECT_TRUE(whole.rootListed);
    EXPECT_FALSE(whole.error);
}

}  // namespace selvy
