// What is at a path that is not a regular file, told in words; reads that never block on a
// pipe; atomic writes that never replace a pipe or a device, write through links, and clear
// the temporary files of killed writers.
#include "foundation/AtomicFile.h"
#include "foundation/FileError.h"
#include "foundation/FileKind.h"
#include "support/TestSupport.h"

#include <chrono>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace selvy {

namespace fs = std::filesystem;

namespace {

/// Something at "thing" in a fresh folder, and the words a read or a write of it must hold.
struct KindCase {
    // Used twice: as the suffix of the generated test name, so it must be unique and hold only
    // letters, digits or underscores, and as the key by which the write test skips "Missing".
    std::string name;
    // Runs inside the test, on a path where nothing exists yet. It may also put a helper beside
    // the path, as the loop of links does with "other", so each test needs a folder of its own.
    std::function<void(const fs::path& thing)> make;
    // Held without the closing full stop: notAFileReason returns exactly these words, while the
    // message of a failed read puts them after the path and adds the stop.
    std::string reason;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KindCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

std::vector<KindCase> kindCases()
{
    // The list is built while the tests are being registered, before any of them runs, so the
    // lambdas only describe what to make and touch no disk here. An ASSERT inside a lambda ends
    // that lambda alone, not the test that called it.
    return {
        {"Missing", [](const fs::path&) {}, "there is no such file"},
        {"Folder", [](const fs::path& p) { fs::create_directory(p); }, "it is a folder, not a file"},
        {"NamedPipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "it is a named pipe (FIFO), not a file"},
        {"LinkToNothing", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "gone", p); }, "it is a link to something that is not there"},
        {"LoopOfLinks",
         [](const fs::path& p) {
             // A link may name a target that does not exist yet, which lets the loop be closed in
             // two steps: "thing.als" leads to "other", and "other" leads back to "thing.als".
             fs::create_symlink(p.parent_path() / "other", p);
             fs::create_symlink(p, p.parent_path() / "other");
         },
         "it is a link that leads back to itself"},
        {"LinkToADevice", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "it is a device, not a file"},
    };
}

// Adds no set-up of its own; it only carries the case, so that each TEST_P below runs once for
// every kind in the list.
class NotAFile : public testing::TestWithParam<KindCase> {};

// Nothing opens the other end of the named pipe, so a reader that opened it in the ordinary
// blocking way would hang here instead of failing. /dev/zero has no end, so reading it until the
// end would not finish either.
TEST_P(NotAFile, ReadingSaysWhatIsThereWithoutBlocking)
{
    test::TempDir dir;
    const fs::path thing = dir / "thing.als";
    GetParam().make(thing);
    EXPECT_EQ(notAFileReason(thing), GetParam().reason);
    try {
        readFile(thing);
        FAIL() << "read what is not a file";
    } catch (const FileError& error) {
        // The whole message is compared, so a missing file must read: Could not read
        // "<folder>/thing.als": there is no such file.
        EXPECT_EQ(std::string(error.what()), "Could not read \"" + thing.string() + "\": " + GetParam().reason + ".");
    }
}

// The refusal must leave the folder as it was: the same kind of thing at the path, nothing made at
// the far end of a link, and no temporary file.
TEST_P(NotAFile, AnAtomicWriteNeverReplacesIt)
{
    if (GetParam().name == "Missing") GTEST_SKIP() << "a missing file is simply written";
    test::TempDir dir;
    const fs::path thing = dir / "thing.als";
    GetParam().make(thing);
    // symlink_status looks at the link itself. Following it would report the device or the missing
    // target, and a link replaced by something else could go unnoticed.
    const auto before = fs::symlink_status(thing).type();
    try {
        writeFileAtomically(thing, "bytes");
        FAIL() << "wrote over what is not a file";
    } catch (const FileError& error) {
        // Only the opening with the path is fixed here; the reason may be worded differently from
        // that of a read.
        EXPECT_NE(std::string(error.what()).find("Could not write \"" + thing.string() + "\""), std::string::npos) << error.what();
    }
    EXPECT_EQ(fs::symlink_status(thing).type(), before);
    // "gone" is what the broken link points to. A write that followed the link and created its
    // target would show up here.
    EXPECT_FALSE(fs::exists(dir / "gone"));
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

// The name of the case becomes the end of the test's name, as in
// Kinds/NotAFile.AnAtomicWriteNeverReplacesIt/NamedPipe, so one kind can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Kinds, NotAFile, testing::ValuesIn(kindCases()),
                         [](const testing::TestParamInfo<KindCase>& p) { return p.param.name; });

TEST(AtomicFile, ADeviceNodeIsNeverReplaced)
{
    // Only root may make a device node; /dev/null itself must never be touched by a test.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a device node";
    test::TempDir dir;
    const fs::path device = dir / "null";
    ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    EXPECT_THROW(writeFileAtomically(device, "bytes"), FileError);
    EXPECT_TRUE(fs::is_character_file(fs::symlink_status(device)));
}

// The write has to follow two links, second.als to link.als to real/set.als, and put the new bytes
// at the end of the chain. Replacing either link with a regular file would cut it off from the
// real set.
TEST(AtomicFile, ALinkIsWrittenThroughAndStays)
{
    test::TempDir dir;
    fs::create_directory(dir / "real");
    const fs::path target = dir / "real/set.als";
    test::writeBytes(target, "old");
    ::chmod(target.c_str(), 0600);
    const fs::path link = dir / "link.als";
    // A relative target is resolved from the folder that holds the link, not from the working
    // directory, so the writer has to do the same when it follows the chain.
    fs::create_symlink("real/set.als", link);
    const fs::path second = dir / "second.als";
    fs::create_symlink(link, second);

    writeFileAtomically(second, "new");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_symlink(second));
    EXPECT_EQ(test::readBytes(target), "new");
    // The new bytes must keep the old file's 0600 rather than take the default mode of a new file.
    // The mask leaves just the nine read, write and execute bits to compare.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1) << "no temporary file left";
}

