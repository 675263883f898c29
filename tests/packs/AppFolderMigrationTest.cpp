/*
 * Checks the move of sound files from older places into one system folder, and the repair of
 * references to them. Each test builds a temporary library on disk, runs the migration and then
 * looks at the files and the saved settings. The common rule is that existing targets are not
 * merged into: when both sides exist, both stay. The stored pack path is switched once guides are
 * in the system folder, and the drum rack set is rewritten just when one of its references
 * changes.
 */
#include "packs/AppFolderMigration.h"

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "packs/GuidePack.h"
#include "packs/OwnRecordings.h"
#include "packs/PackFixtures.h"
#include "packs/SoundLibrary.h"
#include "support/PackTestFiles.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;

namespace {

// Builds one sample reference with an outdated relative and absolute path. An empty name leaves
// the Name element out altogether, which gives the relinking test a reference it cannot look up.
std::string namedFileRef(const std::string& name, const std::string& path)
{
    std::string ref = "<FileRef><RelativePathType Value=\"1\" /><RelativePath Value=\"old/rel\" /><Path Value=\"" + path + "\" />";
    if (!name.empty()) ref += "<Name Value=\"" + name + "\" />";
    return ref + "</FileRef>";
}

void writeRackSet(const fs::path& set, const std::vector<std::string>& refs)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\"><LiveSet>";
    for (const std::string& ref : refs) xml += "<SampleRef>" + ref + "</SampleRef>";
    xml += "</LiveSet></Ableton>\n";
    // The parent folder has to exist before the document is written into it.
    fs::create_directories(set.parent_path());
    ALSDocument::parse(xml, "rack").write(set);
}

}  // namespace

TEST(AppFolderMigration, MovesTheLegacyPlacesIntoTheSystemFolderWithoutMerging)
{
    // The guides and cues have no counterpart in the system folder, so they can move. Click
    // Samples is created there beforehand, which blocks the move of the old click tracks.
    test::TemporaryLibrary lib;
    const fs::path L = lib.library();
    test::writeBytes(L / "Samples/Imported/Click and Guide Samples/Choir/CHORUS.wav", "c");
    test::writeBytes(L / "Samples/Imported/MT Click Tracks/old.wav", "old");
    test::writeBytes(lib.system() / "Click Samples/Classic/quarter.wav", "q");
    test::writeBytes(L / "Samples/Imported/Tavisort My Cues/Mine.wav", "m");

    GuidePack::migrateToAppFolder(L);
    EXPECT_TRUE(fs::exists(lib.packs() / "Choir/MAIN/CHORUS.wav")) << "moved, then tidied";
    EXPECT_TRUE(fs::exists(L / "Samples/Imported/MT Click Tracks/old.wav")) << "Click Samples existed: no merge";
    EXPECT_FALSE(fs::exists(lib.system() / "Click Samples/old.wav"));
    EXPECT_TRUE(fs::exists(lib.system() / "My Cues/Mine.wav"));
    EXPECT_EQ(SoundLibrary::read(L).packPath, lib.packs().string());
}

TEST(AppFolderMigration, MovesTheDefaultLibrarysSystemFolderToTheOneLiveUses)
{
    test::TemporaryLibrary lib;
    // A second library beside the default one. Its SelvyCore folder does not exist yet, so the
    // whole system folder can be moved across.
    const fs::path other = lib.home() / "Live/User Library";
    test::writeBytes(lib.system() / "My Cues/Mine.wav", "m");
    GuidePack::migrateToAppFolder(other);
    EXPECT_TRUE(fs::exists(other / "SelvyCore/My Cues/Mine.wav"));
    EXPECT_FALSE(fs::exists(lib.system()));

    // Writing this file creates the default system folder anew. Now both libraries have one, and
    // the second run must leave each file where it is.
    test::writeBytes(lib.system() / "My Cues/Second.wav", "s");
    GuidePack::migrateToAppFolder(other);
    EXPECT_TRUE(fs::exists(lib.system() / "My Cues/Second.wav")) << "the target has a system folder: both stay";
    EXPECT_FALSE(fs::exists(other / "SelvyCore/My Cues/Second.wav"));
}

