// Choosing the guide family that speaks most of a song's section names.
#include "packs/GuideFamilyChoice.h"

#include "packs/PackFixtures.h"

#include <gtest/gtest.h>

namespace selvy {

namespace {

// The files are added before the index is built because an index does not look at the disk again
// afterwards.
GuidePackIndex packWith(test::PackRoot& pack, const std::vector<std::string>& files)
{
    for (const std::string& file : files) pack.add(file);
    return pack.index();
}

}  // namespace

TEST(GuideFamilyChoice, NameKeysFoldCaseDashesAndSpaces)
{
    EXPECT_EQ(GuidePack::familyNameKey(" Pre-Chorus "), "PRE CHORUS");
    // A tab followed by a space is one run of blanks and becomes a single space.
    EXPECT_EQ(GuidePack::familyNameKey("verse\t 1"), "VERSE 1");
    EXPECT_EQ(GuidePack::familyNameKey("  "), "");
}

TEST(GuideFamilyChoice, TheFamilyThatSpeaksMostNamesWins)
{
    test::PackRoot root;
    // For the three song names A/Female scores 2, A/Male and B/Male score 3 each, and Zed and
    // Alpha score 1. PRE-CHORUS and PRE CHORUS both match Pre-Chorus because dashes fold to
    // spaces.
    const GuidePackIndex pack = packWith(root, {"A/Female/VERSE 1.wav", "A/Female/CHORUS.wav", "A/Male/VERSE 1.wav", "A/Male/CHORUS.wav",
                                                "A/Male/PRE CHORUS.wav", "B/Male/VERSE 1.wav", "B/Male/CHORUS.wav",
                                                "B/Male/PRE-CHORUS.wav", "Zed/VERSE 1.wav", "Alpha/VERSE 1.wav"});
    const std::vector<std::string> song = {"Verse 1", "Pre-Chorus", "Chorus"};
    EXPECT_EQ(GuidePack::familySpeaking(pack, song, "A/Female"), "A/Male") << "the same vendor first among the best";
    EXPECT_EQ(GuidePack::familySpeaking(pack, song, "B/Male"), "B/Male") << "the family in use keeps a tie";
    EXPECT_EQ(GuidePack::familySpeaking(pack, song, ""), "A/Male");
    // The last argument limits who may compete, so the A and B families are out although they
    // speak the name. Alpha wins the tie even though Zed is listed first.
    EXPECT_EQ(GuidePack::familySpeaking(pack, {"Verse 1"}, "", std::vector<std::string>{"Zed", "Alpha"}), "Alpha");
    // With no usable name, an empty list or just blanks, the family in use is kept.
    EXPECT_EQ(GuidePack::familySpeaking(pack, {}, "A/Female"), "A/Female");
    EXPECT_EQ(GuidePack::familySpeaking(pack, {"  "}, "A/Female"), "A/Female");
    EXPECT_EQ(GuidePack::familySpeaking(pack, {"Solo"}, ""), "") << "no family speaks it";
}

}  // namespace selvy