TEST(AtomicFile, TemporaryFilesOfAKilledWriterAreRemovedByTheNextWrite)
{
    test::TempDir dir;
    const fs::path file = dir / "Song.als";
    // Set after each file is written, since writing would move the time back to now.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // Names the cleaning must recognise: a dot, the target's full name, ".tmp-" and twelve
    // lower-case hexadecimal digits.
    const std::vector<std::string> stale = {".Song.als.tmp-0123456789ab", ".Song.als.tmp-ffffffffffff"};
    // A writer still at work, another target's leftover, names that only look alike and a
    // folder: all stay.
    const std::vector<std::string> kept = {".Song.als.tmp-fresh0000000", ".Other.als.tmp-0123456789ab", ".Song.als.tmp-0123",
                                           ".Song.als.tmp-0123456789aZ", "Song.als.tmp-0123456789ab"};
    for (const auto& name : stale) {
        test::writeBytes(dir / name, "half");
        fs::last_write_time(dir / name, old);
    }
    for (const auto& name : kept) {
        test::writeBytes(dir / name, "other");
        // The first name keeps its recent time. The others are made as old as the stale files, so
        // that their age cannot be what saves them.
        if (name != kept.front()) fs::last_write_time(dir / name, old);
    }
    // Fits the name pattern and is old enough; being a folder is the only thing that keeps it.
    fs::create_directory(dir / ".Song.als.tmp-aaaaaaaaaaaa");
    fs::last_write_time(dir / ".Song.als.tmp-aaaaaaaaaaaa", old);
    // A writer at work holds its file's lock, however long it has been writing.
    const int atWork = createWriterLockedFile(dir / ".Song.als.tmp-bbbbbbbbbbbb");
    ASSERT_GE(atWork, 0);
    // With a fitting name and an old time, this file can be kept only because its lock is held.
    // The lock lasts until atWork is closed, which is why the close comes after the checks.
    fs::last_write_time(dir / ".Song.als.tmp-bbbbbbbbbbbb", old);

    writeFileAtomically(file, "set");
    for (const auto& name : stale) EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::is_directory(dir / ".Song.als.tmp-aaaaaaaaaaaa"));
    EXPECT_TRUE(fs::exists(dir / ".Song.als.tmp-bbbbbbbbbbbb")) << "the file of a writer at work stays";
    EXPECT_EQ(test::readBytes(file), "set");
    ::close(atWork);
}

