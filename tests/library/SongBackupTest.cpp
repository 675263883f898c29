/*
 * Runs the backup kept beside a Live set against real files in temporary folders: making it,
 * keeping it, setting a wrong one aside, putting it back and clearing up after a killed copy. Most
 * tests write a set, place or make a backup, change the set, call ensure or restore, and then
 * compare bytes and folder listings, so a stray file fails them as well as a wrong result. Disk
 * errors are simulated by passing subclasses of SongBackup::Files. Whether a backup belongs to the
 * song rests on the song folder's record, written through recordBackup, or on the stems it plays,
 * so tests that place a backup by hand must record it first where it has to count as the song's
 * own.
 */
#include "library/SongBackup.h"

#include "foundation/AtomicFile.h"
#include "foundation/Limits.h"
#include "library/FinishedSongs.h"
#include "library/SetIdentity.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"

#include "support/ParamNames.h"
#include "support/TestSupport.h"
#include "support/TestValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <set>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace selvy {

namespace fs = std::filesystem;
using test::readBytes;
using test::TempDir;
using test::writeBytes;

namespace {

using test::namesIn;

/// The smallest set Live opens, told apart from others by `mark`, written (gzipped) to `file`;
/// its bytes come back.
std::string writeSmallestSet(const fs::path& file, const std::string& mark)
{
    // The set is read back after writing, so callers compare the gzipped bytes as they lie on disk
    // and not the XML text. The mark ends up in the Revision attribute, which makes two sets with
    // different marks differ in their bytes.
    fs::create_directories(file.parent_path());
    ALSDocument::parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\" Creator=\"Ableton Live 12.1\" Revision=\"" +
                           mark + "\"><LiveSet/></Ableton>\n",
                       "set")
        .write(file);
    return readBytes(file);
}

/// Copies that stop half way, as on a full disk.
class CopyStopsHalfWay : public SongBackup::Files {
public:
    std::error_code copyInto(const fs::path& from, const fs::path& to) const override
    {
        // Half of the bytes really are left at the target, so the caller under test has something
        // to clean up; an error alone would not show whether it does.
        const auto bytes = readBytes(from);
        writeBytes(to, bytes.substr(0, bytes.size() / 2));
        return std::make_error_code(std::errc::no_space_on_device);
    }
};

/// Copies succeed but the final rename fails, as on a folder that turned read-only.
class RenameFails : public SongBackup::Files {
public:
    // Both kinds of rename fail, so the class serves tests of ensure and of restore whichever of
    // the two each one uses.
    std::error_code renameNoReplace(const fs::path&, const fs::path&) const override
    {
        return std::make_error_code(std::errc::permission_denied);
    }
    std::error_code renameReplacing(const fs::path&, const fs::path&) const override
    {
        return std::make_error_code(std::errc::permission_denied);
    }
};

}  // namespace

TEST(SongBackup, AppendsBakToTheWholeFileName)
{
    EXPECT_EQ(SongBackup::url("/L/Song/a.als"), fs::path("/L/Song/a.als.bak"));
    EXPECT_EQ(SongBackup::url("/L/Song/Song - AB.als"), fs::path("/L/Song/Song - AB.als.bak"));
    // A name without an extension shows that the suffix is appended and not swapped in for the
    // extension.
    EXPECT_EQ(SongBackup::url("noext"), fs::path("noext.bak"));
}

TEST(SongBackup, ASecondEnsureKeepsTheFirstCopy)
{
    TempDir dir;
    const auto set = dir / "Song - AB.als";
    writeBytes(set, "first");
    EXPECT_EQ(SongBackup::ensure(set), dir / "Song - AB.als.bak");
    // The bytes are no Live set, yet the copy must stay: ensure made it itself, unlike the backups
    // that the EnsureSetsAside tests put in place by hand. If the second call copied again, the
    // state from before the first rewrite would be lost.
    writeBytes(set, "second");
    EXPECT_EQ(SongBackup::ensure(set), dir / "Song - AB.als.bak");
    EXPECT_EQ(readBytes(dir / "Song - AB.als.bak"), "first");
    // The dot file is the record of backups made for this folder, so it appears in listings once
    // ensure or recordBackup has succeeded.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{".selvycore-backups", "Song - AB.als", "Song - AB.als.bak"}));
}

TEST(SongBackup, AFolderInTheWayOfTheBackupIsAFailure)
{
    TempDir dir;
    const auto set = dir / "a.als";
    writeBytes(set, "set");
    fs::create_directory(dir / "a.als.bak");
    // A folder is not moved aside as an unreadable backup file is; ensure gives up, which stops
    // the caller before it rewrites the set.
    EXPECT_THROW((void)SongBackup::ensure(set), SongBackup::BackupError);
    EXPECT_TRUE(fs::is_directory(dir / "a.als.bak"));
    // The listing also shows that a failed ensure leaves neither a partial copy nor a record
    // behind.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.als", "a.als.bak"}));
}

TEST(SongBackup, ADanglingLinkInTheWayOfTheBackupIsAFailure)
{
    TempDir dir;
    const auto set = dir / "a.als";
    writeBytes(set, "set");
    // fs::exists follows links and reports a dangling one as absent, although its name is taken.
    // Ensure has to notice the link itself and must not write through it to the file it names.
    fs::create_symlink(dir / "nowhere", dir / "a.als.bak");
    EXPECT_THROW((void)SongBackup::ensure(set), SongBackup::BackupError);
}

