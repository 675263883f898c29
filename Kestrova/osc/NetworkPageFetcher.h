#pragma once

#include "osc/PageFetcher.h"

#include <QObject>

#include <cstdint>
#include <memory>

class QNetworkAccessManager;

namespace kestrova {

/// `PageFetcher` over Qt Network: redirects that may not lead to a less safe scheme, at most
/// `maxBytes` of body, and a transfer timeout.
class NetworkPageFetcher : public QObject, public PageFetcher {
    Q_OBJECT
public:
    struct Limits {
        int64_t maxBytes = 4 * 1024 * 1024;
        int timeoutMs = 20000;
    };

    explicit NetworkPageFetcher(Limits limits, QObject* parent = nullptr);
    explicit NetworkPageFetcher(QObject* parent = nullptr) : NetworkPageFetcher(Limits{}, parent) {}
    ~NetworkPageFetcher() override;

    void fetch(const QUrl& url, Done done) override;

private:
    Limits m_limits;
    QNetworkAccessManager* m_network;
};

}  // namespace kestrova
