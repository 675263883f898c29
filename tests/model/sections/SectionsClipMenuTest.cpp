// A custom-lane clip's context menu by kind of clip, its "Set" submenu, and what the items do to
// the song and to the clip library: notes, CCs and cleared MIDI keep the clip's name, a saved
// clip replaces name and MIDI but not place, a save of the same clip twice stores it once, and
// an item on a clip that has gone writes nothing.
#include "sections/lanes/SectionsClipMenu.h"
#include "support/StoredTimeValues.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kestrova::sections {
namespace {

using Kind = ClipMenuItem::Kind;
using SetKind = SetMenuItem::Kind;

/// A message without an envelope.
MidiMsg midiOf(bool isCC, int64_t number, int64_t value, double lengthBeats)
{
    MidiMsg midi;
    midi.isCC = isCC;
    midi.number = number;
    midi.value = value;
    midi.lengthBeats = lengthBeats;
    return midi;
}

// The `blank` clip has neither name nor MIDI, and `osc` has only a name. `shapedCC` is `cc` with
// an envelope lane added, so a test can see whether the envelope survives.
enum class ClipKind { blank, osc, note, cc, shapedCC };

CustomSpot clipOf(ClipKind kind)
{
    CustomSpot spot;
    // Beat 8 is the place that the tests below expect an edit to leave alone.
    spot.beat = storedBeat(8);
    spot.name = kind == ClipKind::osc ? "/global/play" : "";
    if (kind == ClipKind::note) {
        spot.midi = midiOf(false, 64, 100, 4);
    } else if (kind == ClipKind::cc || kind == ClipKind::shapedCC) {
        spot.midi = midiOf(true, 11, 90, 2);
        // The lane's id is new on each call, so a test that compares envelopes keeps the clip it
        // made and does not build a second one.
        if (kind == ClipKind::shapedCC) spot.midi->ccLanes = std::vector<CCLane>{CCLane{selvy::Uuid::random(), 11, {CCPoint{0, 20, 0}}, 90}};
    }
    return spot;
}

struct MenuCase {
    std::string name;
    ClipKind clip;
    bool savedClipsEmpty;
    // In the order shown: the test compares whole lists, so an item in the wrong place fails like
    // a missing one.
    std::vector<Kind> kinds;
    std::vector<SetKind> setKinds;
};

// GoogleTest finds this through the argument's namespace and prints the case by its name in a
// failure. It must stay in the same namespace as the type, or the printer falls back to its own
// form.
void PrintTo(const MenuCase& value, std::ostream* out) { *out << value.name; }

class SectionsClipMenu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(SectionsClipMenu, OffersTheItemsOfItsKindOfClip)
{
    const MenuCase& c = GetParam();
    const CustomSpot spot = clipOf(c.clip);
    std::vector<Kind> kinds;
    for (const ClipMenuItem& item : clipMenu(spot, c.savedClipsEmpty)) kinds.push_back(item.kind);
    EXPECT_EQ(kinds, c.kinds);
    std::vector<SetKind> setKinds;
    for (const SetMenuItem& item : setClipMenu(spot)) setKinds.push_back(item.kind);
    EXPECT_EQ(setKinds, c.setKinds);
}

// These two lists must be defined before the table below, which copies them while the file's
// globals are initialised in order of definition.
const std::vector<SetKind> kSetWithoutMidi{SetKind::note, SetKind::cc, SetKind::osc};
// The divider comes and goes with the clear item, so a clip without MIDI has no menu that ends in
// a divider.
const std::vector<SetKind> kSetWithMidi{SetKind::note, SetKind::cc, SetKind::osc, SetKind::divider, SetKind::clearMidi};

// Two things vary the menu. `changeTo` needs a library that is not empty, and `editCC` needs a CC
// clip, shaped or not. The plain CC clip with an empty library therefore has `editCC` but no
// `changeTo`.
const MenuCase kMenuCases[] = {
    {"BlankClipWithAnEmptyLibrary", ClipKind::blank, true, {Kind::rename, Kind::setMenu, Kind::saveToLibrary, Kind::deleteClip}, kSetWithoutMidi},
    {"OscClipHasNoEditCCNorClearMidi", ClipKind::osc, false,
     {Kind::rename, Kind::setMenu, Kind::changeTo, Kind::saveToLibrary, Kind::deleteClip}, kSetWithoutMidi},
    {"NoteClipHasNoEditCC", ClipKind::note, false, {Kind::rename, Kind::setMenu, Kind::changeTo, Kind::saveToLibrary, Kind::deleteClip},
     kSetWithMidi},
    {"PlainCCClipEditsItsCC", ClipKind::cc, true, {Kind::rename, Kind::setMenu, Kind::editCC, Kind::saveToLibrary, Kind::deleteClip}, kSetWithMidi},
    {"ShapedCCClipWithSavedClips", ClipKind::shapedCC, false,
     {Kind::rename, Kind::setMenu, Kind::editCC, Kind::changeTo, Kind::saveToLibrary, Kind::deleteClip}, kSetWithMidi},
};

// GoogleTest builds the test's name from this text, so the names in the table must be unique and
// hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, SectionsClipMenu, ::testing::ValuesIn(kMenuCases),
                         [](const ::testing::TestParamInfo<MenuCase>& testCase) { return testCase.param.name; });

