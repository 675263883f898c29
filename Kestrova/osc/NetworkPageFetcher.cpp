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
        // Only a page the server gives gives commands: an error page ("404 Not Found") is no
        // documentation, and its links would read as commands. A reply without a response, with
        // a status other than success, cut off by the timeout or the size cap, or led off
        // http(s) gives nothing.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const bool succeeded = status.isValid() && status.toInt() >= 200 && status.toInt() < 300;
        const bool cutOff = reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError;
        if (*tooLarge || !succeeded || cutOff || !isFetchableAddress(reply->url())) {
            done(std::nullopt);
            return;
        }
        done(reply->readAll());
    });
}

}  // namespace kestrova