TEST(SongBackup, BackingUpAMissingFileThrowsAndCreatesNothing)
{
    TempDir dir;
    // Written as a try block because the error's contents matter too: its path is that of the
    // backup that could not be made, while its text has to name the set. FAIL leaves the test body
    // when nothing is thrown.
    try {
        (void)SongBackup::ensure(dir / "gone.als");
        FAIL() << "no error";
    } catch (const SongBackup::BackupError& error) {
        EXPECT_EQ(error.path(), dir / "gone.als.bak");
        EXPECT_NE(std::string(error.what()).find("gone.als"), std::string::npos);
    }
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

TEST(SongBackup, ACopyCutShortLeavesNoBackupAndThrows)
{
    TempDir dir;
    const auto set = dir / "a.als";
    writeBytes(set, "the whole set");
    EXPECT_THROW((void)SongBackup::ensure(set, CopyStopsHalfWay{}), SongBackup::BackupError);
    // Neither the half copy nor a record of it may remain, or the next ensure could take it for a
    // finished backup.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.als"});
    // A later attempt makes a whole copy rather than trusting a partial one.
    (void)SongBackup::ensure(set);
    EXPECT_EQ(readBytes(dir / "a.als.bak"), "the whole set");
}

TEST(SongBackup, ABackupThatCannotBePutInPlaceThrows)
{
    TempDir dir;
    const auto set = dir / "a.als";
    writeBytes(set, "set");
    // Here the copy itself succeeds and the step after it fails, so a complete temporary file
    // exists and has to be removed again.
    EXPECT_THROW((void)SongBackup::ensure(set, RenameFails{}), SongBackup::BackupError);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.als"});
}

TEST(SongBackup, RestoringWithoutABackupLeavesTheFileAlone)
{
    TempDir dir;
    const auto set = dir / "a.als";
    writeBytes(set, "set");
    EXPECT_EQ(SongBackup::restore(set).result, SongBackup::RestoreResult::noBackup);
    EXPECT_EQ(readBytes(set), "set");
    // Restore treats a folder in the backup's place as no backup, whereas ensure throws on it: a
    // restore has nothing to put back, but a rewrite must not go ahead without a copy.
    fs::create_directory(dir / "a.als.bak");
    EXPECT_EQ(SongBackup::restore(set).result, SongBackup::RestoreResult::noBackup);
    EXPECT_EQ(readBytes(set), "set");
}

TEST(SongBackup, RestorePutsTheBackupBackAndKeepsIt)
{
    TempDir dir;
    const auto set = dir / "a.als";
    const std::string before = writeSmallestSet(set, "before");
    (void)SongBackup::ensure(set);
    writeSmallestSet(set, "after a rewrite");
    // The whole report is compared, so a restore that succeeds must also leave the problem text
    // empty.
    EXPECT_EQ(SongBackup::restore(set), (SongBackup::RestoreReport{SongBackup::RestoreResult::restored, {}}));
    EXPECT_EQ(readBytes(set), before);
    EXPECT_EQ(readBytes(dir / "a.als.bak"), before);
    // The backup stays after a restore and no temporary copy is left, so the same backup can be
    // restored again.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{".selvycore-backups", "a.als", "a.als.bak"}));
}

TEST(SongBackup, RestoreBringsBackADeletedSet)
{
    TempDir dir;
    const auto set = dir / "a.als";
    const std::string before = writeSmallestSet(set, "before");
    (void)SongBackup::ensure(set);
    // With the set gone, restore has just the backup and the record beside it to go by.
    fs::remove(set);
    EXPECT_EQ(SongBackup::restore(set).result, SongBackup::RestoreResult::restored);
    EXPECT_EQ(readBytes(set), before);
}

TEST(SongBackup, ARestoreThatFailsHalfWayKeepsTheSet)
{
    TempDir dir;
    const auto set = dir / "a.als";
    const std::string before = writeSmallestSet(set, "before");
    (void)SongBackup::ensure(set);
    const std::string after = writeSmallestSet(set, "after a rewrite");

    // The two failures hit different steps: first the copy, then the rename that puts it in place.
    // The set keeps its bytes after both, which holds only if restore writes to a separate file
    // and touches the set last.
    const SongBackup::RestoreReport cut = SongBackup::restore(set, CopyStopsHalfWay{});
    EXPECT_EQ(cut.result, SongBackup::RestoreResult::failed);
    EXPECT_NE(cut.problem.find("a.als.bak"), std::string::npos) << cut.problem;
    EXPECT_EQ(readBytes(set), after);
    EXPECT_EQ(SongBackup::restore(set, RenameFails{}).result, SongBackup::RestoreResult::failed);
    EXPECT_EQ(readBytes(set), after);
    EXPECT_EQ(readBytes(dir / "a.als.bak"), before);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{".selvycore-backups", "a.als", "a.als.bak"}));
}

TEST(SongBackup, RestoreKeepsTheSetsPermissions)
{
    TempDir dir;
    const auto set = dir / "a.als";
    writeSmallestSet(set, "before");
    // Owner read and write alone differs from the usual default mode, so a restore that created
    // the file afresh and ignored the old mode would be noticed.
    fs::permissions(set, fs::perms::owner_read | fs::perms::owner_write);
    (void)SongBackup::ensure(set);
    writeSmallestSet(set, "after");
    ASSERT_EQ(SongBackup::restore(set).result, SongBackup::RestoreResult::restored);
    // The mask keeps the nine read, write and execute bits and drops the special ones, which are
    // not under test.
    EXPECT_EQ(fs::status(set).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

/// A backup that is no set Live could open.
struct UnreadableBackup {
    // Becomes the suffix of the test name, so it must consist of letters, digits or underscores
    // and be unique in the table.
    std::string name;
    // A function and not fixed bytes, because a case such as CutShort is cut from the set that the
    // running test has just written.
    std::function<std::string(const std::string& set)> bytes;  ///< from the set's own bytes
};

void PrintTo(const UnreadableBackup& each, std::ostream* out) { *out << each.name; }

// Empty, but needed: a table is instantiated per fixture, so this class and EnsureSetsAside let
// restore and ensure run over the same bad backups under their own names.
class RestoreRefuses : public ::testing::TestWithParam<UnreadableBackup> {};

TEST_P(RestoreRefuses, ABackupThatIsNoReadableSetAndLeavesTheSetAsItWas)
{
    TempDir dir;
    const auto set = dir / "Song - AB.als";
    const std::string good = writeSmallestSet(set, "good");
    // Put there by hand and not recorded, so nothing vouches for it but its contents.
    writeBytes(dir / "Song - AB.als.bak", GetParam().bytes(good));
    const SongBackup::RestoreReport report = SongBackup::restore(set);
    EXPECT_EQ(report.result, SongBackup::RestoreResult::refused);
    EXPECT_NE(report.problem.find("\"" + (dir / "Song - AB.als.bak").string() + "\" is not a readable Live set"), std::string::npos)
        << report.problem;
    EXPECT_NE(report.problem.find("the set was left as it is"), std::string::npos) << report.problem;
    // A refusal is decided before anything is written: the set keeps its bytes, and the listing
    // below has no temporary copy.
    EXPECT_EQ(readBytes(set), good);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"Song - AB.als", "Song - AB.als.bak"})) << "no copy is left behind";
}

