// Re-spelling a finished song's section names for another guide family, in place.

#include "cards/SectionRenames.h"
#include "support/BeatLiterals.h"

#include "cards/SongFixtures.h"
#include "library/SongBackup.h"
#include "liveset/SetClips.h"
#include "liveset/SetLocators.h"
#include "packs/PackFixtures.h"
#include "racks/SongEnd.h"

#include <gtest/gtest.h>

namespace selvy::cards {

namespace X = XMLElement;
namespace fs = std::filesystem;

using selvy::music::operator""_beat;

namespace {

// Every test starts from a newly written set on disk and a pack with two families. They hold the
// same two sections and differ only in letter case and hyphen, so any change in a name comes from
// the re-spelling.
struct SectionRenames : ::testing::Test {
    test::PackRoot packRoot;
    std::optional<GuidePackIndex> pack;
    test::TempDir dir;
    fs::path set = dir / "Song" / "Song.als";

    void SetUp() override
    {
        for (const char* file : {"Stock/Male/Pre Chorus.wav", "Stock/Male/VERSE.wav", "Stock/Female/PRE-CHORUS.wav", "Stock/Female/Verse.wav"})
            packRoot.add(file);
        // The index is taken after the files were added, so that it covers both families.
        pack = packRoot.index();

        ALSDocument song = test::drumRackTemplate();
        const pugi::xml_node root = song.root();
        // Outro has no recording in either family and must come through unchanged.
        test::writeSections(root, {{0, "VERSE"}, {16, "Pre Chorus"}, {32, "Outro"}});
        // The last field is the name the clip shows, and the one the tests read back. The second
        // clip's name is blank on purpose.
        test::layCueClips(root, {{"+GUIDE", "PRE-CHORUS", 12, "Pre Chorus"}, {"+GUIDE", "VERSE", 28, "   "}});
        // The template's own locators are removed, so the list read back holds just the three
        // added below.
        pugi::xml_node locators = song.liveSet().child("Locators").child("Locators");
        while (locators.first_child()) locators.remove_child(locators.first_child());
        int64_t id = 0;
        racks::appendLocator("> VERSE", id, locators, 0);
        racks::appendLocator("> Pre Chorus", id, locators, 16);
        racks::appendLocator("Pre Chorus", id, locators, 24);
        fs::create_directories(set.parent_path());
        song.write(set);
    }

    // Loads the set from disk each time, so the tests see what was really saved.
    std::vector<std::string> locatorNames() const
    {
        std::vector<std::string> names;
        for (const liveset::TimedName& locator : liveset::locatorList(ALSDocument::load(set).root())) names.push_back(locator.name);
        return names;
    }
};

}  // namespace

TEST_F(SectionRenames, SectionsCuesAndSectionLocatorsFollowTheNewFamily)
{
    // Verse and Pre Chorus on the SECTIONS lane, Pre Chorus on +GUIDE and both section locators
    // (whose canonical form stays "> VERSE").
    EXPECT_EQ(applySectionRenames(set, "Stock/Male", "Stock/Female", *pack), 5);
    const ALSDocument song = ALSDocument::load(set);
    EXPECT_EQ(liveset::clipsOnTrack(song.root(), "SECTIONS +CC"), (std::vector<liveset::TimedName>{{0_beat, "Verse"}, {16_beat, "PRE-CHORUS"}, {32_beat, "Outro"}}));
    EXPECT_EQ(liveset::clipsOnTrack(song.root(), "+GUIDE"), (std::vector<liveset::TimedName>{{12_beat, "PRE-CHORUS"}, {28_beat, "   "}}))
        << "a name of blanks is left as it is";
    EXPECT_EQ(locatorNames(), (std::vector<std::string>{"> VERSE", "> PRE-CHORUS", "Pre Chorus"})) << "a locator without \">\" is never renamed";
    // A run that changes something must leave a backup file behind.
    EXPECT_TRUE(fs::is_regular_file(SongBackup::url(set)));
}

TEST_F(SectionRenames, NothingToRespellLeavesTheFileUntouched)
{
    const std::string bytes = test::readBytes(set);
    const fs::file_time_type modified = fs::last_write_time(set);
    // Three ways to have nothing to do: the same family, the same family in other letter case, and
    // families the pack does not hold.
    EXPECT_EQ(applySectionRenames(set, "Stock/Male", "Stock/Male", *pack), 0);
    EXPECT_EQ(applySectionRenames(set, "Stock/Male", "stock/male", *pack), 0);
    EXPECT_EQ(applySectionRenames(set, "Stock/Nobody", "Stock/Else", *pack), 0);
    EXPECT_EQ(test::readBytes(set), bytes);
    // Equal bytes alone would not reveal a rewrite with the same content; the unchanged
    // modification time does.
    EXPECT_EQ(fs::last_write_time(set), modified);
    EXPECT_FALSE(fs::exists(SongBackup::url(set)));
}

TEST_F(SectionRenames, AFailedBackupStopsTheRenames)
{
    // A directory in the backup's place makes the backup fail, since no file can be written over
    // it. The error has to come before the set is saved, which the byte comparison below confirms.
    fs::create_directories(SongBackup::url(set));
    const std::string bytes = test::readBytes(set);
    EXPECT_THROW(applySectionRenames(set, "Stock/Male", "Stock/Female", *pack), SongBackup::BackupError);
    EXPECT_EQ(test::readBytes(set), bytes);
}

}  // namespace selvy::cards
