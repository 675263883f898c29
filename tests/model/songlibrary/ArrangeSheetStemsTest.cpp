// The stems a library song's arrangement sheet previews: its job's folder first, then the set's
// "_MultiTracks", then the song folder's, each only when it holds stems.
#include "songlibrary/LibrarySongEditing.h"

#include "model/ModelTestSupport.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

/// Where stems lie, as paths below a scratch folder; the song folder is "Song".
struct StemsCase {
    const char* label;
    bool nested;                          ///< the set lies in "Song/Song Project"
    std::vector<std::string> files;       ///< stems and other files written
    std::optional<std::string> jobFolder; ///< the job's stem folder, when the song has a job
    std::vector<std::string> expected;    ///< what the sheet previews, in order
};

void PrintTo(const StemsCase& c, std::ostream* os) { *os << c.label; }

class ArrangeSheetStems : public ::testing::TestWithParam<StemsCase> {};

TEST_P(ArrangeSheetStems, TakeTheFirstFolderThatHoldsAny)
{
    const StemsCase& c = GetParam();
    const testing::ScratchFolder dir("arrange-sheet-stems");
    const fs::path song = dir.path() / "Song";
    const fs::path set = c.nested ? song / "Song Project" / "Song.als" : song / "Song.als";
    testing::writeFileBytes(set, "a set");
    for (const std::string& file : c.files) testing::writeFileBytes(dir.path() / file, "audio");
    std::optional<fs::path> jobFolder;
    if (c.jobFolder) jobFolder = dir.path() / *c.jobFolder;

    std::vector<std::string> found;
    for (const fs::path& stem : arrangeSheetStems(set, song, jobFolder, {"click", "guide"}))
        found.push_back(stem.lexically_relative(dir.path()).generic_string());
    EXPECT_EQ(found, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    LibrarySong, ArrangeSheetStems,
    ::testing::Values(
        StemsCase{"the job's folder first", false, {"Edited/Pad 10.wav", "Edited/Pad 2.wav", "Song/_MultiTracks/Keys.wav"}, "Edited",
                  {"Edited/Pad 2.wav", "Edited/Pad 10.wav"}},
        StemsCase{"a job folder without stems passes to the set's", false, {"Edited/notes.txt", "Song/_MultiTracks/Keys.wav"}, "Edited",
                  {"Song/_MultiTracks/Keys.wav"}},
        StemsCase{"no job: the set's own, skip words left out", false,
                  {"Song/_MultiTracks/Click.wav", "Song/_MultiTracks/Bass.wav", "Song/_MultiTracks/Guide.wav"}, std::nullopt,
                  {"Song/_MultiTracks/Bass.wav"}},
        StemsCase{"a set in its project folder: beside it first", true,
                  {"Song/Song Project/_MultiTracks/Keys.wav", "Song/_MultiTracks/Old.wav"}, std::nullopt, {"Song/Song Project/_MultiTracks/Keys.wav"}},
        StemsCase{"a set in its project folder: the song folder's after", true, {"Song/_MultiTracks/Old.wav"}, std::nullopt,
                  {"Song/_MultiTracks/Old.wav"}},
        StemsCase{"no stems anywhere", false, {"Song/notes.txt"}, "Edited", {}}),
    selvy::test::LabelName{});

}  // namespace
}  // namespace kestrova
