/*
 * Puts file system trouble into words for the user. One function asks stat what lies at a path and
 * returns a short reason, or nothing for a regular file; the other takes a library exception apart
 * and rebuilds it as whole sentences, with advice for some error codes.
 */
#include "foundation/FileKind.h"

#include "foundation/detail/SystemReason.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace selvy {

std::optional<std::string> notAFileReason(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // Saved at once, because the lstat below may overwrite errno.
        const int error = errno;
        struct stat link {};
        if (error == ELOOP) return "it is a link that leads back to itself";
        // stat follows links, so ENOENT may mean that only the link's target is missing; lstat
        // looks at the link itself and tells the two cases apart.
        if (error == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return "it is a link to something that is not there";
        if (error == ENOENT || error == ENOTDIR) return "there is no such file";
        return detail::systemReason(error);
    }
    if (S_ISREG(info.st_mode)) return std::nullopt;
    if (S_ISDIR(info.st_mode)) return "it is a folder, not a file";
    if (S_ISFIFO(info.st_mode)) return "it is a named pipe (FIFO), not a file";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "it is a device, not a file";
    if (S_ISSOCK(info.st_mode)) return "it is a socket, not a file";
    return "it is not a regular file";
}

std::string fileSystemSentence(const std::filesystem::filesystem_error& error)
{
    // The library's text reads "filesystem error: cannot create directories: <reason> [path]":
    // keep the action, put the path and the reason in a sentence.
    std::string action = error.what();
    const std::string marker = "filesystem error: ";
    if (action.starts_with(marker)) action.erase(0, marker.size());
    // Cuts at the first colon left: "cannot create directories: Permission denied [/a/b]" becomes
    // "cannot create directories", and the sentence then opens with "Could not create
    // directories".
    if (const size_t colon = action.find(": "); colon != std::string::npos) action.erase(colon);
    if (action.starts_with("cannot ")) action.erase(0, 7);
    std::string sentence = "Could not " + action;
    if (!error.path1().empty()) sentence += " \"" + error.path1().string() + "\"";
    sentence += ": " + error.code().message() + ".";
    const int code = error.code().value();
    // The errno constants have their meaning only in these two categories; another category may
    // use the same number for a different failure.
    if (error.code().category() == std::generic_category() || error.code().category() == std::system_category()) {
        if (code == EACCES || code == EPERM || code == EROFS)
            sentence += " The folder cannot be written to: choose one you may write to, or change its permissions.";
        if (code == ENOSPC) sentence += " The disk is full: make room and try again.";
        if (code == EFBIG) sentence += " The file would pass the largest size this system lets a file have: raise the limit, or write it elsewhere.";
    }
    return sentence;
}

}  // namespace selvy
