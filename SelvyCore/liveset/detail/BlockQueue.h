#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace selvy::detail {

/// Text handed from a producer thread to a consumer in blocks, so that producing a set's
/// XML and compressing it overlap. The producer appends and closes; the consumer pops until
/// nothing is left.
class BlockQueue {
public:
    /// Producer: adds text; a filled block is handed over.
    void append(std::string_view text);
    /// Producer: hands over what is left and marks the end.
    void close();
    /// Consumer: the next block, waiting for it; absent once the queue is closed and empty.
    std::optional<std::string> pop();
    /// Consumer: stops taking blocks; later appends are dropped.
    void abandon();

private:
    void handOver(std::string block);

    std::string m_block;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::string> m_queue;
    bool m_closed = false;
    bool m_abandoned = false;
};

/// Deflates every block of the queue into one gzip stream at the default level, cut into
/// chunks of 256 KiB compressed by a fixed set of workers sized to the cores (each chunk
/// primed with the 32 KiB before it).
/// The output depends only on the text. Empty input gives empty output. Throws `GzipError`
/// naming `source`.
std::string deflateBlocks(BlockQueue& queue, const std::string& source);

}  // namespace selvy::detail
