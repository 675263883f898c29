// The voice report's sheet: which recordings are shared or in use, and matching a cue to a
// recording, which copies it into the converted songs under the cue's name.
#include "batch/CuesReportSheet.h"

#include "model/ModelTestSupport.h"
#include "packs/FamilyAliases.h"
#include "packs/GuidePackIndex.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>

namespace kestrova::cuesreport {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// The sheet's choices are laid over the matches of the report, and the lookups below are all built
// from that merged map. "Tag" has no choice and no match, so it gets no entry at all.
TEST(CuesReportSheet, SharingAndInUseFollowTheSheetsChoices)
{
    librarytexts::CuesReport report;
    report.matched = {{"CHORUS", "Chorus"}, {"INTRO", "Intro"}};
    report.unmatched = {"Build", "Tag"};
    report.usedWavs = {"INTRO", "CHORUS"};
    // The sheet gave the unmatched "Build" the chorus recording and left "Tag" alone.
    const auto effective = effectiveMatches(report, {{"Build", "chorus"}});
    EXPECT_EQ(effective, (std::map<std::string, std::string>{{"Build", "chorus"}, {"CHORUS", "Chorus"}, {"INTRO", "Intro"}}));
    // The index is built from the merged map, not from report.matched, or the choice made for
    // "Build" would not count as sharing.
    const SharingIndex index = sharingIndex(effective);
    // From the aliases it is the target "Ending Take" that counts as in use, not the cue "OUTRO"
    // that points to it.
    const std::set<std::string> inUse = inUseSet({{"OUTRO", "Ending Take"}}, report.usedWavs);

    // The cue asked about is left out of its own answer, and "Chorus" and "chorus" count as one
    // recording. So CHORUS sees only Build, and Build sees only CHORUS.
    EXPECT_EQ(cuesSharingRecording("CHORUS", "Chorus", index), (Names{"Build"}));
    EXPECT_EQ(cuesSharingRecording("Build", "chorus", index), (Names{"CHORUS"}));
    EXPECT_TRUE(cuesSharingRecording("INTRO", "Intro", index).empty());
    // A cue without a recording shares with nobody.
    EXPECT_TRUE(cuesSharingRecording("Tag", std::nullopt, index).empty());

    // One question to recordingInUse: would this recording be marked in the menu of this cue,
    // given what the cue holds now? An empty current means the cue has no recording yet.
    struct Row {
        std::string recording;
        std::string cue;
        std::optional<std::string> current;
        bool inUse;
    };
    // A cue's own recording is normally exempt, as Intro is for INTRO. Sharing takes that
    // exemption away: Chorus is held by CHORUS and Build, so it is marked even for those two.
    // Fresh is in neither the index nor the set and stays unmarked.
    const std::vector<Row> rows = {
        // Shared by two cues: in use in every menu, theirs included.
        {"Chorus", "CHORUS", "Chorus", true},
        {"Chorus", "Build", "chorus", true},
        {"Chorus", "Tag", std::nullopt, true},
        // Used by the run: not in its own cue's menu (case ignored), in every other.
        {"Intro", "INTRO", "INTRO", false},
        {"Intro", "Tag", std::nullopt, true},
        // An alias target of the family.
        {"ending take", "Tag", std::nullopt, true},
        {"Fresh", "Tag", std::nullopt, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(recordingInUse(row.recording, row.cue, row.current, index, inUse), row.inUse) << row.recording << " for " << row.cue;
}

// A cue name and a recording path with the file name expected from them. An empty file means that
// the cue name gives no usable name and must be refused.
struct FileNameCase {
    std::string label;
    std::string cue;
    std::string recording;
    std::optional<std::string> file;
};

// GoogleTest finds this overload by its argument type and prints the label in failure messages in
// place of the raw bytes of the struct.
void PrintTo(const FileNameCase& c, std::ostream* out) { *out << c.label; }

class CustomCueFileNames : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(CustomCueFileNames, NeverLeaveTheSongsCueFolder)
{
    EXPECT_EQ(customCueFileName(GetParam().cue, GetParam().recording), GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CustomCueFileNames,
    ::testing::Values(FileNameCase{"plain", "VERSE 2", "/p/Anna/MAIN/Verse.aif", "VERSE 2.aif"},
                      FileNameCase{"no extension is wav", "VERSE", "/p/Anna/MAIN/Verse", "VERSE.wav"},
                      FileNameCase{"parent step", "../x", "/p/a.wav", "..-x.wav"},
                      FileNameCase{"slash", "a/b", "/p/a.wav", "a-b.wav"},
                      FileNameCase{"absolute", "/etc/passwd", "/p/a.wav", "-etc-passwd.wav"},
                      FileNameCase{"empty", "", "/p/a.wav", std::nullopt},
                      FileNameCase{"dot", ".", "/p/a.wav", std::nullopt},
                      FileNameCase{"dot dot", "..", "/p/a.wav", std::nullopt},
                      FileNameCase{"control character", "A\nB", "/p/a.wav", std::nullopt}),
    selvy::test::LabelName{});

// Works on real files: a pack with two recordings, two song folders and a user library, each in a
// scratch folder of its own.
class MatchCue : public ::testing::Test {
protected:
    void SetUp() override
    {
        write(pack.path() / "Anna" / "MAIN" / "Chorus.wav", "chorus take");
        write(pack.path() / "Anna" / "MAIN" / "Bridge.aif", "bridge take");
        // The recordings have to be on disk before the index is built from their folder. A failed
        // assertion here also keeps the test body from running, so the tests may dereference index
        // without a check.
        index = selvy::GuidePackIndex::build(pack.path());
        ASSERT_TRUE(index);
        report.family = "Anna";
        report.songDirs = {songs.path() / "A | X", songs.path() / "B | Y"};
        // The song folders start empty, so any AbleSet folder found later was made by matchCue.
        for (const fs::path& dir : report.songDirs) fs::create_directories(dir);
    }

    static void write(const fs::path& file, const std::string& bytes)
    {
        fs::create_directories(file.parent_path());
        // The stream is a temporary that closes at the end of the statement, so the bytes are
        // written out before the next call reads the file.
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // A missing file reads as an empty string, so comparing with a take's text also proves that
    // the file exists.
    static std::string read(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static Names listing(const fs::path& folder)
    {
        Names out;
        std::error_code ec;
        // With the error code a missing folder gives an empty list instead of an exception.
        // Directory order is unspecified, hence the sort before any comparison.
        for (const auto& entry : fs::directory_iterator(folder, ec)) out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    testing::ScratchFolder pack{"match-cue-pack"};
    testing::ScratchFolder songs{"match-cue-songs"};
    testing::ScratchFolder userLibrary{"match-cue-library"};
    std::optional<selvy::GuidePackIndex> index;
    librarytexts::CuesReport report;
};

TEST_F(MatchCue, CopiesIntoEverySongReplacingTheOldCopyOfTheSameKind)
{
    // Only the first song has earlier copies. The second has no cue folder yet, so one call covers
    // both replacing a file and creating the folders.
    const fs::path custom = report.songDirs[0] / "AbleSet" / "Cues" / "Custom";
    write(custom / "Tag.wav", "old take");
    write(custom / "Tag.mp3", "other kind");

    const CueMatchOutcome outcome = matchCue("Tag", "Chorus", report, userLibrary.path(), &*index);
    EXPECT_TRUE(outcome.problems.empty());
    ASSERT_EQ(outcome.copied.size(), 2u);
    EXPECT_EQ(read(custom / "Tag.wav"), "chorus take");
    EXPECT_EQ(read(report.songDirs[1] / "AbleSet" / "Cues" / "Custom" / "Tag.wav"), "chorus take");
    // No temporary file stays; a copy of another kind is left beside the new one.
    EXPECT_EQ(listing(custom), (Names{"Tag.mp3", "Tag.wav"}));
    // The alias is stored under the upper-case cue name, while the copied file keeps the spelling
    // "Tag".
    EXPECT_EQ(selvy::GuidePack::aliases("Anna", userLibrary.path()), (std::map<std::string, std::string>{{"TAG", "Chorus"}}));
}

TEST_F(MatchCue, AHostileCueNameStaysInsideTheSongsCueFolder)
{
    for (const std::string cue : {"../x", "a/b", "../../escape"}) {
        const CueMatchOutcome outcome = matchCue(cue, "Bridge", report, userLibrary.path(), &*index);
        EXPECT_EQ(outcome.copied.size(), 2u) << cue;
        for (const fs::path& copy : outcome.copied)
            EXPECT_EQ(copy.parent_path().filename(), "Custom") << copy;
    }
    // The check above sees only the copies that matchCue reports. These listings would also show a
    // file that landed beside the AbleSet folder or beside the songs.
    for (const fs::path& dir : report.songDirs) EXPECT_EQ(listing(dir), (Names{"AbleSet"}));
    EXPECT_EQ(listing(songs.path()), (Names{"A | X", "B | Y"}));

    // These names give no file name at all. The problem is reported once for the cue, not once for
    // each of the two songs.
    for (const std::string cue : {"", ".", ".."}) {
        const CueMatchOutcome outcome = matchCue(cue, "Bridge", report, userLibrary.path(), &*index);
        EXPECT_TRUE(outcome.copied.empty()) << cue;
        EXPECT_EQ(outcome.problems.size(), 1u) << cue;
    }
}

// Two ways to have nothing to copy: a null index, and an index that lacks the recording. Neither
// stops the alias from being stored, and no cue folder is created.
TEST_F(MatchCue, WithoutThePackOrTheRecordingOnlyTheAliasIsStored)
{
    EXPECT_TRUE(matchCue("Tag", "Chorus", report, userLibrary.path(), nullptr).copied.empty());
    EXPECT_TRUE(matchCue("Outro", "Gone", report, userLibrary.path(), &*index).copied.empty());
    EXPECT_EQ(selvy::GuidePack::aliases("Anna", userLibrary.path()),
              (std::map<std::string, std::string>{{"OUTRO", "Gone"}, {"TAG", "Chorus"}}));
    EXPECT_EQ(listing(report.songDirs[0]), Names{});
    // The names offered are file stems, so Bridge.aif and Chorus.wav appear without their
    // extensions.
    EXPECT_EQ(familyCueNames(&*index, "Anna"), (Names{"Bridge", "Chorus"}));
    EXPECT_TRUE(familyCueNames(nullptr, "Anna").empty());
}

}  // namespace
}  // namespace kestrova::cuesreport
