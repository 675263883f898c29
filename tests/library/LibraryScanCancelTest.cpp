/*
 * Scans a library of six songs once per cancel case, expecting Cancelled where the case asks to
 * stop and all six songs where it does not, then checks the recorded progress.
 */
#include "library/LibraryScan.h"

#include "support/ParamNames.h"
#include "support/ProgressRecorder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {
namespace {

namespace fs = std::filesystem;

class LibraryScanCancel : public ::testing::TestWithParam<test::CancelCase> {};

TEST_P(LibraryScanCancel, StopsWhenAskedAndReportsInOrder)
{
    test::TempDir dir;
    const fs::path library = dir / "Songs";
    for (int i = 1; i <= 6; ++i) {
        const std::string song = "Song " + std::to_string(i);
        test::writeBytes(library / (song + " | C | 120 BPM | 4:4") / (song + ".als"), "set");
    }
    // Taken before the scan and compared after it, on cancelled runs too, so anything an abandoned
    // scan left behind would show.
    const std::vector<std::string> before = test::treeOf(dir.path());

    test::ProgressRecorder recorder(GetParam());
    if (GetParam().cancels()) {
        EXPECT_THROW(LibraryScanner::scan(library, dir / "User Library", recorder.progress()), Cancelled);
    } else {
        EXPECT_EQ(LibraryScanner::scan(library, dir / "User Library", recorder.progress()).size(), 6u);
    }
    recorder.expectOrderly(!GetParam().cancels());
    EXPECT_EQ(test::treeOf(dir.path()), before) << "a scan writes nothing";
}

INSTANTIATE_TEST_SUITE_P(Cases, LibraryScanCancel, ::testing::ValuesIn(test::cancelCases(4)), test::LabelName{});

}  // namespace
}  // namespace selvy
