/*
 * Fetches pages through NetworkPageFetcher and checks what its callback receives: the body, or
 * nothing. The tests start a local server, write a scratch file or use a data address, then pass
 * the address to fetchOnce, which waits for the callback. A body over the cap, a timeout and an
 * absent file give the same empty answer, while an HTTP error status still gives its body.
 */
#include "model/ModelTestSupport.h"
#include "osc/NetworkPageFetcher.h"
#include "support/LoopbackPageServer.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::waitUntil;

using LoopbackServer = testing::LoopbackPageServer;

// The outer optional tells whether the callback ran, the inner one whether it brought a body.
// Tests check the outer one first, so a callback that did not come is not mistaken for an empty
// answer.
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

TEST(NetworkPageFetcher, AnErrorPageIsReadLikeAnyOther)
{
    // The answer itself is not looked at: the body of an error page is the page.
    for (const char* status : {"404 Not Found", "500 Internal Server Error", "403 Forbidden"}) {
        LoopbackServer server("<a href=\"/home/start\">see /global/play</a>", false, status);
        NetworkPageFetcher fetcher(NetworkPageFetcher::Limits{1024, 5000});
        const auto result = fetchOnce(fetcher, server.url());
        ASSERT_TRUE(result) << status;
        ASSERT_TRUE(*result) << status;
        EXPECT_EQ(**result, QByteArray("<a href=\"/home/start\">see /global/play</a>")) << status;
    }
}

TEST(NetworkPageFetcher, ABodyOverTheCapGivesNothing)
{
    // The body is 64 times the cap, and no cut-off part of it may come back.
    LoopbackServer server(QByteArray(64 * 1024, 'x'), false);
    NetworkPageFetcher fetcher(NetworkPageFetcher::Limits{1024, 5000});
    const auto result = fetchOnce(fetcher, server.url());
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
}

TEST(NetworkPageFetcher, AServerThatNeverAnswersTimesOut)
{
    // The second argument keeps the server silent, so only the fetcher's own short time limit can
    // end the wait.
    LoopbackServer server("", true);
    NetworkPageFetcher fetcher(NetworkPageFetcher::Limits{1024, 300});
    const auto result = fetchOnce(fetcher, server.url());
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
}

TEST(NetworkPageFetcher, AddressesOtherThanWebPagesAreReadToo)
{
    const testing::ScratchFolder folder("fetch-file");
    const std::filesystem::path notes = folder.path() / "osc.txt";
    testing::writeFileBytes(notes, "see /setlist/go");
    NetworkPageFetcher fetcher;
    const auto file = fetchOnce(fetcher, QUrl::fromLocalFile(QString::fromStdString(notes.string())));
    ASSERT_TRUE(file && *file);
    EXPECT_EQ(**file, QByteArray("see /setlist/go"));
    // The content is in the address itself, so neither a server nor a file takes part.
    const auto data = fetchOnce(fetcher, QUrl("data:text/plain,/global/play"));
    ASSERT_TRUE(data && *data);
    EXPECT_EQ(**data, QByteArray("/global/play"));
    // A file that is not there brings no answer.
    const auto missing = fetchOnce(fetcher, QUrl::fromLocalFile(QString::fromStdString((folder.path() / "gone.txt").string())));
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
}

}  // namespace
}  // namespace kestrova
