/*
 * Checks how an AbleSet folder is located from a chosen path and how its contents are copied into
 * a song project's own AbleSet folder. The build tests lay out a model tree, switch parts on in a
 * transfer, call buildFolder, and compare the returned names with what is on disk. Files made by
 * makeTree hold their own relative path as content, so reading a copy shows where it came from.
 * The later tests call copyEntry directly to pin down replacement, failure and overlapping paths.
 */
#include "library/AbleSetFolder.h"

#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace selvy {

namespace fs = std::filesystem;
using test::makeTree;
using test::readBytes;
using test::TempDir;
using test::writeBytes;
using Transfer = SoundLibrary::AbleSetTransfer;

namespace {

/// The names in a folder, sorted; empty when it does not exist.
std::vector<std::string> namesInIfPresent(const fs::path& folder)
{
    // The sort below compares bytes, so capitals come before small letters: "Other.json" precedes
    // "main.json" here, while buildFolder returns them the other way round. Expected lists for the
    // two therefore differ in order. Hidden entries are included, which lets a test notice
    // leftovers.
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

/// A transfer with every part switched off and no sources.
Transfer nothingOn()
{
    // Canvases, custom styles and scripting are on in a fresh transfer, as the test of the copying
    // order relies on. A test about one part has to start from here and switch on just that part.
    Transfer transfer;
    transfer.canvases = transfer.customStyles = transfer.scripting = transfer.settings = false;
    return transfer;
}

using Names = std::vector<std::string>;

}  // namespace

// MARK: locate

struct LocateCase {
    const char* label;
    std::vector<std::string> tree;
    std::string query;                   ///< relative to the temporary folder
    std::optional<std::string> expected; ///< relative to the temporary folder
};

// GoogleTest finds this overload through the namespace of the type and uses it to print the
// parameter. Without it, a failure would show the raw bytes of the struct.
void PrintTo(const LocateCase& c, std::ostream* os) { *os << c.label; }

class AbleSetFolderLocate : public ::testing::TestWithParam<LocateCase> {};

TEST_P(AbleSetFolderLocate, FindsTheModelFolder)
{
    const LocateCase& c = GetParam();
    TempDir dir;
    makeTree(dir.path(), c.tree);
    // Paths compare element by element, and "AbleSet/" has an empty last element that "AbleSet"
    // lacks. The trailing separator case therefore passes only if locate drops the separator.
    const auto found = AbleSetFolder::locate(dir.path() / c.query);
    if (c.expected)
        EXPECT_EQ(found, std::optional(dir.path() / *c.expected));
    else
        EXPECT_EQ(found, std::nullopt);
}

// The cases fix an order of precedence. A path itself named AbleSet is taken even if nothing
// exists there, then an AbleSet entry inside the folder, then the folder itself if it holds a
// marker such as Setlists or Settings. Last come the direct children that hold an AbleSet entry,
// in Finder order, so "Song 2" is tried before "Song 10". Nothing deeper is searched.
INSTANTIATE_TEST_SUITE_P(
    Cases, AbleSetFolderLocate,
    ::testing::Values(
        LocateCase{"EmptyFolderNamedAbleSet", {"AbleSet/"}, "AbleSet", "AbleSet"},
        LocateCase{"MissingFolderNamedAbleSet", {}, "AbleSet", "AbleSet"},
        LocateCase{"TrailingSeparator", {"AbleSet/"}, "AbleSet/", "AbleSet"},
        LocateCase{"AbleSetInside", {"Model/AbleSet/", "Model/Canvases/"}, "Model", "Model/AbleSet"},
        LocateCase{"AbleSetFileInside", {"Model/AbleSet"}, "Model", "Model/AbleSet"},
        LocateCase{"HoldsSetlists", {"Model/Setlists/"}, "Model", "Model"},
        LocateCase{"HoldsCustomStylesFile", {"Model/Custom Styles"}, "Model", "Model"},
        LocateCase{"MarkerWinsOverChild", {"Model/Settings/", "Model/Songs/AbleSet/"}, "Model", "Model"},
        LocateCase{"ChildHoldsAbleSet", {"Model/Songs/AbleSet/", "Model/readme.txt"}, "Model", "Model/Songs/AbleSet"},
        LocateCase{"FirstChildInFinderOrder", {"Model/Song 10/AbleSet/", "Model/Song 2/AbleSet/"}, "Model",
                   "Model/Song 2/AbleSet"},
        LocateCase{"HiddenChildCounts", {"Model/.hidden/AbleSet/"}, "Model", "Model/.hidden/AbleSet"},
        LocateCase{"MarkerNamesAreExact", {"Model/canvases/", "Model/Cues/"}, "Model", std::nullopt},
        LocateCase{"GrandchildIsNotSearched", {"Model/A/B/AbleSet/"}, "Model", std::nullopt},
        LocateCase{"MissingFolder", {}, "Nowhere", std::nullopt},
        LocateCase{"FileIsNoFolder", {"Model.txt"}, "Model.txt", std::nullopt}),
    test::LabelName{});

TEST(AbleSetFolder, AnEmptyPathLocatesNothing)
{
    EXPECT_EQ(AbleSetFolder::locate(fs::path()), std::nullopt);
}

// MARK: listings

TEST(AbleSetFolder, PartFilesLeaveOutHiddenAndBackupEntriesInFinderOrder)
{
    TempDir dir;
    makeTree(dir.path(), {"Show/AbleSet/Settings/Show 10.json", "Show/AbleSet/Settings/Show 2.json",
                          "Show/AbleSet/Settings/.DS_Store", "Show/AbleSet/Settings/old.BAK",
                          "Show/AbleSet/Settings/Set Backup.ZIP", "Show/AbleSet/Settings/backup notes.txt",
                          "Show/AbleSet/Settings/archive.zip", "Show/AbleSet/Settings/Styles/"});
    // A backup archive needs both the word and the zip extension: "Set Backup.ZIP" is left out,
    // while "backup notes.txt" and "archive.zip" stay. Case does not matter for these or for
    // ".BAK". Folders such as Styles are listed too, and numbers sort by value, 2 before 10.
    EXPECT_EQ(AbleSetFolder::partFiles(Transfer::Part::settings, dir / "Show"),
              (Names{"archive.zip", "backup notes.txt", "Show 2.json", "Show 10.json", "Styles"}));
    // A missing part folder and a missing root both give an empty list instead of an error.
    EXPECT_EQ(AbleSetFolder::partFiles(Transfer::Part::scripting, dir / "Show"), Names{});
    EXPECT_EQ(AbleSetFolder::partFiles(Transfer::Part::settings, dir / "Nowhere"), Names{});
}

TEST(AbleSetFolder, CanvasNamesAreTheVisibleJsonFiles)
{
    TempDir dir;
    makeTree(dir.path(), {"Model/Canvases/Stage 10.json", "Model/Canvases/Stage 9.json", "Model/Canvases/.Draft.json",
                          "Model/Canvases/Loud.JSON", "Model/Canvases/Old.json.bak", "Model/Canvases/notes.txt"});
    // The canvas extension is matched exactly, so "Loud.JSON" is left out, although backup names
    // are recognised in either case.
    EXPECT_EQ(AbleSetFolder::canvasNames(dir / "Model"), (Names{"Stage 9.json", "Stage 10.json"}));
    EXPECT_EQ(AbleSetFolder::canvasFiles(dir / "Model"), AbleSetFolder::canvasNames(dir / "Model"));
    // This path is located by its name alone although no such folder exists, so the listing has to
    // cope with a missing folder.
    EXPECT_EQ(AbleSetFolder::canvasNames(dir / "AbleSet"), Names{});
}

// MARK: building a song's folder

class AbleSetFolderBuild : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, so the temporary folder must stay
    // first: the three paths below are built from it. They are only paths, and each test creates
    // the folders it needs.
    TempDir dir;
    fs::path model = dir / "Model/AbleSet";
    fs::path project = dir / "Song Project";
    fs::path song = dir / "Song Project/AbleSet";
};

