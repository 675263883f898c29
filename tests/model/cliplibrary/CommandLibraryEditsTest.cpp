// The clip library's edits on the list of saved clips, and the list kept over a restart.
#include "cliplibrary/CCEnvelopeModel.h"
#include "cliplibrary/CommandLibraryEdits.h"
#include "model/ModelHarness.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using CommandLibrary::MidiKind;

TEST(CommandLibraryEdits, ChoosingAKindReplacesTheMessageAndKeepsTheNumber)
{
    std::vector<CommandDef> clips;
    CommandLibrary::add(clips);
    ASSERT_EQ(clips.size(), 1u);
    const selvy::Uuid id = clips[0].id;
    EXPECT_EQ(CommandLibrary::midiKind(clips[0]), MidiKind::none);
    EXPECT_TRUE(clips[0].name.empty());

    struct Step {
        MidiKind kind;
        bool isCC;
        int64_t number, value;
    };
    // None → Note (60, 100) → CC (60, 127) → Note (60, 100).
    const Step steps[] = {{MidiKind::note, false, 60, 100}, {MidiKind::cc, true, 60, 127}, {MidiKind::note, false, 60, 100}};
    // The number 60 passes from note to CC and back, while the value starts afresh with each kind:
    // 100 for a note, 127 for a CC, then 100 again rather than the CC's 127.
    for (const Step& step : steps) {
        CommandLibrary::setMidiKind(clips, id, step.kind);
        ASSERT_TRUE(clips[0].midi);
        EXPECT_EQ(CommandLibrary::midiKind(clips[0]), step.kind);
        EXPECT_EQ(clips[0].midi->isCC, step.isCC);
        EXPECT_EQ(clips[0].midi->number, step.number);
        EXPECT_EQ(clips[0].midi->value, step.value);
        EXPECT_EQ(clips[0].midi->lengthBeats, 4.0);
        EXPECT_FALSE(clips[0].midi->ccLanes);
    }
    CommandLibrary::setMidiKind(clips, id, MidiKind::none);
    EXPECT_FALSE(clips[0].midi);
    // Without a message there is nothing to hold the 12, so the call leaves the clip as it is. Nor
    // is it kept for later: the CC chosen next starts on 1, not on 12 or on the earlier 60.
    CommandLibrary::setNumber(clips, id, 12);
    EXPECT_FALSE(clips[0].midi) << "no stepper without a message";

    CommandLibrary::setMidiKind(clips, id, MidiKind::cc);
    EXPECT_EQ(clips[0].midi->number, 1) << "a new CC starts on controller 1";
    EXPECT_FALSE(CommandLibrary::isShaped(clips[0]));
    // Numbers are held to 0 to 127 instead of being refused: -4 becomes 0 and 128 becomes 127.
    CommandLibrary::setNumber(clips, id, -4);
    EXPECT_EQ(clips[0].midi->number, 0);
    CommandLibrary::setNumber(clips, id, 128);
    EXPECT_EQ(clips[0].midi->number, 127);
}

TEST(CommandLibraryEdits, ASavedEnvelopeShapesTheClipUntilTheKindChanges)
{
    std::vector<CommandDef> clips;
    CommandLibrary::add(clips);
    const selvy::Uuid id = clips[0].id;
    CommandLibrary::setMidiKind(clips, id, MidiKind::cc);

    CCEnvelopeModel envelope(4);
    // Loading a plain CC message gives the envelope one lane for it, so the added lane makes two.
    // Index 0 is the loaded lane, and its controller becomes the number of the saved message.
    envelope.loadLanes(clips[0].midi);
    envelope.addLane();
    envelope.setController(0, 20);
    ASSERT_TRUE(CommandLibrary::setMidi(clips, id, *envelope.save()));
    EXPECT_TRUE(CommandLibrary::isShaped(clips[0]));
    EXPECT_EQ(clips[0].midi->number, 20) << "the stepper shows the first lane's controller";
    EXPECT_EQ(clips[0].midi->ccLanes->size(), 2u);

    // Passing through note drops the lanes, so choosing CC again gives a plain message. The 20
    // taken from the first lane is an ordinary number by then and survives both changes.
    CommandLibrary::setMidiKind(clips, id, MidiKind::note);
    CommandLibrary::setMidiKind(clips, id, MidiKind::cc);
    EXPECT_FALSE(CommandLibrary::isShaped(clips[0]));
    EXPECT_EQ(clips[0].midi->number, 20);
    EXPECT_EQ(clips[0].midi->lengthBeats, 4.0);

    // Empty lanes still count as shaped; so does a single envelope without lanes.
    clips[0].midi->ccLanes = std::vector<CCLane>{};
    EXPECT_TRUE(CommandLibrary::isShaped(clips[0]));
    clips[0].midi->ccLanes.reset();
    clips[0].midi->ccPoints = {CCPoint{0, 1, 0}};
    EXPECT_TRUE(CommandLibrary::isShaped(clips[0]));

    EXPECT_FALSE(CommandLibrary::setMidi(clips, selvy::Uuid::random(), *envelope.save())) << "a clip removed meanwhile";
}

TEST(CommandLibraryEdits, RemovingFromTheMiddleKeepsTheOrderAndEveryChangeSurvivesARestart)
{
    testing::ModelHarness harness("clip-library");
    ConverterModel& model = harness.start();
    EXPECT_TRUE(model.laneDefaults().commandLibrary().empty());

    std::vector<CommandDef> clips;
    for (const char* name : {"/loop/enable", "Stop", "/jump/next"}) {
        CommandLibrary::add(clips);
        CommandLibrary::setName(clips, clips.back().id, name);
    }
    // Ids are read off the list by position, so the lanes go to the clip at index 2 before the one
    // at index 1 is removed; after that the same clip sits at index 1.
    CommandLibrary::setMidiKind(clips, clips[2].id, MidiKind::cc);
    CCEnvelopeModel envelope(4);
    envelope.loadLanes(clips[2].midi);
    envelope.addLane();
    CommandLibrary::setMidi(clips, clips[2].id, *envelope.save());
    CommandLibrary::remove(clips, clips[1].id);
    model.laneDefaults().setCommandLibrary(clips);

    // Starting the harness again stands for the restart: the list has to come back from what was
    // stored. The earlier model reference isn't used past this point.
    ConverterModel& again = harness.start();
    const std::vector<CommandDef>& stored = again.laneDefaults().commandLibrary();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].name, "/loop/enable");
    EXPECT_EQ(stored[1].name, "/jump/next");
    EXPECT_EQ(stored, clips) << "ids, messages and lanes come back";
    EXPECT_TRUE(CommandLibrary::isShaped(stored[1]));
}

}  // namespace
}  // namespace kestrova
