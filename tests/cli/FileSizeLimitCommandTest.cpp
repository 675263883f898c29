// Commands that write under a file size limit: the write that reaches it fails like a write to
// a full disk (a sentence naming the file, nothing half-written left), and the command is never
// ended by the signal the limit sends.
#include "fixtures/AudioFixtures.h"
#include "fixtures/BuiltSongFixtures.h"
#include "fixtures/DownloadFixture.h"
#include "foundation/Environment.h"
#include "foundation/UserDefaults.h"
#include "support/CliRun.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace selvy {

namespace fs = std::filesystem;

namespace {

/// What a command is given, where its output goes and what its message must name.
struct Prepared {
    std::string arguments;
    fs::path outputFolder;
    std::string named;
};

struct LimitCase {
    std::string label;
    std::function<Prepared(const fs::path& dir)> prepare;
};
void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.label; }

Prepared mergeTwoSongs(const fs::path& dir)
{
    InMemoryDefaults defaults;
    Environment environment;
    environment.userLibrary = dir / "User Library";
    environment.defaults = &defaults;
    fixtures::BuiltSongSpec spec;
    spec.seconds = 4;
    spec.title = "Alpha";
    const fs::path a = fixtures::buildSongSet(dir / "Alpha", spec, environment);
    spec.title = "Bravo";
    const fs::path b = fixtures::buildSongSet(dir / "Bravo", spec, environment);
    fs::create_directories(dir / "Gig");
    return {"merge " + test::q(a) + " " + test::q(b) + " --out " + test::q(dir / "Gig" / "Gig.als") + " --user-library " +
                test::q(environment.userLibrary),
            dir / "Gig", (dir / "Gig" / "Gig.als").string()};
}

Prepared convertADownload(const fs::path& dir)
{
    fixtures::DownloadSpec spec;
    spec.folderName = "Night Song - Test Band - F#m - 72 BPM";
    spec.seconds = 4;
    fixtures::writeDownload(dir / "Downloads", spec);
    fs::create_directories(dir / "User Library");
    fs::create_directories(dir / "Library");
    return {"convert " + test::q(dir / "Downloads") + " --library " + test::q(dir / "Library") + " --user-library " +
                test::q(dir / "User Library"),
            dir / "Library", (dir / "Library").string()};
}

Prepared renderAPreview(const fs::path& dir)
{
    fixtures::writeAudio(dir / "Song" / "Drums.wav", fixtures::tone(4, 220, 44100, 2));
    fixtures::writeAudio(dir / "Song" / "Bass.wav", fixtures::tone(4, 110, 44100, 2));
    const fs::path previews = dir / ".local" / "share" / "Kestrova12" / "Previews";
    return {"preview render " + test::q(dir / "Song"), previews, (previews / "mix-").string()};
}

class FileSizeLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(FileSizeLimit, TheWriteFailsWithASentenceAndLeavesNothingBehind)
{
    test::TempDir dir;
    const Prepared prepared = GetParam().prepare(dir.path());
    // Files of at most 16 KiB (the shell counts 512-byte blocks): every output here is larger.
    const std::string environment = "ulimit -f 32; HOME=" + test::q(dir.path()) + " XDG_DATA_HOME= XDG_CACHE_HOME= ";
    const test::RunResult result = test::kestrova(prepared.arguments, environment);
    EXPECT_EQ(result.exitCode, 1) << "ended by a signal rather than failing? " << result.err;
    // Said on the error stream, or in the song's result line where a command reports per song.
    EXPECT_NE((result.err + result.out).find(prepared.named), std::string::npos) << result.err << result.out;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(prepared.outputFolder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << it->path();
        EXPECT_FALSE(name.starts_with(".stem-")) << it->path();
        EXPECT_FALSE(name.starts_with(".partial-")) << it->path();
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, FileSizeLimit,
                         ::testing::Values(LimitCase{"merge", mergeTwoSongs}, LimitCase{"convert", convertADownload},
                                           LimitCase{"preview render", renderAPreview}),
                         test::LabelName{});

}  // namespace
}  // namespace selvy