TEST_F(AbleSetFolderBuild, CanvasNamesChooseEntriesIgnoringCase)
{
    makeTree(model, {"Canvases/main.json", "Canvases/Other.json", "Canvases/Old.json.bak",
                     "Canvases/canvas backup.zip", "Canvases/.DS_Store"});
    Transfer transfer = nothingOn();
    transfer.canvases = true;
    // The filter ignores case, but the copy and the returned name keep the model's spelling,
    // "main.json".
    transfer.canvasNames = {"Main.json"};

    EXPECT_EQ(AbleSetFolder::buildFolder(dir / "Model", project, transfer), Names{"Canvases/main.json"});
    EXPECT_EQ(namesInIfPresent(song / "Canvases"), Names{"main.json"});

    // An empty list of names means every canvas, not none. Hidden and backup entries are still
    // left out.
    transfer.canvasNames.clear();
    EXPECT_EQ(AbleSetFolder::buildFolder(dir / "Model", project, transfer),
              (Names{"Canvases/main.json", "Canvases/Other.json"}));
    EXPECT_EQ(namesInIfPresent(song / "Canvases"), (Names{"Other.json", "main.json"}));
}

TEST_F(AbleSetFolderBuild, SettingsEntriesReplaceTheirNamesakesAndLeaveTheRest)
{
    makeTree(model, {"Settings/Show.json", "Settings/Layouts/a.json"});
    // Each namesake differs from the model in its own way. Show.json is a folder here and must
    // give way to a file, and Layouts holds old.json, which must vanish because a folder is
    // replaced whole and not merged. Local.json has no namesake and stays.
    makeTree(song, {"Settings/Show.json/stale.txt", "Settings/Local.json", "Settings/Layouts/old.json"});
    Transfer transfer = nothingOn();
    transfer.settings = true;

    EXPECT_EQ(AbleSetFolder::buildFolder(dir / "Model", project, transfer),
              (Names{"Settings/Layouts", "Settings/Show.json"}));
    EXPECT_EQ(readBytes(song / "Settings/Show.json"), "Settings/Show.json");
    EXPECT_EQ(namesInIfPresent(song / "Settings/Layouts"), Names{"a.json"});
    EXPECT_TRUE(fs::exists(song / "Settings/Local.json"));
}

