#include "osc/NetworkPageFetcher.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace kestrova {

NetworkPageFetcher::NetworkPageFetcher(Limits limits, QObject* parent)
    : QObject(parent), m_limits(limits), m_network(new QNetworkAccessManager(this))
{
}

NetworkPageFetcher::~NetworkPageFetcher() = default;

void NetworkPageFetcher::fetch(const QUrl& url, Done done)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    // Without a limit of its own a page that never answers would keep the scan (and Refresh)
    // waiting for good; a body over the cap would be read whole into memory.
    request.setTransferTimeout(m_limits.timeoutMs);
    QNetworkReply* reply = m_network->get(request);
    const int64_t cap = m_limits.maxBytes;
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, cap, tooLarge](qint64 received, qint64 total) {
        if (received > cap || total > cap) {
            *tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [reply, done, tooLarge] {
        reply->deleteLater();
        // Any answer the server gives is a page, an error page ("404 Not Found") included: its
        // body is read like any other. Only a reply that brought no answer (no connection, a
        // wrong address, cut off by the timeout or the size cap) gives nothing.
        const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        const bool cutOff = reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError;
        if (*tooLarge || cutOff || (reply->error() != QNetworkReply::NoError && !answered)) {
            done(std::nullopt);
            return;
        }
        done(reply->readAll());
    });
}

}  // namespace kestrova
