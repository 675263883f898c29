#include "foundation/AtomicFile.h"

#include "foundation/FileError.h"
#include "foundation/FileKind.h"
#include "foundation/detail/SystemReason.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace selvy {

namespace {

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& what, int error)
{
    throw FileError(path, "Could not write \"" + path.string() + "\": " + what + " (" + detail::systemReason(error) + ").");
}

/// Closes a descriptor however the function that opened it returns.
struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
};

constexpr size_t kSuffixLength = 12;

std::string randomSuffix()
{
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::string suffix(kSuffixLength, '0');
    for (char& c : suffix) c = digits[generator() % 16];
    return suffix;
}

}  // namespace

std::string readFile(const std::filesystem::path& path)
{
    auto refuse = [&](const std::string& reason) -> std::string {
        throw FileError(path, "Could not read \"" + path.string() + "\": " + reason + ".");
    };
    // Opening without blocking: a named pipe with no writer would otherwise hold the open
    // forever. What was opened is then checked to be a regular file before any read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return refuse(notAFileReason(path).value_or(detail::systemReason(error)));
    }
    const Closer closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return refuse(detail::systemReason(errno));
    if (!S_ISREG(info.st_mode)) return refuse(notAFileReason(path).value_or("it is not a regular file"));

    std::string bytes;
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t filled = 0;
    while (true) {
        if (filled == bytes.size()) bytes.resize(bytes.size() + 65536);  // the file grew since
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return refuse(detail::systemReason(errno));
        }
        if (got == 0) break;
        filled += static_cast<size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

namespace {

/// How many links `writeFileAtomically` follows before it calls the chain a loop.
constexpr int kMaxLinkHops = 40;

/// A temporary file this long untouched belongs to a writer that was killed: a live writer
/// touches its file with every write and renames it within moments of the last one.
constexpr auto kStaleTempAge = std::chrono::minutes(10);

/// The file a write to `path` replaces: `path` itself, or where its chain of links ends.
/// Throws `FileError` naming `path` when a link leads nowhere or back to itself, or when what
/// is there is not a regular file (a folder, a named pipe, a device): it is never replaced.
std::filesystem::path writeTarget(const std::filesystem::path& path)
{
    auto refuse = [&](const std::string& reason) {
        throw FileError(path, "Could not write \"" + path.string() + "\": " + reason + "; it was left as it was.");
    };
    std::filesystem::path target = path;
    struct stat info {};
    for (int hops = 0;; ++hops) {
        if (::lstat(target.c_str(), &info) != 0) {
            const int error = errno;
            if (error != ENOENT) refuse(detail::systemReason(error));
            if (hops > 0) refuse("it is a link to \"" + target.string() + "\", which is not there");
            return target;  // a new file
        }
        if (!S_ISLNK(info.st_mode)) break;
        if (hops == kMaxLinkHops) refuse("it is a link that leads back to itself");
        std::error_code ec;
        const std::filesystem::path next = std::filesystem::read_symlink(target, ec);
        if (ec) refuse(ec.message());
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    if (S_ISDIR(info.st_mode)) refuse("a folder of that name is in the way");
    if (!S_ISREG(info.st_mode)) refuse(notAFileReason(target).value_or("it is not a regular file"));
    return target;
}

/// Removes temporary files of `name` in `folder` left by writers that were killed before they
/// could rename or remove them. Another writer's file in progress is locked and stays.
void removeStaleTemps(const std::filesystem::path& folder, const std::string& tempPrefix)
{
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (entry.size() != tempPrefix.size() + kSuffixLength || !entry.starts_with(tempPrefix)) continue;
        if (!std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(tempPrefix.size()), entry.end(),
                         [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
            continue;
        (void)removeLeftoverTemporary(it->path());
    }
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    // A link is written through: the file it leads to is replaced (in its own folder, so the
    // rename stays on one file system) and the link stays.
    const std::filesystem::path target = writeTarget(path);
    const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");

    // The temporary name must fit where the final name fits: a name near the 255-byte limit
    // lends only as much of itself as leaves room for the marks around it.
    constexpr size_t kNameMax = 255;
    constexpr size_t kMarks = 1 + 5 + kSuffixLength;  // ".", ".tmp-" and the random suffix
    const std::string name = target.filename().string();
    const std::string tempPrefix = "." + name.substr(0, std::min(name.size(), kNameMax - kMarks)) + ".tmp-";
    const auto temp = folder / (tempPrefix + randomSuffix());
    const int fd = createWriterLockedFile(temp);
    if (fd < 0) fail(path, "cannot create a file in its folder", errno);

    auto cleanUp = [&](const std::string& what, int error) {
        ::close(fd);
        ::unlink(temp.c_str());
        fail(path, what, error);
    };

    // Keep the permissions of the file being replaced.
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);

    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            cleanUp("the write failed", errno);
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    if (::fsync(fd) != 0) cleanUp("flushing to disk failed", errno);
    // Renamed while still open: closing gives up the lock that tells other writers this file
    // is being written, and an unlocked temporary file is theirs to remove.
    if (::rename(temp.c_str(), target.c_str()) != 0) cleanUp("replacing the file failed", errno);
    ::close(fd);  // the bytes are on disk already
    // Make the rename itself durable.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    removeStaleTemps(folder, tempPrefix);
}

int createWriterLockedFile(const std::filesystem::path& path, unsigned mode)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd < 0) return -1;
        int locked = 0;
        while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0) return fd;  // no locks here: the file is judged by its age
        // A cleaner that found the file before it was locked may have removed it since: the
        // lock counts only while the name still leads to the locked file.
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

LeftoverCheck removeIfWriterGone(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return LeftoverCheck::unknown;
    const Closer closer{fd};
    struct stat held {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) return LeftoverCheck::unknown;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? LeftoverCheck::writerAtWork : LeftoverCheck::unknown;
    // Removed while the lock is held, so a writer that has just created a file of this name
    // waits for it and then sees that its name is gone.
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) return LeftoverCheck::unknown;
    return ::unlink(path.c_str()) == 0 ? LeftoverCheck::removed : LeftoverCheck::unknown;
}

bool removeLeftoverTemporary(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    if (error || !std::filesystem::is_regular_file(status)) return false;
    switch (removeIfWriterGone(path)) {
    case LeftoverCheck::removed: return true;
    case LeftoverCheck::writerAtWork: return false;
    case LeftoverCheck::unknown: break;
    }
    // Without a lock to ask, only age tells a killed writer's file from one being written.
    const auto touched = std::filesystem::last_write_time(path, error);
    if (error || std::filesystem::file_time_type::clock::now() - touched < kStaleTempAge) return false;
    return std::filesystem::remove(path, error) && !error;
}

}  // namespace selvy
