#include "packs/ZipArchive.h"

#include "foundation/FolderListing.h"
#include "foundation/PathName.h"
#include "shims/Libraries.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace selvy::ZipArchive {

namespace fs = std::filesystem;

namespace {

struct ReadCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteCloser {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string archiveName(const fs::path& archive) { return archive.filename().string(); }

/// Why no archive object could be made: libarchive is missing, or memory ran out.
std::string withoutLibarchive()
{
    const std::string& missing = shims::libarchiveFailure();
    return missing.empty() ? "out of memory" : missing + "; install libarchive and try again";
}

std::string libraryReason(archive* a)
{
    const char* reason = archive_error_string(a);
    return reason && *reason ? std::string(reason) : std::string("unknown error");
}

/// Makes this thread's character set UTF-8 while an archive is read or written. libarchive
/// converts entry names between the archive's charset and the thread's locale; in the "C"
/// locale every name outside ASCII would be lost. The thread's own locale is restored after.
class Utf8NamesOnThisThread {
public:
    Utf8NamesOnThisThread()
    {
        m_utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (m_utf8) m_previous = uselocale(m_utf8);
    }
    ~Utf8NamesOnThisThread()
    {
        if (!m_utf8) return;
        uselocale(m_previous);
        freelocale(m_utf8);
    }
    Utf8NamesOnThisThread(const Utf8NamesOnThisThread&) = delete;
    Utf8NamesOnThisThread& operator=(const Utf8NamesOnThisThread&) = delete;

private:
    locale_t m_utf8 = nullptr;
    locale_t m_previous = nullptr;
};

/// The entry's path as UTF-8 components, "." and empty pieces dropped; the reason it is
/// refused otherwise.
struct EntryPath {
    std::vector<std::string> components;
    std::optional<std::string> refusal;
};

EntryPath splitEntryPath(const std::string& name)
{
    EntryPath result;
    if (name.empty()) {
        result.refusal = "has no name";
        return result;
    }
    if (name.front() == '/') {
        result.refusal = "has an absolute path";
        return result;
    }
    size_t start = 0;
    while (start <= name.size()) {
        const size_t slash = std::min(name.find('/', start), name.size());
        const std::string piece = name.substr(start, slash - start);
        start = slash + 1;
        if (piece.empty() || piece == ".") continue;
        if (piece == "..") {
            result.refusal = "climbs out of its folder with \"..\"";
            return result;
        }
        if (const auto problem = PathName::problem(piece)) {
            result.refusal = "has an unusable name (" + *problem + ")";
            return result;
        }
        result.components.push_back(piece);
    }
    return result;
}

std::string joined(const std::vector<std::string>& components)
{
    std::string text;
    for (const std::string& c : components) {
        if (!text.empty()) text += '/';
        text += c;
    }
    return text;
}

fs::path under(const fs::path& root, const std::vector<std::string>& components)
{
    fs::path path = root;
    for (const std::string& c : components) path /= c;
    return path;
}

const char* entryName(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) return utf8;
    return archive_entry_pathname(entry);
}

const char* linkTarget(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_symlink_utf8(entry)) return utf8;
    return archive_entry_symlink(entry);
}

/// Unpacks one archive: files and folders as they come, symbolic links at the end, once
/// every link of the archive is known, so that no file is ever written through a link and
/// no link is resolved through another.
class Extractor {
public:
    Extractor(const fs::path& archive, const fs::path& destination, const Limits& limits, const Progress& progress)
        : m_archive(archive), m_limits(limits), m_progress(progress)
    {
        std::error_code ec;
        fs::create_directories(destination, ec);
        m_root = fs::canonical(destination, ec);
        if (ec) fail("its destination " + quoted(destination.string()) + " cannot be made");
    }

