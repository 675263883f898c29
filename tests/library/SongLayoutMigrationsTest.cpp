/*
 * Checks four changes to songs on disk: moving a project folder's contents up into its song
 * folder, moving stems beside the set, replacing old folder prefixes in the sets under a root, and
 * mending old User Library paths. The fixtures build a small library of real files; the tests run
 * a change as a plan or for real and compare references and whole-tree snapshots. A plan has to
 * leave the tree as it was. FailingFiles replaces the disk steps to show that a change broken off
 * midway puts sets and folders back, while backups may stay.
 */
#include "library/SongLayoutMigrations.h"

#include "foundation/FileError.h"
#include "library/SetIdentity.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "support/TestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace selvy {

namespace fs = std::filesystem;
using SongLayout::Mode;

namespace {

/// One sample reference as a set stores it.
struct Ref {
    // In these tests "1" is relative to the set's folder, "2" to the User Library and "3" to the
    // Live project, the folder that holds "Ableton Project Info". With "0" the relative path is
    // empty and the absolute one counts.
    std::string type;
    std::string relative;
    std::string path;

    bool operator==(const Ref&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Ref& ref)
{
    return out << "{" << ref.type << ", " << ref.relative << ", " << ref.path << "}";
}

}  // namespace

namespace SongLayout {
// It lies in SongLayout, outside the unnamed namespace, because gtest finds PrintTo by
// argument-dependent lookup in the namespace of the printed type.
void PrintTo(const SessionRefs& session, std::ostream* out)
{
    *out << "{" << session.url << ", " << session.refs << "}";
}
}  // namespace SongLayout

namespace {

// The values go in without XML escaping, so a test reference must not contain a double quote, an
// ampersand or a less-than sign.
std::string refXML(const Ref& ref)
{
    return "<SampleRef><FileRef><RelativePathType Value=\"" + ref.type + "\" /><RelativePath Value=\"" + ref.relative +
           "\" /><Path Value=\"" + ref.path + "\" /><Type Value=\"1\" /></FileRef></SampleRef>";
}

// Writes one clip for each reference, in the order given, so that readRefs returns them in that
// order and whole lists can be compared. An empty list gives a set with no references.
std::string setText(const std::vector<Ref>& refs)
{
    std::string clips;
    for (const auto& ref : refs) clips += "<AudioClip Id=\"0\">" + refXML(ref) + "</AudioClip>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\"><LiveSet><Tracks><AudioTrack Id=\"1\">" +
           clips + "</AudioTrack></Tracks></LiveSet></Ableton>\n";
}

void writeSet(const fs::path& file, const std::vector<Ref>& refs)
{
    fs::create_directories(file.parent_path());
    ALSDocument::parse(setText(refs), file.string()).write(file);
}

std::vector<Ref> readRefs(const fs::path& file)
{
    const auto document = ALSDocument::load(file);
    std::vector<Ref> refs;
    for (const auto& fileRef : XMLElement::descendantsNamed(document.root(), "FileRef")) {
        // "?" stands for a missing element, which keeps it distinct from one whose value is empty,
        // as RelativePath is for type "0".
        refs.push_back({XMLElement::valueAtPath(fileRef, "RelativePathType").value_or("?"),
                        XMLElement::valueAtPath(fileRef, "RelativePath").value_or("?"),
                        XMLElement::valueAtPath(fileRef, "Path").value_or("?")});
    }
    return refs;
}

/// Every entry under `root` with what it is: a file's bytes, "<folder>" or "-> " + a link's
/// target. Links are not followed.
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const auto relative = it->path().lexically_relative(root).string();
        // Links are asked about first because is_directory() follows them: a link to a folder
        // would otherwise be recorded as a folder, and a link replaced by a real folder would go
        // unnoticed.
        if (it->is_symlink()) entries[relative] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) entries[relative] = "<folder>";
        else entries[relative] = test::readBytes(it->path());
    }
    return entries;
}

// For runs that stop after some backups were made: those stay on disk, so they are taken out
// before comparing. A folder whose name ends in ".bak" is taken out too.
std::map<std::string, std::string> withoutBackups(std::map<std::string, std::string> entries)
{
    // The record of the backups made goes with them.
    std::erase_if(entries, [](const auto& entry) { return entry.first.ends_with(".bak") || entry.first.ends_with(".selvycore-backups"); });
    return entries;
}

/// Disk steps that fail on demand.
class FailingFiles : public SongLayout::MigrationFiles {
public:
    std::string failWriteOf;   ///< file name whose write fails
    std::string failBackupOf;  ///< file name whose backup fails
    fs::path failListOf;       ///< folder whose listing fails…
    int listsBeforeFailure = 0;  ///< …after this many good listings