// The cases fail at successive stages of reading: no bytes, bytes that are not gzip, a gzip stream
// that ends early, and lastly sound gzip and XML whose elements are not those of a set. A check
// that stopped at decompressing or parsing would let the last two through.
const UnreadableBackup kUnreadableBackups[] = {
    UnreadableBackup{"Empty", [](const std::string&) { return std::string(); }},
    UnreadableBackup{"RandomBytes",
                     [](const std::string&) {
                         std::string bytes;
                         // A fixed formula gives the same bytes on each run, so a failure can be
                         // repeated. The values lie between 0 and 250 and start with 13 and 151,
                         // which is not how a gzip file begins. The largest product, 4095 * 7919,
                         // is about 32 million and fits an int.
                         for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>((i * 7919 + 13) % 251));
                         return bytes;
                     }},
    UnreadableBackup{"PlainText", [](const std::string&) { return std::string("not a set\n"); }},
    UnreadableBackup{"CutShort", [](const std::string& set) { return set.substr(0, set.size() / 2); }},
    UnreadableBackup{"XmlButNoSet",
                     [](const std::string&) {
                         // Properly gzipped and well-formed, with a LiveSet inside, so the root
                         // element's name is the one thing wrong with it.
                         return ALSDocument::parse("<Other><LiveSet/></Other>", "x").gzipped("x");
                     }},
    UnreadableBackup{"AbletonWithoutLiveSet",
                     [](const std::string&) { return ALSDocument::parse("<Ableton MajorVersion=\"5\"/>", "x").gzipped("x"); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, RestoreRefuses, ::testing::ValuesIn(kUnreadableBackups),
                         [](const ::testing::TestParamInfo<UnreadableBackup>& param) { return param.param.name; });

class EnsureSetsAside : public ::testing::TestWithParam<UnreadableBackup> {};

TEST_P(EnsureSetsAside, ABackupThatIsNoReadableSetAndBacksUpTheSet)
{
    TempDir dir;
    const auto set = dir / "Song - AB.als";
    const std::string good = writeSmallestSet(set, "good");
    const std::string bad = GetParam().bytes(good);
    writeBytes(dir / "Song - AB.als.bak", bad);
    // ensureChecked also reports what it moved away and why; ensure returns the backup's path
    // alone.
    const SongBackup::Ensured ensured = SongBackup::ensureChecked(set);
    EXPECT_EQ(ensured.backup, dir / "Song - AB.als.bak");
    EXPECT_EQ(ensured.setAside, dir / "Song - AB.als.bak.set-aside");
    EXPECT_FALSE(ensured.setAsideReason.empty());
    // Setting aside is not enough: the same call must then copy the set, so that the rewrite that
    // follows has something to go back to.
    EXPECT_EQ(readBytes(dir / "Song - AB.als.bak"), good) << "a real backup of the set";
    EXPECT_EQ(readBytes(dir / "Song - AB.als.bak.set-aside"), bad) << "what stood there is kept";
    EXPECT_EQ(SongBackup::setAsideCopies(set), std::vector<fs::path>{dir / "Song - AB.als.bak.set-aside"});

    // A second bad one goes beside the first, which stays.
    fs::remove(dir / "Song - AB.als.bak");
    // The first call has made a good backup at this path, but that does not vouch for other bytes
    // put there later. The name set-aside is taken by now, so the second copy gets the number 2;
    // overwriting the first would lose a file that may be the musician's.
    writeBytes(dir / "Song - AB.als.bak", bad);
    EXPECT_EQ(SongBackup::ensureChecked(set).setAside, dir / "Song - AB.als.bak.set-aside 2");
    EXPECT_EQ(readBytes(dir / "Song - AB.als.bak.set-aside"), bad);
}

INSTANTIATE_TEST_SUITE_P(Cases, EnsureSetsAside, ::testing::ValuesIn(kUnreadableBackups),
                         [](const ::testing::TestParamInfo<UnreadableBackup>& param) { return param.param.name; });

namespace {

/// A set with a title locator and one audio clip per stem, as a built song has.
std::string songSet(const std::string& title, const std::vector<fs::path>& stems)
{
    // A clip names its stem twice: by a path relative to the set, which has "_MultiTracks/" before
    // the file name wherever the stem really lies, and by its full path. For
    // Downloads/Evening/Keys.wav the two disagree, and just the full path leads to a file. Names
    // go in unescaped, so callers must avoid characters that XML reserves.
    std::string clips;
    for (const fs::path& stem : stems)
        clips += "<AudioClip Id=\"1\" Time=\"0\"><SampleRef><FileRef><RelativePath Value=\"_MultiTracks/" + stem.filename().string() +
                 "\" /><Path Value=\"" + stem.string() + "\" /></FileRef></SampleRef></AudioClip>";
    return ALSDocument::parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\" Creator=\"Ableton Live 12.1\"><LiveSet><Tracks>"
                              "<AudioTrack Id=\"8\"><DeviceChain><MainSequencer><Sample><ArrangerAutomation><Events>" +
                                  clips +
                                  "</Events></ArrangerAutomation></Sample></MainSequencer></DeviceChain></AudioTrack></Tracks>"
                                  "<Locators><Locators><Locator Id=\"0\"><Time Value=\"0\" /><Name Value=\"" +
                                  title + "\" /></Locator></Locators></Locators></LiveSet></Ableton>\n",
                              "set")
        .gzipped("set");
}

/// A readable backup beside a song's set, and whether it counts as this song's.
struct BackupOwner {
    const char* label;
    std::string title;               ///< the backup's title locator
    std::vector<std::string> stems;  ///< its stems, relative to the test's folder
    bool recorded;                   ///< recorded as the song's own, as a backup the system made is
    // The verdict expected throughout the suite: true means restore puts the backup back and
    // ensureChecked keeps it, false means restore refuses it and ensureChecked sets it aside.
    bool thisSongs;
    /// The stems of the song's "_MultiTracks" a restored set plays where the backup's links lead
    /// nowhere now (the song's stems were renamed with it); empty: the restored set is the backup.
    std::vector<std::string> restoredStems = {};
};

void PrintTo(const BackupOwner& each, std::ostream* out) { *out << each.label; }

/// Where the library lies when the backup is judged: where its songs were built, or moved or
/// copied to another disk since, so that every path its sets store names the old place.
enum class Place { asBuilt, moved, copied };

// The text becomes part of test names, so the three must stay distinct.
const char* placeName(Place place) { return place == Place::asBuilt ? "as built" : place == Place::moved ? "moved since" : "copied since"; }

void PrintTo(Place place, std::ostream* out) { *out << placeName(place); }

}  // namespace

