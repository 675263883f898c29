/*
 * Renames, copies and writes files through POSIX calls and reports failures as std::error_code.
 * copyInto and writeInto fill a file that must already exist, and flush its contents before they
 * report success. temporarySibling only picks a name beside a file, so creating it is the caller's
 * step, and syncFolder is the separate step that flushes the folder entry after a rename.
 */
#include "library/detail/FileMoves.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace selvy::FileMoves {

namespace {

// Call this before anything else that may change errno; that is why the error paths below store
// its result before they close a descriptor.
std::error_code lastError()
{
    return {errno, std::generic_category()};
}

bool somethingAt(const std::filesystem::path& path)
{
    // lstat looks at the entry itself, so a dangling link also counts as something in the way.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

/// Writes all of `data` to the descriptor; false with errno set when a write fails.
bool writeAll(int out, const char* data, size_t size)
{
    // A write may take fewer bytes than offered: if 40000 of 65536 go out, the next round starts
    // at byte 40000 with 25536 left.
    while (size > 0) {
        const ssize_t written = ::write(out, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

std::error_code renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int error = errno;
    // These three errors mean that the call or its flag is not supported here. Others are final,
    // among them EEXIST, which compares equal to std::errc::file_exists.
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return {error, std::generic_category()};
    // The file system cannot refuse to replace in one step; check first instead.
    if (somethingAt(to)) return std::make_error_code(std::errc::file_exists);
    if (::rename(from.c_str(), to.c_str()) != 0) return lastError();
    return {};
}

std::error_code renameReplacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0) return lastError();
    return {};
}

std::error_code copyInto(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return lastError();
    struct stat info {};
    // Asked of the open descriptor, so the type checked here and the mode copied below belong to
    // the very file that is read.
    if (::fstat(in, &info) != 0) {
        const auto error = lastError();
        ::close(in);
        return error;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(in);
        return std::make_error_code(S_ISDIR(info.st_mode) ? std::errc::is_a_directory
                                                           : std::errc::invalid_argument);
    }
    // The file the caller made, never one a link put in its place.
    const int out = ::open(to.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0) {
        const auto error = lastError();
        ::close(in);
        return error;
    }

    auto failWith = [&](std::error_code error) {
        ::close(in);
        ::close(out);
        return error;
    };

    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
    // `out` is already open for writing, so a read-only mode does not stop the copy.
    if (::fchmod(out, info.st_mode & 07777) != 0) return failWith(lastError());
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return failWith(lastError());
        }
        if (got == 0) break;
        if (!writeAll(out, buffer, static_cast<size_t>(got))) return failWith(lastError());
    }
    if (::fsync(out) != 0) return failWith(lastError());
    ::close(in);
    // Closing the written file can still report a write error, so this result counts, unlike that
    // of the file only read.
    if (::close(out) != 0) return lastError();
    return {};
}

std::error_code writeInto(const std::filesystem::path& to, std::string_view bytes)
{
    // The file the caller made, never one a link put in its place.
    const int out = ::open(to.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0) return lastError();
    if (!writeAll(out, bytes.data(), bytes.size()) || ::fsync(out) != 0) {
        const auto error = lastError();
        ::close(out);
        return error;
    }
    if (::close(out) != 0) return lastError();
    return {};
}

std::string temporarySiblingPrefix(const std::filesystem::path& file, std::string_view purpose)
{
    constexpr size_t kNameMax = 255;
    const std::string marks = "." + std::string(purpose) + "-";
    std::string name = file.filename().string();
    // Room left for the file name after the leading dot, the marks and the digits. The purpose
    // "backup" gives the 8 bytes ".backup-", so 255 - 1 - 8 - 12 = 234. The comparison comes first
    // because the unsigned subtraction would wrap for a very long purpose.
    const size_t room = kNameMax > 1 + marks.size() + kTemporaryDigits ? kNameMax - 1 - marks.size() - kTemporaryDigits : 0;
    if (name.size() > room) {
        // name[end] is the first byte cut off. If a two-byte character fills bytes 233 and 234,
        // `end` steps from 234 to 233 and the character goes whole.
        size_t end = room;
        // Never half a character: UTF-8 continuation bytes are 10xxxxxx.
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
        name.resize(end);
    }
    return "." + name + marks;
}

std::filesystem::path temporarySibling(const std::filesystem::path& file, const std::string& purpose)
{
    // One generator per thread, seeded on first use, so threads share no state and need no lock.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::string suffix(kTemporaryDigits, '0');
    for (char& c : suffix) c = digits[generator() % 16];
    return file.parent_path() / (temporarySiblingPrefix(file, purpose) + suffix);
}

void syncFolder(const std::filesystem::path& folder)
{
    // The parent path of a bare file name is empty and stands for the current folder.
    const auto path = folder.empty() ? std::filesystem::path(".") : folder;
    const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

}  // namespace selvy::FileMoves
