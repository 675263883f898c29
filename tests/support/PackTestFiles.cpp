/*
 * Builds the inputs of pack tests through libarchive and libsndfile, reads back what came out, and
 * runs work that other threads hand over. MainQueue is a locked queue: its executor pushes from
 * any thread, and the test thread pops and runs the work inside runUntil, on which runFor rests.
 * Nothing posted runs unless the test thread calls one of those two.
 */
#include "support/PackTestFiles.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cmath>
#include <sndfile.h>
#include <stdexcept>

namespace selvy::test {

namespace fs = std::filesystem;

void writeRawZip(const fs::path& archivePath, const std::vector<ZipEntry>& entries)
{
    fs::create_directories(archivePath.parent_path());
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    archive_write_set_options(writer, "zip:hdrcharset=UTF-8");
    if (archive_write_open_filename(writer, archivePath.c_str()) != ARCHIVE_OK)
        throw std::runtime_error("cannot write test archive");
    for (const ZipEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, e.name.c_str());
        // A fixed time keeps the clock out of the archive's bytes.
        archive_entry_set_mtime(entry, 1704067200, 0);
        switch (e.kind) {
        case ZipEntry::Kind::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
            break;
        case ZipEntry::Kind::folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case ZipEntry::Kind::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink_utf8(entry, e.content.c_str());
            break;
        }
        archive_write_header(writer, entry);
        // A link's target already went out with its header, so just a file with bytes has data to
        // write.
        if (e.kind == ZipEntry::Kind::file && !e.content.empty())
            archive_write_data(writer, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

void writeTone(const fs::path& file, long frames, int channels)
{
    fs::create_directories(file.parent_path());
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = channels;
    if (ext == ".aif" || ext == ".aiff")
        info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    else if (ext == ".flac")
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    else
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!out) throw std::runtime_error("cannot write test tone " + file.string());
    std::vector<float> samples(static_cast<size_t>(frames * channels));
    // Samples are interleaved by frame: with 2 channels, frame 3 of channel 1 lands at index 3 * 2
    // + 1 = 7. Each channel gets the same tone at half of full scale.
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<size_t>(i * channels + c)] = static_cast<float>(0.5 * std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / 44100.0));
    sf_writef_float(out, samples.data(), frames);
    sf_close(out);
}

long audioFrames(const fs::path& file)
{
    // libsndfile wants a zeroed format when it opens a file for reading; sf_open then fills the
    // struct, which stays valid after sf_close.
    SF_INFO info{};
    SNDFILE* in = sf_open(file.c_str(), SFM_READ, &info);
    if (!in) return -1;
    sf_close(in);
    return static_cast<long>(info.frames);
}

std::vector<std::string> treeListing(const fs::path& folder)
{
    std::vector<std::string> out;
    std::error_code ec;
    // A missing folder sets ec and yields an empty list. Links are listed under their own names
    // and not followed.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        out.push_back(it->path().lexically_relative(folder).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace selvy::test

namespace selvy::test {

std::function<void(std::function<void()>)> MainQueue::executor()
{
    // The function keeps a pointer to this queue, so the queue must outlive every copy handed out.
    return [this](std::function<void()> work) {
        {
            std::lock_guard lock(m_mutex);
            m_work.push_back(std::move(work));
        }
        m_ready.notify_one();
    };
}

bool MainQueue::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        std::unique_lock lock(m_mutex);
        // done() is asked once more at the deadline, because another thread may have made it true
        // without posting work.
        if (!m_ready.wait_until(lock, deadline, [&] { return !m_work.empty(); })) return done();
        auto work = std::move(m_work.front());
        m_work.pop_front();
        // The lock is released first, so that work can post more work through the executor;
        // holding the mutex here would deadlock.
        lock.unlock();
        work();
    }
    return true;
}

bool MainQueue::waitForWork(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_ready.wait_for(lock, timeout, [&] { return !m_work.empty(); });
}

void MainQueue::runFor(std::chrono::milliseconds period)
{
    runUntil([] { return false; }, period);
}

}  // namespace selvy::test