class BackupOfAnotherSong : public ::testing::TestWithParam<std::tuple<BackupOwner, Place>> {
protected:
    // Builds the library in its first place, with set, backup and record, and only then moves or
    // copies it. The order matters: the paths stored in the sets have to name the old place while
    // the files lie in the new one.
    void SetUp() override
    {
        // This song keeps a stem in its folder and one in its download; another song, with its
        // own, lies beside it; both play the tool file every song's tempo lane plays.
        for (const char* stem : {"Library/Evening/_MultiTracks/Bass | Evening.wav", "Downloads/Evening/Keys.wav",
                                 "Library/Morning/_MultiTracks/Bass | Morning.wav", "User Library/Tools/Blank.aif"})
            writeBytes(dir / stem, "RIFF");
        const fs::path built = dir / "Library" / "Evening" / "Evening - AB.als";
        writeBytes(built, songSet("Evening {Band / Key: G}", {dir / "Library/Evening/_MultiTracks/Bass | Evening.wav",
                                                              dir / "Downloads/Evening/Keys.wav", dir / "User Library/Tools/Blank.aif"}));
        std::vector<fs::path> stems;
        for (const std::string& stem : owner().stems) stems.push_back(dir / stem);
        backupBytes = songSet(owner().title, stems);
        writeBytes(SongBackup::url(built), backupBytes);
        // Recorded beside the set where it was built, so the record travels with the library and
        // must still hold after the move or copy.
        if (owner().recorded) {
            ASSERT_TRUE(SongBackup::recordBackup(built, backupBytes));
        }

        const fs::path otherDisk = dir / "Other Disk" / "Library";
        // Just the parent is created; Library itself is left for the rename or copy below to bring
        // into being.
        fs::create_directories(otherDisk.parent_path());
        if (std::get<Place>(GetParam()) == Place::moved) fs::rename(dir / "Library", otherDisk);
        // After a copy the old paths still lead to files, but to those of the original library and
        // not of the copy. After a move they lead nowhere. Neither may change whose backup it is.
        // Downloads and User Library lie outside Library and stay where they are in both cases.
        if (std::get<Place>(GetParam()) == Place::copied) fs::copy(dir / "Library", otherDisk, fs::copy_options::recursive);
        if (std::get<Place>(GetParam()) != Place::asBuilt) set = otherDisk / "Evening" / "Evening - AB.als";
    }

    static const BackupOwner& owner() { return std::get<BackupOwner>(GetParam()); }

    /// The set is the backup put back, its links to stems renamed since leading to them as named now.
    void expectRestored() const
    {
        // A backup whose links need no change is put back byte for byte. One with links renamed
        // since is written anew, so its bytes differ and the stems it plays are compared instead.
        if (owner().restoredStems.empty()) {
            EXPECT_EQ(readBytes(set), backupBytes);
            return;
        }
        std::set<fs::path> expected;
        // Expected under the set's present folder, so in a moved or copied library the links must
        // not lead back to the old one.
        for (const std::string& stem : owner().restoredStems) expected.insert(set.parent_path() / "_MultiTracks" / stem);
        EXPECT_EQ(SongBackup::stemsOf(ALSDocument::load(set)), expected);
    }

    // Declared before set, whose initialiser uses it; members are initialised in order of
    // declaration.
    TempDir dir;
    // The place where the library is built; SetUp points it at the other disk when the library was
    // moved or copied.
    fs::path set = dir / "Library" / "Evening" / "Evening - AB.als";
    std::string backupBytes;
};

TEST_P(BackupOfAnotherSong, IsSetAsideByEnsureAndRefusedByRestoreOnlyWhenAnothers)
{
    const std::string current = readBytes(set);
    const SongBackup::RestoreReport restored = SongBackup::restore(set);
    if (owner().thisSongs) {
        EXPECT_EQ(restored.result, SongBackup::RestoreResult::restored) << restored.problem;
        expectRestored();
        // Restoring has made the set equal to the backup. The earlier bytes are put back so that
        // the ensureChecked part below starts from the same state as in the refused case and can
        // tell the two files apart.
        writeBytes(set, current);
    } else {
        EXPECT_EQ(restored.result, SongBackup::RestoreResult::refused);
        EXPECT_NE(restored.problem.find("is not a backup of this song"), std::string::npos) << restored.problem;
        EXPECT_EQ(readBytes(set), current);
    }

    const SongBackup::Ensured ensured = SongBackup::ensureChecked(set);
    EXPECT_EQ(ensured.setAside.has_value(), !owner().thisSongs) << ensured.setAsideReason;
    // The song's own backup stays as it was; another song's has been replaced by a copy of the
    // current set.
    EXPECT_EQ(readBytes(SongBackup::url(set)), owner().thisSongs ? backupBytes : current);
}

TEST_P(BackupOfAnotherSong, IsJudgedWithoutReadingTheSet)
{
    // What the set holds now, after edits of any kind, says nothing about its backup.
    writeBytes(set, songSet("Evening {Band / Key: G}", {}));
    // Loads are compared with the count taken just before the call, so whatever was loaded earlier
    // drops out of the check.
    const SetFileCounts before = setFileCounts();
    const SongBackup::Ensured ensured = SongBackup::ensureChecked(set);
    EXPECT_EQ(setFileCounts().loads, before.loads) << "the set is not read";
    EXPECT_EQ(ensured.setAside.has_value(), !owner().thisSongs) << ensured.setAsideReason;
    EXPECT_EQ(readBytes(SongBackup::url(set)), owner().thisSongs ? backupBytes : readBytes(set));
}

TEST_P(BackupOfAnotherSong, IsHeldToTheSongFolderWhenTheSetIsGoneOrUnreadable)
{
    // The second round works on what the first one left: a restored set is overwritten with junk,
    // and a set that is still missing is created as junk. The backup is the same in both rounds,
    // since neither a restore nor a refusal may alter it.
    for (const char* setNow : {"missing", "unreadable"}) {
        SCOPED_TRACE(setNow);
        if (std::string_view(setNow) == "missing") fs::remove(set);
        else writeBytes(set, "not a set");
        const SongBackup::RestoreReport restored = SongBackup::restore(set);
        if (owner().thisSongs) {
            EXPECT_EQ(restored.result, SongBackup::RestoreResult::restored) << restored.problem;
            expectRestored();
        } else {
            EXPECT_EQ(restored.result, SongBackup::RestoreResult::refused);
            EXPECT_NE(restored.problem.find("is not a backup of this song"), std::string::npos) << restored.problem;
            if (std::string_view(setNow) == "missing") {
                EXPECT_FALSE(fs::exists(set)) << "nothing is put in the set's place";
            } else {
                EXPECT_EQ(readBytes(set), "not a set");
            }
        }
        EXPECT_EQ(readBytes(SongBackup::url(set)), backupBytes);
    }
}