TEST_F(AbleSetFolderBuild, ScriptingIsReplacedWholeWithoutSharedVariables)
{
    makeTree(model, {"Scripting/main.js", "Scripting/shared-variables.json", "Scripting/lib/util.js"});
    makeTree(song, {"Scripting/old.js", "Canvases/Mine.json"});
    Transfer transfer = nothingOn();
    transfer.scripting = true;
    // Canvases is switched on although the model has none. An absent part must leave the song's
    // own Canvases folder alone and add nothing to the result.
    transfer.canvases = true;

    EXPECT_EQ(AbleSetFolder::buildFolder(dir / "Model", project, transfer), Names{"Scripting"});
    EXPECT_EQ(namesInIfPresent(song / "Scripting"), (Names{"lib", "main.js"}));
    EXPECT_EQ(readBytes(song / "Scripting/lib/util.js"), "Scripting/lib/util.js");
    EXPECT_TRUE(fs::exists(song / "Canvases/Mine.json"));
    // The shared variables are left out of the copy only; the model keeps its file.
    EXPECT_TRUE(fs::exists(model / "Scripting/shared-variables.json"));
}

TEST_F(AbleSetFolderBuild, OtherTopLevelEntriesAreCopiedExceptTheSkippedOnes)
{
    makeTree(model, {"Notes.txt", "Media/logo.png", "Project File Cache/x", "Setlists/Tour.json", "Cues/Intro.wav",
                     ".DS_Store", "Settings/Show.json", "Canvases/Main.json", "Custom Styles/a.css",
                     "Scripting/a.js", "Notes.txt.bak", "Backup 1.zip"});
    const Transfer transfer = nothingOn();

    // With the parts off, their folders are not picked up as ordinary entries either. Setlists,
    // Cues, the project file cache, and hidden and backup entries are passed over too, which
    // leaves two names.
    EXPECT_EQ(AbleSetFolder::buildFolder(dir / "Model", project, transfer), (Names{"Media", "Notes.txt"}));
    EXPECT_EQ(namesInIfPresent(song), (Names{"Media", "Notes.txt"}));
    EXPECT_EQ(readBytes(song / "Media/logo.png"), "Media/logo.png");
}