    std::optional<std::vector<fs::path>> list(const fs::path& folder, std::error_code& error) const override
    {
        // The count goes up for the chosen folder alone, as && stops before m_lists++ for others.
        // With listsBeforeFailure at 2, the first two calls see 0 and 1 and pass, and the third
        // sees 2 and fails. At the default of 0 the first call fails.
        if (folder == failListOf && m_lists++ >= listsBeforeFailure) {
            error = std::make_error_code(std::errc::io_error);
            return std::nullopt;
        }
        return MigrationFiles::list(folder, error);
    }
    void backUp(const fs::path& set) const override
    {
        // Thrown before the real step, so nothing of the backup reaches the disk. The empty
        // default equals no set's file name, which leaves the step working.
        if (set.filename() == failBackupOf) throw FileError(set, "no room for a backup");
        MigrationFiles::backUp(set);
    }
    void writeSet(const ALSDocument& document, const fs::path& set) const override
    {
        if (set.filename() == failWriteOf) throw FileError(set, "boom");
        MigrationFiles::writeSet(document, set);
    }

private:
    // It is mutable because list() is const. The count runs on through the listings made with one
    // object, so a test can pick which of them fails.
    mutable int m_lists = 0;
};

/// A library with one song, "Song - AB", whose set sits in "Song - AB Project".
class SongFolderTest : public ::testing::Test {
protected:
    fs::path library() const { return m_temp / "Lib"; }
    fs::path song() const { return library() / "Song - AB"; }
    fs::path project() const { return song() / "Song - AB Project"; }
    fs::path set() const { return project() / "Song - AB.als"; }
    // Comes before set() in name order: after "Song - AB" it has a space (0x20) where the other
    // has a full stop (0x2E). The tests that fail the write of "Song - AB.als" rely on this, as
    // one set must already have been written by then.
    fs::path altSet() const { return project() / "Song - AB alt.als"; }
    std::string p(const fs::path& path) const { return path.string(); }

    test::TempDir m_temp;
};

// ---- flatten ----------------------------------------------------------------------------------

class FlattenTest : public SongFolderTest {
protected:
    /// An old-layout song: stems beside the project folder, Live's samples inside it, two sets.
    void makeNestedSong()
    {
        test::writeBytes(song() / "_MultiTracks" / "a.wav", "A");
        test::writeBytes(project() / "Samples" / "s.wav", "S");
        test::writeBytes(project() / "Ableton Project Info" / "x.cfg", "cfg");
        // Two kinds of Finder litter. Neither appears among a plan's items, and "._Song - AB.als"
        // must not be taken for a set despite its ending.
        test::writeBytes(project() / ".DS_Store", "ds");
        test::writeBytes(project() / "._Song - AB.als", "apple double");
        // Two of the three references count: the first changes in its relative path, the second in
        // its absolute one. The third is relative to the Live project and its absolute path lies
        // elsewhere, so it must stay.
        writeSet(set(), {
                            {"1", "../_MultiTracks/a.wav", p(song() / "_MultiTracks" / "a.wav")},
                            {"1", "Samples/s.wav", p(project() / "Samples" / "s.wav")},
                            {"3", "../_MultiTracks/a.wav", "/elsewhere/x.wav"},
                        });
        writeSet(altSet(), {{"0", "", p(project() / "Samples" / "s.wav")}});
    }
};

TEST_F(FlattenTest, FlatSongIsAlreadyOneFolder)
{
    // The set lies right in the song folder, so from and to are the same, and even apply writes
    // nothing, not so much as a backup.
    writeSet(song() / "Song - AB.als", {});
    const auto before = snapshot(library());
    const auto result = SongLayout::flatten(song() / "Song - AB.als", Mode::apply);
    EXPECT_TRUE(result.alreadyFlat);
    EXPECT_EQ(result.skipped, "already one folder");
    EXPECT_EQ(result.from, song());
    EXPECT_EQ(result.to, song());
    EXPECT_EQ(snapshot(library()), before);
}

TEST_F(FlattenTest, PlanCountsReferencesAndChangesNothing)
{
    makeNestedSong();
    const auto before = snapshot(library());
    const auto result = SongLayout::flatten(set(), Mode::plan);
    EXPECT_EQ(result.skipped, std::nullopt);
    EXPECT_FALSE(result.alreadyFlat);
    EXPECT_EQ(result.from, project());
    EXPECT_EQ(result.to, song());
    EXPECT_EQ(result.items, (std::vector<std::string>{"Ableton Project Info", "Samples", "Song - AB alt.als", "Song - AB.als"}));
    // The sets are named by where they will be after the move, although the plan has moved
    // nothing.
    EXPECT_EQ(result.sessions, (std::vector<SongLayout::SessionRefs>{{song() / "Song - AB alt.als", 1},
                                                                     {song() / "Song - AB.als", 2}}));
    EXPECT_EQ(snapshot(library()), before);
}

