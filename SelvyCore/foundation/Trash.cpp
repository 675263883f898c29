#include "foundation/Trash.h"

#include "foundation/FileKind.h"
#include "foundation/Limits.h"
#include "foundation/UserDefaults.h"
#include "foundation/detail/SystemReason.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace selvy::Trash {

namespace fs = std::filesystem;

namespace {

/// Folders made for the Trash are the user's alone, as the rules for user data folders ask.
constexpr mode_t kPrivateFolder = 0700;

std::string quoted(const fs::path& path)
{
    return "\u201c" + path.string() + "\u201d";
}

std::string lastReason()
{
    return detail::systemReason(errno);
}

/// Makes the folder `path` readable by the user alone; false when it could not be made (errno
/// tells why). An existing folder is left as it is.
bool makePrivateFolder(const fs::path& path)
{
    if (::mkdir(path.c_str(), kPrivateFolder) == 0) {
        // The process's mask may have taken bits away; the folder gets exactly these.
        ::chmod(path.c_str(), kPrivateFolder);
        return true;
    }
    return errno == EEXIST;
}

/// Makes `folder` and every missing folder above it, each 0700; folders that exist keep their
/// permissions. Returns why it failed; empty when the folder is there.
std::string makeFolders(const fs::path& folder)
{
    std::vector<fs::path> missing;
    fs::path at = folder;
    struct stat info {};
    bool found = false;
    while (!(found = ::stat(at.c_str(), &info) == 0)) {
        // Missing, or below something that is no folder: the first thing that is there tells.
        if (errno != ENOENT && errno != ENOTDIR) return quoted(at) + " cannot be reached (" + lastReason() + ")";
        missing.push_back(at);
        const fs::path up = at.parent_path();
        if (up == at || up.empty()) break;
        at = up;
    }
    if (found && !S_ISDIR(info.st_mode)) return quoted(at) + " is in the way and is not a folder";
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (!makePrivateFolder(*it)) return "the folder " + quoted(*it) + " could not be made (" + lastReason() + ")";
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return quoted(folder) + " is in the way and is not a folder";
    return {};
}

/// The device of `path`, or of the nearest folder above it that exists.
std::optional<dev_t> deviceOf(fs::path path)
{
    struct stat info {};
    for (;;) {
        if (::stat(path.c_str(), &info) == 0) return info.st_dev;
        const fs::path up = path.parent_path();
        if (up == path || up.empty()) return std::nullopt;
        path = up;
    }
}

/// The top folder of the file system that holds `item`: the last folder above it on its device.
fs::path topFolder(const fs::path& item, dev_t device)
{
    fs::path at = item.parent_path();
    for (;;) {
        const fs::path up = at.parent_path();
        struct stat info {};
        if (up == at || up.empty() || ::stat(up.c_str(), &info) != 0 || info.st_dev != device) return at;
        at = up;
    }
}

/// A real folder of this user on `device` (no link).
bool isOwnFolder(const fs::path& path, dev_t device)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode) && info.st_uid == ::getuid() &&
           info.st_dev == device;
}

/// The Trash of the file system whose top folder is `top`: the administrator's ".Trash/$uid"
/// when ".Trash" is a real folder with the sticky bit, else ".Trash-$uid"; each made when
/// missing. Empty, with `why`, when neither may be used.
fs::path topTrash(const fs::path& top, dev_t device, std::string& why)
{
    const std::string uid = std::to_string(::getuid());
    const fs::path shared = top / ".Trash";
    struct stat info {};
    if (::lstat(shared.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0) {
        const fs::path own = shared / uid;
        if (makePrivateFolder(own) && isOwnFolder(own, device)) return own;
    }
    const fs::path own = top / (".Trash-" + uid);
    if (!makePrivateFolder(own)) {
        why = "the drive holding it has no Trash of yours, and " + quoted(own) + " could not be made (" + lastReason() + ")";
        return {};
    }
    if (!isOwnFolder(own, device)) {
        why = "the drive holding it has no Trash of yours: " + quoted(own) + " is not a folder of yours";
        return {};
    }
    return own;
}

/// The path as a .trashinfo file writes it: every byte but letters, digits, "-._~" and "/"
/// percent-escaped.
std::string escapedPath(const std::string& path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                           byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
        if (plain) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0x0F]);
        }
    }
    return out;
}

/// Now in local time, as "DeletionDate" wants it: 2024-05-04T18:30:00.
std::string deletionDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