TEST_F(AbleSetFolderBuild, PartsAreCopiedInOrderBeforeTheOtherEntries)
{
    // Aardvark.txt would sort ahead of everything, so its last place in the result shows that the
    // parts go first. Canvases and settings are reported entry by entry, custom styles and
    // scripting as one folder each.
    makeTree(model, {"Settings/s.json", "Scripting/a.js", "Custom Styles/a.css", "Canvases/c.json", "Aardvark.txt"});
    Transfer transfer;
    transfer.settings = true;

    EXPECT_EQ(AbleSetFolder::buildFolder(dir / "Model", project, transfer),
              (Names{"Canvases/c.json", "Custom Styles", "Scripting", "Settings/s.json", "Aardvark.txt"}));
}

struct SourceCase {
    const char* label;
    std::optional<std::string> partSource;  ///< "canvases" entry of partSources
    // An unset value leaves the transfer untouched, while an empty string is stored as an empty
    // source. The cases check that both fall through to the next choice.
    std::optional<std::string> source;
    std::string expectedFrom;               ///< the folder whose canvas should arrive
};

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.label; }

class AbleSetFolderSources : public ::testing::TestWithParam<SourceCase> {};

TEST_P(AbleSetFolderSources, PartSourceFallsBackToSourceThenRoot)
{
    const SourceCase& c = GetParam();
    TempDir dir;
    // Each canvas holds the name of its root folder, so the content that arrives tells which
    // source was used.
    for (const char* name : {"Root", "Main", "Own"}) writeBytes(dir / name / "AbleSet/Canvases/c.json", name);
    Transfer transfer = nothingOn();
    transfer.canvases = true;
    // An empty string is passed on as it is. Joined to the temporary folder it would give that
    // folder's own path, and the case would no longer test an empty source.
    if (c.partSource) transfer.partSources["canvases"] = c.partSource->empty() ? "" : (dir / *c.partSource).string();
    if (c.source) transfer.source = c.source->empty() ? "" : (dir / *c.source).string();

    EXPECT_EQ(AbleSetFolder::buildFolder(dir / "Root", dir / "Project", transfer), Names{"Canvases/c.json"});
    EXPECT_EQ(readBytes(dir / "Project/AbleSet/Canvases/c.json"), c.expectedFrom);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AbleSetFolderSources,
    ::testing::Values(SourceCase{"OwnSource", "Own", "Main", "Own"},
                      SourceCase{"EmptyOwnSourceTakesSource", "", "Main", "Main"},
                      SourceCase{"EmptyOwnSourceAndSourceTakeRoot", "", "", "Root"},
                      SourceCase{"NoSourcesTakeRoot", std::nullopt, std::nullopt, "Root"}),
    test::LabelName{});

TEST_F(AbleSetFolderBuild, PartSourcesDoNotApplyToTheOtherEntries)
{
    makeTree(model, {"Notes.txt"});
    // Extra.txt lies beside the canvas in the part's own source. It must not arrive, because the
    // entries outside the parts come from the model even when a part is taken from elsewhere.
    makeTree(dir / "Own/AbleSet", {"Canvases/c.json", "Extra.txt"});
    Transfer transfer = nothingOn();
    transfer.canvases = true;
    transfer.partSources["canvases"] = (dir / "Own").string();

    EXPECT_EQ(AbleSetFolder::buildFolder(dir / "Model", project, transfer), (Names{"Canvases/c.json", "Notes.txt"}));
}

TEST_F(AbleSetFolderBuild, MissingModelAndPartFoldersArePassedOver)
{
    Transfer transfer;
    transfer.settings = true;
    EXPECT_EQ(AbleSetFolder::buildFolder(dir / "Nowhere", project, transfer), Names{});
    EXPECT_EQ(AbleSetFolder::buildFolder(fs::path(), project, transfer), Names{});
    // With nothing to copy, the song's folder is not even created.
    EXPECT_FALSE(fs::exists(song));

    makeTree(model, {"Scripting/a.js"});
    // This source exists but holds no AbleSet folder, so the canvases are passed over and the
    // scripting part is still copied.
    transfer.partSources["canvases"] = (dir / "Empty").string();
    fs::create_directories(dir / "Empty");
    EXPECT_EQ(AbleSetFolder::buildFolder(dir / "Model", project, transfer), Names{"Scripting"});
}

