// Writing a library job's edits back into its built song.
#include "convert/SongBuild.h"
#include "foundation/Text.h"
#include "library/SongBackup.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "converter/ApplyEdits.h"
#include "model/ModelHarness.h"
#include "support/PackTestFiles.h"
#include "support/StoredTimeValues.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kestrova {

namespace fs = std::filesystem;
using testing::ModelHarness;
using testing::waitUntil;

namespace {

/// How many clips of the set's SECTIONS lane begin their name with `name`, in any case.
size_t sectionsNaming(const fs::path& set, const std::string& name)
{
    // The file is parsed anew, so the count reflects what is on disk. Only the clip's name is put
    // in upper case before comparing, so the text passed in must already be upper case, as CHORUS
    // is; a clip without a name counts as empty.
    const selvy::ALSDocument document = selvy::ALSDocument::load(set);
    const pugi::xml_node lane = selvy::liveset::trackNamed(document.root(), "SECTIONS");
    size_t count = 0;
    for (pugi::xml_node clip : selvy::XMLElement::descendantsNamed(lane, "MidiClip"))
        if (selvy::Text::upper(selvy::XMLElement::valueAtPath(clip, "Name").value_or("")).starts_with(name)) ++count;
    return count;
}

// Builds a song from two stems in the harness folder and lists it as a library job with no
// unapplied edits. The tests change the job, apply it, then read the set file back to see what was
// written.
class ApplyFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ConverterServices services;
        harness.start(std::move(services));
        const fs::path stems = harness.root() / "Stems" / "Morning Light";
        selvy::test::writeTone(stems / "Bass.wav");
        selvy::test::writeTone(stems / "Keys.wav");
        const selvy::Environment environment = model().buildEnvironment();
        set = selvy::convert::buildSong({.source = stems, .libraryFolder = harness.root() / "Library", .bpm = 120.0}, environment).set;

        // A library job as the Song Library loads it: its baselines are its state as read.
        ConvertJob job = ConvertJob::forLibrarySong(set.parent_path(), set);
        // Names and beats run in parallel: Verse is index 1 and starts at beat 8. They are set
        // before the hashes below are taken, otherwise they would themselves count as edits.
        job.sectionNames = {"Intro", "Verse"};
        job.sectionBeats = {0, 8};
        job.loaded = true;
        const DefaultSectionColor colors = model().edits().defaultSectionColor();
        // Both baselines use the default section colour that the model itself gives, so a later
        // comparison with the same colour differs only when the job was edited.
        job.appliedHash = job.editHash(colors);
        job.appliedContentHash = job.contentHash(colors);
        id = job.id;
        model().jobs().setJobs({job});
    }

    ConverterModel& model() { return harness.model(); }

    /// Applies the job's edits and waits for the outcome.
    std::variant<ApplyReport, ApplyFailure> applyAndWait()
    {
        // The outcome arrives through the callback, so it is held in an optional while waiting. If
        // none arrives in time, value_or turns that into an ordinary failure with its own message.
        std::optional<std::variant<ApplyReport, ApplyFailure>> outcome;
        model().edits().applyEditsToBuiltSong(id, [&](const std::variant<ApplyReport, ApplyFailure>& result) { outcome = result; });
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(ApplyFailure{"no outcome"});
    }

    void renameSection(size_t index, const std::string& name)
    {
        // Changes the job in the list only; the set file keeps the old name until the next apply.
        // The index must lie within the job's two sections.
        model().jobs().updateJob(id, [&](ConvertJob& job) { job.sectionNames[index] = name; });
    }

    ModelHarness harness{"apply"};
    fs::path set;
    selvy::Uuid id;
};

}  // namespace

