/*
 * Checks two in-place walks that add an offset to the ids in a set's XML, shiftIds and
 * offsetSongIds. Each test builds a small fragment, runs a walk from its root element and reads
 * the attribute back. The walks differ on zero: shiftIds leaves an Id or a reference of 0 alone,
 * offsetSongIds moves it. Both leave a reference of -1 but move an Id of -1, and both keep text
 * that is not a plain whole number.
 */
#include "merger/ALSMergerIds.h"

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"

#include "support/ParamNames.h"

#include <gtest/gtest.h>

namespace selvy {

TEST(ShiftIds, MovesNonzeroIdsAndPositiveReferencesOnly)
{
    struct Case {
        const char* element;
        const char* attribute;
        const char* before;
        const char* after;
    };
    // Value moves by element name, compared with case: TrackGroupId 15 becomes 1015, but Manual
    // and trackGroupId keep their 5. A moved number is written afresh, so "+007" comes out as 1007
    // without sign or zeros. An Id of -1 counts as nonzero and gives -1 + 1000 = 999.
    const Case cases[] = {
        {"AutomationTarget", "Id", "0", "0"},
        {"AutomationTarget", "Id", "-1", "999"},
        {"AutomationTarget", "Id", "12", "1012"},
        {"AutomationTarget", "Id", "+007", "1007"},
        {"AutomationTarget", "Id", "12 ", "12 "},
        {"AutomationTarget", "Id", " 12", " 12"},
        {"AutomationTarget", "Id", "1.0", "1.0"},
        {"AutomationTarget", "Id", "-", "-"},
        {"AutomationTarget", "Id", "", ""},
        {"TrackGroupId", "Value", "-1", "-1"},
        {"TrackGroupId", "Value", "15", "1015"},
        {"PointeeId", "Value", "0", "0"},
        {"LockId", "Value", "5", "1005"},
        {"LinkedTrackGroupId", "Value", "3", "1003"},
        {"BranchDeviceId", "Value", "device:vst3", "device:vst3"},
        {"ReWireDeviceMidiTargetId", "Value", "2", "1002"},
        {"Manual", "Value", "5", "5"},
        {"trackGroupId", "Value", "5", "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " " + c.before);
        const std::string xml = std::string("<Track Id=\"3\"><Deep><") + c.element + " " + c.attribute + "=\"" + c.before + "\" /></Deep></Track>";
        const auto doc = parseFragment(xml, "case");
        ALSMerger::shiftIds(doc->document_element(), 1000);
        const pugi::xml_node e = XMLElement::descendantsNamed(doc->document_element(), c.element).front();
        EXPECT_EQ(XMLElement::attributeValue(e, c.attribute), c.after);
        EXPECT_EQ(XMLElement::attributeValue(doc->document_element(), "Id"), "1003") << "the element itself moves too";
    }
}

}  // namespace selvy

namespace selvy {
namespace {

/// One renumbering case: which attribute of which element, its text before, and its text
/// after each of the two walks with offset 1000.
struct RenumberCase {
    const char* label;
    const char* element;
    const char* attribute;
    const char* before;
    const char* afterSongOffset;
    const char* afterShift;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RenumberCase.
void PrintTo(const RenumberCase& value, std::ostream* out) { *out << value.label; }

// IdZero and PointeeZero are the rows where the two results differ: 1000 after the song offset, 0
// after the shift. IdOverflow is too large for 64 bits, and both walks leave its text alone
// instead of wrapping it.
const RenumberCase kRenumberCases[] = {
    {"IdZero", "AudioClip", "Id", "0", "1000", "0"},
    {"IdNegative", "AudioClip", "Id", "-1", "999", "999"},
    {"IdPlusSign", "AudioClip", "Id", "+12", "1012", "1012"},
    {"IdLeadingZeros", "AudioClip", "Id", "+007", "1007", "1007"},
    {"IdTrailingSpace", "AudioClip", "Id", "12 ", "12 ", "12 "},
    {"IdDecimal", "AudioClip", "Id", "1.0", "1.0", "1.0"},
    {"IdLoneMinus", "AudioClip", "Id", "-", "-", "-"},
    {"IdEmpty", "AudioClip", "Id", "", "", ""},
    {"IdOverflow", "AudioClip", "Id", "99999999999999999999", "99999999999999999999", "99999999999999999999"},
    {"GroupNone", "TrackGroupId", "Value", "-1", "-1", "-1"},
    {"PointeeZero", "PointeeId", "Value", "0", "1000", "0"},
    {"LockFive", "LockId", "Value", "5", "1005", "1005"},
    {"LinkedGroup", "LinkedTrackGroupId", "Value", "3", "1003", "1003"},
    {"OtherValueStays", "Manual", "Value", "5", "5", "5"},
    {"ColorStays", "Color", "Value", "0", "0", "0"},
    {"OtherCaseStays", "trackGroupId", "Value", "5", "5", "5"},
};

class SongIdOffsets : public ::testing::TestWithParam<RenumberCase> {};

TEST_P(SongIdOffsets, BothWalksMoveWhatTheyCountAsIds)
{
    const RenumberCase& c = GetParam();
    const std::string xml = std::string("<Track><A><B><") + c.element + " " + c.attribute + "=\"" + c.before + "\" /></B></A></Track>";
    for (const bool songWalk : {true, false}) {
        SCOPED_TRACE(songWalk ? "offsetSongIds" : "shiftIds");
        // Parsed anew for each walk, since both edit the tree in place: a second walk over the
        // first one's result would turn 5 into 2005.
        const auto doc = parseFragment(xml, "case");
        if (songWalk)
            ALSMerger::offsetSongIds(doc->document_element(), 1000);
        else
            ALSMerger::shiftIds(doc->document_element(), 1000);
        const pugi::xml_node e = XMLElement::descendantsNamed(doc->document_element(), c.element).front();
        EXPECT_EQ(XMLElement::attributeValue(e, c.attribute), songWalk ? c.afterSongOffset : c.afterShift);
    }
}

// The prefix gives these tests the suite name Cases/SongIdOffsets, which keeps them apart from the
// plain TEST of the same name below.
INSTANTIATE_TEST_SUITE_P(Cases, SongIdOffsets, ::testing::ValuesIn(kRenumberCases), test::LabelName{});

TEST(SongIdOffsets, ReachesEveryDepthAndTheElementItself)
{
    // The offset of 50 has to reach the root (0 to 50), a reference four levels down (7 to 57) and
    // the branch after it (2 to 52).
    const auto doc = parseFragment(R"(<GroupTrack Id="0"><X><Y><Z><PointeeId Value="7"/></Z></Y></X><W Id="2"/></GroupTrack>)", "tree");
    ALSMerger::offsetSongIds(doc->document_element(), 50);
    EXPECT_EQ(XMLElement::attributeValue(doc->document_element(), "Id"), "50");
    EXPECT_EQ(XMLElement::valueAtPath(doc->document_element(), "X/Y/Z/PointeeId"), "57");
    EXPECT_EQ(XMLElement::attributeValue(doc->document_element().child("W"), "Id"), "52");
}

}  // namespace
}  // namespace selvy