TEST_F(AbleSetFolderBuild, AFailedCopyStopsTheLaterPartsAndKeepsTheEarlierOnes)
{
    makeTree(model, {"Canvases/c.json", "Custom Styles/a.css", "Scripting/a.js", "Settings/s.json", "Notes.txt"});
    // A named pipe is no file that can be copied.
    ASSERT_EQ(mkfifo((model / "Custom Styles/pipe").c_str(), 0600), 0);
    Transfer transfer;
    transfer.settings = true;

    // The error is caught by hand because EXPECT_THROW alone would not let the test look at its
    // code.
    try {
        AbleSetFolder::buildFolder(dir / "Model", project, transfer);
        FAIL() << "expected the copy to fail";
    } catch (const fs::filesystem_error& error) {
        EXPECT_TRUE(error.code());
    }
    // Custom styles come second, so the canvases are already in place when the pipe stops the
    // copy. They are not rolled back, and scripting, settings and the other entries are never
    // started.
    EXPECT_TRUE(fs::exists(song / "Canvases/c.json"));
    EXPECT_FALSE(fs::exists(song / "Scripting"));
    EXPECT_FALSE(fs::exists(song / "Settings"));
    EXPECT_FALSE(fs::exists(song / "Notes.txt"));
}

TEST_F(AbleSetFolderBuild, AFileInPlaceOfTheSongFolderFailsWithTheFileSystemError)
{
    makeTree(model, {"Notes.txt"});
    // A plain file stands where the song's folder must be made. The build has to report the error
    // and must not clear the file out of the way.
    writeBytes(song, "not a folder");
    EXPECT_THROW(AbleSetFolder::buildFolder(dir / "Model", project, nothingOn()), fs::filesystem_error);
    EXPECT_EQ(readBytes(song), "not a folder");
}

// MARK: a model that is, or lies in, the song's own folder

TEST_F(AbleSetFolderBuild, TheSongsOwnFolderAsModelIsLeftAsItIs)
{
    makeTree(song, {"Canvases/c.json", "Custom Styles/a.css", "Scripting/a.js", "Scripting/shared-variables.json",
                    "Settings/s.json", "Notes.txt"});
    Transfer transfer;
    transfer.settings = true;

    // Both roots lead to the same folder: the project holds an AbleSet folder, and the song folder
    // bears that name itself.
    for (const fs::path& root : {project, song}) {
        EXPECT_EQ(AbleSetFolder::buildFolder(root, project, transfer), Names{});
        EXPECT_EQ(readBytes(song / "Canvases/c.json"), "Canvases/c.json");
        EXPECT_EQ(readBytes(song / "Custom Styles/a.css"), "Custom Styles/a.css");
        // The shared variables must survive here. Source and copy are one folder, so dropping the
        // file from the copy would delete the original.
        EXPECT_EQ(namesInIfPresent(song / "Scripting"), (Names{"a.js", "shared-variables.json"}));
        EXPECT_EQ(readBytes(song / "Notes.txt"), "Notes.txt");
    }
}

TEST_F(AbleSetFolderBuild, APartSourceInsideTheSongsFolderIsNotDeleted)
{
    // The source lies inside the very folder it would replace. Putting a new Custom Styles folder
    // in place would delete the kit along with the old one, so the part has to be skipped.
    const fs::path kit = song / "Custom Styles/Kit";
    makeTree(kit / "AbleSet", {"Custom Styles/a.css"});
    Transfer transfer = nothingOn();
    transfer.customStyles = true;
    transfer.partSources["customStyles"] = kit.string();

    EXPECT_EQ(AbleSetFolder::buildFolder(dir / "Model", project, transfer), Names{});
    EXPECT_TRUE(fs::exists(kit / "AbleSet/Custom Styles/a.css"));
}

TEST_F(AbleSetFolderBuild, AnEntryHoldingTheSongIsNotCopiedIntoItself)
{
    // The song's project folder lies inside the model's "Projects".
    const fs::path inner = model / "Projects/Song";
    makeTree(model, {"Notes.txt", "Projects/Other/x.txt"});
    fs::create_directories(inner);

    // Projects holds the destination, and copying it would put the song's folder into itself. The
    // whole entry is skipped, so Projects/Other does not arrive either.
    EXPECT_EQ(AbleSetFolder::buildFolder(dir / "Model", inner, nothingOn()), Names{"Notes.txt"});
    EXPECT_EQ(namesInIfPresent(inner / "AbleSet"), Names{"Notes.txt"});
    EXPECT_TRUE(fs::exists(model / "Projects/Other/x.txt"));
}