    void run()
    {
        std::unique_ptr<archive, ReadCloser> reader(archive_read_new());
        if (!reader) fail(withoutLibarchive());
        archive_read_support_format_zip(reader.get());
        // Zips made on a Mac often hold UTF-8 names without the flag that says so.
        archive_read_set_options(reader.get(), "zip:hdrcharset=UTF-8");
        if (archive_read_open_filename(reader.get(), m_archive.c_str(), 64 * 1024) != ARCHIVE_OK)
            fail("it cannot be opened as a zip archive (" + libraryReason(reader.get()) + ")");

        uint64_t entries = 0;
        for (;;) {
            m_progress.check();
            archive_entry* entry = nullptr;
            const int status = archive_read_next_header(reader.get(), &entry);
            if (status == ARCHIVE_EOF) break;
            if (status < ARCHIVE_WARN) fail("it is damaged (" + libraryReason(reader.get()) + ")");
            if (++entries > m_limits.maxEntries)
                fail("it holds more than " + std::to_string(m_limits.maxEntries) + " entries");
            handle(reader.get(), entry);
        }
        makeLinks();
    }

private:
    [[noreturn]] void fail(const std::string& reason) const
    {
        throw ZipError(m_archive, "The archive " + quoted(archiveName(m_archive)) + " could not be unpacked: " + reason + ".");
    }

    [[noreturn]] void refuse(const std::string& entry, const std::string& reason) const
    {
        fail("the entry " + quoted(entry) + " " + reason);
    }

    void handle(archive* reader, archive_entry* entry)
    {
        const char* rawName = entryName(entry);
        const std::string name = rawName ? rawName : "";
        const EntryPath path = splitEntryPath(name);
        if (path.refusal) refuse(name, *path.refusal);
        // Resource forks and Finder data that Mac archivers keep beside the real content.
        if (path.components.empty() || path.components.front() == "__MACOSX") return;

        const int type = archive_entry_filetype(entry);
        // A second entry of one name would silently replace the first (a text file taking
        // the place of a recording); only folders may be listed again.
        if (type != AE_IFDIR && !m_named.insert(joined(path.components)).second) refuse(name, "comes twice in the archive");
        switch (type) {
        case AE_IFDIR:
            makeFolders(name, path.components);
            return;
        case AE_IFREG:
            writeFile(reader, name, path.components);
            return;
        case AE_IFLNK: {
            const char* target = linkTarget(entry);
            m_links.push_back({name, path.components, target ? target : ""});
            m_linkPaths.insert(joined(path.components));
            return;
        }
        default:
            // Zip has no hard links; device files and the like have no place in a pack.
            refuse(name, "is neither a file, a folder nor a link");
        }
    }

    void makeFolders(const std::string& name, const std::vector<std::string>& components)
    {
        std::error_code ec;
        fs::path path = m_root;
        for (const std::string& c : components) {
            path /= c;
            const auto status = fs::symlink_status(path, ec);
            if (fs::is_symlink(status)) refuse(name, "would be written through a link");
            if (fs::is_directory(status)) continue;
            if (fs::exists(status)) refuse(name, "needs a folder where the archive already put a file");
            if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
                refuse(name, "cannot be made (" + std::string(std::strerror(errno)) + ")");
        }
    }

    void addBytes(const std::string& name, uint64_t count)
    {
        m_totalBytes += count;
        if (m_totalBytes > m_limits.maxTotalBytes)
            refuse(name, "takes the archive past " + std::to_string(m_limits.maxTotalBytes) + " unpacked bytes");
    }

