/*
 * Checks that the facts about a download come out the same whether they are read from its set file
 * or from a set already open, and that a KeptSets hands an opened set on to a later take. File
 * access is observed through counters: setFileCounts() is a running total, so the tests compare it
 * with an earlier snapshot, while fileReads() belongs to one KeptSets.
 */
#include "sources/DownloadFacts.h"

#include "fixtures/DownloadFixture.h"
#include "liveset/ALSDocument.h"
#include "sources/KeptSets.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace selvy {
namespace {

namespace fs = std::filesystem;

TEST(DownloadFacts, AreReadFromTheOpenSetWithoutOpeningItsFileAgain)
{
    const test::TempDir dir;
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    const sources::DownloadFacts fromFile = sources::readDownloadFacts(download.folder, download.set);
    // Guards against a hollow pass: two empty results would also compare equal below.
    ASSERT_FALSE(fromFile.stems.empty());
    ASSERT_FALSE(fromFile.sectionNames.empty());
    ASSERT_TRUE(fromFile.timeSig);

    // With the file gone, only the open set can answer.
    const OpenSet open = OpenSet::open(download.set);
    fs::rename(download.set, dir / "elsewhere.als");
    // Taken after the open, so only a load made by the reading itself can show up.
    const SetFileCounts before = setFileCounts();
    EXPECT_EQ(sources::readDownloadFacts(open.view(), download.folder), fromFile);
    EXPECT_EQ(setFileCounts().loads, before.loads);
}

TEST(KeptSets, AScanAndTheBuildAfterItReadTheSetOnce)
{
    const test::TempDir dir;
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    sources::KeptSets kept;
    const SetFileCounts before = setFileCounts();
    const sources::DownloadFacts facts = sources::readDownloadFacts(download.folder, download.set, &kept);
    const OpenSet built = kept.take(download.set);
    EXPECT_EQ(kept.fileReads(), 1u);
    EXPECT_EQ(setFileCounts().loads - before.loads, 1u);
    EXPECT_EQ(sources::readDownloadFacts(built.view(), download.folder), facts);

    // Taken once: the next build reads the file again.
    (void)kept.take(download.set);
    EXPECT_EQ(kept.fileReads(), 2u);
}

TEST(KeptSets, ASetChangedSinceItWasKeptIsReadAgain)
{
    const test::TempDir dir;
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    sources::KeptSets kept;
    (void)kept.openAndKeep(download.set);
    // Only the modification time moves, the bytes stay the same: the time alone must make the kept
    // set stale, giving one read to keep it and one to take it.
    fs::last_write_time(download.set, fs::last_write_time(download.set) + std::chrono::seconds(5));
    (void)kept.take(download.set);
    EXPECT_EQ(kept.fileReads(), 2u);
}

TEST(KeptSets, KeepsNoMoreThanItsBound)
{
    const test::TempDir dir;
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    // A bound of 16 is too small for the fixture's set, so the take has to read the file again.
    sources::KeptSets kept(16);
    (void)kept.openAndKeep(download.set);
    (void)kept.take(download.set);
    EXPECT_EQ(kept.fileReads(), 2u);
}

}  // namespace
}  // namespace selvy
