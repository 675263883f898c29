#include "link/OSCClient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace selvy::link {

namespace {

/// Closes the round trip's socket on every path out.
class DatagramSocket {
public:
    DatagramSocket() : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~DatagramSocket()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    DatagramSocket(const DatagramSocket&) = delete;
    DatagramSocket& operator=(const DatagramSocket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

std::optional<sockaddr_in> peerAddress(const std::string& host, uint16_t port)
{
    // A host text that does not read whole is refused: sending to the all-zero address
    // would reach whatever listens on this machine instead of the companion.
    if (host.find('\0') != std::string::npos) return std::nullopt;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &peer.sin_addr) != 1) return std::nullopt;
    return peer;
}

/// The receive window in milliseconds: a fraction of a second is honoured (the socket
/// layer's whole-second time-out would turn it into no time-out at all), and a time-out that
/// is not a finite positive number gives no window, so nothing is sent.
std::optional<std::chrono::milliseconds> receiveWindow(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0) return std::nullopt;
    // About 24 days: the most poll() can wait in one call, and far beyond any sensible reply.
    constexpr double longestMs = 2'000'000'000.0;
    const double ms = std::min(std::ceil(seconds * 1000.0), longestMs);
    return std::chrono::milliseconds(static_cast<int64_t>(std::max(ms, 1.0)));
}

/// A datagram from the companion's host, from whichever of its ports it answers.
bool fromPeerHost(const sockaddr_in& from, const sockaddr_in& peer)
{
    return from.sin_family == AF_INET && from.sin_addr.s_addr == peer.sin_addr.s_addr;
}

}  // namespace

OSCClient::OSCClient(std::string host, uint16_t port, double timeout)
    : m_host(std::move(host)), m_port(port), m_timeout(timeout)
{
}

bool OSCClient::isIPv4Address(std::string_view text) { return peerAddress(std::string(text), 0).has_value(); }

std::optional<OSCClient::Deadline> OSCClient::deadlineFromNow() const
{
    const std::optional<std::chrono::milliseconds> window = receiveWindow(m_timeout);
    if (!window) return std::nullopt;
    return std::chrono::steady_clock::now() + *window;
}

std::optional<OSCClient::Message> OSCClient::transportUntil(const Message& message, Deadline deadline, Silence& silence) const
{
    silence = Silence::unusable;
    const std::optional<sockaddr_in> peer = peerAddress(m_host, m_port);
    if (!peer) return std::nullopt;

    DatagramSocket socket;
    if (socket.fd() < 0) return std::nullopt;
    // The socket stays unconnected: a companion may answer from another port of its host than
    // the one it was asked on, and a connected socket would drop that reply. Its host's word
    // that nothing listens on the port still comes back as an error on this socket.
    const int reportErrors = 1;
    ::setsockopt(socket.fd(), IPPROTO_IP, IP_RECVERR, &reportErrors, sizeof reportErrors);
    const std::vector<uint8_t> bytes = message.encode();
    if (::sendto(socket.fd(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&*peer), sizeof *peer) < 0) {
        if (errno == ECONNREFUSED) silence = Silence::refused;
        return std::nullopt;
    }

    silence = Silence::timedOut;
    std::vector<uint8_t> buffer(65536, 0);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd waiting{.fd = socket.fd(), .events = POLLIN, .revents = 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            silence = Silence::unusable;
            return std::nullopt;
        }
        if (ready == 0) return std::nullopt;
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t received = ::recvfrom(socket.fd(), buffer.data(), buffer.size(), MSG_DONTWAIT,
                                            reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (received < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            // The peer's host answered that nothing listens on the port (or another error).
            silence = errno == ECONNREFUSED ? Silence::refused : Silence::unusable;
            return std::nullopt;
        }
        // Only the host that was asked answers; any other is ignored.
        if (fromSize < sizeof from || !fromPeerHost(from, *peer)) continue;
        silence = Silence::unreadable;
        if (received == 0) return std::nullopt;
        return Message::decode(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(received)));
    }
}

std::optional<std::string> OSCClient::exchange(std::string_view path, const std::optional<std::string>& text) const
{
    return exchangeOutcome(path, text).reply;
}

OSCClient::Outcome OSCClient::exchangeOutcome(std::string_view path, const std::optional<std::string>& text) const
{
    const std::optional<Deadline> deadline = deadlineFromNow();
    if (!deadline) return {std::nullopt, Silence::unusable};
    return exchangeUntil(path, text, *deadline);
}

OSCClient::Outcome OSCClient::exchangeUntil(std::string_view path, const std::optional<std::string>& text, Deadline deadline) const
{
    Message message{.address = std::string(path), .args = {}};
    if (text) message.args.emplace_back(*text);
    Silence silence = Silence::unusable;
    const std::optional<Message> reply = transportUntil(message, deadline, silence);
    if (!reply) return {std::nullopt, silence};
    for (const Arg& arg : reply->args)
        if (const auto* s = std::get_if<std::string>(&arg)) return {*s, silence};
    return {std::string("ok"), silence};
}

}  // namespace selvy::link
