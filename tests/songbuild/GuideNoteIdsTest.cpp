/*
 * Checks that the note Ids in a clip are unique and lie below the clip's generator, the value its
 * next note would get. The first test runs the set checker over the bundled track template and
 * over a song built from scratch, keeping just the note Id messages through noteIdFaults. The
 * second gives conformNoteIds one small broken clip and follows the repair number by number.
 */
#include "fixtures/BuiltSongFixtures.h"
#include "foundation/Resources.h"
#include "foundation/UserDefaults.h"
#include "liveset/ALSDocument.h"
#include "liveset/MidiClipContent.h"
#include "liveset/XMLElement.h"
#include "merger/SetInvariants.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace selvy {

namespace {

/// The set's broken note Id promises: a clip's `NoteId` repeated, or not below its generator.
std::vector<std::string> noteIdFaults(pugi::xml_node root)
{
    std::vector<std::string> faults = ALSMerger::setInvariantViolations(root, {.checkFiles = false});
    // The filter goes by message text, so the checker's note Id messages must contain "NoteId", or
    // this list comes back empty whatever the set holds.
    std::erase_if(faults, [](const std::string& fault) { return fault.find("NoteId") == std::string::npos; });
    return faults;
}

}  // namespace

TEST(GuideNoteIds, TheTemplateAndABuiltSongGiveEveryNoteAnIdBelowItsClipsGenerator)
{
    const ALSDocument tracksTemplate = ALSDocument::load(Resources::require("TracksTemplate", "als"));
    // Comparing with an empty list, not asking for emptiness, makes a failure print the messages.
    EXPECT_EQ(noteIdFaults(tracksTemplate.root()), std::vector<std::string>{});

    // The build fills the guide lanes' slots with copies of a slot clip under fresh note Ids.
    test::TempDir dir;
    InMemoryDefaults defaults;
    Environment environment;
    environment.userLibrary = dir / "User Library";
    // The environment holds a bare pointer, so `defaults` has to be declared before it and outlive
    // the build.
    environment.defaults = &defaults;
    const ALSDocument built = ALSDocument::load(fixtures::buildSongSet(dir / "song", {}, environment));
    EXPECT_EQ(noteIdFaults(built.root()), std::vector<std::string>{});
}

TEST(GuideNoteIds, ConformingAClipRaisesItsGeneratorAndRenumbersRepeats)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<MidiClip><Notes><KeyTracks><KeyTrack><Notes>"
                                "<MidiNoteEvent NoteId=\"1018\"/><MidiNoteEvent NoteId=\"1018\"/><MidiNoteEvent NoteId=\"x\"/>"
                                "</Notes></KeyTrack></KeyTracks><NoteIdGenerator><NextId Value=\"2\"/></NoteIdGenerator></Notes></MidiClip>"));
    const pugi::xml_node clip = doc.document_element();
    EXPECT_TRUE(liveset::conformNoteIds(clip));
    std::vector<std::string> ids;
    for (pugi::xml_node event : XMLElement::descendantsNamed(clip, "MidiNoteEvent")) ids.push_back(event.attribute("NoteId").value());
    // The first 1018 stays, its repeat takes 1019 and the unreadable "x" takes 1020. The
    // generator, far too low at 2, therefore ends at 1021, one above the highest Id.
    EXPECT_EQ(ids, (std::vector<std::string>{"1018", "1019", "1020"}));
    EXPECT_EQ(XMLElement::valueAtPath(clip, "Notes/NoteIdGenerator/NextId"), "1021");
    EXPECT_FALSE(liveset::conformNoteIds(clip)) << "a conforming clip is left as it is";
}

}  // namespace selvy
