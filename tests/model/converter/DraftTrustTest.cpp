// A draft found in a downloaded folder is resumed only when every path it holds stays inside it.
#include "shell/ConverterModel.h"
#include "model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

struct TrustCase {
    std::string name;
    std::function<void(ConvertJob&, const fs::path& folder)> change;
    bool resumed;
};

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
    testing::writeFileBytes(folder / ".kestrova-draft.json", draft.draftBytes());
    EXPECT_EQ(DraftService::resumableDraft(folder, set).has_value(), GetParam().resumed);
}

const TrustCase kTrustCases[] = {
    {"EveryPathInside", [](ConvertJob& job, const fs::path& folder) {
         job.copyFolder = folder / "AbleSet";
         job.clickImportURL = folder / "MultiTracks" / "Click.wav";
         job.guideImportURL = folder / "MultiTracks" / "Guide.wav";
     }, true},
    {"SourceFolderElsewhere", [](ConvertJob& job, const fs::path& folder) { job.sourceFolder = folder.parent_path() / "Other"; }, false},
    {"SetElsewhere", [](ConvertJob& job, const fs::path&) { job.alsURL = "/etc/MultiTrack.als"; }, false},
    {"CopyFolderClimbingOut", [](ConvertJob& job, const fs::path& folder) { job.copyFolder = folder / ".." / ".." / "home"; }, false},
    {"ClickImportElsewhere", [](ConvertJob& job, const fs::path&) { job.clickImportURL = fs::path("/tmp/click.wav"); }, false},
    {"GuideImportElsewhere", [](ConvertJob& job, const fs::path& folder) { job.guideImportURL = folder.parent_path() / "guide.wav"; }, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, DraftTrust, ::testing::ValuesIn(kTrustCases),
                         [](const ::testing::TestParamInfo<TrustCase>& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace kestrova
