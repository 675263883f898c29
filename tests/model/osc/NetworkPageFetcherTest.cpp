#include "model/ModelTestSupport.h"
#include "osc/NetworkPageFetcher.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace kestrova {
namespace {

using testing::waitUntil;

/// A one-page HTTP server on the loopback address: answers every request with `body`, or
/// never answers when `silent`.
class LoopbackServer {
public:
    LoopbackServer(QByteArray body, bool silent) : m_body(std::move(body)), m_silent(silent)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    if (m_silent) return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(m_body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + m_body);
                    socket->flush();
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/osc").arg(m_server.serverPort())); }

private:
    QTcpServer m_server;
    QByteArray m_body;
    bool m_silent;
};

std::optional<std::optional<QByteArray>> fetchOnce(NetworkPageFetcher& fetcher, const QUrl& url)
{
    std::optional<std::optional<QByteArray>> result;
    fetcher.fetch(url, [&](std::optional<QByteArray> body) { result = std::move(body); });
    waitUntil([&] { return result.has_value(); });
    return result;
}

TEST(NetworkPageFetcher, ReadsAPageWithinTheCap)
{
    LoopbackServer server("see /global/play", false);
    NetworkPageFetcher fetcher(NetworkPageFetcher::Limits{1024, 5000});
    const auto result = fetchOnce(fetcher, server.url());
    ASSERT_TRUE(result);
    ASSERT_TRUE(*result);
    EXPECT_EQ(**result, QByteArray("see /global/play"));
}

TEST(NetworkPageFetcher, ABodyOverTheCapGivesNothing)
{
    LoopbackServer server(QByteArray(64 * 1024, 'x'), false);
    NetworkPageFetcher fetcher(NetworkPageFetcher::Limits{1024, 5000});
    const auto result = fetchOnce(fetcher, server.url());
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
}

TEST(NetworkPageFetcher, AServerThatNeverAnswersTimesOut)
{
    LoopbackServer server("", true);
    NetworkPageFetcher fetcher(NetworkPageFetcher::Limits{1024, 300});
    const auto result = fetchOnce(fetcher, server.url());
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
}

TEST(NetworkPageFetcher, AddressesOtherThanWebPagesAreRefusedUnread)
{
    NetworkPageFetcher fetcher;
    for (const char* address : {"file:///etc/hostname", "ftp://127.0.0.1/osc", "data:text/plain,/global/play"}) {
        const auto result = fetchOnce(fetcher, QUrl(address));
        ASSERT_TRUE(result) << address;
        EXPECT_FALSE(*result) << address;
    }
}

}  // namespace
}  // namespace kestrova
