// A draft found in a downloaded folder is resumed only when it names that folder and its set; a
// folder to copy into the song is kept only inside it, while the recordings the musician chose
// may lie anywhere.
#include "shell/ConverterModel.h"
#include "model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// One way to alter a draft that would otherwise be resumed, with the outcome expected for it. The
// test body is the same for all rows, so a new rule needs just a new row in the table.
struct TrustCase {
    std::string name;
    // Runs on the draft in memory before it is written, and gets the folder because the scratch
    // path is known only at run time.
    std::function<void(ConvertJob&, const fs::path& folder)> change;
    bool resumed;
    // Read only when the draft is resumed, so rows that expect a refusal leave it at its default.
    bool keepsCopyFolder = true;
};

// GoogleTest finds this by argument-dependent lookup, so a failure shows the case's name instead
// of the raw bytes of the struct.
void PrintTo(const TrustCase& value, std::ostream* out) { *out << value.name; }

class DraftTrust : public ::testing::TestWithParam<TrustCase> {};

TEST_P(DraftTrust, ResumesOnlyADraftWhosePathsStayInItsFolder)
{
    testing::ScratchFolder scratch("trust");
    const fs::path folder = scratch.path() / "Song - Band - C - 100 BPM";
    const fs::path set = folder / "MultiTrack.als";
    ConvertJob draft;
    draft.sourceFolder = folder;
    draft.alsURL = set;
    draft.loaded = true;
    draft.meta.title = "Song";
    GetParam().change(draft, folder);
    // Written straight to disk instead of through a save, so the file holds exactly what the case
    // set up.
    testing::writeFileBytes(folder / ".kestrova-draft.json", draft.draftBytes());
    // The paths are compared with a decoded copy rather than with the draft in memory, so a change
    // made by the encoding itself does not count as one made by the resume.
    const ConvertJob written = ConvertJob::decodeDraft(draft.draftBytes()).value();
    const auto resumed = DraftService::resumableDraft(folder, set);
    ASSERT_EQ(resumed.has_value(), GetParam().resumed);
    if (!resumed) return;
    EXPECT_EQ(resumed->meta.title, "Song");
    EXPECT_EQ(resumed->clickImportURL, written.clickImportURL);
    EXPECT_EQ(resumed->guideImportURL, written.guideImportURL);
    // A copy folder outside is dropped on its own: the draft still resumes, with its title and its
    // click and guide imports untouched.
    EXPECT_EQ(resumed->copyFolder, GetParam().keepsCopyFolder ? written.copyFolder : std::nullopt);
}

// The two rows that change the source folder or the set expect a refusal. The copy folder rows
// expect at most that one field to go, and the import rows expect no loss even for paths outside.
const TrustCase kTrustCases[] = {
    {"EveryPathInside", [](ConvertJob& job, const fs::path& folder) {
         job.copyFolder = folder / "AbleSet";
         job.clickImportURL = folder / "MultiTracks" / "Click.wav";
         job.guideImportURL = folder / "MultiTracks" / "Guide.wav";
     }, true},
    {"SourceFolderElsewhere", [](ConvertJob& job, const fs::path& folder) { job.sourceFolder = folder.parent_path() / "Other"; }, false},
    {"SetElsewhere", [](ConvertJob& job, const fs::path&) { job.alsURL = "/etc/MultiTrack.als"; }, false},
    {"CopyFolderClimbingOut", [](ConvertJob& job, const fs::path& folder) { job.copyFolder = folder / ".." / ".." / "home"; }, true, false},
    {"CopyFolderElsewhereWithOtherEdits", [](ConvertJob& job, const fs::path& folder) {
         job.copyFolder = folder.parent_path() / "AbleSet Template";
         job.guideImportURL = folder / "MultiTracks" / "Guide.wav";
     }, true, false},
    {"ClickImportElsewhere", [](ConvertJob& job, const fs::path&) { job.clickImportURL = fs::path("/tmp/click.wav"); }, true},
    {"GuideImportElsewhere", [](ConvertJob& job, const fs::path& folder) { job.guideImportURL = folder.parent_path() / "guide.wav"; }, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, DraftTrust, ::testing::ValuesIn(kTrustCases),
                         [](const ::testing::TestParamInfo<TrustCase>& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace kestrova