TEST_F(FlattenTest, ApplyMovesTheProjectUpAndRewritesReferences)
{
    makeNestedSong();
    const auto originalSet = test::readBytes(set());
    const auto result = SongLayout::flatten(set(), Mode::apply);
    ASSERT_EQ(result.skipped, std::nullopt);
    EXPECT_EQ(result.sessions.size(), 2u);

    EXPECT_FALSE(fs::exists(project()));
    EXPECT_EQ(test::readBytes(song() / "Samples" / "s.wav"), "S");
    EXPECT_TRUE(fs::exists(song() / "Ableton Project Info" / "x.cfg"));
    // The AppleDouble file goes up with its set, while .DS_Store is dropped with the old folder.
    EXPECT_EQ(test::readBytes(song() / "._Song - AB.als"), "apple double");
    EXPECT_FALSE(fs::exists(song() / ".DS_Store"));
    // The backup is made beside the set before its references change and then moves up with it, so
    // it must hold the bytes the set had at the start.
    EXPECT_EQ(test::readBytes(song() / "Song - AB.als.bak"), originalSet);
    EXPECT_TRUE(fs::exists(song() / "Song - AB alt.als.bak"));

    // From "Song - AB Project" the stem was "../_MultiTracks/a.wav"; from the folder above, the
    // same file is "_MultiTracks/a.wav". The sample moved along with the set, so its relative path
    // stands and its absolute path loses the project folder.
    EXPECT_EQ(readRefs(song() / "Song - AB.als"), (std::vector<Ref>{
                                                       {"1", "_MultiTracks/a.wav", p(song() / "_MultiTracks" / "a.wav")},
                                                       {"1", "Samples/s.wav", p(song() / "Samples" / "s.wav")},
                                                       {"3", "../_MultiTracks/a.wav", "/elsewhere/x.wav"},
                                                   }));
    EXPECT_EQ(readRefs(song() / "Song - AB alt.als"), (std::vector<Ref>{{"0", "", p(song() / "Samples" / "s.wav")}}));

    const auto twin = SongLayout::flattenedTwin(p(set()));
    EXPECT_EQ(twin, p(song() / "Song - AB.als"));
}

TEST(SongLayoutVisibleEntries, KeepHiddenEntriesLeaveOutFinderLitterAndSortByNameBytes)
{
    test::TempDir dir;
    for (const char* name : {"b", "._B", "a folder/x", ".DS_Store", "B", ".hidden"}) test::writeBytes(dir / name, "x");
    // By bytes, "." (0x2E) comes before "B" (0x42) and "B" before "a" (0x61), so capitals sort
    // ahead of small letters. ".hidden" is hidden but no Finder file, so it stays in the list.
    EXPECT_EQ(SongLayout::visibleEntries(dir.path()),
              (std::vector<fs::path>{dir / ".hidden", dir / "B", dir / "a folder", dir / "b"}));
    EXPECT_TRUE(SongLayout::visibleEntries(dir / "gone").empty());
}

TEST_F(FlattenTest, FlattenedTwinIsAbsentWhileTheNestedSetExists)
{
    makeNestedSong();
    test::writeBytes(song() / "Song - AB.als", "not flattened yet, but a file");
    // Three reasons for having no twin follow: the nested set is still there, the path is already
    // the flat one, and neither a nested nor a flat set exists.
    EXPECT_EQ(SongLayout::flattenedTwin(p(set())), std::nullopt);
    EXPECT_EQ(SongLayout::flattenedTwin(p(song() / "Song - AB.als")), std::nullopt);
    EXPECT_EQ(SongLayout::flattenedTwin(p(song() / "Other Project" / "Other.als")), std::nullopt);
}

