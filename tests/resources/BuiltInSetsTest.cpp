/*
 * Loads each built-in set from the resources and holds it against the Live version it is meant
 * for. One table names the sets, and every test walks it: the first compares header attributes and
 * main track parameters, the second runs the version rules, and the third reads the report of the
 * external livecheck tool. The tests share nothing but that table, and each loads its sets afresh.
 */
#include "foundation/Regex.h"
#include "foundation/Resources.h"
#include "liveset/ALSDocument.h"
#include "liveset/LiveVersionRules.h"
#include "liveset/XMLElement.h"
#include "support/TestSupport.h"
#include "support/CorpusChecks.h"

#include <gtest/gtest.h>

namespace selvy {

namespace {

struct BuiltInSet {
    const char* name;
    LiveVersion version;
    // The main track's element name depends on the version: MasterTrack in the Live 11 sets,
    // MainTrack in the Live 12 ones.
    const char* masterTrack;
};

// A set added here is covered by all three tests; its version picks the expected header, the rules
// and the livecheck reference.
const BuiltInSet kSets[] = {
    {"Skeleton", LiveVersion::live12, "MainTrack"},
    {"Skeleton11", LiveVersion::live11, "MasterTrack"},
    {"TracksTemplate", LiveVersion::live12, "MainTrack"},
    {"SetTemplate", LiveVersion::live12, "MainTrack"},
    {"SetTemplate11", LiveVersion::live11, "MasterTrack"},
};

}  // namespace

TEST(BuiltInSets, CarryTheHeaderOfTheirLiveVersion)
{
    for (const BuiltInSet& set : kSets) {
        SCOPED_TRACE(set.name);
        const ALSDocument doc = ALSDocument::load(Resources::require(set.name, "als"));
        const LiveHeader& h = header(set.version);
        EXPECT_EQ(doc.majorVersion(), std::string(h.majorVersion));
        EXPECT_EQ(doc.rootAttribute("MinorVersion"), std::string(h.minorVersion));
        EXPECT_EQ(doc.rootAttribute("SchemaChangeCount"), std::string(h.schemaChangeCount));
        EXPECT_EQ(doc.creator(), std::string(h.creator));
        EXPECT_EQ(doc.rootAttribute("Revision"), std::string(h.revision));
        const pugi::xml_node master = XMLElement::firstChildNamed(doc.liveSet(), set.masterTrack);
        // Stops before the parameter checks, which would otherwise fail one by one for a single
        // cause.
        ASSERT_TRUE(master);
        for (const char* parameter : {"Tempo", "TimeSignature", "Volume", "Pan"}) {
            const pugi::xml_node p = XMLElement::elementAtPath(master, std::string("DeviceChain/Mixer/") + parameter);
            EXPECT_TRUE(XMLElement::firstChildNamed(p, "Manual")) << parameter;
            EXPECT_TRUE(XMLElement::firstChildNamed(p, "AutomationTarget")) << parameter;
        }
        EXPECT_TRUE(XMLElement::elementAtPath(master, "AutomationEnvelopes/Envelopes"));
        EXPECT_TRUE(XMLElement::elementAtPath(master, "DeviceChain/AudioOutputRouting/Target"));
    }
}

TEST(BuiltInSets, BreakNoRuleOfTheirLiveVersion)
{
    for (const BuiltInSet& set : kSets) {
        SCOPED_TRACE(set.name);
        // Violations that are not fatal pass without a message.
        for (const auto& violation : LiveVersionRules::validate(Resources::require(set.name, "als"), set.version))
            EXPECT_FALSE(violation.fatal) << violation.rule << ": " << violation.detail;
    }
}

TEST(BuiltInSets, HaveLivesStructureWithoutMissingElementsOrIdFaults)
{
    // The tool is optional on a machine, so its absence skips the test and does not fail it.
    if (test::toolsDir().empty()) GTEST_SKIP() << "livecheck absent";
    // Groups 1 to 3 are the unknown, missing and Id fault counts. From "conformance: 99.5%
    // (unknown 2, missing 0, idfaults 0)", group 3 is "0".
    static const Regex summary("conformance: [0-9.]+% \\(unknown (\\d+), missing (\\d+), idfaults (\\d+)\\)");
    for (const BuiltInSet& set : kSets) {
        SCOPED_TRACE(set.name);
        const std::string report = test::livecheck(Resources::require(set.name, "als"), set.version == LiveVersion::live11 ? "live11" : "live12-sets");
        const auto match = summary.search(report);
        // A report without the summary line ends the test here, before `match` is dereferenced.
        ASSERT_TRUE(match) << report;
        // Unknown elements are ones the reference sets never show in that place (a group
        // track, an arrangement clip); missing ones (a plug-in's parameter list among them)
        // and Id faults are real defects.
        EXPECT_EQ(match->group(3), "0") << report;
        // Missing elements are listed by context, so each one fails with its own place instead of
        // as a bare count.
        for (const std::string& missing : test::livecheckContexts(Resources::require(set.name, "als"), set.version == LiveVersion::live11 ? "live11" : "live12-sets", "missing"))
            ADD_FAILURE() << "missing element: " << missing;
    }
}

}  // namespace selvy