TEST(AppFolderMigration, PointsAnyOtherPackAtTheSystemGuidesOnceTheyAreThere)
{
    test::TemporaryLibrary lib;
    const fs::path L = lib.library();
    // An existing folder with a voice inside, so a change of path cannot be put down to the chosen
    // pack being absent.
    const fs::path chosen = lib.home() / "Packs/My Pack";
    fs::create_directories(chosen / "Choir/MAIN");

    // No guide folder yet: every pack path stays as it is.
    SoundLibrary::update(L, [&](SoundLibrary& s) { s.packPath = chosen.string(); });
    GuidePack::migrateToAppFolder(L);
    EXPECT_EQ(SoundLibrary::read(L).packPath, chosen.string()) << "nothing at the system folder's guides";

    // Adding one sample creates the system guides, the condition that was lacking in the first
    // run.
    lib.sample("Stock/English/MAIN/CHORUS.wav");
    // The starting paths are an existing pack elsewhere, the old import place, a folder that was
    // never created, and the right folder with a trailing slash. The last one names the correct
    // place but differs as text, so it too must end up in the plain form.
    for (const fs::path& before : {chosen, L / "Samples/Imported/Click and Guide Samples", lib.home() / "Gone",
                                   fs::path(lib.packs().string() + "/")}) {
        SCOPED_TRACE(before.string());
        SoundLibrary::update(L, [&](SoundLibrary& s) { s.packPath = before.string(); });
        GuidePack::migrateToAppFolder(L);
        EXPECT_EQ(SoundLibrary::read(L).packPath, lib.packs().string());
    }
    EXPECT_TRUE(fs::exists(chosen / "Choir/MAIN")) << "the folder elsewhere is left where it is";

    // Without a settings file the defaults apply. The run must notice that they already name the
    // system guides and not create a file merely to say so.
    fs::remove(SoundLibrary::fileURL(L));
    GuidePack::migrateToAppFolder(L);
    EXPECT_FALSE(fs::exists(SoundLibrary::fileURL(L))) << "the defaults already point there: nothing is written";
}

TEST(AppFolderMigration, RelinksTheDrumRackSetOnlyWhenAReferenceMoved)
{
    test::TemporaryLibrary lib;
    const fs::path L = lib.library();
    const fs::path chorus = lib.sample("Stock/English/MAIN/CHORUS.aif");
    const fs::path verse = lib.sample("Stock/English/MAIN/English Female - VERSE.wav");
    const fs::path set = GuidePack::drumRacksSetURL(L);
    // One reference per outcome: a name found exactly, no name at all, the same cue spoken by a
    // voice the library lacks, and a name that matches nothing. The first and third get new paths;
    // the others must keep theirs.
    writeRackSet(set, {namedFileRef("CHORUS.aif", "/old/CHORUS.aif"), namedFileRef("", "/old/none.wav"),
                       namedFileRef("English Male - VERSE.wav", "/old/v.wav"), namedFileRef("Unknown.wav", "/old/u.wav")});

    GuidePack::relinkDrumRacksSet(L);
    // The nodes live as long as the document that holds them.
    const ALSDocument relinked = ALSDocument::load(set);
    // The references come back in the order they were written, so index 0 to 3 matches the list
    // above.
    const auto refs = XMLElement::descendantsNamed(relinked.root(), "FileRef");
    EXPECT_EQ(XMLElement::valueAtPath(refs[0], "Path"), chorus.string());
    // The relative path is cleared along with the new absolute one; otherwise "old/rel" would go
    // on naming the former place.
    EXPECT_EQ(XMLElement::valueAtPath(refs[0], "RelativePathType"), "0");
    EXPECT_EQ(XMLElement::valueAtPath(refs[0], "RelativePath"), "");
    EXPECT_EQ(XMLElement::valueAtPath(refs[1], "Path"), "/old/none.wav");
    EXPECT_EQ(XMLElement::valueAtPath(refs[2], "Path"), verse.string()) << "another voice of the pack";
    EXPECT_EQ(XMLElement::valueAtPath(refs[3], "Path"), "/old/u.wav");

    const auto written = fs::last_write_time(set);
    // Setting the file's time back an hour makes a rewrite visible even if it happens within the
    // same clock tick. The second run finds the paths already correct, so the old time must still
    // be there.
    fs::last_write_time(set, written - std::chrono::hours(1));
    GuidePack::relinkDrumRacksSet(L);
    EXPECT_EQ(fs::last_write_time(set), written - std::chrono::hours(1)) << "nothing moved: not rewritten";
}

}  // namespace selvy