TEST_F(ApplyFlow, EditsAreWrittenBehindOneBackupAndAnApplyWithoutEditsWritesNothing)
{
    const std::string original = testing::readFileBytes(set);
    const size_t choruses = sectionsNaming(set, "CHORUS");  // the lane's colour table names every section
    renameSection(1, "Chorus");
    ASSERT_TRUE(model().edits().hasUnappliedEdits(set));

    auto outcome = applyAndWait();
    ASSERT_TRUE(std::holds_alternative<ApplyReport>(outcome)) << std::get<ApplyFailure>(outcome).message;
    ApplyReport report = std::get<ApplyReport>(outcome);
    EXPECT_TRUE(report.setWritten);
    EXPECT_TRUE(report.backupMade);
    ASSERT_TRUE(report.backup.has_value());
    EXPECT_EQ(testing::readFileBytes(*report.backup), original) << "the backup holds the set as it was before its first rewrite";
    EXPECT_FALSE(model().edits().hasUnappliedEdits(set)) << "the baselines moved to what was written";
    EXPECT_TRUE(model().edits().applyingJobIDs().empty());
    EXPECT_GT(sectionsNaming(set, "CHORUS"), choruses) << "the SECTIONS lane has a clip of the new section";

    // A second edit rewrites the set; the backup keeps the oldest copy.
    renameSection(0, "Verse");
    outcome = applyAndWait();
    ASSERT_TRUE(std::holds_alternative<ApplyReport>(outcome));
    EXPECT_TRUE(std::get<ApplyReport>(outcome).setWritten);
    // backupMade tells of a copy made by this very apply, so it is false although a backup exists.
    EXPECT_FALSE(std::get<ApplyReport>(outcome).backupMade);
    EXPECT_EQ(testing::readFileBytes(selvy::SongBackup::url(set)), original);

    // Nothing edited: nothing is written.
    const std::string applied = testing::readFileBytes(set);
    outcome = applyAndWait();
    ASSERT_TRUE(std::holds_alternative<ApplyReport>(outcome));
    EXPECT_FALSE(std::get<ApplyReport>(outcome).setWritten);
    // With the job equal to its baselines, neither the set nor the song's card is written.
    // Comparing the bytes of the set would also show a rewrite that left the song's content alike.
    EXPECT_FALSE(std::get<ApplyReport>(outcome).cardWritten);
    EXPECT_EQ(testing::readFileBytes(set), applied);
}

/// The names of the set's elements of one kind (locators, MIDI clips) that hold the text, in any case.
std::vector<std::string> namesHolding(const fs::path& set, const char* element, const std::string& text)
{
    const selvy::ALSDocument document = selvy::ALSDocument::load(set);
    std::vector<std::string> names;
    for (pugi::xml_node node : selvy::XMLElement::descendantsNamed(document.root(), element)) {
        const std::string name = selvy::XMLElement::valueAtPath(node, "Name").value_or("");
        // Both sides are put in upper case here, so the text may be given in any case and may
        // stand anywhere in the name. The name is returned as it is written in the set.
        if (selvy::Text::upper(name).find(selvy::Text::upper(text)) != std::string::npos) names.push_back(name);
    }
    return names;
}

TEST_F(ApplyFlow, TagsInTitlesTakeTheTitlesHashWordsNotTheSongsTags)
{
    const auto title = [&] { return namesHolding(set, "Locator", "Morning Light"); };
    ASSERT_EQ(title().size(), 1u) << "the song has one title locator";
    ASSERT_TRUE(namesHolding(set, "MidiClip", "#worship").empty());

    // The song's tags live on its card: off and on again, a title without #words is left alone.
    model().jobs().updateJob(id, [](ConvertJob& job) {
        job.tags = std::vector<std::string>{"worship"};
        job.tagsInTitle = false;
    });
    auto outcome = applyAndWait();
    ASSERT_TRUE(std::holds_alternative<ApplyReport>(outcome)) << std::get<ApplyFailure>(outcome).message;
    EXPECT_TRUE(namesHolding(set, "Locator", "#worship").empty());
    const std::vector<std::string> untagged = title();

    model().jobs().updateJob(id, [](ConvertJob& job) { job.tagsInTitle = true; });
    outcome = applyAndWait();
    ASSERT_TRUE(std::holds_alternative<ApplyReport>(outcome)) << std::get<ApplyFailure>(outcome).message;
    // Turning tags on rewrites nothing here: worship is a tag of the card, and the title has no
    // #word for the switch to show or hide.
    EXPECT_FALSE(std::get<ApplyReport>(outcome).setWritten);
    EXPECT_EQ(title(), untagged);
    EXPECT_TRUE(namesHolding(set, "MidiClip", "#worship").empty());
    // The baselines move even though the set wasn't written; otherwise the changed switch would
    // keep the song marked as edited.
    EXPECT_FALSE(model().edits().hasUnappliedEdits(set));

    // A #word typed into the title goes into the title and the title lane while tags show.
    model().jobs().updateJob(id, [](ConvertJob& job) {
        job.meta.title = "Morning Light #worship";
        job.tagsInTitle = false;
    });
    outcome = applyAndWait();
    ASSERT_TRUE(std::holds_alternative<ApplyReport>(outcome));
    // Only the switch changes between the two applies, so the rewrite that follows is due to it
    // alone: with a #word in the title, turning tags on alters the set.
    model().jobs().updateJob(id, [](ConvertJob& job) { job.tagsInTitle = true; });
    outcome = applyAndWait();
    ASSERT_TRUE(std::holds_alternative<ApplyReport>(outcome)) << std::get<ApplyFailure>(outcome).message;
    EXPECT_TRUE(std::get<ApplyReport>(outcome).setWritten);
    ASSERT_EQ(title().size(), 1u);
    EXPECT_NE(title()[0].find("#worship"), std::string::npos) << title()[0];
    EXPECT_FALSE(namesHolding(set, "MidiClip", "#worship").empty()) << "the title lane follows the title";

    model().jobs().updateJob(id, [](ConvertJob& job) { job.tagsInTitle = false; });
    outcome = applyAndWait();
    ASSERT_TRUE(std::holds_alternative<ApplyReport>(outcome));
    EXPECT_TRUE(namesHolding(set, "Locator", "#worship").empty());
    EXPECT_TRUE(namesHolding(set, "MidiClip", "#worship").empty());
}