TEST_P(BackupOfAnotherSong, IsLeftToTheRewriteByACallerThatOnlyNeedsABackupPresent)
{
    // Unlike ensureChecked, this call does not judge whose backup it finds: even another song's
    // stays in place and nothing is set aside.
    EXPECT_EQ(SongBackup::ensurePresent(set), SongBackup::url(set));
    EXPECT_EQ(readBytes(SongBackup::url(set)), backupBytes) << "kept for the rewrite's own check";
    EXPECT_TRUE(SongBackup::setAsideCopies(set).empty());
    // Without one, one is made.
    fs::remove(SongBackup::url(set));
    EXPECT_EQ(SongBackup::ensurePresent(set), SongBackup::url(set));
    EXPECT_EQ(readBytes(SongBackup::url(set)), readBytes(set));
}

// Each backup runs in each of the three places. In the first row the backup plays "Bass |
// Dusk.wav", which is gone; the song now has "Bass | Evening.wav", so the restored link must lead
// there. Unrecorded backups count as this song's through a file in its folder alone: the row that
// plays Keys.wav from Downloads and the shared Blank.aif is refused although the song's own set
// plays both, and a matching title does not help either.
INSTANTIATE_TEST_SUITE_P(
    Owners, BackupOfAnotherSong,
    ::testing::Combine(
        ::testing::Values(
            // Recorded when it was made: this song's whatever it holds, a renamed song's included.
            BackupOwner{"this songs own before a rename", "Dusk {Band / Key: G}", {"Library/Dusk/_MultiTracks/Bass | Dusk.wav"}, true, true,
                        {"Bass | Evening.wav"}},
            BackupOwner{"this songs own that plays nothing", "Evening {Band / Key: G}", {}, true, true},
            // Made before records were kept: this song's only when it plays a file of its folder.
            BackupOwner{"an older one of this song edited since", "Evening [Live] {Band / Key: A}",
                        {"Library/Evening/_MultiTracks/Bass | Evening.wav"}, false, true},
            // Nothing else says whose it is: a title, a stem's part name, files that are gone.
            BackupOwner{"one of this title that plays nothing", "Evening #acoustic {Band / Key: G}", {}, false, false},
            BackupOwner{"one whose gone stems share this songs part names", "Harvest Day {Other Band / Key: G}",
                        {"Library/Harvest Day/_MultiTracks/Bass | Harvest Day.wav"}, false, false},
            BackupOwner{"one of this title on a disk not mounted", "Evening {Band / Key: G}",
                        {"Show Drive/Evening Project/Samples/Imported/Bass.wav"}, false, false},
            BackupOwner{"one that plays only files outside this songs folder", "Evening {Band / Key: G}",
                        {"Downloads/Evening/Keys.wav", "User Library/Tools/Blank.aif"}, false, false},
            BackupOwner{"another song", "Morning {Band / Key: C}", {"Library/Morning/_MultiTracks/Bass | Morning.wav", "User Library/Tools/Blank.aif"}, false, false},
            BackupOwner{"another song under this title", "Evening {Other Band / Key: C}", {"Library/Morning/_MultiTracks/Bass | Morning.wav"}, false, false},
            BackupOwner{"a song gone from the library with other stems", "Night {Band / Key: C}", {"Library/Night/_MultiTracks/Keys | Night.wav"}, false, false},
            BackupOwner{"a song without stems", "Morning {Band / Key: C}", {}, false, false}),
        ::testing::Values(Place::asBuilt, Place::moved, Place::copied)),
    [](const ::testing::TestParamInfo<std::tuple<BackupOwner, Place>>& param) {
        // The place is appended because the label alone would give three tests the same name,
        // which GoogleTest does not accept.
        return test::testNameOf(std::string(std::get<BackupOwner>(param.param).label) + " " + placeName(std::get<Place>(param.param)));
    });

TEST(SongBackup, TheRecordOfBackupsNeverWritesThroughWhatHoldsItsPlace)
{
    // The record's place in the song folder is taken by a link to a file of the musician's, or
    // a folder: neither is written over, and the backup is made all the same.
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link" : "a folder");
        TempDir dir;
        const auto set = dir / "Song | Artist" / "Song.als";
        writeSmallestSet(set, "set");
        writeBytes(dir / "notes.txt", "the musician's notes");
        // The link leads to a file outside the song folder, so a record that was opened and
        // written in the usual way would end up in the musician's notes.
        if (link) fs::create_symlink(dir / "notes.txt", SongBackup::recordURL(set));
        else fs::create_directory(SongBackup::recordURL(set));
        EXPECT_EQ(SongBackup::ensure(set), SongBackup::url(set));
        EXPECT_EQ(readBytes(SongBackup::url(set)), readBytes(set));
        EXPECT_EQ(readBytes(dir / "notes.txt"), "the musician's notes");
        // The link must still be a link: putting a new record file in its place would also be
        // wrong.
        EXPECT_EQ(fs::is_symlink(SongBackup::recordURL(set)), link);
    }
}

TEST(SongBackup, ABackupLargerThanAnySetIsRefusedUnread)
{
    TempDir dir;
    const auto set = dir / "a.als";
    const std::string good = writeSmallestSet(set, "good");
    {
        // The stream lives in a block of its own so that the empty file is created and closed
        // before it is resized.
        std::ofstream grow(dir / "a.als.bak");
    }
    // One byte over the limit is the smallest size that has to be refused.
    fs::resize_file(dir / "a.als.bak", Limits::maxSetFileBytes + 1);  // sparse: no disk is used
    const SongBackup::RestoreReport report = SongBackup::restore(set);
    EXPECT_EQ(report.result, SongBackup::RestoreResult::refused);
    // The reason given is the size and not unreadable contents, which shows which check refused
    // it.
    EXPECT_NE(report.problem.find("more than any Live set"), std::string::npos) << report.problem;
    EXPECT_EQ(readBytes(set), good);
}