    /// Opens the file for writing, never following a link at its place.
    int openTarget(const std::string& name, const std::vector<std::string>& components)
    {
        if (components.size() > 1) makeFolders(name, {components.begin(), components.end() - 1});
        const fs::path target = under(m_root, components);
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) refuse(name, "cannot be written (" + std::string(std::strerror(errno)) + ")");
        return fd;
    }

    void writeAll(int fd, const std::string& name, const char* data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::write(fd, data, size);
            if (n < 0) {
                if (errno == EINTR) continue;
                const std::string reason = std::strerror(errno);
                ::close(fd);
                refuse(name, "cannot be written (" + reason + ")");
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
    }

    void writeFile(archive* reader, const std::string& name, const std::vector<std::string>& components)
    {
        const int fd = openTarget(name, components);
        uint64_t written = 0;
        std::array<char, 64 * 1024> buffer{};
        for (;;) {
            const la_ssize_t n = archive_read_data(reader, buffer.data(), buffer.size());
            if (n == 0) break;
            if (n < 0) {
                const std::string reason = libraryReason(reader);
                ::close(fd);
                refuse(name, "is damaged (" + reason + ")");
            }
            try {
                addBytes(name, static_cast<uint64_t>(n));
            } catch (...) {
                ::close(fd);
                throw;
            }
            writeAll(fd, name, buffer.data(), static_cast<size_t>(n));
            written += static_cast<uint64_t>(n);
        }
        if (::close(fd) != 0) refuse(name, "cannot be written (" + std::string(std::strerror(errno)) + ")");
        m_fileSizes[joined(components)] = written;
    }

    struct PendingLink {
        std::string name;
        std::vector<std::string> components;
        std::string target;
    };

    /// A link is made only when its target, read as plain path text from the link's folder,
    /// stays inside the destination and passes through no other link of the archive: then
    /// what the text says is where the link leads, whatever order the links are made in. It
    /// must lead to a file of the archive, whose size counts again towards the byte cap: a
    /// copy of the pack turns each link into that file, so links to folders or to links
    /// (which multiply what a copy makes) are refused.
    void makeLinks()
    {
        std::vector<std::string> targets;
        for (const PendingLink& link : m_links) targets.push_back(resolvedTarget(link));
        for (size_t i = 0; i < m_links.size(); ++i) {
            const PendingLink& link = m_links[i];
            const auto file = m_fileSizes.find(targets[i]);
            if (file != m_fileSizes.end()) {
                addBytes(link.name, file->second);
                continue;
            }
            if (m_linkPaths.count(targets[i])) refuse(link.name, "is a link to another link");
            std::error_code ec;
            if (fs::is_directory(fs::symlink_status(under(m_root, splitJoined(targets[i])), ec)))
                refuse(link.name, "is a link to a folder");
            refuse(link.name, "is a link to nothing in the archive");
        }
        for (const PendingLink& link : m_links) {
            if (link.components.size() > 1)
                makeFolders(link.name, {link.components.begin(), link.components.end() - 1});
            std::error_code ec;
            fs::create_symlink(link.target, under(m_root, link.components), ec);
            if (ec) refuse(link.name, "cannot be made (" + ec.message() + ")");
        }
    }

    static std::vector<std::string> splitJoined(const std::string& path)
    {
        std::vector<std::string> components;
        size_t start = 0;
        while (start < path.size()) {
            const size_t slash = std::min(path.find('/', start), path.size());
            components.push_back(path.substr(start, slash - start));
            start = slash + 1;
        }
        return components;
    }

    /// The archive path the link leads to, joined with "/"; refuses a link that leaves the
    /// destination or passes through another link.
    std::string resolvedTarget(const PendingLink& link) const
    {
        if (link.target.empty()) refuse(link.name, "is a link without a target");
        if (link.target.front() == '/') refuse(link.name, "is a link that leaves the archive's folder");
        std::vector<std::string> resolved(link.components.begin(), link.components.end() - 1);
        size_t start = 0;
        const std::string& t = link.target;
        while (start <= t.size()) {
            const size_t slash = std::min(t.find('/', start), t.size());
            const std::string piece = t.substr(start, slash - start);
            const bool last = slash == t.size();
            start = slash + 1;
            if (piece.empty() || piece == ".") continue;
            if (piece == "..") {
                if (resolved.empty()) refuse(link.name, "is a link that leaves the archive's folder");
                resolved.pop_back();
                continue;
            }
            resolved.push_back(piece);
            if (!last && m_linkPaths.count(joined(resolved)))
                refuse(link.name, "is a link that leads through another link");
        }
        for (size_t i = 1; i < link.components.size(); ++i) {
            if (m_linkPaths.count(joined({link.components.begin(), link.components.begin() + static_cast<long>(i)})))
                refuse(link.name, "would be written through a link");
        }
        return joined(resolved);
    }

    fs::path m_archive;
    Limits m_limits;
    const Progress& m_progress;
    fs::path m_root;
    uint64_t m_totalBytes = 0;
    std::vector<PendingLink> m_links;
    std::set<std::string> m_linkPaths;
    std::set<std::string> m_named;                ///< every file and link path met so far
    std::map<std::string, uint64_t> m_fileSizes;  ///< every file written, by path
};

/// Every visible file and folder below `folder`, as relative paths in byte order.
std::vector<fs::path> packEntries(const fs::path& folder)
{
    std::vector<fs::path> entries;
    const FolderListing::WalkResult walk = FolderListing::walk(folder, {}, [&](const FolderListing::WalkedEntry& walked) {
        // Links are left out, a link to a file too: an archive holds copies, never links.
        std::error_code ec;
        const auto status = fs::symlink_status(walked.entry.path, ec);
        if (!ec && (fs::is_directory(status) || fs::is_regular_file(status)))
            entries.push_back(walked.entry.path.lexically_relative(folder));
    });
    // A folder left out would make an archive that silently lacks part of the pack.
    if (walk.error)
        throw ZipError(folder, "The folder " + quoted(folder.string()) + " cannot be read: " + walk.error.message() + ".");
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.generic_string() < b.generic_string(); });
    return entries;
}

}  // namespace

