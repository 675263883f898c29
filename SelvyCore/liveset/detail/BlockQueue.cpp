#include "liveset/detail/BlockQueue.h"

#include "liveset/SetFileError.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

namespace selvy::detail {

namespace {
constexpr size_t kBlockSize = 64 * 1024;
}

void BlockQueue::append(std::string_view text)
{
    if (m_block.capacity() < kBlockSize) m_block.reserve(kBlockSize + 8192);
    m_block.append(text);
    if (m_block.size() >= kBlockSize) {
        handOver(std::move(m_block));
        m_block = std::string();
    }
}

void BlockQueue::close()
{
    if (!m_block.empty()) handOver(std::move(m_block));
    m_block = std::string();
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_ready.notify_one();
}

void BlockQueue::handOver(std::string block)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_abandoned) return;
        m_queue.push_back(std::move(block));
    }
    m_ready.notify_one();
}

std::optional<std::string> BlockQueue::pop()
{
    std::unique_lock lock(m_mutex);
    m_ready.wait(lock, [&] { return !m_queue.empty() || m_closed; });
    if (m_queue.empty()) return std::nullopt;
    std::string block = std::move(m_queue.front());
    m_queue.pop_front();
    return block;
}

void BlockQueue::abandon()
{
    std::lock_guard lock(m_mutex);
    m_abandoned = true;
    m_queue.clear();
}

namespace {

constexpr size_t kChunkSize = 256 * 1024;   // XML per compression job
constexpr size_t kWindow = 32 * 1024;        // how far back deflate matches can reach
constexpr size_t kMostWorkers = 16;
constexpr unsigned char kGzipHeader[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};

[[noreturn]] void failDeflate(int code, const char* zlibMessage, const std::string& source)
{
    const std::string message = zlibMessage ? zlibMessage : "Unknown gzip error";
    const std::string kind = code == Z_STREAM_ERROR ? "stream" : code == Z_MEM_ERROR ? "memory" : code == Z_BUF_ERROR ? "buffer" : "other";
    throw GzipError(kind, message, "\"" + source + "\" could not be compressed (" + kind + " error: " + message + ").");
}

/// One raw deflate stream kept for the life of a worker: `deflateReset` clears its state
/// exactly as a fresh stream starts, without giving back and faulting in its ~400 KiB of tables.
class Deflater {
public:
    explicit Deflater(const std::string& source) : m_source(source)
    {
        if (const int rc = deflateInit2(&m_stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY); rc != Z_OK)
            failDeflate(rc, m_stream.msg, m_source);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() { deflateEnd(&m_stream); }

    /// Raw deflate of `input`, primed with `dictionary` (the text before it) so that matches
    /// reach back across the cut as they would in one stream. A chunk that is not the last
    /// ends on a byte boundary (sync flush), so the chunks simply follow each other in the file.
    std::string deflate(std::string_view input, std::string_view dictionary, bool last)
    {
        if (const int rc = deflateReset(&m_stream); rc != Z_OK) fail(rc);
        if (!dictionary.empty()) {
            const int rc = deflateSetDictionary(&m_stream, reinterpret_cast<const Bytef*>(dictionary.data()), static_cast<uInt>(dictionary.size()));
            if (rc != Z_OK) fail(rc);
        }
        const size_t bound = deflateBound(&m_stream, static_cast<uLong>(input.size())) + 16;
        if (m_buffer.size() < bound) m_buffer.resize(bound);
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        m_stream.avail_in = static_cast<uInt>(input.size());
        m_stream.next_out = reinterpret_cast<Bytef*>(m_buffer.data());
        m_stream.avail_out = static_cast<uInt>(m_buffer.size());
        const int rc = ::deflate(&m_stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        if (last ? rc != Z_STREAM_END : (rc != Z_OK || m_stream.avail_in != 0)) fail(rc == Z_OK ? Z_BUF_ERROR : rc);
        return std::string(m_buffer.data(), m_buffer.size() - m_stream.avail_out);
    }

private:
    [[noreturn]] void fail(int code) { failDeflate(code, m_stream.msg, m_source); }

    const std::string& m_source;
    z_stream m_stream{};
    std::vector<char> m_buffer;
};

/// One chunk of text on its way through the workers. The text before it (its dictionary)
/// is the end of the previous chunk, which the job keeps alive.
struct ChunkJob {
    std::shared_ptr<std::string> input;     ///< only read once submitted
    std::shared_ptr<std::string> previous;  ///< only read
    bool last = false;
    // Filled by the worker:
    bool done = false;
    std::string bytes;
    uLong crc = 0;
    std::exception_ptr error;
};

/// A fixed set of workers, started as the text grows (a small set starts one), each with one
/// deflate stream. Chunks are handed out in order and collected in order.
class DeflateWorkers {
public:
    DeflateWorkers(const std::string& source, size_t most) : m_source(source), m_most(most) {}
    DeflateWorkers(const DeflateWorkers&) = delete;
    DeflateWorkers& operator=(const DeflateWorkers&) = delete;
    ~DeflateWorkers()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_waiting.clear();  // after a failure nobody collects what is left
        }
        m_work.notify_all();
        for (std::thread& worker : m_workers) worker.join();
    }

