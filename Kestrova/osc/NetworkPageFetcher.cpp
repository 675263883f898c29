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
    if (!isFetchableAddress(url)) {
        QMetaObject::invokeMethod(this, [done] { done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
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
        // An error page is still a page: its body is scanned like any other. A reply without a
        // response, cut off by the timeout or the size cap, or led off http(s) gives nothing.
        const bool responded = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        const bool cutOff = reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError;
        if (*tooLarge || !responded || cutOff || !isFetchableAddress(reply->url())) {
            done(std::nullopt);
            return;
        }
        done(reply->readAll());
    });
}

}  // namespace kestrova