TEST(SectionsClipMenuTexts, ReadAsTheMenusShowThem)
{
    std::vector<std::string> texts;
    for (const ClipMenuItem& item : clipMenu(clipOf(ClipKind::cc), false)) texts.push_back(item.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Rename…", "Set", "Edit CC…", "Change to", "Save to library", "Delete clip"}));
    texts.clear();
    for (const SetMenuItem& item : setClipMenu(clipOf(ClipKind::note))) texts.push_back(item.text);
    // The fourth text is the divider's, which has none.
    EXPECT_EQ(texts, (std::vector<std::string>{"Note", "CC…", "OSC…", "", "Clear MIDI"}));
}

/// A song with one lane holding the clip; the reference to it.
std::pair<ConvertJob, SpotRef> songWith(const CustomSpot& spot)
{
    ConvertJob job;
    CustomLaneModel lane;
    lane.name = "LIGHTS";
    lane.spots = {spot};
    job.customLanes = {lane};
    // The reference holds ids and no pointers, so it still finds the clip after the song is copied
    // into the pair and out of it.
    return {job, SpotRef{lane.id, spot.id}};
}

enum class Action { note, cc, clear };

struct SetCase {
    std::string name;
    ClipKind clip;
    Action action;
    std::optional<MidiMsg> expected;  ///< none: the clip keeps the MIDI it had
};

void PrintTo(const SetCase& value, std::ostream* out) { *out << value.name; }

class SectionsClipSet : public ::testing::TestWithParam<SetCase> {};

// The clip is given a name first, because all but the OSC clip start with an empty one and a lost
// name would not show. `songWith` copies the clip, so `spot` stays as the state before the edit.
TEST_P(SectionsClipSet, ChangesOnlyTheMidiOfTheClip)
{
    const SetCase& c = GetParam();
    CustomSpot spot = clipOf(c.clip);
    spot.name = "Swell";
    auto [job, ref] = songWith(spot);
    bool done = false;
    switch (c.action) {
    case Action::note: done = setSpotNote(job, ref, 60); break;
    case Action::cc: done = setSpotCC(job, ref); break;
    case Action::clear: done = clearSpotMidi(job, ref); break;
    }
    ASSERT_TRUE(done);
    const CustomSpot& after = job.customLanes.front().spots.front();
    EXPECT_EQ(after.name, "Swell");
    EXPECT_DOUBLE_EQ(after.beat.beats(), 8);
    EXPECT_EQ(after.id, spot.id);
    // An empty `expected` has two meanings. For `cc` it stands for the MIDI the clip had, so the
    // comparison is with `spot`; for `clear` it is compared as it is and means no MIDI at all.
    EXPECT_EQ(after.midi, c.action == Action::cc && !c.expected ? spot.midi : c.expected);
}

// The same note is expected on an OSC clip and on a CC clip of value 90 and 2 beats, so neither
// value nor length is carried over from the CC.
const MidiMsg kNote60 = midiOf(false, 60, 100, 4);

// A note turned into a CC keeps its number 64 and its 4 beats but takes the value 127. An OSC clip
// has no number to take, so it becomes controller 1 at 127 over 4 beats.
const SetCase kSetCases[] = {
    {"NoteOnAnOscClip", ClipKind::osc, Action::note, kNote60},
    {"NoteOnACCClipDropsItsEnvelope", ClipKind::shapedCC, Action::note, kNote60},
    {"CCOnANoteTakesItsNumber", ClipKind::note, Action::cc, midiOf(true, 64, 127, 4)},
    {"CCOnAnOscClipIsControllerOne", ClipKind::osc, Action::cc, midiOf(true, 1, 127, 4)},
    {"CCOnACCClipKeepsItsEnvelope", ClipKind::shapedCC, Action::cc, std::nullopt},
    {"ClearMidiOfANote", ClipKind::note, Action::clear, std::nullopt},
    {"ClearMidiOfACCClip", ClipKind::shapedCC, Action::clear, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, SectionsClipSet, ::testing::ValuesIn(kSetCases),
                         [](const ::testing::TestParamInfo<SetCase>& testCase) { return testCase.param.name; });

TEST(SectionsClipActions, ChangeToTakesTheSavedNameAndMidiButKeepsThePlace)
{
    auto [job, ref] = songWith(clipOf(ClipKind::note));
    CommandDef saved;
    saved.name = "  Intro  ";
    saved.midi = clipOf(ClipKind::shapedCC).midi;
    ASSERT_TRUE(applySavedClip(job, ref, saved));
    const CustomSpot& after = job.customLanes.front().spots.front();
    EXPECT_EQ(after.name, "  Intro  ") << "the name as stored, not trimmed";
    EXPECT_EQ(after.midi, saved.midi);
    EXPECT_EQ(after.id, ref.spotID);
    EXPECT_DOUBLE_EQ(after.beat.beats(), 8);

    // The clip carries MIDI from the first change at this point, so the second one has something
    // to remove.
    saved.midi.reset();
    ASSERT_TRUE(applySavedClip(job, ref, saved));
    EXPECT_FALSE(job.customLanes.front().spots.front().midi) << "an OSC saved clip makes an OSC clip";
}

TEST(SectionsClipActions, RenameStoresTheTextAsTypedAndDeleteRemovesEveryClipOfTheId)
{
    CustomSpot spot = clipOf(ClipKind::osc);
    auto [job, ref] = songWith(spot);
    ASSERT_TRUE(commitRename(job, ref, " /loop/enable "));
    EXPECT_EQ(job.customLanes.front().spots.front().name, " /loop/enable ");
    // An empty name is accepted too: it is stored and the rename still reports success.
    ASSERT_TRUE(commitRename(job, ref, ""));
    EXPECT_EQ(job.customLanes.front().spots.front().name, "");

    // A clip twice under one id (an old draft) goes whole; a clip of another id stays.
    CustomSpot other = clipOf(ClipKind::note);
    job.customLanes.front().spots = {spot, other, spot};
    ASSERT_TRUE(deleteSpot(job, ref));
    ASSERT_EQ(job.customLanes.front().spots.size(), 1u);
    EXPECT_EQ(job.customLanes.front().spots.front().id, other.id);
    // The id has no clip left, so the second delete reports that it did nothing.
    EXPECT_FALSE(deleteSpot(job, ref));
}

TEST(SectionsClipActions, ItemsOnAClipOrLaneThatHasGoneWriteNothing)
{
    auto [job, ref] = songWith(clipOf(ClipKind::note));
    const ConvertJob before = job;
    // Each of the two references is half right: one has the true lane with an unknown clip, the
    // other the true clip with an unknown lane. Both ids have to match before anything is written.
    const SpotRef goneClip{ref.laneID, selvy::Uuid::random()};
    const SpotRef goneLane{selvy::Uuid::random(), ref.spotID};
    for (const SpotRef& gone : {goneClip, goneLane}) {
        EXPECT_EQ(findSpot(std::as_const(job), gone), nullptr);
        EXPECT_FALSE(setSpotNote(job, gone, 10));
        EXPECT_FALSE(setSpotCC(job, gone));
        EXPECT_FALSE(clearSpotMidi(job, gone));
        EXPECT_FALSE(applySavedClip(job, gone, CommandDef{}));
        EXPECT_FALSE(commitRename(job, gone, "x"));
        EXPECT_FALSE(deleteSpot(job, gone));
    }
    // Compared once after both rounds, so a write by any of the items, for either reference, would
    // show.
    EXPECT_EQ(job.customLanes, before.customLanes);
}

TEST(SectionsClipLibrary, SavingTheSameClipTwiceStoresItOnce)
{
    std::vector<CommandDef> library;
    CustomSpot spot = clipOf(ClipKind::shapedCC);
    spot.name = "  Swell\t";
    ASSERT_TRUE(saveSpotToLibrary(library, spot));
    ASSERT_EQ(library.size(), 1u);
    EXPECT_EQ(library.front().name, "Swell") << "stored trimmed";
    EXPECT_EQ(library.front().midi, spot.midi);
    // The clip still has its untrimmed name, so it has to be trimmed before it is compared with
    // the stored "Swell", or it would be added again.
    EXPECT_FALSE(saveSpotToLibrary(library, spot));

    // Points with ids of their own are the same envelope; a name in another case is another clip.
    CustomSpot copy = spot;
    for (CCPoint& point : copy.midi->ccLanes->front().points) point.id = selvy::Uuid::random();
    EXPECT_FALSE(saveSpotToLibrary(library, copy));
    copy.name = "swell";
    EXPECT_TRUE(saveSpotToLibrary(library, copy));
    copy.midi->value = 91;
    EXPECT_TRUE(saveSpotToLibrary(library, copy)) << "other MIDI under the same name is another clip";
    // "Swell", "swell" with value 90 and "swell" with value 91; the two refused saves added
    // nothing.
    EXPECT_EQ(library.size(), 3u);
    EXPECT_NE(library[1].id, library[2].id);
}

TEST(SectionsClipLibrary, ABlankClipIsSavedOnlyWithMidi)
{
    std::vector<CommandDef> library;
    CustomSpot blank = clipOf(ClipKind::blank);
    // Trims to nothing, and the clip has no MIDI either, so there would be nothing to store. The
    // note below has an equally empty name but is kept for its MIDI.
    blank.name = " \t ";
    EXPECT_FALSE(saveSpotToLibrary(library, blank));
    EXPECT_TRUE(library.empty());
    CustomSpot note = clipOf(ClipKind::note);
    note.name = "  ";
    EXPECT_TRUE(saveSpotToLibrary(library, note));
    ASSERT_EQ(library.size(), 1u);
    EXPECT_EQ(library.front().name, "");
}

}  // namespace
}  // namespace kestrova::sections
