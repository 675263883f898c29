#pragma once

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <optional>

namespace kestrova {

/// Downloads documentation pages for the OSC command scan. Implementations accept only http
/// and https addresses, cap the body's size and give up after a timeout; tests use a fake.
class PageFetcher {
public:
    /// The body of a successful (2xx) answer, or absent for a transport failure, an answer
    /// that is no success (an error page), a refused address, a body over the cap or a timeout.
    using Done = std::function<void(std::optional<QByteArray>)>;

    virtual ~PageFetcher() = default;
    /// Starts the download; `done` runs exactly once, on the calling (main) thread, later.
    virtual void fetch(const QUrl& url, Done done) = 0;
};

/// True for an absolute http or https address with a host: the only pages the scan reads.
bool isFetchableAddress(const QUrl& url);

}  // namespace kestrova