void extract(const fs::path& archive, const fs::path& destination, const Limits& limits, const Progress& progress)
{
    const Utf8NamesOnThisThread utf8;
    Extractor(archive, destination, limits, progress).run();
}

std::optional<std::vector<std::string>> entryNames(const fs::path& archive, uint64_t maxEntries)
{
    const Utf8NamesOnThisThread utf8;
    std::unique_ptr<struct archive, ReadCloser> reader(archive_read_new());
    if (!reader) return std::nullopt;
    archive_read_support_format_zip(reader.get());
    archive_read_set_options(reader.get(), "zip:hdrcharset=UTF-8");
    if (archive_read_open_filename(reader.get(), archive.c_str(), 64 * 1024) != ARCHIVE_OK) return std::nullopt;
    std::vector<std::string> names;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        if (status < ARCHIVE_WARN || names.size() >= maxEntries) return std::nullopt;
        const char* name = entryName(entry);
        names.emplace_back(name ? name : "");
        // Only the names are wanted: skip the data without decompressing it.
        if (archive_read_data_skip(reader.get()) < ARCHIVE_WARN) return std::nullopt;
    }
    return names;
}

void write(const fs::path& folder, const fs::path& archivePath)
{
    const Utf8NamesOnThisThread utf8;
    const std::vector<fs::path> entries = packEntries(folder);
    const fs::path temporary = archivePath.string() + ".partial";
    auto fail = [&](const std::string& reason) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw ZipError(archivePath, "The archive " + quoted(archiveName(archivePath)) + " could not be written: " + reason + ".");
    };

    {
        std::unique_ptr<archive, WriteCloser> writer(archive_write_new());
        if (!writer) fail(withoutLibarchive());
        archive_write_set_format_zip(writer.get());
        archive_write_zip_set_compression_deflate(writer.get());
        archive_write_set_options(writer.get(), "zip:hdrcharset=UTF-8");
        if (archive_write_open_filename(writer.get(), temporary.c_str()) != ARCHIVE_OK) fail(libraryReason(writer.get()));

        // A fixed time stamp keeps the archive the same from one build to the next.
        constexpr time_t kStamp = 1704067200;  // 2024-01-01 00:00:00 UTC
        std::vector<char> buffer(64 * 1024);
        for (const fs::path& relative : entries) {
            const fs::path full = folder / relative;
            std::error_code ec;
            const bool isFolder = fs::is_directory(fs::symlink_status(full, ec));
            std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
            archive_entry_set_pathname_utf8(entry.get(), relative.generic_string().c_str());
            archive_entry_set_filetype(entry.get(), isFolder ? AE_IFDIR : AE_IFREG);
            archive_entry_set_perm(entry.get(), isFolder ? 0755 : 0644);
            archive_entry_set_mtime(entry.get(), kStamp, 0);
            const uint64_t size = isFolder ? 0 : fs::file_size(full, ec);
            if (ec) fail("cannot read " + quoted(relative.generic_string()));
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
            if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK) fail(libraryReason(writer.get()));
            if (isFolder) continue;
            const int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) fail("cannot read " + quoted(relative.generic_string()));
            for (;;) {
                const ssize_t n = ::read(fd, buffer.data(), buffer.size());
                if (n == 0) break;
                if (n < 0) {
                    if (errno == EINTR) continue;
                    ::close(fd);
                    fail("cannot read " + quoted(relative.generic_string()));
                }
                if (archive_write_data(writer.get(), buffer.data(), static_cast<size_t>(n)) != n) {
                    ::close(fd);
                    fail(libraryReason(writer.get()));
                }
            }
            ::close(fd);
        }
        if (archive_write_close(writer.get()) != ARCHIVE_OK) fail(libraryReason(writer.get()));
    }
    std::error_code ec;
    fs::rename(temporary, archivePath, ec);
    if (ec) fail(ec.message());
}

}  // namespace selvy::ZipArchive