TEST(SongBackup, ABackupLinkOutOfItsSongFolderIsRefusedByRestoreAndByEnsure)
{
    TempDir dir;
    const fs::path song = dir / "Song | Artist";
    const auto set = song / "Song.als";
    const std::string good = writeSmallestSet(set, "good");
    writeSmallestSet(dir / "Elsewhere" / "Other.als", "other");
    // The target is a perfectly readable set, so where it lies is the one reason to refuse it.
    fs::create_symlink(dir / "Elsewhere" / "Other.als", song / "Song.als.bak");

    const SongBackup::RestoreReport report = SongBackup::restore(set);
    EXPECT_EQ(report.result, SongBackup::RestoreResult::refused);
    EXPECT_NE(report.problem.find("outside the song folder"), std::string::npos) << report.problem;
    EXPECT_NE(report.problem.find("Other.als"), std::string::npos) << report.problem;
    EXPECT_EQ(readBytes(set), good);
    // Nor does such a link stand for the set's backup before a rewrite.
    EXPECT_THROW((void)SongBackup::ensure(set), SongBackup::BackupError);
    EXPECT_TRUE(fs::is_symlink(song / "Song.als.bak"));

    // A link that stays in the song folder (here from a project folder to the song folder) is a
    // backup like any other: this song's when it is recorded as such.
    const auto nested = song / "Song Project" / "Song.als";
    writeSmallestSet(nested, "nested");
    const std::string kept = writeSmallestSet(song / "Kept.als", "kept");
    // The record is made for the nested set with the bytes of Kept.als, since those are what
    // reading through the link gives. Without it the backup would play no stem of this song and be
    // refused.
    ASSERT_TRUE(SongBackup::recordBackup(nested, kept));
    // A relative target resolves from the link's own folder, so ".." leads from Song Project up to
    // the song folder, where Kept.als lies.
    fs::create_symlink(fs::path("..") / "Kept.als", song / "Song Project" / "Song.als.bak");
    EXPECT_EQ(SongBackup::restore(nested).result, SongBackup::RestoreResult::restored);
    EXPECT_EQ(readBytes(nested), kept);
    EXPECT_EQ(SongBackup::ensure(nested), song / "Song Project" / "Song.als.bak");
}

namespace {

/// A stem link of this song's recorded backup, and where it leads once restored into the song
/// folder "Song | Artist" as it is now.
struct StemLinkCase {
    const char* label;
    // Its session name helps to pick the stem: for "Song - CD #live.als" that is the one ending in
    // "Song - CD".
    std::string setName;                ///< the set's file name now
    std::vector<std::string> stemsNow;  ///< the song's "_MultiTracks" now
    std::string relative;               ///< the backup's relative path (its path names the song's old folder)
    std::string restoredRelative;       ///< the restored set's; "" when the link stays as it was
};

void PrintTo(const StemLinkCase& each, std::ostream* out) { *out << each.label; }

}  // namespace

class RestoredStemLink : public ::testing::TestWithParam<StemLinkCase> {};

TEST_P(RestoredStemLink, LeadsToTheStemAsTheSongNamesItNowOnlyWhenItLedNowhere)
{
    TempDir dir;
    const fs::path song = dir / "Library" / "Song | Artist";
    const fs::path set = song / GetParam().setName;
    for (const std::string& stem : GetParam().stemsNow) writeBytes(song / "_MultiTracks" / stem, "RIFF");
    // The old song folder is not created, so the backup's full path leads nowhere in all cases,
    // and whether the link still works depends on its relative path and the stems present now.
    const fs::path oldPath = dir / "Library" / "Old Song | Artist" / "_MultiTracks" / fs::path(GetParam().relative).filename();
    const std::string bytes = ALSDocument::parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\" Creator=\"Ableton Live 12.1\"><LiveSet>"
                                                 "<Tracks><AudioTrack Id=\"8\"><DeviceChain><MainSequencer><Sample><ArrangerAutomation><Events>"
                                                 "<AudioClip Id=\"1\" Time=\"0\"><Name Value=\"Bass | Song - AB\" /><SampleRef><FileRef>"
                                                 "<RelativePathType Value=\"3\" /><RelativePath Value=\"" + GetParam().relative + "\" /><Path Value=\"" +
                                                     oldPath.string() +
                                                     "\" /></FileRef></SampleRef></AudioClip></Events></ArrangerAutomation></Sample></MainSequencer>"
                                                     "</DeviceChain></AudioTrack></Tracks></LiveSet></Ableton>\n",
                                                 "backup")
                                  .gzipped("backup");
    // The set differs from the backup, so finding the backup's bytes in it later proves that the
    // restore took place.
    writeSmallestSet(set, "edited since");
    writeBytes(SongBackup::url(set), bytes);
    // Needed for the backup to be accepted at all: in most cases it plays no file that exists in
    // this song's folder.
    ASSERT_TRUE(SongBackup::recordBackup(set, bytes));

    const SongBackup::RestoreReport restored = SongBackup::restore(set);
    ASSERT_EQ(restored.result, SongBackup::RestoreResult::restored) << restored.problem;
    EXPECT_EQ(readBytes(SongBackup::url(set)), bytes) << "the backup keeps the links it was made with";
    // A link that still leads to its file, or that a stem answers, is not named as not found.
    const bool leadsNowhere = GetParam().restoredRelative.empty() &&
                              std::find(GetParam().stemsNow.begin(), GetParam().stemsNow.end(), oldPath.filename().string()) == GetParam().stemsNow.end();
    EXPECT_EQ(restored.stemsNotFound, leadsNowhere ? std::vector<std::string>{oldPath.filename().string()} : std::vector<std::string>{});
    if (GetParam().restoredRelative.empty()) {
        EXPECT_EQ(readBytes(set), bytes) << "the link stays as it was";
        return;
    }
    const ALSDocument document = ALSDocument::load(set);
    // The backup holds a single clip, so the first FileRef is the link in question.
    const pugi::xml_node ref = document.xml().select_node("//FileRef").node();
    EXPECT_EQ(XMLElement::valueAtPath(ref, "RelativePath").value_or(""), GetParam().restoredRelative);
    // The relative and the full path have to change together, or the two would name different
    // files.
    EXPECT_EQ(XMLElement::valueAtPath(ref, "Path").value_or(""), (song / GetParam().restoredRelative).lexically_normal().string());
    EXPECT_EQ(XMLElement::valueAtPath(ref, "RelativePathType").value_or(""), "3") << "the rest of the link as it was";
}

