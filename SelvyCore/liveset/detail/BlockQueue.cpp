#include "liveset/detail/BlockQueue.h"

#include "liveset/SetFileError.h"

#include <zlib.h>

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

std::string deflateBlocks(BlockQueue& queue, const std::string& source)
{
    std::optional<std::string> block = queue.pop();
    if (!block) return {};

    z_stream stream{};
    auto fail = [&](int code) {
        const std::string message = stream.msg ? stream.msg : "Unknown gzip error";
        const std::string kind = code == Z_STREAM_ERROR ? "stream" : code == Z_MEM_ERROR ? "memory" : code == Z_BUF_ERROR ? "buffer" : "other";
        deflateEnd(&stream);
        throw GzipError(kind, message, "\"" + source + "\" could not be compressed (" + kind + " error: " + message + ").");
    };
    if (const int rc = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY); rc != Z_OK) fail(rc);

    std::string out;
    out.resize(1 << 20);
    auto run = [&](const std::string* input, int flush) {
        stream.next_in = input ? reinterpret_cast<Bytef*>(const_cast<char*>(input->data())) : nullptr;
        stream.avail_in = input ? static_cast<uInt>(input->size()) : 0;
        while (true) {
            if (out.size() - stream.total_out < 16384) out.resize(out.size() * 2);
            stream.next_out = reinterpret_cast<Bytef*>(out.data() + stream.total_out);
            stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
            const int rc = ::deflate(&stream, flush);
            if (rc == Z_STREAM_END) return;
            if (rc != Z_OK && rc != Z_BUF_ERROR) fail(rc);
            if (flush != Z_FINISH && stream.avail_in == 0 && stream.avail_out > 0) return;
        }
    };
    while (block) {
        run(&*block, Z_NO_FLUSH);
        block = queue.pop();
    }
    run(nullptr, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace selvy::detail
