// The sound library's reads of folders, as plain functions over a scratch User Library.
#include "model/ModelTestSupport.h"
#include "cuelibrary/SoundLibraryReads.h"
#include "packs/FamilyRecordings.h"
#include "packs/GuidePack.h"
#include "packs/OwnRecordings.h"
#include "packs/StockPacks.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// Only the names and places of files count in these reads, so a single byte serves as a recording.
class SoundLibraryReadsAlone : public ::testing::Test {
protected:
    fs::path write(const fs::path& file)
    {
        testing::writeFileBytes(file, "x");
        return file;
    }
    testing::ScratchFolder scratch{"sound-reads"};
    fs::path library = scratch.path() / "User Library";
};

// Each pad stands for one case. Accents finds its Classic sample. Quarter is set to one of the
// user's clicks and finds Ping.wav despite the letter case, so the Classic Quarter file is passed
// over. Eighth has an empty family, Hat has no click part, and Sixteenth has a part but no file,
// so those three add nothing.
TEST_F(SoundLibraryReadsAlone, PreviewFilesAreThoseOfPadsWithAFamilyAndAClickPart)
{
    const fs::path clicks = selvy::GuidePack::clickSamplesFolderURL(library);
    const fs::path accents = write(clicks / "Classic" / "New Click - Classic - Accents.wav");
    write(clicks / "Classic" / "New Click - Classic - Quarter.wav");
    const fs::path ping = write(selvy::GuidePack::myClicksFolderURL(library) / "Ping.wav");
    const std::vector<std::string> pads{"Accents", "Quarter", "Eighth", "Hat", "Sixteenth"};
    const std::map<std::string, std::string> families{
        {"ACCENTS", "Classic"}, {"QUARTER", "my:ping"}, {"EIGHTH", ""}, {"HAT", "Classic"}, {"SIXTEENTH", "Classic"}};
    EXPECT_EQ(previewSampleFiles(library, pads, families, std::nullopt, ""), (std::vector<fs::path>{accents, ping}))
        << "no family, no click part, or no such sample: nothing to warm";
}

TEST_F(SoundLibraryReadsAlone, WithoutAPackOnlyTheUsersRecordingsOfTheVoiceCount)
{
    const fs::path verse = write(selvy::GuidePack::importedFolderURL("Mine", library) / "Verse.wav");
    EXPECT_EQ(guideSamples("Mine", std::nullopt, library), (std::map<std::string, fs::path>{{"VERSE", verse}}));
    EXPECT_TRUE(guideSamples("", std::nullopt, library).empty());
    EXPECT_EQ(previewSampleFiles(library, {}, {}, std::nullopt, "Mine"), std::vector<fs::path>{verse});
}

TEST_F(SoundLibraryReadsAlone, TheUsersRecordingOfACueWinsOverThePacks)
{
    ASSERT_FALSE(selvy::GuidePack::installStockGuides(library).empty());
    const fs::path pack = selvy::GuidePack::guideSamplesFolderURL(library);
    const auto stock = guideSamples("Stock/English", pack, library);
    ASSERT_TRUE(stock.count("VERSE")) << "the stock voice has a verse";
    // Written in small letters on purpose: it must still land on the pack's VERSE entry and not
    // add a second one.
    const fs::path mine = write(selvy::GuidePack::importedFolderURL("Stock/English", library) / "verse.wav");
    // Comparing with a full copy shows that every other cue still comes from the pack.
    auto expected = stock;
    expected["VERSE"] = mine;
    EXPECT_EQ(guideSamples("Stock/English", pack, library), expected);

    const FamiliesRead read = readFamilies(library, pack);
    EXPECT_TRUE(read.hasPack);
    EXPECT_NE(std::find(read.voices.begin(), read.voices.end(), "Stock/English"), read.voices.end());
    // A pack path that leads to no folder counts as no pack.
    EXPECT_FALSE(readFamilies(library, scratch.path() / "No Pack").hasPack);
}

}  // namespace
}  // namespace kestrova
