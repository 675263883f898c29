#include "merger/ALSMergerIds.h"

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"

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
