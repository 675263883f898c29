#include "library/SongBackup.h"

#include "support/TestSupport.h"
#include "support/TestValues.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;
using test::readBytes;
using test::TempDir;
using test::writeBytes;

namespace {

using test::namesIn;

/// Copies that stop half way, as on a full disk.
class CopyStopsHalfWay : public SongBackup::Files {
public:
    std::error_code copyToNewFile(const fs::path& from, const fs::path& to) const override
    {
        const auto bytes = readBytes(from);
        writeBytes(to, bytes.substr(0, bytes.size() / 2));
        return std::make_error_code(std::errc::no_space_on_device);
    }
};

/// Copies succeed but the final rename fails, as on a folder that turned read-only.
class RenameFails : public SongBackup::Files {
public:
    std::error_code renameNoReplace(const fs::path&, const fs::path&) const override
    {
        return std::make_error_code(std::errc::permission_denied);
    }
    std::error_code renameReplacing(const fs::path&, const fs::path&) const override
    {
        return std::make_error_code(std::errc::permission_denied);
    }
};

}  // namespace

TEST(SongBackup, AppendsBakToTheWholeFileName)
{
    EXPECT_EQ(SongBackup::url("/L/Song/a.als"), fs::path("/L/Song/a.als.bak"));
    EXPECT_EQ(SongBackup::url("/L/Song/Song - AB.als"), fs::path("/L/Song/Song - AB.als.bak"));
    EXPECT_EQ(SongBackup::url("noext"), fs::path("noext.bak"));
}

TEST(SongBackup, ASecondEnsureKeepsTheFirstCopy)
{
    TempDir dir;
    const auto set = dir / "Song - AB.als";
    writeBytes(set, "first");
    EXPECT_EQ(SongBackup::ensure(set), dir / "Song - AB.als.bak");
    writeBytes(set, "second");
    EXPECT_EQ(SongBackup::ensure(set), dir / "Song - AB.als.bak");
    EXPECT_EQ(readBytes(dir / "Song - AB.als.bak"), "first");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"Song - AB.als", "Song - AB.als.bak"}));
}

TEST(SongBackup, AFolderInTheWayOfTheBackupIsAFailure)
{
    TempDir dir;
    const auto set = dir / "a.als";
    writeBytes(set, "set");
    fs::create_directory(dir / "a.als.bak");
    EXPECT_THROW((void)SongBackup::ensure(set), SongBackup::BackupError);
    EXPECT_TRUE(fs::is_directory(dir / "a.als.bak"));
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.als", "a.als.bak"}));
}

TEST(SongBackup, ADanglingLinkInTheWayOfTheBackupIsAFailure)
{
    TempDir dir;
    const auto set = dir / "a.als";
    writeBytes(set, "set");
    fs::create_symlink(dir / "nowhere", dir / "a.als.bak");
    EXPECT_THROW((void)SongBackup::ensure(set), SongBackup::BackupError);
}

TEST(SongBackup, BackingUpAMissingFileThrowsAndCreatesNothing)
{
    TempDir dir;
    try {
        (void)SongBackup::ensure(dir / "gone.als");
        FAIL() << "no error";
    } catch (const SongBackup::BackupError& error) {
        EXPECT_EQ(error.path(), dir / "gone.als.bak");
        EXPECT_NE(std::string(error.what()).find("gone.als"), std::string::npos);
    }
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

TEST(SongBackup, ACopyCutShortLeavesNoBackupAndThrows)
{
    TempDir dir;
    const auto set = dir / "a.als";
    writeBytes(set, "the whole set");
    EXPECT_THROW((void)SongBackup::ensure(set, CopyStopsHalfWay{}), SongBackup::BackupError);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.als"});
    // A later attempt makes a whole copy rather than trusting a partial one.
    (void)SongBackup::ensure(set);
    EXPECT_EQ(readBytes(dir / "a.als.bak"), "the whole set");
}

TEST(SongBackup, ABackupThatCannotBePutInPlaceThrows)
{
    TempDir dir;
    const auto set = dir / "a.als";
    writeBytes(set, "set");
    EXPECT_THROW((void)SongBackup::ensure(set, RenameFails{}), SongBackup::BackupError);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.als"});
}

TEST(SongBackup, RestoringWithoutABackupLeavesTheFileAlone)
{
    TempDir dir;
    const auto set = dir / "a.als";
    writeBytes(set, "set");
    EXPECT_EQ(SongBackup::restore(set), SongBackup::RestoreResult::noBackup);
    EXPECT_EQ(readBytes(set), "set");
    fs::create_directory(dir / "a.als.bak");
    EXPECT_EQ(SongBackup::restore(set), SongBackup::RestoreResult::noBackup);
    EXPECT_EQ(readBytes(set), "set");
}

TEST(SongBackup, RestorePutsTheBackupBackAndKeepsIt)
{
    TempDir dir;
    const auto set = dir / "a.als";
    writeBytes(set, "before");
    (void)SongBackup::ensure(set);
    writeBytes(set, "after a rewrite");
    EXPECT_EQ(SongBackup::restore(set), SongBackup::RestoreResult::restored);
    EXPECT_EQ(readBytes(set), "before");
    EXPECT_EQ(readBytes(dir / "a.als.bak"), "before");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.als", "a.als.bak"}));
}

TEST(SongBackup, RestoreBringsBackADeletedSet)
{
    TempDir dir;
    const auto set = dir / "a.als";
    writeBytes(set, "before");
    (void)SongBackup::ensure(set);
    fs::remove(set);
    EXPECT_EQ(SongBackup::restore(set), SongBackup::RestoreResult::restored);
    EXPECT_EQ(readBytes(set), "before");
}

TEST(SongBackup, ARestoreThatFailsHalfWayKeepsTheSet)
{
    TempDir dir;
    const auto set = dir / "a.als";
    writeBytes(set, "before");
    (void)SongBackup::ensure(set);
    writeBytes(set, "after a rewrite");

    EXPECT_EQ(SongBackup::restore(set, CopyStopsHalfWay{}), SongBackup::RestoreResult::failed);
    EXPECT_EQ(readBytes(set), "after a rewrite");
    EXPECT_EQ(SongBackup::restore(set, RenameFails{}), SongBackup::RestoreResult::failed);
    EXPECT_EQ(readBytes(set), "after a rewrite");
    EXPECT_EQ(readBytes(dir / "a.als.bak"), "before");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.als", "a.als.bak"}));
}

TEST(SongBackup, RestoreKeepsTheSetsPermissions)
{
    TempDir dir;
    const auto set = dir / "a.als";
    writeBytes(set, "before");
    fs::permissions(set, fs::perms::owner_read | fs::perms::owner_write);
    (void)SongBackup::ensure(set);
    writeBytes(set, "after");
    ASSERT_EQ(SongBackup::restore(set), SongBackup::RestoreResult::restored);
    EXPECT_EQ(fs::status(set).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace selvy