TEST_F(ApplyFlow, AFailedBackupStopsTheRewriteAndKeepsTheEditsUnapplied)
{
    fs::create_directories(selvy::SongBackup::url(set));  // nothing can be copied there
    const std::string original = testing::readFileBytes(set);
    renameSection(1, "Chorus");

    const auto outcome = applyAndWait();
    ASSERT_TRUE(std::holds_alternative<ApplyFailure>(outcome));
    const std::string& message = std::get<ApplyFailure>(outcome).message;
    EXPECT_NE(message.find(set.string()), std::string::npos) << message;
    EXPECT_NE(message.find("back up"), std::string::npos) << message;
    EXPECT_EQ(testing::readFileBytes(set), original) << "a set without a backup is never rewritten";
    EXPECT_TRUE(model().edits().hasUnappliedEdits(set)) << "the baselines stay, so the user can apply again";
    EXPECT_TRUE(model().edits().applyingJobIDs().empty());
    EXPECT_FALSE(model().edits().lastApplyWarning().has_value());
}

TEST_F(ApplyFlow, ASecondApplyOfTheSameJobWhileTheFirstRunsDoesNothing)
{
    renameSection(1, "Chorus");
    int outcomes = 0;
    model().edits().applyEditsToBuiltSong(id, [&](const auto&) { ++outcomes; });
    // The job is entered among the running applies before the call returns, so the second call
    // below finds it there.
    EXPECT_EQ(model().edits().applyingJobIDs().count(id), 1u);
    model().edits().applyEditsToBuiltSong(id, [&](const auto&) { ++outcomes; });
    // Neither the repeated call nor the one with an id that no job has calls back, so a caller
    // can't count on an outcome for each request. Of the three callbacks, only the first adds to
    // the count.
    model().edits().applyEditsToBuiltSong(selvy::Uuid::random(), [&](const auto&) { ++outcomes; });
    ASSERT_TRUE(waitUntil([&] { return model().edits().applyingJobIDs().empty(); }));
    EXPECT_EQ(outcomes, 1);
}

