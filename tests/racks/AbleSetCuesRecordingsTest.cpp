/*
 * Checks how recordings of spoken cues reach a song's AbleSet/Cues/Custom folder. The fixture
 * builds a pack on disk, indexes it and writes a set whose guide lanes name cues; spokenCueNames
 * turns those lanes into a list, and the copying calls find a recording for each name through the
 * index. The tests then read the folder back by file name and by bytes, which tells copied
 * recordings from files the user put there.
 */
#include "racks/AbleSetCuesRecordings.h"

#include "packs/PackFixtures.h"
#include "racks/RackFixtures.h"

#include <gtest/gtest.h>

namespace selvy::racks {
namespace {

namespace fs = std::filesystem;
using test::clipXML;
using test::trackXML;

// The beat is raised before it is used, so the first clip starts at 4, the next at 8.
std::string clips(const std::vector<std::string>& names)
{
    std::string xml;
    double beat = 0;
    for (const std::string& name : names) xml += clipXML("MidiClip", std::to_string(beat += 4), name.c_str());
    return xml;
}

/// A guide family with a few recordings (one also recorded by the user), and a song folder
/// whose set speaks some of them.
class CueRecordings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Some recordings have spaces where the set's names have slashes, so AC/DC must find AC
        // DC.wav. The bytes name the source, which lets a test tell which file was copied.
        for (const char* cue : {"VERSE.wav", "CHORUS.wav", "BRIDGE 2.aif", "AC DC.wav", "X .. .. ESCAPE.wav"})
            m_pack.add(std::string("Stock/English/MAIN/") + cue, std::string("stock ") + cue);
        m_pack.add("Stock/English/_Imported/CHORUS.wav", "imported chorus");
        m_index = m_pack.index();
        // Tag has no recording in the pack, so it is spoken but yields no file. The spellings of
        // Verse and of the count-in exercise trimming, case and punctuation.
        writeSet({" Verse ", "VERSE", "verse", "Count-In", "COUNT IN", "countin", "Chorus", "AC/DC", "x/../../Escape", "Tag"},
                 {"Bridge 2", "Chorus"});
    }

    // The SECTIONS +CC track holds a named clip too, Intro, which must not show up among the
    // spoken cues.
    void writeSet(const std::vector<std::string>& guide, const std::vector<std::string>& loopGuide)
    {
        fs::create_directories(project());
        test::parseSet(trackXML("MidiTrack", "+GUIDE", clips(guide)) + trackXML("MidiTrack", "SECTIONS +CC", clips({"Intro"})) +
                       trackXML("MidiTrack", "+LOOPGUIDE", clips(loopGuide)))
            .write(als());
    }

    fs::path project() const { return m_song.path() / "Song Project"; }
    fs::path als() const { return project() / "Song.als"; }
    fs::path custom() const { return project() / "AbleSet" / "Cues" / "Custom"; }
    std::vector<std::string> customFiles() const { return visibleFileNames(custom()); }

    test::PackRoot m_pack;
    std::optional<GuidePackIndex> m_index;
    test::TempDir m_song;
};

TEST_F(CueRecordings, SpokenCueNamesSkipCountInsAndRepeats)
{
    // Names come out trimmed and in the spelling met first, +GUIDE before +LOOPGUIDE, so the loop
    // lane's Chorus is a repeat.
    EXPECT_EQ(spokenCueNames(als()), (std::vector<std::string>{"Verse", "Chorus", "AC/DC", "x/../../Escape", "Tag", "Bridge 2"}));
    EXPECT_TRUE(spokenCueNames(m_song / "missing.als").empty());

    const std::vector<ArrangementLane> lanes = {{"+GUIDE", {{0, " intro", 1}, {4, "COUNT-IN", 1}, {8, "INTRO", 1}}, false},
                                                {"Lights", {{0, "Blackout", 1}}, true},
                                                {"+LOOPGUIDE", {{0, "Tag", 1}}, false}};
    EXPECT_EQ(spokenCueNames(lanes), (std::vector<std::string>{"intro", "Tag"}));
}

TEST_F(CueRecordings, CleanStartKeepsTheUsersOwnFiles)
{
    test::writeBytes(custom() / "My Intro.wav", "mine");
    test::writeBytes(project() / "AbleSet" / "Cues" / "Custom [Old Voice]" / "VERSE.wav", "old");
    test::writeBytes(project() / "AbleSet" / "Cues" / "Canvas Notes" / "a.txt", "keep");

    // The final true asks for the clean start. Copies take the cue's spelling, with slashes as
    // underscores, and the recording's extension: Bridge 2 finds BRIDGE 2.aif and becomes Bridge
    // 2.aif.
    copyCueRecordings(project(), spokenCueNames(als()), "Stock/English", *m_index, true);
    EXPECT_EQ(customFiles(), (std::vector<std::string>{"AC_DC.wav", "Bridge 2.aif", "Chorus.wav", "My Intro.wav", "Verse.wav",
                                                       "x_.._.._Escape.wav"}));
    EXPECT_EQ(test::readBytes(custom() / "Verse.wav"), "stock VERSE.wav");
    EXPECT_FALSE(fs::exists(project() / "AbleSet" / "Cues" / "Custom [Old Voice]"));
    EXPECT_TRUE(fs::exists(project() / "AbleSet" / "Cues" / "Canvas Notes" / "a.txt"));

    // The next build speaks fewer cues: what the last one copied goes, the user's file stays.
    copyCueRecordings(project(), {"Chorus"}, "Stock/English", *m_index, true);
    EXPECT_EQ(customFiles(), (std::vector<std::string>{"Chorus.wav", "My Intro.wav"}));
    EXPECT_EQ(test::readBytes(custom() / "My Intro.wav"), "mine");
}

