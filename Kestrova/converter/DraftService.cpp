#include "converter/DraftService.h"

#include "foundation/AtomicFile.h"
#include "foundation/Fnv1a.h"
#include "foundation/Limits.h"
#include "common/AppFolders.h"
#include "converter/JobListService.h"
#include "common/OffMainThread.h"

#include <QThreadPool>

#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

std::string storeKeyText(std::string text)
{
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

fs::path draftFolder(const fs::path& path)
{
    fs::path normal = path.lexically_normal();
    if (!normal.has_filename() && normal.has_parent_path()) normal = normal.parent_path();
    return normal;
}

bool sameDraftFolder(const fs::path& a, const fs::path& b) { return draftFolder(a) == draftFolder(b); }

/// Whether `path` is `folder` or lies below it, by its normalised text.
bool liesInside(const fs::path& path, const fs::path& folder)
{
    const fs::path relative = draftFolder(path).lexically_relative(draftFolder(folder));
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

DraftService::DraftService(JobListService& jobs, QThreadPool& fileWork, QObject* parent)
    : QObject(parent), m_jobs(jobs), m_fileWork(fileWork)
{
    // The drafts of a removed song go on the file queue: a slow or network disk never stalls
    // the window.
    connect(&m_jobs, &JobListService::jobRemoved, this,
            [this](const ConvertJob& job) { detail::startHandedOver(m_fileWork, [folder = job.sourceFolder] { removeDraftFiles(folder); }); });
}

DraftService::~DraftService() = default;

fs::path DraftService::draftStoreURL(const fs::path& sourceFolder)
{
    const uint64_t hash = selvy::fnv1a64(storeKeyText(sourceFolder.string()));
    char digits[17] = {};
    const auto result = std::to_chars(digits, digits + 16, hash, 16);
    return AppFolders::applicationSupport() / "Drafts" / (std::string(digits, result.ptr) + ".json");
}

void DraftService::saveDraft(const selvy::Uuid& id)
{
    const ConvertJob* found = m_jobs.job(id);
    if (!found || found->loadedFromLibrary || found->status == ConvertJob::Status::done) return;
    // Encoded and written on the file queue, in order with the list's other file work (the
    // encoding asks the file system whether each path is a folder); the "edited" mark follows
    // once it is written, unless the draft was saved again or deleted since.
    const uint64_t ticket = ++m_tickets[id];
    runOffMainThread(
        this, m_fileWork,
        [draft = *found] {
            std::string bytes;
            try {
                bytes = draft.draftBytes();
            } catch (const std::exception&) {
                return false;
            }
            return writeDraftFiles(draft.sourceFolder, bytes);
        },
        [this, id, ticket](bool written) {
            if (written && m_tickets[id] == ticket) m_jobs.markEdited(id);
        });
}

bool DraftService::writeDraftFiles(const fs::path& sourceFolder, const std::string& bytes)
{
    try {
        selvy::writeFileAtomically(sourceFolder / ".kestrova-draft.json", bytes);
    } catch (const std::exception&) {
        const fs::path store = draftStoreURL(sourceFolder);
        std::error_code error;
        fs::create_directories(store.parent_path(), error);
        try {
            selvy::writeFileAtomically(store, bytes);
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

void DraftService::removeDraftFiles(const fs::path& sourceFolder)
{
    std::error_code error;
    fs::remove(sourceFolder / ".kestrova-draft.json", error);
    fs::remove(draftStoreURL(sourceFolder), error);
}

void DraftService::deleteDraft(const ConvertJob& job)
{
    // After any save of it still queued, so the draft is gone whatever was queued first.
    ++m_tickets[job.id];
    detail::startHandedOver(m_fileWork, [folder = job.sourceFolder] { removeDraftFiles(folder); });
    m_jobs.unmarkEdited(job.id, true);
}

std::optional<ConvertJob> DraftService::readDraft(const fs::path& sourceFolder)
{
    const auto readWhole = [](const fs::path& file) -> std::optional<std::string> {
        // A draft larger than any song's edits is no draft of this song.
        std::error_code error;
        if (fs::file_size(file, error) > selvy::Limits::maxJobDraftBytes || error) return std::nullopt;
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        std::stringstream bytes;
        bytes << in.rdbuf();
        if (in.bad()) return std::nullopt;
        return bytes.str();
    };
    std::error_code error;
    std::optional<std::string> bytes;
    if (fs::is_regular_file(sourceFolder / ".kestrova-draft.json", error)) bytes = readWhole(sourceFolder / ".kestrova-draft.json");
    if (!bytes && fs::is_regular_file(draftStoreURL(sourceFolder), error)) bytes = readWhole(draftStoreURL(sourceFolder));
    if (!bytes) return std::nullopt;
    return ConvertJob::decodeDraft(*bytes);
}

std::optional<ConvertJob> DraftService::resumableDraft(const fs::path& songFolder, const fs::path& setFile)
{
    std::optional<ConvertJob> draft = readDraft(songFolder);
    if (!draft) return std::nullopt;
    if (!sameDraftFolder(draft->sourceFolder, songFolder) || !sameDraftFolder(draft->alsURL, setFile)) return std::nullopt;
    // A folder the build copies into the song is taken from a draft only inside the song's own
    // folder: a draft that came with a download would otherwise pick any folder of the disk to
    // be copied into the library. The rest of the draft (the musician's edits) is resumed.
    if (draft->copyFolder && !liesInside(*draft->copyFolder, songFolder)) draft->copyFolder.reset();
    return draft;
}

}  // namespace kestrova