TEST_F(AbleSetFolderBuild, ASongFolderLinkedToTheModelIsLeftAsItIs)
{
    makeTree(model, {"Canvases/c.json", "Notes.txt"});
    // The project folder must exist first, because creating a link does not create its parents.
    fs::create_directories(project);
    fs::create_directory_symlink(model, song);
    Transfer transfer = nothingOn();
    transfer.canvases = true;

    // The two paths differ as text but lead to one folder through the link. Comparing the
    // unresolved paths would miss this, and the model's files would be replaced by themselves.
    EXPECT_EQ(AbleSetFolder::buildFolder(dir / "Model", project, transfer), Names{});
    EXPECT_EQ(readBytes(model / "Canvases/c.json"), "Canvases/c.json");
    EXPECT_EQ(readBytes(model / "Notes.txt"), "Notes.txt");
}

// MARK: links in the model

TEST_F(AbleSetFolderBuild, LinksAreCopiedAsLinksSoALoopEnds)
{
    makeTree(model, {"Custom Styles/a.css"});
    // The link leads from Custom Styles back to the model folder that holds it. A copy that
    // followed it would come to Custom Styles again and again without end.
    fs::create_directory_symlink("..", model / "Custom Styles/up");
    Transfer transfer = nothingOn();
    transfer.customStyles = true;

    EXPECT_EQ(AbleSetFolder::buildFolder(dir / "Model", project, transfer), Names{"Custom Styles"});
    EXPECT_TRUE(fs::is_symlink(song / "Custom Styles/up"));
    EXPECT_EQ(fs::read_symlink(song / "Custom Styles/up"), fs::path(".."));
}

TEST_F(AbleSetFolderBuild, SharedVariablesOfALinkedScriptingFolderStay)
{
    makeTree(dir / "Shared Scripts", {"a.js", "shared-variables.json"});
    fs::create_directories(model);
    // The copy of this part is itself a link to the shared folder. Removing shared-variables.json
    // through it would delete the file in the original, so a linked folder keeps it.
    fs::create_directory_symlink(dir / "Shared Scripts", model / "Scripting");
    Transfer transfer = nothingOn();
    transfer.scripting = true;

    EXPECT_EQ(AbleSetFolder::buildFolder(dir / "Model", project, transfer), Names{"Scripting"});
    EXPECT_TRUE(fs::is_symlink(song / "Scripting"));
    EXPECT_TRUE(fs::exists(dir / "Shared Scripts/shared-variables.json"));
}

// MARK: copyEntry

TEST(AbleSetFolder, CopyEntryReplacesANamesakeAndRecordsTheName)
{
    TempDir dir;
    makeTree(dir.path(), {"from/Theme/a.css", "to/deep/Theme/old.css"});
    Names copied{"earlier"};

    // The names recorded are the ones given as the third argument, without a folder, and they are
    // appended to what the list already holds. Missing destination folders are created, as
    // new/folder shows below.
    AbleSetFolder::copyEntry(dir / "from/Theme", dir / "to/deep", "Theme", copied);
    EXPECT_EQ(namesInIfPresent(dir / "to/deep/Theme"), Names{"a.css"});

    AbleSetFolder::copyEntry(dir / "from/Theme/a.css", dir / "new/folder", "b.css", copied);
    EXPECT_EQ(readBytes(dir / "new/folder/b.css"), "from/Theme/a.css");
    EXPECT_EQ(copied, (Names{"earlier", "Theme", "b.css"}));
}

TEST(AbleSetFolder, CopyEntryFailsWithTheFileSystemError)
{
    TempDir dir;
    makeTree(dir.path(), {"a.txt", "blocker"});
    Names copied;
    // The blocker is a file, so no folder can be made below it. A name is recorded only after its
    // copy succeeded, which is why the list stays empty after both failures.
    EXPECT_THROW(AbleSetFolder::copyEntry(dir / "a.txt", dir / "blocker/inside", "a.txt", copied), fs::filesystem_error);
    EXPECT_THROW(AbleSetFolder::copyEntry(dir / "missing.txt", dir / "to", "a.txt", copied), fs::filesystem_error);
    EXPECT_EQ(copied, Names{});
}