TEST_F(CueRecordings, CueNamesNeverLeaveTheCustomFolder)
{
    copyCueRecordings(project(), {"x/../../Escape", "..", "../Verse", "/etc/passwd", "Line\nBreak"}, "Stock/English", *m_index, false);
    EXPECT_EQ(customFiles(), (std::vector<std::string>{"x_.._.._Escape.wav"}));
    // Walks the whole temporary folder, so a file written beside or above Custom fails here even
    // though customFiles() would not list it.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_song.path())) {
        if (!entry.is_regular_file()) continue;
        EXPECT_TRUE(entry.path().parent_path() == custom() || entry.path() == als()) << entry.path();
    }
}

TEST_F(CueRecordings, RepairTopsUpAndMissingListsWhatItWouldAdd)
{
    // A file counts as present whatever its case or extension, so verse.aif covers Verse. Tag is
    // not listed either, because the family has nothing to add for it.
    test::writeBytes(custom() / "verse.aif", "user verse");
    EXPECT_EQ(missingCueVoiceFiles(als(), "Stock/English", *m_index),
              (std::vector<std::string>{"Chorus", "AC/DC", "x/../../Escape", "Bridge 2"}));

    // The result equals the six distinct names the set speaks, Verse and Tag included, and not the
    // four that were missing.
    EXPECT_EQ(repairCueVoiceFiles(als(), "Stock/English", *m_index), 6);
    EXPECT_TRUE(missingCueVoiceFiles(als(), "Stock/English", *m_index).empty());
    EXPECT_EQ(test::readBytes(custom() / "verse.aif"), "user verse");

    fs::remove(custom() / "Chorus.wav");
    EXPECT_EQ(missingCueVoiceFiles(als(), {"Chorus", "Tag", "VERSE"}, "Stock/English", *m_index), std::vector<std::string>{"Chorus"});
}

TEST_F(CueRecordings, RepairOfASetWithoutGuideLanesTouchesNothing)
{
    // Replaces the set from SetUp. Verse has a recording, but here it is only a section name.
    test::parseSet(trackXML("MidiTrack", "SECTIONS +CC", clips({"Verse"}))).write(als());
    EXPECT_EQ(repairCueVoiceFiles(als(), "Stock/English", *m_index), 0);
    EXPECT_FALSE(fs::exists(project() / "AbleSet"));
}

TEST_F(CueRecordings, WholeFamilyFillsTheCustomFolderWithoutReplacing)
{
    test::writeBytes(project() / "AbleSet" / "Cues" / "English" / "VERSE.wav", "family layout");
    test::writeBytes(custom() / "verse.wav", "user verse");

    const int count = fillCustomWithFamily(project(), "Stock/English", *m_index, m_song / "no library");
    EXPECT_FALSE(fs::exists(project() / "AbleSet" / "Cues" / "English"));
    EXPECT_EQ(test::readBytes(custom() / "verse.wav"), "user verse");
    // CHORUS exists twice in the family, and the one under _Imported wins.
    EXPECT_EQ(test::readBytes(custom() / "CHORUS.wav"), "imported chorus");
    EXPECT_EQ(count, static_cast<int>(customFiles().size()));
    // Four copied recordings plus the user's verse.wav, which stands in for VERSE and is counted
    // though it was not written.
    EXPECT_EQ(count, 5);

    // A family named like the shared folder never removes it.
    test::PackRoot other;
    other.add("Stock/custom/TAG.wav");
    fillCustomWithFamily(project(), "Stock/custom", other.index(), m_song / "no library");
    EXPECT_EQ(test::readBytes(custom() / "verse.wav"), "user verse");
    EXPECT_TRUE(fs::exists(custom() / "TAG.wav"));
}

TEST_F(CueRecordings, CarryingAFamilyReplacesItsOwnFolder)
{
    test::writeBytes(project() / "AbleSet" / "Cues" / "English" / "OLD.wav", "old");
    // Six files were added to the pack, but the two named CHORUS.wav share one place, which leaves
    // five.
    EXPECT_EQ(carryGuideFamily(project(), "Stock/English", *m_index), 5);
    EXPECT_EQ(visibleFileNames(project() / "AbleSet" / "Cues" / "English"),
              (std::vector<std::string>{"AC DC.wav", "BRIDGE 2.aif", "CHORUS.wav", "VERSE.wav", "X .. .. ESCAPE.wav"}));

    test::writeBytes(custom() / "Mine.wav", "mine");
    test::PackRoot other;
    other.add("Stock/Custom/TAG.wav");
    // This family's own folder would be Custom itself, so replacing it would delete Mine.wav; the
    // call copies nothing instead.
    EXPECT_EQ(carryGuideFamily(project(), "Stock/Custom", other.index()), 0);
    EXPECT_EQ(customFiles(), std::vector<std::string>{"Mine.wav"});
    EXPECT_EQ(carryGuideFamily(project(), "Stock/Nothing", *m_index), 0);
}

}  // namespace
}  // namespace selvy::racks