TEST_F(FlattenTest, LeavesSongsItCannotFlattenUntouched)
{
    struct Case {
        const char* what;
        // Runs after makeNestedSong() and adds the one thing that stands in the way. The lambdas
        // are called inside the loop, not when the table is built, because the library is made
        // afresh for each case.
        std::function<void()> setUp;
        std::function<std::string()> expected;  // the reason, or its start when it ends with "…"
        Mode mode = Mode::apply;
    };
    // Names are compared without regard to letter case: "samples" blocks "Samples", and "Old.ALS"
    // counts as a set.
    const std::vector<Case> cases = {
        {"two project folders", [&] { fs::create_directories(song() / "A Project"); },
         [] { return std::string("more than one project folder: A Project, Song - AB Project"); }},
        {"a set beside the project folder", [&] { writeSet(song() / "Old.ALS", {}); },
         [] { return std::string("the song folder already has a session, Old.ALS"); }},
        {"sets beside the project folder, made out of name order: the first by name is named",
         [&] {
             for (const char* name : {"Mid.als", "Alt.als", "Zed.als"}) writeSet(song() / name, {});
         },
         [] { return std::string("the song folder already has a session, Alt.als"); }},
        {"folders that differ only in case", [&] { fs::create_directories(song() / "samples"); },
         [] { return std::string("already in the song folder: Samples; sort them out by hand"); }},
        {"an unreadable set", [&] { test::writeBytes(project() / "Broken.als", "not gzip"); },
         [] { return std::string("couldn't read Broken.als"); }, Mode::plan},
        {"a folder where the backup must go", [&] { fs::create_directories(project() / "Song - AB.als.bak"); },
         [] { return std::string("couldn't back up Song - AB.als: …"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(library());
        makeNestedSong();
        c.setUp();
        const auto before = snapshot(library());
        const auto result = SongLayout::flatten(set(), c.mode);
        const auto expected = c.expected();
        ASSERT_TRUE(result.skipped);
        // The ellipsis is one character but three bytes in UTF-8, hence the 3. The text before it
        // has to match exactly; what follows in the real reason is left open.
        if (expected.ends_with("…")) EXPECT_TRUE(result.skipped->starts_with(expected.substr(0, expected.size() - 3))) << *result.skipped;
        else EXPECT_EQ(*result.skipped, expected);
        // Sets are backed up one after another, so the alt set's backup may already exist when the
        // next one fails.
        EXPECT_EQ(withoutBackups(snapshot(library())), withoutBackups(before));
    }
}

TEST_F(FlattenTest, ProjectFolderThatIsALinkIsLeftAlone)
{
    writeSet(song() / "Real" / "Song - AB.als", {});
    // The set can be reached through the link, so the refusal has to come from looking at the
    // folder entry itself. Moving the entries up would empty "Real", which the link merely points
    // to.
    fs::create_directory_symlink(song() / "Real", project());
    const auto before = snapshot(library());
    EXPECT_EQ(SongLayout::flatten(set(), Mode::apply).skipped, "Song - AB Project is a link");
    EXPECT_EQ(snapshot(library()), before);
}

TEST_F(FlattenTest, SongFolderLinkToTheProjectStemsMakesWayForThem)
{
    writeSet(set(), {{"1", "_MultiTracks/a.wav", p(project() / "_MultiTracks" / "a.wav")}});
    test::writeBytes(project() / "_MultiTracks" / "a.wav", "A");
    // The name is taken in the song folder, but by a link to the very folder that is to move
    // there. Removing the link loses no data, so this is not a clash like that of "samples" and
    // "Samples".
    fs::create_directory_symlink(project() / "_MultiTracks", song() / "_MultiTracks");

    const auto result = SongLayout::flatten(set(), Mode::apply);
    ASSERT_EQ(result.skipped, std::nullopt);
    EXPECT_FALSE(fs::is_symlink(song() / "_MultiTracks"));
    EXPECT_EQ(test::readBytes(song() / "_MultiTracks" / "a.wav"), "A");
    EXPECT_EQ(readRefs(song() / "Song - AB.als"),
              (std::vector<Ref>{{"1", "_MultiTracks/a.wav", p(song() / "_MultiTracks" / "a.wav")}}));
}

TEST_F(FlattenTest, FailedMovePutsEverythingBackAndRecreatesTheLink)
{
    writeSet(set(), {{"1", "_MultiTracks/a.wav", p(project() / "_MultiTracks" / "a.wav")}});
    test::writeBytes(project() / "_MultiTracks" / "a.wav", "A");
    fs::create_directory_symlink(project() / "_MultiTracks", song() / "_MultiTracks");
    // A stale backup in the song folder blocks the move of the backup the flattening makes.
    test::writeBytes(song() / "Song - AB.als.bak", "stale");
    // Taken with the link in place and recorded by its target, so the comparison below also
    // demands that the link is made again.
    const auto before = snapshot(library());

    const auto result = SongLayout::flatten(set(), Mode::apply);
    ASSERT_TRUE(result.skipped);
    EXPECT_TRUE(result.skipped->starts_with("couldn't move Song - AB.als.bak: ")) << *result.skipped;
    EXPECT_TRUE(result.skipped->ends_with("; put back")) << *result.skipped;

    auto expected = before;
    // The backup is made in the project folder before anything moves, and it is there again after
    // the rest is put back. The set has its first bytes once more, so reading it gives what the
    // backup must hold.
    expected["Song - AB/Song - AB Project/Song - AB.als.bak"] = test::readBytes(set());
    // The backup the flattening made is recorded as the song's own, and nothing else changed.
    EXPECT_TRUE(SongBackup::isRecorded(set(), test::readBytes(set())));
    auto now = snapshot(library());
    // erase() returns how many keys it removed. The 1 shows that the record was on disk, and
    // taking it out lets the rest be compared entry for entry.
    EXPECT_EQ(now.erase(SongBackup::recordURL(set()).lexically_relative(library()).string()), 1u);
    EXPECT_EQ(now, expected);
}

TEST_F(FlattenTest, FailedWriteRestoresTheSetsAlreadyWrittenAndPutsBack)
{
    makeNestedSong();
    const auto before = snapshot(library());
    FailingFiles files;
    files.failWriteOf = "Song - AB.als";  // written after "Song - AB alt.als"

    const auto result = SongLayout::flatten(set(), Mode::apply, files);
    EXPECT_EQ(result.skipped, "couldn't write Song - AB.als: boom; put back");
    // The alt set was written for the song folder; it is back with its own bytes.
    EXPECT_EQ(withoutBackups(snapshot(library())), before);
    // Putting back returns the backup to the project folder along with the rest and does not
    // delete it.
    EXPECT_TRUE(fs::exists(project() / "Song - AB alt.als.bak"));
}

TEST_F(FlattenTest, UnlistableProjectFolderIsNeverTakenForEmpty)
{
    makeNestedSong();
    const auto before = snapshot(library());
    FailingFiles files;
    // listsBeforeFailure stays 0, so the very first listing of this folder fails. The run stops
    // before making a backup, which is why the snapshots are compared whole.
    files.failListOf = project();
    const auto result = SongLayout::flatten(set(), Mode::apply, files);
    ASSERT_TRUE(result.skipped);
    EXPECT_TRUE(result.skipped->starts_with("couldn't list Song - AB Project: ")) << *result.skipped;
    EXPECT_EQ(snapshot(library()), before);
}

TEST_F(FlattenTest, ProjectFolderIsNotRemovedWhenItCannotBeListedAtTheEnd)
{
    makeNestedSong();
    FailingFiles files;
    files.failListOf = project();
    files.listsBeforeFailure = 2;  // the plan's listing and the moves' listing succeed

    const auto result = SongLayout::flatten(set(), Mode::apply, files);
    // The folder left behind is no reason to report a skip, as the sets have already moved.
    EXPECT_EQ(result.skipped, std::nullopt);
    EXPECT_TRUE(fs::exists(song() / "Song - AB.als"));
    // Its litter was not seen, so the folder stays with it.
    EXPECT_EQ(test::readBytes(project() / ".DS_Store"), "ds");
    // In a full run this file ends up beside its set, so carrying it up belongs to the final step,
    // the one that could not list the folder.
    EXPECT_TRUE(fs::exists(project() / "._Song - AB.als"));
}

TEST(SongLayoutRewriteFileRefs, RewritesReferencesForTheMoveUpOneFolder)
{
    struct Case {
        Ref before;
        Ref after;
    };
    const Case cases[] = {
        // A stem beside the project folder: its relative path loses the "../".
        {{"1", "../_MultiTracks/a.wav", "/L/Song/_MultiTracks/a.wav"}, {"1", "_MultiTracks/a.wav", "/L/Song/_MultiTracks/a.wav"}},
        // A sample inside the project folder keeps its relative path; its absolute path moves up.
        {{"1", "Samples/s.wav", "/L/Song/X Project/Samples/s.wav"}, {"1", "Samples/s.wav", "/L/Song/Samples/s.wav"}},
        // Relative to the Live project: not ours to change.
        {{"3", "../_MultiTracks/a.wav", "/L/Song/_MultiTracks/a.wav"}, {"3", "../_MultiTracks/a.wav", "/L/Song/_MultiTracks/a.wav"}},
        // A path outside, not in standard form, is written back standardized.
        {{"0", "", "/L/Other/./b.wav"}, {"0", "", "/L/Other/b.wav"}},
        // Both values change: counted once.
        {{"1", "../../Other/c.wav", "/L/Song/X Project/c.wav"}, {"1", "../Other/c.wav", "/L/Song/c.wav"}},
        // The old folder itself is not inside it.
        {{"0", "", "/L/Song/X Project"}, {"0", "", "/L/Song/X Project"}},
    };
    std::vector<Ref> refs;
    std::vector<Ref> expected;
    for (const auto& c : cases) {
        refs.push_back(c.before);
        expected.push_back(c.after);
    }
    auto document = ALSDocument::parse(setText(refs), "test");
    // Cases one, two, four and five change; three and six do not. The fifth has
    // "../../Other/c.wav" turned into "../Other/c.wav" and its absolute path shortened, yet adds
    // one, because references are counted and not values.
    EXPECT_EQ(SongLayout::rewriteFileRefs(document.root(), "/L/Song/X Project", "/L/Song"), 4);

    std::vector<Ref> after;
    for (const auto& fileRef : XMLElement::descendantsNamed(document.root(), "FileRef")) {
        after.push_back({*XMLElement::valueAtPath(fileRef, "RelativePathType"), *XMLElement::valueAtPath(fileRef, "RelativePath"),
                         *XMLElement::valueAtPath(fileRef, "Path")});
    }
    EXPECT_EQ(after, expected);
}

// ---- relocate ---------------------------------------------------------------------------------

class RelocateTest : public SongFolderTest {
protected:
    fs::path oldStems() const { return song() / "_MultiTracks"; }
    fs::path newStems() const { return project() / "_MultiTracks"; }

    void makeOldLayoutSong()
    {
        test::writeBytes(oldStems() / "a.wav", "A");
        test::writeBytes(oldStems() / "b.wav", "B");
        test::writeBytes(oldStems() / "sub" / "c.wav", "C");
        // Three of the five count: a.wav, b.wav and gone.wav lie directly in the stems folder by
        // their paths. b.wav has an empty absolute path, so it has to be found by resolving
        // "../_MultiTracks/b.wav" from the set's folder.
        writeSet(set(), {
                            {"0", "", p(oldStems() / "a.wav")},                    // by its absolute path
                            {"1", "../_MultiTracks/b.wav", ""},                    // by its relative path only
                            {"0", "", p(oldStems() / "gone.wav")},                 // missing, rewritten all the same
                            {"0", "", p(oldStems() / "sub" / "c.wav")},            // not directly in the folder
                            {"0", "", "/elsewhere/x.wav"},
                        });
        writeSet(altSet(), {{"1", "../_MultiTracks/gone.wav", p(oldStems() / "gone.wav")}});
        writeSet(project() / "Plain.als", {{"0", "", "/elsewhere/x.wav"}});
        // Finder metadata that happens to end in ".als".
        test::writeBytes(project() / "._Song - AB.als", "apple double");
    }
};

TEST_F(RelocateTest, PlanListsSetsAndMissingStemsAndChangesNothing)
{
    makeOldLayoutSong();
    const auto before = snapshot(library());
    const auto result = SongLayout::relocate(set(), Mode::plan);
    EXPECT_EQ(result.skipped, std::nullopt);
    EXPECT_FALSE(result.alreadyMoved);
    EXPECT_EQ(result.from, oldStems());
    EXPECT_EQ(result.to, newStems());
    EXPECT_EQ(result.sessions, (std::vector<SongLayout::SessionRefs>{{altSet(), 1}, {set(), 3}}));
    // Both sets refer to gone.wav, but it is listed once.
    EXPECT_EQ(result.missing, std::vector<std::string>{"gone.wav"});
    EXPECT_EQ(snapshot(library()), before);
}

TEST_F(RelocateTest, ApplyMovesTheStemsBesideTheSetAndRelinksThem)
{
    makeOldLayoutSong();
    const auto plain = test::readBytes(project() / "Plain.als");
    // The last argument asks for a link at the old place, so that the old path still leads to the
    // moved folder.
    const auto result = SongLayout::relocate(set(), Mode::apply, true);
    ASSERT_EQ(result.skipped, std::nullopt);

    EXPECT_EQ(test::readBytes(newStems() / "a.wav"), "A");
    EXPECT_TRUE(fs::is_symlink(oldStems()));
    EXPECT_EQ(fs::canonical(oldStems()), fs::canonical(newStems()));
    // The stems become type "1" whatever they were before, with both paths filled in, so b.wav now
    // has the absolute path it lacked. c.wav sits in a subfolder and keeps its old path, which
    // goes through the link.
    EXPECT_EQ(readRefs(set()), (std::vector<Ref>{
                                   {"1", "_MultiTracks/a.wav", p(newStems() / "a.wav")},
                                   {"1", "_MultiTracks/b.wav", p(newStems() / "b.wav")},
                                   {"1", "_MultiTracks/gone.wav", p(newStems() / "gone.wav")},
                                   {"0", "", p(oldStems() / "sub" / "c.wav")},
                                   {"0", "", "/elsewhere/x.wav"},
                               }));
    EXPECT_TRUE(fs::exists(project() / "Song - AB.als.bak"));
    EXPECT_TRUE(fs::exists(project() / "Song - AB alt.als.bak"));
    // A set without references into the old folder is neither backed up nor written.
    EXPECT_EQ(test::readBytes(project() / "Plain.als"), plain);
    EXPECT_FALSE(fs::exists(project() / "Plain.als.bak"));
}

TEST_F(RelocateTest, WithoutTheLinkFlagTheOldFolderIsGone)
{
    makeOldLayoutSong();
    ASSERT_EQ(SongLayout::relocate(set(), Mode::apply).skipped, std::nullopt);
    // symlink_status() looks at the link itself. A plain exists() on the path follows links and
    // would also be false for one left dangling.
    EXPECT_FALSE(fs::exists(fs::symlink_status(oldStems())));
}

TEST_F(RelocateTest, ProjectRelativeReferencesResolveFromTheLiveProject)
{
    test::writeBytes(oldStems() / "a.wav", "A");
    // This makes the song folder the Live project. From there "_MultiTracks/a.wav" is in the old
    // stems folder; from the set's folder the same text means the new one, so one of the two
    // references counts.
    fs::create_directories(song() / "Ableton Project Info");
    writeSet(set(), {
                        {"3", "_MultiTracks/a.wav", ""},  // from the song folder, where the project info is
                        {"1", "_MultiTracks/a.wav", ""},  // from the set's folder: not the old folder
                    });
    const auto result = SongLayout::relocate(set(), Mode::plan);
    EXPECT_EQ(result.sessions, (std::vector<SongLayout::SessionRefs>{{set(), 1}}));
}

TEST_F(RelocateTest, LeavesSongsItCannotRelocateUntouched)
{
    struct Case {
        const char* what;
        std::function<void()> setUp;
        std::function<std::string()> expected;  // the reason, or its start when it ends with "…"
        bool alreadyMoved = false;
    };
    // The two rows already in the new layout differ in whether a link was left at the old place.
    // In the last row the link leads nowhere, so the new place does not count as holding stems,
    // and the obstacle shows up when the folder is moved.
    const std::vector<Case> cases = {
        {"stems already beside the set",
         [&] {
             fs::remove_all(oldStems());
             test::writeBytes(newStems() / "a.wav", "A");
         },
         [] { return std::string("already in the new layout"); }, true},
        {"old place is a link to the new one",
         [&] {
             fs::rename(oldStems(), newStems());
             fs::create_directory_symlink(newStems(), oldStems());
         },
         [] { return std::string("already in the new layout"); }, true},
        {"no stems anywhere", [&] { fs::remove_all(oldStems()); },
         [] { return std::string("no _MultiTracks beside the project"); }},
        {"stems in both places", [&] { fs::create_directories(newStems()); },
         [&] { return "both " + p(oldStems()) + " and " + p(newStems()) + " exist; sort them out by hand"; }},
        {"an unreadable set", [&] { test::writeBytes(project() / "Broken.als", "not gzip"); },
         [] { return std::string("couldn't read Broken.als"); }},
        {"a folder where a backup must go", [&] { fs::create_directories(project() / "Song - AB.als.bak"); },
         [] { return std::string("couldn't back up Song - AB.als: …"); }},
        {"a dangling link where the folder must go", [&] { fs::create_symlink("nowhere", newStems()); },
         [] { return std::string("couldn't move the folder: …"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(library());
        makeOldLayoutSong();
        c.setUp();
        const auto before = snapshot(library());
        const auto result = SongLayout::relocate(set(), Mode::apply, true);
        const auto expected = c.expected();
        ASSERT_TRUE(result.skipped);
        if (expected.ends_with("…")) EXPECT_TRUE(result.skipped->starts_with(expected.substr(0, expected.size() - 3))) << *result.skipped;
        else EXPECT_EQ(*result.skipped, expected);
        EXPECT_EQ(result.alreadyMoved, c.alreadyMoved);
        EXPECT_EQ(withoutBackups(snapshot(library())), withoutBackups(before));
    }
}

TEST_F(RelocateTest, FlatSongIsAlreadyInTheNewLayout)
{
    // This song has no stems at all, yet it is reported as moved and not as lacking them: a flat
    // song has one place for stems, which is both from and to.
    writeSet(song() / "Song - AB.als", {});
    const auto result = SongLayout::relocate(song() / "Song - AB.als", Mode::apply);
    EXPECT_TRUE(result.alreadyMoved);
    EXPECT_EQ(result.skipped, "already in the new layout");
    EXPECT_EQ(result.from, result.to);
    EXPECT_EQ(result.to, song() / "_MultiTracks");
}

TEST_F(RelocateTest, FailedWriteRestoresTheSetsAlreadyWrittenAndMovesTheFolderBack)
{
    makeOldLayoutSong();
    const auto before = snapshot(library());
    FailingFiles files;
    files.failWriteOf = "Song - AB.als";  // written after "Song - AB alt.als"

    const auto result = SongLayout::relocate(set(), Mode::apply, true, files);
    EXPECT_EQ(result.skipped, "couldn't write Song - AB.als: boom; folder put back");
    // A link was asked for, so equal snapshots also show that the old place holds the real folder
    // again and not a link.
    EXPECT_EQ(withoutBackups(snapshot(library())), before);
    EXPECT_EQ(readRefs(altSet()), (std::vector<Ref>{{"1", "../_MultiTracks/gone.wav", p(oldStems() / "gone.wav")}}));
}

// ---- repoint ----------------------------------------------------------------------------------

class RepointTest : public SongFolderTest {
protected:
    // The order matters. Were "/L" first, "/L/Old/a.wav" would become "/M/Old/a.wav" and the move
    // to "/L/New" would have no effect.
    std::vector<SongLayout::FolderMove> moves() const { return {{"/L/Old", "/L/New"}, {"/L", "/M"}}; }
};

TEST_F(RepointTest, FirstMatchingMoveWinsAndPrefixesEndWithASlash)
{
    const auto file = song() / "Song.als";
    // Two references change. "/L/Older/a.wav" does not start with "/L/Old/", so it falls to the
    // second move and becomes "/M/Older/a.wav"; without the slash it would turn into
    // "/L/Newer/a.wav". "/L" alone has no slash after it and stays.
    writeSet(file, {{"0", "", "/L/Old/a.wav"}, {"0", "", "/L/Older/a.wav"}, {"0", "", "/L"}, {"0", "", "/X/y.wav"}});
    const auto original = test::readBytes(file);
    const auto before = snapshot(library());

    const auto plan = SongLayout::repointSets(library(), moves(), Mode::plan);
    EXPECT_EQ(plan.sets, (std::vector<SongLayout::SessionRefs>{{file, 2}}));
    EXPECT_EQ(snapshot(library()), before);

    const auto done = SongLayout::repointSets(library(), moves(), Mode::apply);
    EXPECT_EQ(done.sets, plan.sets);
    EXPECT_TRUE(done.failed.empty());
    EXPECT_EQ(readRefs(file), (std::vector<Ref>{{"0", "", "/L/New/a.wav"}, {"0", "", "/M/Older/a.wav"}, {"0", "", "/L"},
                                                {"0", "", "/X/y.wav"}}));
    EXPECT_EQ(test::readBytes(song() / "Song.als.bak"), original);
}

TEST_F(RepointTest, WalkPassesOverStemSampleBackupAndHiddenFoldersAndLinks)
{
    const std::vector<Ref> stale = {{"0", "", "/L/Old/a.wav"}};
    // Each file holds the same stale reference, so whatever is missing from the result was passed
    // over for its place or name. notes.txt is a set in all but its extension.
    for (const char* relative : {"Samples/a.als", "samples/b.als", "Song - AB/_MultiTracks/c.als", "Backup/d.als",
                                 ".hidden/e.als", ".f.als", "Song - AB/Ableton Project Info/g.als", "Other/h.als",
                                 "Song - AB/Song.als", "Song - AB/X Project/i.als", "Song - AB/notes.txt"}) {
        writeSet(library() / relative, stale);
    }
    // If links were followed, h.als would turn up twice, and the loop back to the library would
    // have no natural end.
    fs::create_directory_symlink(library() / "Other", library() / "Linked");
    fs::create_directory_symlink(library(), song() / "loop");
    test::writeBytes(song() / "Song.als.bak", "older backup");

    const auto result = SongLayout::repointSets(library(), moves(), Mode::apply);
    EXPECT_EQ(result.sets, (std::vector<SongLayout::SessionRefs>{{library() / "Other" / "h.als", 1},
                                                                 {song() / "Song.als", 1},
                                                                 {song() / "X Project" / "i.als", 1}}));
    // A file at the backup's path that is no set is no backup: it is set aside whole, and the
    // backup holds the set as it was.
    EXPECT_EQ(test::readBytes(fs::path(song() / "Song.als.bak").concat(".set-aside")), "older backup");
    EXPECT_EQ(readRefs(library() / "Samples" / "a.als"), stale);
}

TEST_F(RepointTest, ReportsOnlySetsThatWereWritten)
{
    const std::vector<Ref> stale = {{"0", "", "/L/Old/a.wav"}};
    writeSet(library() / "A" / "a.als", stale);
    writeSet(library() / "B" / "b.als", stale);
    writeSet(library() / "C" / "c.als", stale);
    fs::create_directories(library() / "A" / "a.als.bak");  // no backup can be made
    FailingFiles files;
    files.failWriteOf = "b.als";

    const auto result = SongLayout::repointSets(library(), moves(), Mode::apply, files);
    // One failed set does not stop the others: c.als comes last in the walk and is still written.
    EXPECT_EQ(result.sets, (std::vector<SongLayout::SessionRefs>{{library() / "C" / "c.als", 1}}));
    ASSERT_EQ(result.failed.size(), 2u);
    EXPECT_EQ(result.failed[0].url, library() / "A" / "a.als");
    EXPECT_TRUE(result.failed[0].reason.starts_with("couldn't back up a.als: ")) << result.failed[0].reason;
    EXPECT_EQ(result.failed[1], (SongLayout::SetFailure{library() / "B" / "b.als", "couldn't write b.als: boom"}));
    EXPECT_EQ(readRefs(library() / "A" / "a.als"), stale);
    EXPECT_EQ(readRefs(library() / "B" / "b.als"), stale);
}

TEST_F(RepointTest, NothingToDoWithoutMovesOrARoot)
{
    writeSet(song() / "Song.als", {{"0", "", "/L/Old/a.wav"}});
    EXPECT_EQ(SongLayout::repointSets(library(), {}, Mode::apply), SongLayout::Repointing{});
    // A missing root is treated like one without sets, and no failure is reported either.
    EXPECT_EQ(SongLayout::repointSets(m_temp / "missing", moves(), Mode::apply), SongLayout::Repointing{});
}

// ---- heal -------------------------------------------------------------------------------------

class HealTest : public SongFolderTest {
protected:
    fs::path userLibrary() const { return m_temp / "Music" / "User Library"; }
    fs::path legacy(const std::string& name) const { return userLibrary() / "Corvanta" / "Sounds" / name; }
    fs::path current(const std::string& name) const { return userLibrary() / "SelvyCore" / "Sounds" / name; }
    fs::path file() const { return song() / "Song.als"; }

    // Three situations: moved.wav exists just at the new place, still.wav at both, gone.wav at
    // neither. The first alone may be repointed; the second still resolves as it is, and changing
    // the third would swap one dead path for another.
    void makeSet()
    {
        test::writeBytes(current("moved.wav"), "M");
        test::writeBytes(legacy("still.wav"), "S");
        test::writeBytes(current("still.wav"), "S");
        writeSet(file(), {
                             {"2", "Corvanta/Sounds/moved.wav", p(legacy("moved.wav"))},
                             {"2", "Corvanta/Sounds/still.wav", p(legacy("still.wav"))},
                             {"2", "Corvanta/Sounds/gone.wav", p(legacy("gone.wav"))},
                         });
    }
};

TEST_F(HealTest, RepointsOnlyReferencesThatResolveAtTheNewPlace)
{
    makeSet();
    const auto original = test::readBytes(file());
    EXPECT_EQ(SongLayout::healOldUserLibraryPaths(file(), Mode::plan), 1);
    EXPECT_EQ(test::readBytes(file()), original);
    EXPECT_FALSE(fs::exists(file().string() + ".bak"));

    EXPECT_EQ(SongLayout::healOldUserLibraryPaths(file(), Mode::apply), 1);
    EXPECT_EQ(readRefs(file()), (std::vector<Ref>{
                                    {"2", "SelvyCore/Sounds/moved.wav", p(current("moved.wav"))},
                                    {"2", "Corvanta/Sounds/still.wav", p(legacy("still.wav"))},
                                    {"2", "Corvanta/Sounds/gone.wav", p(legacy("gone.wav"))},
                                }));
    EXPECT_EQ(test::readBytes(file().string() + ".bak"), original);
    // A second run finds nothing: the mended reference no longer names the old folder, and the
    // other two are left alone for the same reasons as before.
    EXPECT_EQ(SongLayout::healOldUserLibraryPaths(file(), Mode::apply), 0);
}

TEST_F(HealTest, CountsNothingThatDidNotReachTheDisk)
{
    makeSet();
    const auto original = test::readBytes(file());
    FailingFiles failingWrite;
    failingWrite.failWriteOf = "Song.als";
    // One reference could be mended, but the count is of what was saved, so a failed write gives
    // 0.
    EXPECT_EQ(SongLayout::healOldUserLibraryPaths(file(), Mode::apply, failingWrite), 0);
    EXPECT_EQ(test::readBytes(file()), original);

    FailingFiles failingBackup;
    failingBackup.failBackupOf = "Song.als";
    // Without a backup the set is not written, even though the write itself would work here.
    EXPECT_EQ(SongLayout::healOldUserLibraryPaths(file(), Mode::apply, failingBackup), 0);
    EXPECT_EQ(test::readBytes(file()), original);

    EXPECT_EQ(SongLayout::healOldUserLibraryPaths(m_temp / "missing.als", Mode::apply), 0);
}

}  // namespace

}  // namespace selvy
