/*
 * Checks that a shared ParsedSetCache saves reading the template again without changing what a
 * build writes, and that a template that fails to parse is never handed out. Reads are measured as
 * differences in setFileCounts, because the earlier builds in the same test have already raised
 * the totals.
 */
#include "songbuild/BuildFixtures.h"
#include "songbuild/DownloadBuild.h"
#include "songbuild/FolderBuild.h"
#include "fixtures/DownloadFixture.h"
#include "liveset/ALSDocument.h"
#include "liveset/ParsedSetCache.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;

// A batch parses the track template once and fills a copy for each song; what it writes must be
// exactly what a build that reads the template itself writes.
TEST(TemplateCache, ABatchParsesTheTemplateOnceAndWritesTheSameSets)
{
    const test::TempDir dir;
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    const fs::path library = dir / "Library";
    const songbuild::DownloadBuild job = test::fixtureDownloadJob(download.set, library);

    songbuild::BuildServices single;
    single.userLibrary = dir / "UL";
    const std::string alone = test::gunzipFile(songbuild::buildFromMultiTracks(job, single));
    // The builds write to the same library, so it is cleared in between and each one starts from
    // the same state.
    fs::remove_all(library);

    songbuild::BuildServices batch = single;
    // The build that follows fills the cache. Its reads are left out by taking the count after it.
    batch.templates = std::make_shared<ParsedSetCache>();
    (void)songbuild::buildFromMultiTracks(job, batch);
    fs::remove_all(library);
    const SetFileCounts before = setFileCounts();
    const fs::path second = songbuild::buildFromMultiTracks(job, batch);
    EXPECT_EQ(setFileCounts().loads - before.loads, 1u) << "only the download's set is read; the template is copied";
    // Compared unpacked, so that the sets' XML is what has to match.
    EXPECT_EQ(test::gunzipFile(second), alone);

    // A folder build takes the same copy.
    const songbuild::FolderBuild folderJob = test::fixtureFolderJob(download.stems, dir / "Folder Library");
    // The cache is already warm and a stem folder brings no set of its own, so nothing is left to
    // read.
    const SetFileCounts beforeFolder = setFileCounts();
    (void)songbuild::buildFromStemFolder(folderJob, batch);
    EXPECT_EQ(setFileCounts().loads - beforeFolder.loads, 0u);
}

TEST(TemplateCache, ATemplateThatCannotBeReadFailsEveryTime)
{
    const test::TempDir dir;
    ParsedSetCache cache;
    test::writeBytes(dir / "Broken.als", "not a set");
    // The second attempt shows that the first left no half-made entry in the cache: it has to fail
    // again, and again name the file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            (void)cache.copyOf(dir / "Broken.als");
            ADD_FAILURE() << "a broken template was handed out";
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find("Broken.als"), std::string::npos) << error.what();
        }
    }
}

}  // namespace selvy