TEST(AbleSetFolder, AFailedCopyLeavesTheEntryItWouldReplace)
{
    TempDir dir;
    makeTree(dir.path(), {"from/Theme/a.css", "to/Theme/old.css", "to/b.css"});
    // A named pipe is no file that can be copied: the copy of the folder fails half way.
    ASSERT_EQ(mkfifo((dir / "from/Theme/pipe").c_str(), 0600), 0);
    Names copied;
    // The old entry may go only once the new one is complete. Removing it first would leave the
    // song with neither when the pipe stops the copy.
    EXPECT_THROW(AbleSetFolder::copyEntry(dir / "from/Theme", dir / "to", "Theme", copied), fs::filesystem_error);
    EXPECT_EQ(namesInIfPresent(dir / "to/Theme"), Names{"old.css"});
    EXPECT_THROW(AbleSetFolder::copyEntry(dir / "missing.css", dir / "to", "b.css", copied), fs::filesystem_error);
    EXPECT_EQ(readBytes(dir / "to/b.css"), "to/b.css");
    EXPECT_EQ(namesInIfPresent(dir / "to"), (Names{"Theme", "b.css"})) << "no half-made copy is left beside them";
    EXPECT_EQ(copied, Names{});
}

TEST(AbleSetFolder, CopyEntryRefusesACopyOntoOrIntoItself)
{
    TempDir dir;
    makeTree(dir.path(), {"Theme/a.css", "Theme/inner/b.css"});
    Names copied;
    // The four calls cover each overlap in turn: an entry onto itself, into itself, onto a file
    // inside itself, and an inner folder onto the folder that holds it. Each one returns without
    // an error, records nothing and leaves the tree as it was.
    AbleSetFolder::copyEntry(dir / "Theme", dir.path(), "Theme", copied);
    AbleSetFolder::copyEntry(dir / "Theme", dir / "Theme", "copy", copied);
    AbleSetFolder::copyEntry(dir / "Theme", dir / "Theme/inner", "b.css", copied);
    AbleSetFolder::copyEntry(dir / "Theme/inner", dir.path(), "Theme", copied);
    EXPECT_EQ(copied, Names{});
    EXPECT_EQ(namesInIfPresent(dir.path()), Names{"Theme"});
    EXPECT_EQ(namesInIfPresent(dir / "Theme"), (Names{"a.css", "inner"}));
    EXPECT_EQ(readBytes(dir / "Theme/inner/b.css"), "Theme/inner/b.css");
}

TEST(AbleSetFolder, CopyEntryReplacesAFileWithAFolderAndALinkWithItsCopy)
{
    TempDir dir;
    makeTree(dir.path(), {"from/Theme/a.css", "to/Theme", "elsewhere/kept.css"});
    fs::create_directory_symlink(dir / "elsewhere", dir / "to/Linked");
    Names copied;
    AbleSetFolder::copyEntry(dir / "from/Theme", dir / "to", "Theme", copied);
    // Linked is a link to a folder. The link itself has to be replaced; writing through it would
    // change the files in elsewhere.
    AbleSetFolder::copyEntry(dir / "from/Theme", dir / "to", "Linked", copied);
    EXPECT_EQ(namesInIfPresent(dir / "to/Theme"), Names{"a.css"});
    EXPECT_FALSE(fs::is_symlink(dir / "to/Linked"));
    EXPECT_EQ(namesInIfPresent(dir / "to/Linked"), Names{"a.css"});
    EXPECT_EQ(namesInIfPresent(dir / "elsewhere"), Names{"kept.css"}) << "the link's target is not touched";
    EXPECT_EQ(copied, (Names{"Theme", "Linked"}));
}

// MARK: isComputerSpecific

TEST(AbleSetFolder, ComputerSpecificNamesBeginWithTheirMarker)
{
    // Only the start of the name counts, in either case. "computer-specifics" passes without an
    // extension, while "specific.json" fails for want of the hyphen and "my-specific-audio.json"
    // because the marker does not come first.
    for (const char* name : {"specific-audio.json", "Specific-MIDI.json", "COMPUTER-SPECIFIC.json", "computer-specifics"})
        EXPECT_TRUE(AbleSetFolder::isComputerSpecific(name)) << name;
    for (const char* name : {"", "specific.json", "my-specific-audio.json", "computer specific.json", "Show.json"})
        EXPECT_FALSE(AbleSetFolder::isComputerSpecific(name)) << name;
}

}  // namespace selvy