TEST_F(ApplyFlow, CustomLanesASetCannotHoldAreNamedInTheWarningAndTheRestIsWritten)
{
    CustomLaneModel lane{selvy::Uuid::random(), "Lights", {CustomSpot{selvy::Uuid::random(), storedBeat(4), "/lights/go", std::nullopt}}};
    // The job is copied out of the list, so the custom lane and the new name reach the snapshot
    // without changing the listed job.
    ConvertJob snapshotJob = *model().jobs().job(id);
    snapshotJob.customLanes = {lane};
    snapshotJob.sectionNames[1] = "Chorus";
    ApplySettings settings;
    settings.defaultColor = model().edits().defaultSectionColor();
    ApplySnapshot snapshot = applySnapshot(snapshotJob, settings);
    // Take the set's lane to clone away, as a song built without it has none.
    {
        selvy::ALSDocument document = selvy::ALSDocument::load(set);
        for (pugi::xml_node tracks = document.liveSet().child("Tracks"), track = tracks.first_child(); track;) {
            // The next sibling is fetched before the removal, because a removed node no longer
            // leads to its neighbours.
            const pugi::xml_node next = track.next_sibling();
            if (selvy::liveset::trackName(track).starts_with("OSC Commands +OSC"))
                tracks.remove_child(track);
            track = next;
        }
        document.write(set);
    }
    // Called directly with the snapshot, without the service and its waiting. The set on disk
    // already lacks the lane, as it was written back above.
    const auto outcome = applyEdits(snapshot, model().buildEnvironment());
    ASSERT_TRUE(std::holds_alternative<ApplyReport>(outcome)) << std::get<ApplyFailure>(outcome).message;
    const ApplyReport& report = std::get<ApplyReport>(outcome);
    EXPECT_TRUE(report.result.customLanesSkipped);
    EXPECT_TRUE(report.setWritten) << "every other change is written";
    EXPECT_EQ(customLaneWarning(report.result),
              "Custom control lanes (Lights) couldn't be written: this song has no \u201c+OSC\u201d lane to clone from. All "
              "other changes were applied.");
}

// ---- Warning text -------------------------------------------------------------------------

struct WarningCase {
    std::string name;
    selvy::cards::ApplyResult result;
    std::optional<std::string> warning;
};

// GoogleTest finds this function by its name and prints the case through it, instead of the raw
// bytes of the struct.
void PrintTo(const WarningCase& value, std::ostream* out) { *out << value.name; }

class ApplyWarning : public ::testing::TestWithParam<WarningCase> {};

TEST_P(ApplyWarning, NamesTheSkippedLanesThatHaveNames) { EXPECT_EQ(customLaneWarning(GetParam().result), GetParam().warning); }

// Starts with a space because it follows either the closing parenthesis or the bare word "lanes".
// It must stay above kWarningCases, whose texts are built from it at program start, in the order
// of declaration.
const std::string kWarningTail = " couldn't be written: this song has no \u201c+OSC\u201d lane to clone from. All other changes were applied.";

const WarningCase kWarningCases[] = {
    {"NothingSkipped", {false, {}}, std::nullopt},
    {"TwoNamedLanes", {true, {"Lights", "Video"}}, "Custom control lanes (Lights, Video)" + kWarningTail},
    {"UnnamedLanesAreLeftOut", {true, {"", "Lights", ""}}, "Custom control lanes (Lights)" + kWarningTail},
    {"AllUnnamedDropTheParentheses", {true, {"", ""}}, "Custom control lanes" + kWarningTail},
};

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ApplyWarning, ::testing::ValuesIn(kWarningCases),
                         [](const ::testing::TestParamInfo<WarningCase>& testCase) { return testCase.param.name; });

// ---- Snapshot -----------------------------------------------------------------------------

struct LengthCase {
    std::string name;
    std::vector<double> sectionBeats;
    std::vector<std::optional<double>> lineBeats;
    std::vector<double> stops;
    double length;
};

void PrintTo(const LengthCase& value, std::ostream* out) { *out << value.name; }

class ApplyLength : public ::testing::TestWithParam<LengthCase> {};

// Sections, lyric lines and stops all take part, and the largest beat wins wherever it stands:
// sections 0, 64, 32 give 64 + 16 = 80, and a stop at 200 gives 216. Without a single beat the
// length falls back to 512.
TEST_P(ApplyLength, IsTheLastBeatPlusSixteen)
{
    ConvertJob job;
    job.sectionBeats = GetParam().sectionBeats;
    job.textTracks = {SongText{.name = "Lyrics", .lineBeats = GetParam().lineBeats, .stops = GetParam().stops}};
    EXPECT_DOUBLE_EQ(applySongLength(job), GetParam().length);
}

const LengthCase kLengthCases[] = {
    {"NoBeatsAtAll", {}, {std::nullopt}, {}, 512},
    {"LastSection", {0, 64, 32}, {}, {}, 80},
    {"ALyricLineAfterTheSections", {0, 64}, {std::nullopt, 100}, {}, 116},
    {"AStopAfterEverything", {0}, {4}, {200}, 216},
};

