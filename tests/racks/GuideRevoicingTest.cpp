/*
 * Checks that cue names move from the spelling of one guide family's recordings to that of
 * another. The fixture indexes two families that spell the same cues differently; one test feeds
 * single names to respellCueName, and the others run revoice over a whole parsed set, comparing
 * its count of changes with the names left in the XML.
 */
#include "racks/GuideRevoicing.h"

#include "liveset/XMLElement.h"
#include "packs/PackFixtures.h"
#include "racks/RackFixtures.h"

#include <gtest/gtest.h>

namespace selvy::racks {
namespace {

using test::clipXML;
using test::trackXML;

std::string named(const std::vector<std::string>& names)
{
    std::string xml;
    for (const std::string& name : names) xml += clipXML("MidiClip", "0", name.c_str());
    return xml;
}

std::string locators(const std::vector<std::string>& names)
{
    std::string xml = "<Locators><Locators>";
    for (const std::string& name : names) xml += "<Locator Id=\"1\"><Time Value=\"8\"/><Name Value=\"" + name + "\"/></Locator>";
    return xml + "</Locators></Locators>";
}

std::vector<std::string> namesOf(pugi::xml_node root, const std::string& element)
{
    std::vector<std::string> names;
    for (pugi::xml_node node : XMLElement::descendantsNamed(root, element))
        names.push_back(XMLElement::valueAtPath(node, "Name").value_or("<none>"));
    return names;
}

class Revoicing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each cue exists in both families, but case or hyphen differs, so a changed name shows
        // which family's spelling was used.
        for (const char* file : {"Male/Pre Chorus.wav", "Male/VERSE.wav", "Female/PRE-CHORUS.wav", "Female/Verse.wav"})
            m_pack.add(std::string("Stock/") + file);
        // The index is taken only after the files are added, which is why it is an optional filled
        // here.
        m_index = m_pack.index();
    }

    test::PackRoot m_pack;
    std::optional<GuidePackIndex> m_index;
};

TEST_F(Revoicing, RespellsThroughTheOldFamilyIntoTheNewOne)
{
    EXPECT_EQ(respellCueName("Pre Chorus", {"Stock/Male"}, *m_index, "Stock/Female"), "PRE-CHORUS");
    // Surrounding whitespace is ignored for the lookup and dropped from the result; a name that
    // finds no cue comes back as it was, blanks included.
    EXPECT_EQ(respellCueName(" VERSE\t", {"Stock/Male"}, *m_index, "Stock/Female"), "Verse");
    EXPECT_EQ(respellCueName("Outro", {"Stock/Male"}, *m_index, "Stock/Female"), "Outro");
    EXPECT_EQ(respellCueName("   ", {"Stock/Male"}, *m_index, "Stock/Female"), "   ");
}

TEST_F(Revoicing, RenamesLaneClipsAndSectionLocators)
{
    ALSDocument set = test::parseSet(trackXML("MidiTrack", "+GUIDE", named({"Pre Chorus", "VERSE", "  "})) +
                                         trackXML("MidiTrack", "SECTIONS +CC", named({"Pre Chorus"})) +
                                         trackXML("MidiTrack", "Keys", named({"VERSE"})),
                                     locators({"> Pre Chorus", "Pre Chorus", "> Outro"}));
    // Four changes: two clips in +GUIDE, one in SECTIONS +CC and the first locator. The blank
    // clip, the Keys track, the locator without "> " and the unknown Outro stay.
    EXPECT_EQ(revoice(set.root(), {"Stock/Male", "STOCK/FEMALE"}, "Stock/Female", *m_index), 4);

    EXPECT_EQ(namesOf(set.root(), "MidiClip"), (std::vector<std::string>{"PRE-CHORUS", "Verse", "  ", "PRE-CHORUS", "VERSE"}));
    EXPECT_EQ(namesOf(set.root(), "Locator"), (std::vector<std::string>{"> PRE-CHORUS", "Pre Chorus", "> Outro"}));
    // A second pass finds the new spellings in place and counts nothing, so the count covers real
    // changes only.
    EXPECT_EQ(revoice(set.root(), {"Stock/Male"}, "Stock/Female", *m_index), 0);
}

TEST_F(Revoicing, TheTargetFamilyIsNoSource)
{
    ALSDocument set = test::parseSet(trackXML("MidiTrack", "+GUIDE", named({"VERSE"})));
    const std::string before = set.xmlText();
    // The source differs from the target only in case and is still taken as the same family, so
    // VERSE is not even respelled to Verse.
    EXPECT_EQ(revoice(set.root(), {"stock/female"}, "Stock/Female", *m_index), 0);
    EXPECT_EQ(revoice(set.root(), {}, "Stock/Female", *m_index), 0);
    EXPECT_EQ(set.xmlText(), before);
}

}  // namespace
}  // namespace selvy::racks
