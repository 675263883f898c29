// Edit detection alone: a job list, two pools and the service, no converter model. The
// template's colours are offered as a worker would, or read from a template that is not there.
#include "liveset/ParsedSetCache.h"
#include "converter/EditsService.h"
#include "model/JobFixtures.h"
#include "converter/JobListService.h"
#include "model/ModelTestSupport.h"
#include "common/Palette.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::waitUntil;

// Builds the service from its parts. The template path leads nowhere, so colours come from a
// test's own offer or from a read that fails.
class EditsServiceAlone : public ::testing::Test {
protected:
    void SetUp() override { fileWork.setMaxThreadCount(1); }
    // Both pools are drained while the service and the job list still exist, because a running
    // task may still use them.
    void TearDown() override
    {
        fileWork.waitForDone();
        workers.waitForDone();
    }
    /// A library song whose one section has the colour `now` and was built with `applied`.
    ConvertJob librarySong(const std::string& applied, const std::string& now, const DefaultSectionColor& colors)
    {
        ConvertJob job = testing::fullJob();
        job.loadedFromLibrary = true;
        job.sectionNames = {"Verse"};
        job.sectionBeats = {0};
        job.sectionNotes = {""};
        job.sectionColors = {applied};
        // The hash is taken while the song has the colour it was built with, and the colour is
        // replaced afterwards. Any difference between the two hashes therefore comes from the
        // section colour alone.
        job.appliedHash = job.editHash(colors);
        job.sectionColors = {now};
        return job;
    }

    QThreadPool fileWork;
    QThreadPool workers;
    JobListService jobs;
    // Declared last because it is built from the members above. It is also destroyed first, while
    // they are still alive.
    EditsService edits{jobs, fileWork, workers, std::make_shared<selvy::ParsedSetCache>(), "/nowhere/Template.als", {}};
};

TEST_F(EditsServiceAlone, TheTemplatesColourIsNoEditButOnlyOnceTheColoursAreKnown)
{
    const std::string verse = Palette::hexes()[3];
    // The keys are upper case while the section is called "Verse", so a lookup has to ignore case
    // to find colour 3.
    const SectionColors::Table table{{"VERSE", 3}};
    // Built with no colour; now the template's own colour is chosen, which changes nothing.
    const ConvertJob song = librarySong("", verse, SectionColors::lookup(std::make_shared<const SectionColors::Table>(table)));
    jobs.setJobs({song});
    EXPECT_FALSE(edits.sectionColorsKnown());
    EXPECT_FALSE(edits.hasUnappliedEdits(song.alsURL)) << "no claim while the colours are unread";
    EXPECT_FALSE(edits.templateColorHex("Verse"));

    int told = 0;
    QObject::connect(&edits, &EditsService::sectionColorTableChanged, [&] { ++told; });
    // The offer changes no job, yet it lets the service answer. The song shows colour 3, which is
    // what the template gives for a verse, so it has no edits.
    edits.offerSectionColors(table);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(edits.templateColorHex("Verse"), verse);
    EXPECT_FALSE(edits.hasUnappliedEdits(song.alsURL));
    // Colour 5 is not the template's colour for a verse, so the song now differs from what was
    // built.
    jobs.updateJob(song.id, [](ConvertJob& job) { job.sectionColors = {Palette::hexes()[5]}; });
    EXPECT_TRUE(edits.hasUnappliedEdits(song.alsURL));

    // A second table naming colour 5 would make the song look unedited if it were taken.
    edits.offerSectionColors({{"VERSE", 5}});
    EXPECT_EQ(edits.templateColorHex("Verse"), verse) << "the first table read stays";
    EXPECT_FALSE(edits.hasUnappliedEdits("/music/Unlisted.als"));
}

TEST_F(EditsServiceAlone, APaletteIndexOutOfRangeTakesTheNearestColour)
{
    const auto table = std::make_shared<const SectionColors::Table>(SectionColors::Table{{"CHORUS", 999}, {"BRIDGE", -4}});
    const DefaultSectionColor colors = SectionColors::lookup(table);
    // 999 lies past the end and gives the last colour, while -4 lies before the start and gives
    // the first. Neither may index outside the palette.
    EXPECT_EQ(colors("Chorus"), Palette::hexes().back());
    EXPECT_EQ(colors("Bridge"), Palette::hexes().front());
    // A name missing from the table gives no colour at all, unlike a name with a bad index.
    EXPECT_FALSE(colors("Outro"));
    EXPECT_FALSE(SectionColors::lookup(nullptr)("Chorus")) << "no table: no colour for any name";
}

TEST_F(EditsServiceAlone, AnUnreadableTemplateGivesNoColoursButTheyCountAsRead)
{
    int told = 0;
    QObject::connect(&edits, &EditsService::sectionColorTableChanged, [&] { ++told; });
    edits.loadSectionColors();
    // The read finishes off this thread, so the test waits for the signal. It comes even though
    // the read failed; without it, whoever waits for the colours would wait for ever.
    ASSERT_TRUE(waitUntil([&] { return told == 1; }));
    EXPECT_TRUE(edits.sectionColorsKnown()) << "songs waiting on the colours get their answer";
    EXPECT_FALSE(edits.templateColorHex("Verse"));
}

TEST_F(EditsServiceAlone, AnApplyOfNoListedJobDoesNothingAndTheWarningTellsOnce)
{
    int applyingTold = 0;
    int warningTold = 0;
    QObject::connect(&edits, &EditsService::applyingJobIDsChanged, [&](const auto&) { ++applyingTold; });
    QObject::connect(&edits, &EditsService::lastApplyWarningChanged, [&](const auto&) { ++warningTold; });
    // The id belongs to no listed job, so neither the callback nor the applying signal may fire.
    edits.applyEditsToBuiltSong(selvy::Uuid::random(), [](const auto&) { ADD_FAILURE() << "no apply was made"; });
    EXPECT_EQ(applyingTold, 0);
    edits.setLastApplyWarning(std::string("Lane kept"));
    edits.setLastApplyWarning(std::string("Lane kept"));
    edits.setLastApplyWarning(std::nullopt);
    // Three calls make two changes: none to "Lane kept", then the same text again, which is
    // silent, then back to none.
    EXPECT_EQ(warningTold, 2);
}

}  // namespace
}  // namespace kestrova