// A writer killed a moment ago holds no lock any more: a rerun right after removes its file at
// once, and never the file of a writer still at work, however recent.
TEST(AtomicFile, AKilledWritersFileGoesAtOnceALiveWritersNever)
{
    test::TempDir dir;
    const fs::path file = dir / "Song.als";
    const fs::path killed = dir / ".Song.als.tmp-0123456789ab";
    const fs::path live = dir / ".Song.als.tmp-ba9876543210";
    // A real process is needed, because the lock has to vanish through the kernel ending its
    // holder, with no clean-up code run.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The writer: its temporary file made and locked, then killed mid-write.
        if (createWriterLockedFile(killed) < 0) ::_exit(1);
        ::raise(SIGKILL);
    }
    int status = 0;
    // Once waitpid returns, the child has ended and its descriptors are closed, so the lock is
    // gone before the write below looks for it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Also false when the child could not make its file and left through _exit(1), so the test
    // stops instead of going on without a leftover.
    ASSERT_TRUE(WIFSIGNALED(status));
    // The file has to outlive its writer, or finding it gone after the write would prove nothing.
    ASSERT_TRUE(fs::exists(killed));
    // Opened after the fork, so the child never shared this descriptor and its death cannot affect
    // the lock.
    const int atWork = createWriterLockedFile(live);
    ASSERT_GE(atWork, 0);

    writeFileAtomically(file, "set");
    EXPECT_FALSE(fs::exists(killed)) << "the killed writer's file is left";
    EXPECT_TRUE(fs::exists(live));
    // The lock must be noticed even from the process that holds it. Closing the descriptor is the
    // only change before the next call, which then removes the file.
    EXPECT_EQ(removeIfWriterGone(live), LeftoverCheck::writerAtWork);
    ::close(atWork);
    EXPECT_EQ(removeIfWriterGone(live), LeftoverCheck::removed);
    EXPECT_EQ(test::treeOf(dir.path()), std::vector<std::string>{"Song.als"});
}

// The sentence is put together from the exception's parts: its "cannot ..." text turned into
// "Could not ...", the first path in quotes, the system's words for the error code, then advice
// that depends on that code.
TEST(FileSystemSentence, SaysWhatFailedWhereAndWhatToDo)
{
    const fs::filesystem_error denied("cannot create directories", fs::path("/library/Song"),
                                      std::make_error_code(std::errc::permission_denied));
    EXPECT_EQ(fileSystemSentence(denied),
              "Could not create directories \"/library/Song\": Permission denied. The folder cannot be written to: choose "
              "one you may write to, or change its permissions.");
    // Of the two paths only the first is expected before the colon, directly followed by the
    // reason.
    const fs::filesystem_error readOnly("cannot copy file", fs::path("/a"), fs::path("/b"),
                                        std::make_error_code(std::errc::read_only_file_system));
    EXPECT_NE(fileSystemSentence(readOnly).find("Could not copy file \"/a\": Read-only file system."), std::string::npos)
        << fileSystemSentence(readOnly);
    const fs::filesystem_error full("cannot copy file", fs::path("/a"), std::make_error_code(std::errc::no_space_on_device));
    EXPECT_NE(fileSystemSentence(full).find("The disk is full"), std::string::npos);
    const fs::filesystem_error tooLarge("cannot copy file", fs::path("/a"), std::make_error_code(std::errc::file_too_large));
    EXPECT_NE(fileSystemSentence(tooLarge).find("\"/a\": File too large. The file would pass the largest size"), std::string::npos)
        << fileSystemSentence(tooLarge);
    // The standard library's own what() text usually carries this phrase, so finding it would mean
    // the raw message had been passed on to the user.
    EXPECT_EQ(fileSystemSentence(denied).find("filesystem error"), std::string::npos);
}

}  // namespace

}  // namespace selvy
