// Pads, Simplers, plug-ins and MIDI clips in older forms brought into the form Live 12 writes in
// a set; pads of a preset (".adg") taken into a set.

#include "racks/SetForms.h"

#include "foundation/Resources.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "racks/CueKeys.h"
#include "racks/OldSetForms.h"
#include "support/TestSupport.h"
#include "support/CorpusChecks.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

namespace selvy::racks {

namespace X = XMLElement;

namespace {

// Each call loads a new document, so a test can change one copy and compare it with another that
// was left alone.
ALSDocument builtInTemplate() { return ALSDocument::load(Resources::require("TracksTemplate", "als")); }

/// Every pad of the set by its track and name: its note and its first sample's path.
std::map<std::string, std::pair<int64_t, std::string>> padsOf(pugi::xml_node root)
{
    // Two pads with the same name in one track would share a key and the later would replace the
    // earlier. A pad without a readable note is entered as -1, so it still shows up in a
    // comparison.
    std::map<std::string, std::pair<int64_t, std::string>> pads;
    for (pugi::xml_node track : X::childElements(X::elementAtPath(root, "LiveSet/Tracks"))) {
        const std::string lane = X::valueAtPath(track, "Name/EffectiveName").value_or("");
        for (pugi::xml_node pad : X::descendantsNamed(track, "DrumBranch"))
            pads[lane + " / " + padName(pad)] = {padNote(pad).value_or(-1),
                                                  X::valueAtPath(X::descendantsNamed(pad, "SampleRef").front(), "FileRef/RelativePath").value_or("")};
    }
    return pads;
}

// Gathers the Ids that envelopes can aim at and puts the highest into `largest`, which starts
// again from 0. A repeated Id fails the calling test, because an envelope finds its target by this
// number alone.
std::set<std::string> pointeeIds(pugi::xml_node root, int64_t& largest)
{
    std::set<std::string> ids;
    largest = 0;
    X::forEachElement(root, [&](pugi::xml_node element) {
        const std::string_view name = element.name();
        if (name != "AutomationTarget" && name != "ModulationTarget" && name != "Pointee") return;
        const std::string id = element.attribute("Id").value();
        EXPECT_TRUE(ids.insert(id).second) << "pointee Id " << id << " twice";
        // An Id that is missing or not a number makes stoll throw, which fails the test as well.
        largest = std::max<int64_t>(largest, std::stoll(id));
    });
    return ids;
}

// A missing element reads as 0, which can't be above the largest Id, so the check against it fails
// instead of passing by accident.
int64_t nextPointeeId(pugi::xml_node root) { return X::elementAtPath(root, "LiveSet/NextPointeeId").attribute("Value").as_llong(); }

}  // namespace

TEST(SetForms, OldPadsSimplersClipsAndPluginsComeBackInLiveTwelvesSetForm)
{
    const ALSDocument current = builtInTemplate();
    ALSDocument old = builtInTemplate();
    test::toOldSetForms(old.root());
    // Without this check the comparisons below would pass even if the fixture had changed nothing.
    ASSERT_NE(test::elementOutline(old.root()), test::elementOutline(current.root())) << "the fixture is in the old form";

    EXPECT_GT(conformToSetForm(old.root()), 0);
    EXPECT_EQ(test::elementOutline(old.root()), test::elementOutline(current.root()))
        << "every element where Live 12 writes it, as the template has it";
    EXPECT_EQ(padsOf(old.root()), padsOf(current.root())) << "every pad keeps its note, name and sample";

    int64_t largest = 0;
    const std::set<std::string> ids = pointeeIds(old.root(), largest);
    // The next Id Live hands out must lie above those in use, including the ones given to targets
    // that the conversion put back.
    EXPECT_GT(nextPointeeId(old.root()), largest);
    int64_t before = 0;
    const std::set<std::string> oldIds = pointeeIds(current.root(), before);
    // Only the number of Ids is compared, since restored targets may carry other Ids than in the
    // template.
    EXPECT_EQ(ids.size(), oldIds.size());

    EXPECT_EQ(conformToSetForm(old.root()), 0) << "a set in the set form is left as it is";
}

TEST(SetForms, KeepTheIdsEnvelopesAimAtAndTheEnvelopeTimeOfAnOldSimpler)
{
    ALSDocument old = builtInTemplate();
    test::toOldSetForms(old.root());
    // The old form holds the envelope time's children directly under EnvScale, so Manual and
    // AutomationTarget are found here without an EnvTime between them.
    pugi::xml_node scale = X::descendantsNamed(old.root(), "EnvScale").front();
    X::setAttributeValue(X::firstChildNamed(scale, "Manual"), "Value", "25");
    // Copied into a string, because the conversion edits the tree that owns the attribute's text.
    const std::string target = X::firstChildNamed(scale, "AutomationTarget").attribute("Id").value();

    conformToSetForm(old.root());
    const pugi::xml_node time = X::elementAtPath(X::descendantsNamed(old.root(), "EnvScale").front(), "EnvTime");
    EXPECT_EQ(X::valueAtPath(time, "Manual"), "25");
    EXPECT_EQ(std::string(X::firstChildNamed(time, "AutomationTarget").attribute("Id").value()), target);
}

TEST(SetForms, LeaveALiveElevenSetAsItIs)
{
    ALSDocument old = builtInTemplate();
    test::toOldSetForms(old.root());
    // The version alone makes the difference here: the same old elements are converted in the
    // tests above, but under this minor version nothing is touched and the count is 0.
    X::setAttributeValue(old.root(), "MinorVersion", "11.0_11300");
    const std::vector<std::string> before = test::elementOutline(old.root());
    EXPECT_EQ(conformToSetForm(old.root()), 0);
    EXPECT_EQ(test::elementOutline(old.root()), before);
}

TEST(SetForms, ConformedSetsKeepLivesLayout)
{
    test::TempDir dir;
    ALSDocument old = builtInTemplate();
    test::toOldSetForms(old.root());
    conformToSetForm(old.root());
    old.write(dir / "set.als");
    // The text is taken from the saved and reloaded file, so the layout is checked as it ends up
    // on disk.
    const std::string text = ALSDocument::load(dir / "set.als").xmlText();
    EXPECT_EQ(text.find("><"), std::string::npos) << "each element on its own line";
    EXPECT_NE(text.find("\n\t\t\t\t\t\t\t\t\t\t<BranchInfo>\n"), std::string::npos);
}

namespace {

/// An automation envelope wrapper in a MIDI clip of a user's set, and whether it stays.
struct EnvelopeWrapper {
    const char* label;
    const char* xml;
    bool kept;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Failures then show the label instead of raw bytes.
void PrintTo(const EnvelopeWrapper& each, std::ostream* out) { *out << each.label; }

/// The element as text, to compare it whole.
std::string printed(pugi::xml_node element)
{
    std::ostringstream out;
    // Raw format adds no indentation or line breaks, so the text doesn't depend on how deep the
    // element sits.
    element.print(out, "", pugi::format_raw);
    return out.str();
}

}  // namespace

class MidiClipEnvelopeWrapper : public ::testing::TestWithParam<EnvelopeWrapper> {};

TEST_P(MidiClipEnvelopeWrapper, IsTakenOutOnlyWhenItHoldsNothing)
{
    ALSDocument set = builtInTemplate();
    const std::vector<pugi::xml_node> clips = X::descendantsNamed(set.root(), "MidiClip");
    ASSERT_FALSE(clips.empty());
    pugi::xml_document holder;
    // By default pugixml drops text made only of white space. The extra flag keeps it; otherwise
    // the "only blanks" case would be the same as the empty one.
    ASSERT_TRUE(holder.load_string(GetParam().xml, pugi::parse_default | pugi::parse_ws_pcdata));
    pugi::xml_node clip = clips.front();
    const pugi::xml_node wrapper = clip.insert_copy_before(holder.document_element(), X::firstChildNamed(clip, "Notes"));
    // Taken before the conversion, which may remove the node and leave this handle pointing at
    // nothing.
    const std::string before = printed(wrapper);

    conformToSetForm(set.root());
    const std::vector<pugi::xml_node> left = X::descendantsNamed(set.root(), "AutomationEnvelopesListWrapper");
    // The search covers the whole set, so a wrapper left in another clip would fail this too.
    ASSERT_EQ(left.size(), GetParam().kept ? 1u : 0u);
    if (GetParam().kept) {
        EXPECT_EQ(printed(left.front()), before) << "kept as the set holds it";
    }
}

// Line breaks and tabs count as nothing, so the first two wrappers go; one envelope inside is
// enough to keep the third, unchanged.
INSTANTIATE_TEST_SUITE_P(
    Wrappers, MidiClipEnvelopeWrapper,
    ::testing::Values(EnvelopeWrapper{"empty", "<AutomationEnvelopesListWrapper LomId=\"0\" />", false},
                      EnvelopeWrapper{"only blanks", "<AutomationEnvelopesListWrapper LomId=\"0\">\n\t\t</AutomationEnvelopesListWrapper>", false},
                      EnvelopeWrapper{"holding an envelope",
                                      "<AutomationEnvelopesListWrapper LomId=\"0\"><AutomationEnvelope Id=\"0\"><EnvelopeTarget>"
                                      "<PointeeId Value=\"22\" /></EnvelopeTarget></AutomationEnvelope></AutomationEnvelopesListWrapper>",
                                      true}),
    test::LabelName{});

}  // namespace selvy::racks
