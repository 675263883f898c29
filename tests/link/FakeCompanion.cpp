/*
 * Runs a scripted UDP peer on loopback for tests of the link client. The constructor binds three
 * sockets and then starts a thread that receives on the first, decodes and records each request,
 * asks the script for replies and sends them from the socket each reply names. The test thread and
 * the serving thread share the list of received requests, which a mutex guards. Destruction stops
 * and joins the thread before the sockets are closed.
 */
#include "link/FakeCompanion.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace selvy::test {

namespace {

// Port 0 lets the system pick a free port, which portOf then reads back. The caller owns the
// returned descriptor; on a failed bind it is closed here before the throw, since nobody else
// would hold it.
int boundSocket(const char* address, uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("no socket for the fake companion");
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &local.sin_addr);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        throw std::runtime_error(std::string("the fake companion cannot bind ") + address);
    }
    return fd;
}

uint16_t portOf(int fd)
{
    sockaddr_in local{};
    socklen_t size = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
    return ntohs(local.sin_port);
}

}  // namespace

FakeReply FakeReply::text(std::string text, ReplySender sender) { return FakeReply{replyBytes(text), sender}; }

FakeReply FakeReply::message(const link::OSCClient::Message& message, ReplySender sender)
{
    return FakeReply{message.encode(), sender};
}

std::vector<uint8_t> replyBytes(const std::string& text)
{
    return link::OSCClient::Message{"/selvy/reply", {text}}.encode();
}

FakeCompanion::FakeCompanion(Script script) : m_script(std::move(script))
{
    m_socket = boundSocket("127.0.0.1", 0);
    m_port = portOf(m_socket);
    m_otherPortSocket = boundSocket("127.0.0.1", 0);
    // The same port on another loopback address: only the address differs from the companion's.
    m_otherAddressSocket = boundSocket("127.0.0.2", m_port);
    // The thread starts last because serve uses the sockets and the script as soon as it runs.
    m_thread = std::jthread([this](std::stop_token stop) { serve(stop); });
}

FakeCompanion::~FakeCompanion()
{
    m_thread.request_stop();
    // The join must come before the sockets are closed, or serve could poll a closed descriptor or
    // one the system has since reused.
    if (m_thread.joinable()) m_thread.join();
    for (int fd : {m_socket, m_otherPortSocket, m_otherAddressSocket}) ::close(fd);
}

std::vector<ReceivedRequest> FakeCompanion::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

void FakeCompanion::serve(std::stop_token stop)
{
    // Large enough for the biggest UDP datagram, so no request is cut short.
    std::vector<uint8_t> buffer(65536);
    while (!stop.stop_requested()) {
        pollfd waiting{.fd = m_socket, .events = POLLIN, .revents = 0};
        // Waking every 20 ms lets the loop notice a stop request even when no datagram arrives.
        if (::poll(&waiting, 1, 20) <= 0) continue;
        sockaddr_in client{};
        socklen_t size = sizeof client;
        const ssize_t n = ::recvfrom(m_socket, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&client), &size);
        if (n <= 0) continue;
        const auto message = link::OSCClient::Message::decode(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)));
        if (!message) continue;
        ReceivedRequest request{message->address, std::nullopt, message->args.size(), *message};
        for (const auto& arg : message->args)
            if (const auto* text = std::get_if<std::string>(&arg)) {
                request.payload = *text;
                break;
            }
        {
            // The request is recorded before any reply leaves, so a client that has its answer
            // will find the request in received(). The lock ends before the script runs, so a
            // script may call received() without a deadlock.
            std::lock_guard lock(m_mutex);
            m_received.push_back(request);
        }
        for (const FakeReply& reply : m_script(request)) {
            // The sending socket fixes the source address and port the client sees, which is how a
            // stranger's reply is imitated.
            const int from = reply.sender == ReplySender::companion   ? m_socket
                             : reply.sender == ReplySender::otherPort ? m_otherPortSocket
                                                                      : m_otherAddressSocket;
            ::sendto(from, reply.bytes.data(), reply.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&client), size);
        }
    }
}

}  // namespace selvy::test
