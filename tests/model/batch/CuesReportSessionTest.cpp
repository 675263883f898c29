// The voice report while its sheet shows: the family's recordings read on a worker, a cue
// matched to a recording (shown at once, stored and copied afterwards, in the order asked), and
// a recording added for a cue, which the menus offer once it is in.
#include "batch/CuesReportSession.h"

#include "model/ModelTestSupport.h"
#include "packs/FamilyAliases.h"
#include "packs/GuidePack.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using testing::readFileBytes;
using testing::waitUntil;
using testing::writeFileBytes;

class CuesReportSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pack = selvy::GuidePack::guideSamplesFolderURL(userLibrary.path());
        writeFileBytes(pack / "Anna" / "MAIN" / "Chorus.wav", "chorus take");
        writeFileBytes(pack / "Anna" / "MAIN" / "Bridge.aif", "bridge take");
        writeFileBytes(pack / "Anna" / "MAIN" / "chorus.wav", "the same name again");
        selvy::GuidePack::setAlias("Anna", "OUTRO", "Bridge", userLibrary.path());
        report.family = "Anna";
        report.songDirs = {songs.path() / "A | X", songs.path() / "B | Y"};
        for (const fs::path& dir : report.songDirs) fs::create_directories(dir);
        report.matched = {{"INTRO", "Chorus"}};
        report.unmatched = {"TAG", "VAMP"};
        report.usedWavs = {"CHORUS"};
    }
    void TearDown() override { workers.waitForDone(); }

    CuesReportSession::Services services(bool withPack = true)
    {
        CuesReportSession::Services made;
        made.workers = &workers;
        made.userLibrary = [library = userLibrary.path()] { return library; };
        made.guidePack = [this, withPack] { return withPack ? std::optional<fs::path>(pack) : std::nullopt; };
        made.refreshVoices = [this](const std::string& family) { refreshed.push_back(family); };
        return made;
    }
    static bool settled(const CuesReportSession& session) { return waitUntil([&] { return !session.working(); }); }

    testing::ScratchFolder userLibrary{"report-session-library"};
    testing::ScratchFolder songs{"report-session-songs"};
    fs::path pack;
    librarytexts::CuesReport report;
    QThreadPool workers;
    Names refreshed;
};

TEST_F(CuesReportSessionTest, ReadsTheFamilyOnceAndMarksTheRecordingsInUse)
{
    CuesReportSession session(report, services());
    EXPECT_TRUE(session.working());
    ASSERT_TRUE(settled(session));
    // Two recordings that differ only in case are offered once.
    EXPECT_EQ(session.recordings(), (Names{"Bridge", "Chorus"}));
    EXPECT_TRUE(session.canAddRecording());
    // The run's recording is the matched cue's own, and in use for every other cue; the
    // family's alias target is in use everywhere.
    EXPECT_FALSE(session.recordingInUse("Chorus", "INTRO"));
    EXPECT_TRUE(session.recordingInUse("chorus", "TAG"));
    EXPECT_TRUE(session.recordingInUse("Bridge", "INTRO"));
    EXPECT_TRUE(session.cuesSharingRecording("INTRO").empty());
}

TEST_F(CuesReportSessionTest, AMatchShowsAtOnceThenIsStoredAndCopiedIntoEverySong)
{
    CuesReportSession session(report, services());
    ASSERT_TRUE(settled(session));
    session.matchCue("TAG", "Chorus");
    session.matchCue("VAMP", "Bridge");
    session.matchCue("VAMP", "Chorus");
    // Shown before any file is written.
    EXPECT_EQ(session.currentRecording("TAG"), "Chorus");
    EXPECT_EQ(session.currentRecording("VAMP"), "Chorus");
    EXPECT_EQ(session.cuesSharingRecording("TAG"), (Names{"INTRO", "VAMP"}));
    EXPECT_TRUE(session.recordingInUse("Chorus", "TAG")) << "shared with other cues of the sheet";
    ASSERT_TRUE(settled(session));

    // The later choice of one cue wins, on disk too.
    EXPECT_EQ(selvy::GuidePack::aliases("Anna", userLibrary.path()),
              (std::map<std::string, std::string>{{"OUTRO", "Bridge"}, {"TAG", "Chorus"}, {"VAMP", "Chorus"}}));
    for (const fs::path& dir : report.songDirs) {
        EXPECT_EQ(readFileBytes(dir / "AbleSet" / "Cues" / "Custom" / "TAG.wav"), "chorus take") << dir;
        EXPECT_EQ(readFileBytes(dir / "AbleSet" / "Cues" / "Custom" / "VAMP.wav"), "chorus take") << dir;
        EXPECT_EQ(readFileBytes(dir / "AbleSet" / "Cues" / "Custom" / "VAMP.aif"), "bridge take") << "a copy of another kind stays";
    }
    EXPECT_TRUE(session.problems().empty());
    EXPECT_TRUE(refreshed.empty()) << "a match adds no recording";
}

TEST_F(CuesReportSessionTest, AnAddedRecordingIsOfferedAndTheVoicesAreReadAgain)
{
    CuesReportSession session(report, services());
    ASSERT_TRUE(settled(session));
    const fs::path take = songs.path() / "my tag.wav";
    writeFileBytes(take, "own take");
    session.addRecording("  TAG ", take);
    ASSERT_TRUE(settled(session));
    EXPECT_EQ(session.recordings(), (Names{"Bridge", "Chorus", "TAG"}));
    EXPECT_EQ(refreshed, (Names{"Anna"}));
    EXPECT_TRUE(session.problems().empty());
    EXPECT_FALSE(session.currentRecording("TAG")) << "adding is not choosing";

    // A file that is no recording is refused with its reason; nothing else changes.
    const fs::path notes = songs.path() / "notes.txt";
    writeFileBytes(notes, "text");
    session.addRecording("VAMP", notes);
    ASSERT_TRUE(settled(session));
    EXPECT_EQ(session.problems().size(), 1u);
    EXPECT_EQ(refreshed, (Names{"Anna"}));
    EXPECT_EQ(session.recordings(), (Names{"Bridge", "Chorus", "TAG"}));
}

TEST_F(CuesReportSessionTest, WithoutAPackNothingIsOfferedButAMatchStillStoresItsAlias)
{
    CuesReportSession session(report, services(false));
    ASSERT_TRUE(settled(session));
    EXPECT_TRUE(session.recordings().empty());
    EXPECT_FALSE(session.canAddRecording());
    session.matchCue("TAG", "Chorus");
    ASSERT_TRUE(settled(session));
    EXPECT_EQ(selvy::GuidePack::aliases("Anna", userLibrary.path()).at("TAG"), "Chorus");
    EXPECT_FALSE(fs::exists(report.songDirs[0] / "AbleSet"));
}

TEST_F(CuesReportSessionTest, AGeneratedVoiceReportReadsNothing)
{
    report.generate = true;
    CuesReportSession session(report, services());
    EXPECT_FALSE(session.working());
    EXPECT_TRUE(session.recordings().empty());
}

}  // namespace
}  // namespace kestrova
