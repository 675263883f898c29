#include "foundation/AtomicFile.h"

#include "foundation/FileError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace selvy {

namespace {

std::string systemReason(int error)
{
    return std::strerror(error);
}

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& what, int error)
{
    throw FileError(path, "Could not write \"" + path.string() + "\": " + what + " (" + systemReason(error) + ").");
}

std::string randomSuffix()
{
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::string suffix(12, '0');
    for (char& c : suffix) c = digits[generator() % 16];
    return suffix;
}

}  // namespace

std::string readFile(const std::filesystem::path& path)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw FileError(path, "Could not read \"" + path.string() + "\": it is a folder, not a file.");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw FileError(path, "Could not read \"" + path.string() + "\": " + systemReason(errno) + ".");
    std::string bytes;
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    if (size > 0) {
        bytes.resize(static_cast<size_t>(size));
        in.seekg(0, std::ios::beg);
        in.read(bytes.data(), size);
    }
    if (in.bad() || (size > 0 && in.gcount() != size))
        throw FileError(path, "Could not read \"" + path.string() + "\": the read stopped early.");
    return bytes;
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw FileError(path, "Could not write \"" + path.string() + "\": a folder of that name is in the way.");

    // The temporary name must fit where the final name fits: a name near the 255-byte limit
    // lends only as much of itself as leaves room for the marks around it.
    constexpr size_t kNameMax = 255;
    constexpr size_t kMarks = 1 + 5 + 12;  // ".", ".tmp-" and the random suffix
    const std::string name = path.filename().string();
    const auto temp = folder / ("." + name.substr(0, std::min(name.size(), kNameMax - kMarks)) + ".tmp-" + randomSuffix());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) fail(path, "cannot create a file in its folder", errno);

    auto cleanUp = [&](const std::string& what, int error) {
        ::close(fd);
        ::unlink(temp.c_str());
        fail(path, what, error);
    };

    // Keep the permissions of the file being replaced.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);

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
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        fail(path, "closing the file failed", error);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        fail(path, "replacing the file failed", error);
    }
    // Make the rename itself durable.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace selvy
