#include "liveset/detail/BlockQueue.h"

#include "liveset/SetFileError.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <future>
#include <thread>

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
constexpr unsigned char kGzipHeader[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};

struct DeflatedChunk {
    std::string bytes;
    uLong crc = 0;
    size_t length = 0;
};

[[noreturn]] void failDeflate(z_stream& stream, int code, const std::string& source)
{
    const std::string message = stream.msg ? stream.msg : "Unknown gzip error";
    const std::string kind = code == Z_STREAM_ERROR ? "stream" : code == Z_MEM_ERROR ? "memory" : code == Z_BUF_ERROR ? "buffer" : "other";
    deflateEnd(&stream);
    throw GzipError(kind, message, "\"" + source + "\" could not be compressed (" + kind + " error: " + message + ").");
}

/// Raw deflate of one chunk, primed with the text before it so that matches reach back
/// across the cut as they would in one stream. A chunk that is not the last ends on a byte
/// boundary (sync flush), so the chunks simply follow each other in the file.
DeflatedChunk deflateChunk(const std::string& input, const std::string& dictionary, bool last, const std::string& source)
{
    DeflatedChunk chunk;
    chunk.length = input.size();
    chunk.crc = crc32(0L, reinterpret_cast<const Bytef*>(input.data()), static_cast<uInt>(input.size()));
    z_stream stream{};
    if (const int rc = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY); rc != Z_OK)
        failDeflate(stream, rc, source);
    if (!dictionary.empty()) {
        const int rc = deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(dictionary.data()), static_cast<uInt>(dictionary.size()));
        if (rc != Z_OK) failDeflate(stream, rc, source);
    }
    chunk.bytes.resize(deflateBound(&stream, static_cast<uLong>(input.size())) + 16);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(chunk.bytes.data());
    stream.avail_out = static_cast<uInt>(chunk.bytes.size());
    const int rc = ::deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (last ? rc != Z_STREAM_END : (rc != Z_OK || stream.avail_in != 0)) failDeflate(stream, rc == Z_OK ? Z_BUF_ERROR : rc, source);
    chunk.bytes.resize(stream.total_out);
    deflateEnd(&stream);
    return chunk;
}

void appendLittleEndian(std::string& out, uLong value)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

std::string deflateBlocks(BlockQueue& queue, const std::string& source)
{
    // Compression is the slow half of writing a set (a built song with its guide racks holds
    // over 10 MB of XML), so the text is cut into chunks compressed side by side, as pigz
    // does. The result is one ordinary gzip stream at the default level.
    const size_t inFlight = std::max(2u, std::thread::hardware_concurrency());
    std::deque<std::future<DeflatedChunk>> jobs;
    std::string out;
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t total = 0;
    auto collect = [&] {
        DeflatedChunk chunk = jobs.front().get();
        jobs.pop_front();
        out += chunk.bytes;
        crc = crc32_combine(crc, chunk.crc, static_cast<z_off_t>(chunk.length));
        total += chunk.length;
    };

    std::string pending;
    std::string dictionary;
    bool any = false;
    auto launch = [&](std::string input, bool last) {
        std::string nextDictionary = input.size() >= kWindow ? input.substr(input.size() - kWindow) : dictionary + input;
        if (nextDictionary.size() > kWindow) nextDictionary.erase(0, nextDictionary.size() - kWindow);
        jobs.push_back(std::async(std::launch::async, [input = std::move(input), dictionary = dictionary, last, &source] {
            return deflateChunk(input, dictionary, last, source);
        }));
        dictionary = std::move(nextDictionary);
        while (jobs.size() > inFlight) collect();
    };

    out.append(reinterpret_cast<const char*>(kGzipHeader), sizeof kGzipHeader);
    while (std::optional<std::string> block = queue.pop()) {
        any = any || !block->empty();
        pending += *block;
        while (pending.size() > kChunkSize) {
            launch(pending.substr(0, kChunkSize), false);
            pending.erase(0, kChunkSize);
        }
    }
    if (!any) {
        while (!jobs.empty()) jobs.pop_front();
        return {};
    }
    launch(std::move(pending), true);
    while (!jobs.empty()) collect();
    appendLittleEndian(out, crc);
    appendLittleEndian(out, static_cast<uLong>(total & 0xffffffffu));
    return out;
}

}  // namespace selvy::detail
