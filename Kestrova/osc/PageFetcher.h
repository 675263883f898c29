#pragma once

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <optional>

namespace kestrova {

/// Downloads documentation pages for the OSC command scan. Implementations cap the body's size
/// and give up after a timeout; tests use a fake.
class PageFetcher {
public:
    /// The body of the answer (an error page's too), or absent for a transport failure (no
    /// answer at all), a body over the cap or a timeout.
    using Done = std::function<void(std::optional<QByteArray>)>;

    virtual ~PageFetcher() = default;
    /// Starts the download; `done` runs exactly once, on the calling (main) thread, later.
    virtual void fetch(const QUrl& url, Done done) = 0;
};

}  // namespace kestrova