TEST(SongBackup, ARestoreWhoseRepointedCopyCannotBeWrittenLeavesTheSetAndTheBackupAsTheyWere)
{
    // The copy of a backup whose stem link a rename left leading nowhere is repointed, then
    // written beside the set: a write that stops half way (a full disk) changes nothing.
    class WriteStopsHalfWay : public SongBackup::Files {
    public:
        // Copying and renaming keep working here, so the failure below shows that repointed bytes,
        // which exist only in memory, are written through this call and not through copyInto.
        std::error_code writeInto(const fs::path& to, std::string_view bytes) const override
        {
            writeBytes(to, std::string(bytes.substr(0, bytes.size() / 2)));
            return std::make_error_code(std::errc::no_space_on_device);
        }
    };
    TempDir dir;
    const fs::path song = dir / "Library" / "Song | Artist";
    const fs::path set = song / "Song - CD.als";
    // The one stem present ends in CD while the backup names AB, so the restore must repoint the
    // link and cannot simply copy the backup.
    writeBytes(song / "_MultiTracks" / "Bass | Song - CD.wav", "RIFF");
    const std::string backup = songSet("Song {Artist}", {dir / "Library" / "Old | Artist" / "_MultiTracks" / "Bass | Song - AB.wav"});
    const std::string current = writeSmallestSet(set, "edited since");
    writeBytes(SongBackup::url(set), backup);
    ASSERT_TRUE(SongBackup::recordBackup(set, backup));

    const SongBackup::RestoreReport report = SongBackup::restore(set, WriteStopsHalfWay{});
    EXPECT_EQ(report.result, SongBackup::RestoreResult::failed);
    // A failed restore must tell the user that nothing was changed, and the checks below hold it
    // to that.
    EXPECT_NE(report.problem.find("the set is as it was"), std::string::npos) << report.problem;
    EXPECT_EQ(readBytes(set), current);
    EXPECT_EQ(readBytes(SongBackup::url(set)), backup);
    EXPECT_EQ(namesIn(song), (std::vector<std::string>{".selvycore-backups", "Song - CD.als", "Song - CD.als.bak", "_MultiTracks"}))
        << "no half-written copy is left beside the set";
    EXPECT_EQ(SongBackup::restore(set).result, SongBackup::RestoreResult::restored) << "and the next restore goes through";
}

// The part is the text before the bar, here Bass. A link moves when one stem answers for its part:
// "Bass | Song - AB.wav" becomes "Bass | Song - CD.wav". With takes 1 and 2, neither named after
// the session, the choice would be a guess, so the link stays. An .asd analysis file is no stem,
// and "(alt)" has to match on both sides. In the "../" case the relative path leads out of the
// song folder to nothing, while a stem of the same name lies inside, so the path loses its "..".
INSTANTIATE_TEST_SUITE_P(
    Links, RestoredStemLink,
    ::testing::Values(
        StemLinkCase{"renamed after the sets session name", "Song - CD #live.als", {"Bass | Song - CD.wav", "Keys | Song - CD.wav"},
                     "_MultiTracks/Bass | Song - AB.wav", "_MultiTracks/Bass | Song - CD.wav"},
        StemLinkCase{"the one stem of its part", "Song - CD (acoustic).als", {"Bass | Song - CD.wav", "Keys | Song - CD.wav"},
                     "_MultiTracks/Bass | Song - AB.wav", "_MultiTracks/Bass | Song - CD.wav"},
        StemLinkCase{"of the same name where the song keeps its stems now", "Song - AB.als", {"Bass | Song - AB.wav"},
                     "../_MultiTracks/Bass | Song - AB.wav", "_MultiTracks/Bass | Song - AB.wav"},
        StemLinkCase{"that still leads to its file", "Song - CD.als", {"Bass | Song - AB.wav", "Bass | Song - CD.wav"},
                     "_MultiTracks/Bass | Song - AB.wav", ""},
        StemLinkCase{"with two stems of its part named otherwise", "Song - CD.als", {"Bass | Song - CD take 1.wav", "Bass | Song - CD take 2.wav"},
                     "_MultiTracks/Bass | Song - AB.wav", ""},
        StemLinkCase{"with only an analysis file of its part", "Song - CD.als", {"Bass | Song - CD.wav.asd"}, "_MultiTracks/Bass | Song - AB.wav", ""},
        StemLinkCase{"with no stem of its part", "Song - CD.als", {"Keys | Song - CD.wav"}, "_MultiTracks/Bass | Song - AB.wav", ""},
        StemLinkCase{"to a second take, beside the main one", "Song - CD.als", {"Bass | Song - CD (alt).wav", "Bass | Song - CD.wav"},
                     "_MultiTracks/Bass | Song - AB (alt).wav", "_MultiTracks/Bass | Song - CD (alt).wav"},
        StemLinkCase{"to the main take, beside a second one", "Song - CD.als", {"Bass | Song - CD (alt).wav", "Bass | Song - CD.wav"},
                     "_MultiTracks/Bass | Song - AB.wav", "_MultiTracks/Bass | Song - CD.wav"}),
    test::LabelName{});

namespace {

/// A second name for the set, made at its backup's path.
struct SecondName {
    const char* label;
    // Called once the set exists, since a hard link cannot be made to a missing file.
    std::function<void(const fs::path& set, const fs::path& backup)> make;
};

void PrintTo(const SecondName& each, std::ostream* out) { *out << each.label; }

}  // namespace

class BackupThatIsTheSetItself : public ::testing::TestWithParam<SecondName> {};