    void submit(std::shared_ptr<ChunkJob> job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_waiting.push_back(job);
            m_inFlight.push_back(std::move(job));
        }
        if (m_workers.size() < m_most && m_workers.size() < m_inFlight.size()) m_workers.emplace_back([this] { run(); });
        m_work.notify_one();
    }

    size_t inFlight() const { return m_inFlight.size(); }

    /// Waits for the oldest chunk; rethrows its failure.
    std::shared_ptr<ChunkJob> collect()
    {
        std::shared_ptr<ChunkJob> job;
        {
            std::unique_lock lock(m_mutex);
            m_finished.wait(lock, [&] { return m_inFlight.front()->done; });
            job = std::move(m_inFlight.front());
            m_inFlight.pop_front();
        }
        if (job->error) std::rethrow_exception(job->error);
        return job;
    }

private:
    void run()
    {
        std::optional<Deflater> deflater;
        std::unique_lock lock(m_mutex);
        while (true) {
            m_work.wait(lock, [&] { return m_stopping || !m_waiting.empty(); });
            if (m_waiting.empty()) return;
            std::shared_ptr<ChunkJob> job = std::move(m_waiting.front());
            m_waiting.pop_front();
            lock.unlock();
            try {
                if (!deflater) deflater.emplace(m_source);
                const std::string& input = *job->input;
                const std::string_view before = job->previous ? std::string_view(*job->previous) : std::string_view();
                job->bytes = deflater->deflate(input, before.substr(before.size() - std::min(before.size(), kWindow)), job->last);
                job->crc = crc32(0L, reinterpret_cast<const Bytef*>(input.data()), static_cast<uInt>(input.size()));
            } catch (...) {
                job->error = std::current_exception();
            }
            lock.lock();
            job->done = true;
            m_finished.notify_all();
        }
    }

    const std::string& m_source;
    const size_t m_most;
    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_finished;
    std::deque<std::shared_ptr<ChunkJob>> m_waiting;
    std::deque<std::shared_ptr<ChunkJob>> m_inFlight;
    bool m_stopping = false;
};

void appendLittleEndian(std::string& out, uLong value)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

std::string deflateBlocks(BlockQueue& queue, const std::string& source)
{
    // Compression is the slow half of writing a set (a built song with its guide racks holds
    // over 10 MB of XML), so the text is cut into chunks compressed side by side, as pigz
    // does. The result is one ordinary gzip stream at the default level, the same bytes
    // whatever the number of workers.
    const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMostWorkers);
    DeflateWorkers pool(source, workers);
    const size_t mostInFlight = 2 * workers;
    std::string out;
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t total = 0;
    // Chunks of text pass through a few buffers that are used again: fresh memory costs a page
    // fault per page, and a large set is thousands of pages.
    std::vector<std::string> spare;
    auto freshChunk = [&] {
        std::string chunk;
        if (!spare.empty()) {
            chunk = std::move(spare.back());
            spare.pop_back();
            chunk.clear();
        }
        chunk.reserve(kChunkSize);
        return chunk;
    };
    auto collect = [&] {
        std::shared_ptr<ChunkJob> job = pool.collect();
        out += job->bytes;
        crc = crc32_combine(crc, job->crc, static_cast<z_off_t>(job->input->size()));
        total += job->input->size();
        // The chunk before this one served only as this one's dictionary; nothing reads it now.
        if (job->previous && job->previous.use_count() == 1) spare.push_back(std::move(*job->previous));
    };

    std::shared_ptr<std::string> previous;
    auto submit = [&](std::string input, bool last) {
        auto job = std::make_shared<ChunkJob>();
        job->input = std::make_shared<std::string>(std::move(input));
        job->previous = std::move(previous);
        job->last = last;
        previous = job->input;
        pool.submit(std::move(job));
        while (pool.inFlight() > mostInFlight) collect();
    };

    out.append(reinterpret_cast<const char*>(kGzipHeader), sizeof kGzipHeader);
    std::string pending = freshChunk();
    bool any = false;
    while (std::optional<std::string> block = queue.pop()) {
        any = any || !block->empty();
        std::string_view rest = *block;
        // A chunk is cut only once more text follows it, so the last chunk is never empty.
        while (pending.size() + rest.size() > kChunkSize) {
            const size_t take = kChunkSize - pending.size();
            pending.append(rest.substr(0, take));
            rest.remove_prefix(take);
            submit(std::move(pending), false);
            pending = freshChunk();
        }
        pending.append(rest);
    }
    if (!any) return {};
    submit(std::move(pending), true);
    while (pool.inFlight() > 0) collect();
    appendLittleEndian(out, crc);
    appendLittleEndian(out, static_cast<uLong>(total & 0xffffffffu));
    return out;
}

}  // namespace selvy::detail
