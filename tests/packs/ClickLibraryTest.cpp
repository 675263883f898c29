/*
 * Checks how click samples are found, named and grouped, using throwaway files in a temporary User
 * Library. A file gets its family and sound from the "New Click - family - sound" grammar, or else
 * its family from its folder and its sound from keywords in its name. The listing, the lookup by
 * family and sound, the family list and the folder tree are each asked about files the test has
 * just added.
 */
#include "packs/ClickLibrary.h"

#include "packs/PackFixtures.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;

using GuidePack::ClickNode;
using GuidePack::ClickSample;

namespace {

/// A click folder in a temporary User Library.
class ClickFolder {
public:
    fs::path folder() const { return GuidePack::clickSamplesFolderURL(m_lib.library()); }
    fs::path library() const { return m_lib.library(); }
    fs::path add(const std::string& relative) const
    {
        // The bytes are the relative path, not audio, which is enough because these tests compare
        // names and paths.
        test::writeBytes(folder() / relative, relative);
        return folder() / relative;
    }

private:
    test::TemporaryLibrary m_lib;
};

}  // namespace

TEST(ClickLibrary, FileNameGrammar)
{
    using Parsed = std::optional<std::pair<std::string, std::string>>;
    const std::pair<const char*, Parsed> cases[] = {
        {"New Click - Classic - Quarter", std::pair{"Classic", "Quarter"}},
        {"New Click-Wood Block-Accent High", std::pair{"Wood Block", "Accent High"}},
        {"NEW CLICK - A - B", std::pair{"A", "B"}},
        {"New Click - Classic - Accent - High", std::pair{"Classic", "Accent - High"}},
        {"New Click - Classic", std::nullopt},
        {"New Click - - Quarter", std::nullopt},
        {"Old Click - Classic - Quarter", std::nullopt},
    };
    // Only the first two separators split the name, so "Classic - Accent - High" gives the family
    // "Classic" and the sound "Accent - High". An empty or absent part gives no result.
    for (const auto& [name, parsed] : cases) EXPECT_EQ(GuidePack::parseClickFileName(name), parsed) << name;

    // Where two keywords meet, the order of the checks decides: "Accent 16" is an accent despite
    // its 16, and "quarter 16" is a sixteenth despite its quarter.
    const std::pair<const char*, std::optional<std::string>> sounds[] = {
        {"Accent 16", "accents"}, {"quarter 16", "sixteenth"}, {"Sixteenths", "sixteenth"}, {"8th", "eighth"},
        {"Eighth", "eighth"},     {"Click", "quarter"},        {"4s", "quarter"},           {"Shaker", std::nullopt},
    };
    for (const auto& [name, sound] : sounds) EXPECT_EQ(GuidePack::clickSoundName(name), sound) << name;
}

TEST(ClickLibrary, SamplesAreNamedByGrammarOrByFolderAndKeywords)
{
    ClickFolder clicks;
    const fs::path classic = clicks.add("New Click - Classic - Quarter.wav");
    clicks.add("quarter.wav");
    const fs::path wood = clicks.add("Woodblock/Accent 16.wav");
    const fs::path upper = clicks.add("Other/NEW CLICK - A - B.AIFF");
    clicks.add("Woodblock/Click 8.mp3");
    clicks.add("Woodblock/._Click 8.wav");
    clicks.add(".Hidden/Click.wav");
    clicks.add("Woodblock/Shaker.wav");

    // Three of the eight files are listed, in the order of their paths. The bare quarter.wav has
    // no family folder, Shaker names no sound, and the mp3, the "._" file and the hidden folder
    // are passed over.
    EXPECT_EQ(GuidePack::clickSamples(clicks.folder()),
              (std::vector<ClickSample>{{"Classic", "Quarter", classic}, {"A", "B", upper}, {"Woodblock", "accents", wood}}));
    EXPECT_EQ(GuidePack::clickFamiliesInLibrary(clicks.library()), (std::vector<std::string>{"A", "Classic", "Woodblock"}));
    EXPECT_EQ(GuidePack::clickSampleURL(clicks.folder(), "classic", "QUARTER"), classic);
    EXPECT_FALSE(GuidePack::clickSampleURL(clicks.folder(), "Classic", "eighth"));
}

TEST(ClickLibrary, AClickTracksFolderIsReadAlone)
{
    ClickFolder clicks;
    clicks.add("Classic/quarter.wav");
    const fs::path inside = clicks.add("Click Tracks/Metal/eighth.wav");
    EXPECT_EQ(GuidePack::clickBaseFolder(clicks.folder()), clicks.folder() / "Click Tracks");
    // Classic/quarter.wav lies beside "Click Tracks", so it drops out as soon as that folder
    // exists.
    EXPECT_EQ(GuidePack::clickSamples(clicks.folder()), (std::vector<ClickSample>{{"Metal", "eighth", inside}}));
}

TEST(ClickLibrary, TheFirstOfTwoEqualSamplesAnswers)
{
    ClickFolder clicks;
    const fs::path first = clicks.add("A/Classic/quarter.wav");
    clicks.add("B/Classic/quarter.wav");
    // Both files are family Classic, sound quarter; the one under A comes first in path order.
    EXPECT_EQ(GuidePack::clickSampleURL(clicks.folder(), "Classic", "quarter"), first);
}

TEST(ClickLibrary, FamiliesFormATreeOfTheirFolders)
{
    ClickFolder clicks;
    clicks.add("Classic/quarter click.wav");
    clicks.add("Classic/Classic Eighth.wav");
    clicks.add("classic/accent.wav");
    clicks.add("Multitracks/Initial Pack/New Click - Classic - Quarter.wav");
    clicks.add("Multitracks/Initial Pack/8th.wav");
    clicks.add("Multitracks/initial pack/16th.wav");
    EXPECT_EQ(GuidePack::clickFamilies(clicks.folder()), (std::vector<std::string>{"Classic", "classic", "Initial Pack", "initial pack"}));

    const ClickNode tree = GuidePack::clickTree(clicks.folder());
    // A family named by its folder is listed in the node above that folder, and one named by the
    // grammar in the node of the folder holding the file. So 8th.wav puts "Initial Pack" under
    // Multitracks, while the "New Click" file puts "Classic" inside Initial Pack. Folders
    // differing only in letter case share one entry here, though clickFamilies lists both
    // spellings.
    const ClickNode expected{
        "",
        {"Classic"},
        {ClickNode{"Multitracks", {"Initial Pack"}, {ClickNode{"Initial Pack", {"Classic"}, {}}}}},
    };
    EXPECT_EQ(tree, expected);
    EXPECT_EQ(GuidePack::clickTree(clicks.folder() / "missing"), ClickNode{});
}

}  // namespace selvy
