// A download whose set holds no tempo of its own plays at the tempo its folder is named with:
// `build` and `setlist build` refuse it alike, naming the download, when Live cannot play that.
// A tempo point whose value is no number is refused alike too, rather than passed over.
#include "fixtures/DownloadFixture.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "support/CliRun.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ostream>
#include <string>

namespace selvy {

namespace fs = std::filesystem;

namespace {

/// A folder tempo and the command given the download.
struct UntimedDownloadCase {
    const char* label;
    const char* folderTempo;
    bool setList;  ///< `setlist build` of a list holding the download, else `build`
    bool refused;
};

void PrintTo(const UntimedDownloadCase& c, std::ostream* os) { *os << c.label; }

const UntimedDownloadCase kUntimedDownloads[] = {
    {"build of 5000 BPM", "5000", false, true},
    {"set list of 5000 BPM", "5000", true, true},
    {"build of 1 BPM", "1", false, true},
    {"set list of 1 BPM", "1", true, true},
    {"build of 0 BPM", "0", false, true},
    {"set list of 0 BPM", "0", true, true},
    {"build of 72 BPM", "72", false, false},
    {"set list of 72 BPM", "72", true, false},
};

}  // namespace

/// A home of its own for each command run over a download.
struct DownloadCommand : ::testing::Test {
    test::TempDir dir;

    test::RunResult cli(const std::string& arguments)
    {
        return test::kestrova(arguments + " --user-library " + test::q(dir / "User Library"), "HOME=" + test::q(dir.path()) + " ");
    }

    /// `setlist build` of a list holding the download, else `build`.
    test::RunResult buildDownload(const fixtures::Download& download, bool setList)
    {
        if (!setList) return cli("build " + test::q(download.folder) + " --library " + test::q(dir / "Library"));
        test::writeBytes(dir / "list.json", nlohmann::json{{"items", {{{"song", download.folder.string()}}}}}.dump());
        return cli("setlist build " + test::q(dir / "list.json") + " --library " + test::q(dir / "Library") + " --out " +
                   test::q(dir / "Gig.als") + " --work " + test::q(dir / "work"));
    }
};

struct UntimedDownload : DownloadCommand, ::testing::WithParamInterface<UntimedDownloadCase> {

    /// The download with neither tempo automation nor a fixed tempo in its set.
    fixtures::Download untimedDownload(const std::string& folderTempo)
    {
        fixtures::DownloadSpec spec;
        spec.folderName = "Evening Hymn - Harbor Choir - G - " + folderTempo + " BPM";
        spec.tempoEvents.clear();
        const fixtures::Download download = fixtures::writeDownload(dir.path(), spec);
        ALSDocument set = ALSDocument::load(download.set);
        pugi::xml_node tempo = set.xml().select_node("//MasterTrack//Tempo").node();
        EXPECT_TRUE(tempo.remove_child("Manual"));
        set.write(download.set);
        return download;
    }
};

TEST_P(UntimedDownload, IsRefusedNamingItWhereLiveCannotPlayItsFolderTempo)
{
    const UntimedDownloadCase& c = GetParam();
    const fixtures::Download download = untimedDownload(c.folderTempo);
    const fs::path out = dir / "Gig.als";
    const test::RunResult result = buildDownload(download, c.setList);
    if (!c.refused) {
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return;
    }
    EXPECT_EQ(result.exitCode, 1) << result.out;
    EXPECT_NE(result.err.find("\"" + download.set.string() + "\" has no tempo point of its own, and the tempo " + c.folderTempo + " BPM"),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(dir / "work" / "Evening Hymn" / "Evening Hymn.als"));
}

INSTANTIATE_TEST_SUITE_P(Tempos, UntimedDownload, ::testing::ValuesIn(kUntimedDownloads), test::LabelName{});

namespace {

/// A value stored for the tempo point at beat 4 and the command given the download.
struct UnreadableTempoCase {
    const char* label;
    const char* value;
    bool setList;
};

void PrintTo(const UnreadableTempoCase& c, std::ostream* os) { *os << c.label; }

const UnreadableTempoCase kUnreadableTempos[] = {
    {"build of nan", "nan", false},  {"set list of nan", "nan", true},   {"build of inf", "inf", false},
    {"set list of inf", "inf", true}, {"build of a word", "fast", false}, {"set list of a word", "fast", true},
};

}  // namespace

struct UnreadableDownloadTempo : DownloadCommand, ::testing::WithParamInterface<UnreadableTempoCase> {};

TEST_P(UnreadableDownloadTempo, IsRefusedNamingThePointAndItsValueByBuildAndSetListAlike)
{
    const UnreadableTempoCase& c = GetParam();
    fixtures::DownloadSpec spec;
    spec.folderName = "Evening Hymn - Harbor Choir - G - 72 BPM";
    const fixtures::Download download = fixtures::writeDownload(dir.path(), spec);
    ALSDocument set = ALSDocument::load(download.set);
    pugi::xml_node point = set.xml().select_node("//MasterTrack//Tempo//FloatEvent[@Time='4']").node();
    ASSERT_TRUE(point);
    point.attribute("Value").set_value(c.value);
    set.write(download.set);

    const test::RunResult result = buildDownload(download, c.setList);
    EXPECT_EQ(result.exitCode, 1) << result.out;
    EXPECT_NE(result.err.find("\"" + download.set.string() + "\" has a tempo point (point 2, at beat 4) whose value \"" + c.value +
                              "\" is no tempo"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(dir / "Gig.als"));
    EXPECT_FALSE(fs::exists(dir / "Library" / "Evening Hymn"));
    EXPECT_FALSE(fs::exists(dir / "work" / "Evening Hymn" / "Evening Hymn.als"));
}

INSTANTIATE_TEST_SUITE_P(Values, UnreadableDownloadTempo, ::testing::ValuesIn(kUnreadableTempos), test::LabelName{});

}  // namespace selvy