INSTANTIATE_TEST_SUITE_P(Cases, ApplyLength, ::testing::ValuesIn(kLengthCases),
                         [](const ::testing::TestParamInfo<LengthCase>& testCase) { return testCase.param.name; });

TEST(ApplyLengthOfASet, KeepsTheSetsEndUnlessTheJobReachesPastIt)
{
    ConvertJob job;
    job.sectionBeats = {0, 20};
    // The set's end of 32 holds although 20 + 16 is 36: the beat itself is compared with the end,
    // not the beat plus sixteen.
    EXPECT_DOUBLE_EQ(applySongLength(job, 32.0), 32);
    job.sectionBeats = {0, 32};
    // A beat right on the end already counts as reaching past it, so the length becomes 32 + 16 =
    // 48.
    EXPECT_DOUBLE_EQ(applySongLength(job, 32.0), 48);
    // With an end given, a job without beats keeps it instead of falling back to 512.
    EXPECT_DOUBLE_EQ(applySongLength(ConvertJob{}, 32.0), 32);
}

TEST(ApplySnapshot, RenamesMutesColoursCuesAndChangeIndicationsFollowTheJob)
{
    ConvertJob job;
    job.isManual = true;
    job.stems = {"Bass", "Keys", "Click", "Pad"};
    // Only a rename that changes something goes through: the one for Bass is trimmed to BASS GTR,
    // Keys keeps its own name, and the blank one for Pad is dropped.
    job.trackRenames = {{"Bass", " BASS GTR "}, {"Keys", "Keys"}, {"Pad", "  "}};
    job.mutedStems = std::set<std::string>{"Bass"};
    job.trackColors = std::map<std::string, int64_t>{{"Bass", 4}, {"Pad", 9}};
    job.clickStemMuted = false;
    // Of the three cues only the first is kept: the second is disabled and the third has a blank
    // label.
    job.guideCues = {GuideCue{.beat = storedBeat(4), .label = "Chorus"}, GuideCue{.beat = storedBeat(8), .label = "Verse", .enabled = false},
                     GuideCue{.beat = storedBeat(12), .label = "  "}};
    job.color = "Blue";
    job.tagsInTitle = false;
    const ApplySnapshot snapshot = applySnapshot(job, {});
    const selvy::cards::SongEdits& edits = snapshot.edits;
    EXPECT_EQ(edits.trackRenames, (std::map<std::string, std::string>{{"Bass", "BASS GTR"}}));
    // Mutes and colours are keyed by the name after the rename, so Bass appears as BASS GTR. Click
    // is absent here because its choice travels in clickKeep.
    EXPECT_EQ(edits.stemMutes, (std::map<std::string, bool>{{"BASS GTR", true}, {"Keys", false}, {"Pad", false}}));
    EXPECT_EQ(edits.stemColors, (std::map<std::string, int64_t>{{"BASS GTR", 4}, {"Pad", 9}}));
    EXPECT_EQ(edits.clickKeep, std::optional<StemKeep>(StemKeep::playing));
    EXPECT_FALSE(edits.guideKeep.has_value()) << "no guide stem, no guide choice";
    ASSERT_EQ(edits.guideCues.size(), 1u);
    EXPECT_EQ(edits.guideCues[0].name, "Chorus");
    // No baseline hash has been set on this job yet, so its content counts as changed.
    EXPECT_TRUE(snapshot.contentChanged);
    EXPECT_TRUE(snapshot.titleTagsChanged);
    EXPECT_TRUE(snapshot.colorChanged);

    job.color.reset();
    job.tagsInTitle.reset();
    // Taken after the two resets and with the same default colour as the snapshot's settings, so
    // that the baseline matches the job as it is then compared.
    job.appliedContentHash = job.contentHash({});
    const ApplySnapshot unchanged = applySnapshot(job, {});
    EXPECT_FALSE(unchanged.contentChanged);
    EXPECT_FALSE(unchanged.titleTagsChanged) << "an absent tags-in-title reads as true";
    EXPECT_FALSE(unchanged.colorChanged) << "an absent colour never counts as changed";
}

}  // namespace kestrova