/// `text` cut to at most `bytes` bytes, never inside a character.
std::string cutToBytes(std::string text, size_t bytes)
{
    if (text.size() <= bytes) return text;
    size_t end = bytes;
    // Step back over continuation bytes to the start of the character the cut falls in.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

/// The name the item takes in the Trash on the `attempt`th try: its own, then with ".2", ".3"…;
/// cut so that the name and its ".trashinfo" fit the file system's 255 bytes.
std::string trashName(const std::string& base, int attempt)
{
    constexpr size_t kNameMax = 255;
    constexpr std::string_view kInfo = ".trashinfo";
    const std::string suffix = attempt == 1 ? std::string() : "." + std::to_string(attempt);
    return cutToBytes(base, kNameMax - kInfo.size() - suffix.size()) + suffix;
}

/// Creates the info file `info` (which must be new) holding `contents`; errno tells a failure.
bool writeNewFile(const fs::path& info, const std::string& contents)
{
    const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const char* data = contents.data();
    size_t left = contents.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            ::unlink(info.c_str());
            errno = error;
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int error = errno;
        ::unlink(info.c_str());
        errno = error;
        return false;
    }
    return true;
}

/// Renames `from` to `to` only when nothing is at `to`; errno tells a failure (EEXIST: taken).
bool renameNoReplace(const fs::path& from, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    // The file system cannot refuse to replace in one step; look first instead.
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

void syncFolder(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

fs::path homeTrash()
{
    return dataHome() / "Trash";
}

Moved moveToTrash(const fs::path& item)
{
    return moveToTrash(item, homeTrash());
}

Moved moveToTrash(const fs::path& given, const fs::path& homeTrashFolder)
{
    Moved result;
    std::error_code error;
    fs::path item = fs::absolute(given, error).lexically_normal();
    if (!item.has_filename()) item = item.parent_path();  // "Song/" names "Song"
    const auto refuse = [&](const std::string& why, const std::string& next) {
        result.problem = quoted(item) + " was not moved to the Trash: " + why + ". " + next;
        return result;
    };
    struct stat info {};
    if (error || item.filename().empty() || item == item.root_path())
        return refuse("it is no file or folder that can go to the Trash", "Name the file or folder itself.");
    if (::lstat(item.c_str(), &info) != 0) return refuse(notAFileReason(item).value_or(lastReason()), "Check the path and try again.");
    const dev_t device = info.st_dev;

    // The home Trash takes what lies on its own file system; everything else goes to the Trash
    // of the file system it lies on, so the move is one rename and nothing is ever copied.
    fs::path trash;
    std::string path;
    const fs::path home = fs::absolute(homeTrashFolder, error).lexically_normal();
    if (!error && deviceOf(home) == device) {
        if (const std::string why = makeFolders(home); !why.empty())
            return refuse("the Trash folder could not be set up: " + why, "Make sure your home folder can be written, then try again.");
        trash = home;
        path = item.string();
    } else {
        const fs::path top = topFolder(item, device);
        std::string why;
        trash = topTrash(top, device, why);
        if (trash.empty()) return refuse(why, "Delete it from a file manager, or move it to the drive of your home folder first.");
        path = item.lexically_relative(top).string();
    }
    const fs::path files = trash / "files";
    const fs::path infos = trash / "info";
    for (const fs::path& folder : {files, infos})
        if (!makePrivateFolder(folder) || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return refuse("the Trash folder " + quoted(folder) + " is missing and could not be made (" + lastReason() + ")",
                          "Make sure " + quoted(trash) + " can be written, then try again.");

    // The info file claims the name first: made only when no other item holds the name, it is
    // what tells a second trashing of the same name to take the next one.
    const std::string contents = "[Trash Info]\nPath=" + escapedPath(path) + "\nDeletionDate=" + deletionDate() + "\n";
    const std::string base = item.filename().string();
    for (int attempt = 1; attempt <= Limits::maxTrashNameAttempts; ++attempt) {
        const std::string name = trashName(base, attempt);
        const fs::path entry = infos / (name + ".trashinfo");
        const fs::path target = files / name;
        if (!writeNewFile(entry, contents)) {
            if (errno == EEXIST) continue;
            return refuse("its entry in the Trash " + quoted(entry) + " could not be written (" + lastReason() + ")",
                          "Make sure " + quoted(trash) + " can be written, then try again.");
        }
        if (renameNoReplace(item, target)) {
            syncFolder(files);
            syncFolder(item.parent_path());
            result.moved = true;
            result.trashedAt = target;
            result.infoFile = entry;
            return result;
        }
        const int failure = errno;
        ::unlink(entry.c_str());
        if (failure == EEXIST || failure == ENOTEMPTY) continue;
        errno = failure;
        return refuse("it could not be moved into " + quoted(files) + " (" + lastReason() + ")",
                      "It may be open in another program, or its folder may not be writable; close it or allow writing, then try again.");
    }
    return refuse("the Trash already holds " + std::to_string(Limits::maxTrashNameAttempts) + " items of that name",
                  "Empty the Trash, then try again.");
}

}  // namespace selvy::Trash
