#pragma once

// A stand-in for the script inside Live: a UDP socket on 127.0.0.1 that decodes each request,
// records it and answers from a script the test gives, optionally from a stranger's socket.

#include "link/OSCClient.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace selvy::test {

/// Who sends a scripted reply datagram.
enum class ReplySender { companion, otherPort, otherAddress };

/// One datagram the fake sends back for a request.
struct FakeReply {
    std::vector<uint8_t> bytes;
    ReplySender sender = ReplySender::companion;

    static FakeReply text(std::string text, ReplySender sender = ReplySender::companion);
    static FakeReply message(const link::OSCClient::Message& message, ReplySender sender = ReplySender::companion);
};

/// A request as the fake received it.
struct ReceivedRequest {
    std::string address;
    std::optional<std::string> payload;  ///< the first string argument
    size_t argumentCount = 0;
    link::OSCClient::Message message;  ///< the whole decoded request
};

class FakeCompanion {
public:
    /// Answers each request with the datagrams the script returns, in order (none: silence).
    using Script = std::function<std::vector<FakeReply>(const ReceivedRequest&)>;

    explicit FakeCompanion(Script script);
    ~FakeCompanion();
    FakeCompanion(const FakeCompanion&) = delete;
    FakeCompanion& operator=(const FakeCompanion&) = delete;

    uint16_t port() const { return m_port; }
    /// Every request received so far, in order.
    std::vector<ReceivedRequest> received() const;
    /// A client of this fake waiting `timeout` seconds for each reply. By default as long as a
    /// busy machine may take to let the fake answer: a test of silence gives its own time-out.
    link::OSCClient client(double timeout = 20.0) const { return link::OSCClient("127.0.0.1", m_port, timeout); }

private:
    void serve(std::stop_token stop);

    Script m_script;
    int m_socket = -1;
    int m_otherPortSocket = -1;
    int m_otherAddressSocket = -1;
    uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<ReceivedRequest> m_received;
    std::jthread m_thread;
};

/// The bytes of a reply message holding one string argument.
std::vector<uint8_t> replyBytes(const std::string& text);

}  // namespace selvy::test
