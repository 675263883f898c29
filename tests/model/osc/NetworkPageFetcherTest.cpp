#include "model/ModelTestSupport.h"
#include "osc/NetworkPageFetcher.h"
#include "support/LoopbackPageServer.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::waitUntil;

using LoopbackServer = testing::LoopbackPageServer;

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

TEST(NetworkPageFetcher, AnAnswerThatIsNoSuccessGivesNothing)
{
    // The server's "not found" page links its own site: none of it is documentation.
    for (const char* status : {"404 Not Found", "500 Internal Server Error", "403 Forbidden"}) {
        LoopbackServer server("<a href=\"/home/start\">see /global/play</a>", false, status);
        NetworkPageFetcher fetcher(NetworkPageFetcher::Limits{1024, 5000});
        const auto result = fetchOnce(fetcher, server.url());
        ASSERT_TRUE(result) << status;
        EXPECT_FALSE(*result) << status;
    }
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
