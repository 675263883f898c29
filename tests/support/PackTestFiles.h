#pragma once

#include <filesystem>
#include <string>
#include <vector>

/// Small files for the guide and click pack tests: raw zip archives (hostile ones included)
/// and short audio files.
namespace selvy::test {

/// One entry of a raw zip archive, written exactly as given (no checks of any kind).
struct ZipEntry {
    enum class Kind { file, folder, symlink };
    std::string name;
    std::string content;  // file bytes, or the link's target
    Kind kind = Kind::file;
};

/// Writes the entries, in order, as a zip archive.
void writeRawZip(const std::filesystem::path& archive, const std::vector<ZipEntry>& entries);

/// Writes a mono 44.1 kHz 16-bit file of `frames` frames of a 440 Hz tone; the container
/// follows the extension (wav, aif, aiff, flac). Folders are created.
void writeTone(const std::filesystem::path& file, long frames = 4410, int channels = 1);

/// The file's length in frames, or -1 when it is not audio that libsndfile opens.
long audioFrames(const std::filesystem::path& file);

/// Every file and folder below `folder`, relative and in generic form, sorted.
std::vector<std::string> treeListing(const std::filesystem::path& folder);

}  // namespace selvy::test

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace selvy::test {

/// Stands in for the app's main thread: work handed to `executor()` from any thread waits
/// here until the test thread runs it.
class MainQueue {
public:
    std::function<void(std::function<void()>)> executor();
    /// Runs posted work, as it comes, until `done()` holds or `timeout` passes; true when done.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    /// Runs posted work for the whole of `period`.
    void runFor(std::chrono::milliseconds period);
    /// Waits up to `timeout` for work to be posted, running none of it; true when some is.
    bool waitForWork(std::chrono::milliseconds timeout);

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_work;
};

}  // namespace selvy::test