TEST_P(BackupThatIsTheSetItself, IsRefusedByRestoreAndSetAsideForARealCopyBeforeARewrite)
{
    TempDir dir;
    const auto set = dir / "Song" / "Song.als";
    const auto backup = SongBackup::url(set);
    const std::string before = writeSmallestSet(set, "before");
    GetParam().make(set, backup);

    const SongBackup::RestoreReport report = SongBackup::restore(set);
    EXPECT_EQ(report.result, SongBackup::RestoreResult::refused);
    // Restoring from such a name would copy the set onto itself and report success while bringing
    // nothing back.
    EXPECT_NE(report.problem.find("is a link to the set itself"), std::string::npos) << report.problem;
    EXPECT_EQ(readBytes(set), before);

    // Both the rewrite's own check and a caller that only needs a backup present make a copy.
    for (const bool checked : {true, false}) {
        SCOPED_TRACE(checked ? "ensure" : "ensurePresent");
        // The first round uses the name made at the top and ends with a real backup in its place,
        // so the second has to remove that and make the name again.
        if (!checked) {
            fs::remove(backup);
            GetParam().make(set, backup);
        }
        // Counted before the call because the first round's set-aside name is still there in the
        // second.
        const std::vector<fs::path> asideBefore = SongBackup::setAsideCopies(set);
        EXPECT_EQ(checked ? SongBackup::ensure(set) : SongBackup::ensurePresent(set), backup);
        EXPECT_EQ(SongBackup::setAsideCopies(set).size(), asideBefore.size() + 1) << "the second name is kept, set aside";
        EXPECT_FALSE(fs::is_symlink(backup));
        // Compares the files behind the names, which also catches a hard link; is_symlink cannot
        // tell that from an ordinary file.
        EXPECT_FALSE(fs::equivalent(set, backup)) << "the backup is a copy of its own";
        writeSmallestSet(set, "after a rewrite");
        EXPECT_EQ(readBytes(backup), before) << "the set as it was before the rewrite lives on";
        // Puts the first contents back, so the next round starts from the same set and can expect
        // the same backup.
        writeSmallestSet(set, "before");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, BackupThatIsTheSetItself,
    ::testing::Values(SecondName{"a link to the set", [](const fs::path& set, const fs::path& backup) { fs::create_symlink(set, backup); }},
                      SecondName{"a link by the set's own name",
                                 [](const fs::path& set, const fs::path& backup) { fs::create_symlink(set.filename(), backup); }},
                      SecondName{"a link through the song folder",
                                 [](const fs::path& set, const fs::path& backup) {
                                     // Leads up out of the song folder and back in, as
                                     // "../Song/Song.als". Comparing the link's text with the
                                     // set's name would miss it; it has to be resolved.
                                     fs::create_symlink(fs::path("..") / set.parent_path().filename() / set.filename(), backup);
                                 }},
                      SecondName{"a hard link", [](const fs::path& set, const fs::path& backup) { fs::create_hard_link(set, backup); }}),
    test::LabelName{});

TEST(SongBackup, WhatAKilledBackupLeftIsRemovedButACopyBeingWrittenStays)
{
    TempDir dir;
    const fs::path song = dir / "Song | Artist";
    const auto set = song / "Song.als";
    const std::string good = writeSmallestSet(set, "good");
    // What a kill -9 part way through a copy leaves: no process holds it any more.
    const fs::path killedBackup = song / ".Song.als.bak.partial-0123456789ab";
    const fs::path killedRestore = song / ".Song.als.restore-a1b2c3d4e5f6";
    writeBytes(killedBackup, good.substr(0, 10));
    writeBytes(killedRestore, good.substr(0, 10));
    // Not such copies: another file's, and a name the copies never take.
    writeBytes(song / ".Other.als.bak.partial-0123456789ab", "x");
    // The ending "notours" is not made of hex digits, so the file must be left alone although the
    // rest of its name fits.
    writeBytes(song / ".Song.als.bak.partial-notours", "x");

    // A copy another process is writing right now: it holds the file's lock until it is done.
    const fs::path live = song / ".Song.als.bak.partial-ffffffffffff";
    // Through this pipe the child says when it holds the lock. Without that wait the sweep could
    // run before the file exists or is locked.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // A separate process is used because the test needs a writer that can be killed without ending
    // the test itself.
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // The descriptor is left open on purpose: the lock lasts as long as the child holds it.
        const int fd = createWriterLockedFile(live, 0600);
        // A child that could not create the file sends 0, so the test stops at the check of this
        // byte and does not go on without a live copy.
        const char done = fd >= 0 ? '1' : '0';
        (void)::write(ready[1], &done, 1);
        // The child must not return into the test body, or it would run the remaining tests a
        // second time. It sleeps until it is killed; the loop covers pause returning after a
        // handled signal.
        for (;;) ::pause();
    }
    char told = 0;
    ASSERT_EQ(::read(ready[0], &told, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(told, '1');

    // The two are the killed backup's and the killed restore's copies; the locked one and the two
    // with foreign names are not counted.
    EXPECT_EQ(SongBackup::removeLeftovers(set), 2u);
    EXPECT_FALSE(fs::exists(killedBackup));
    EXPECT_FALSE(fs::exists(killedRestore));
    EXPECT_TRUE(fs::exists(live)) << "its writer lives";
    EXPECT_TRUE(fs::exists(song / ".Other.als.bak.partial-0123456789ab"));
    EXPECT_TRUE(fs::exists(song / ".Song.als.bak.partial-notours"));

    // Killed as a batch would be: the next listing of the library sweeps its copy up.
    ::kill(writer, SIGKILL);
    // Sending the signal does not mean the child is gone. Waiting for it makes sure its lock has
    // been released before the scan looks at the file.
    ASSERT_EQ(::waitpid(writer, nullptr, 0), writer);
    const auto scan = LibraryScanner::scanFinishedSongs(dir.path(), dir / "User Library");
    // One song also shows that the partial copies lying about are not listed as sets.
    ASSERT_EQ(scan.songs.size(), 1u);
    EXPECT_FALSE(fs::exists(live));
    EXPECT_EQ(readBytes(set), good);
}

TEST(SongBackup, ListingALibraryRemovesAKilledBackupsCopyBesideANestedSetAndEnsureDoesToo)
{
    TempDir dir;
    const fs::path song = dir / "Song | Artist";
    const auto set = song / "Song Project" / "Song.als";
    writeSmallestSet(set, "good");
    // The copy lies beside the set in its project folder, one level below the song folder, so a
    // sweep of the song folder's top level would miss it.
    const fs::path killed = song / "Song Project" / ".Song.als.bak.partial-0123456789ab";
    writeBytes(killed, "half");
    (void)LibraryScanner::scanFinishedSongs(dir.path(), dir / "User Library");
    EXPECT_FALSE(fs::exists(killed));

    // The same leftover is put back to show that ensure clears it by itself, without a listing
    // first.
    writeBytes(killed, "half");
    (void)SongBackup::ensure(set);
    // The record is missing from this listing: for a set inside a project folder it does not lie
    // beside the set.
    EXPECT_EQ(namesIn(song / "Song Project"), (std::vector<std::string>{"Song.als", "Song.als.bak"}));
}

}  // namespace selvy
