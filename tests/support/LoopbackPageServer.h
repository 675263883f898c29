#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace kestrova::testing {

/// A one-page HTTP server on the loopback address: answers every request with `body` under
/// `status` ("404 Not Found"), or never answers when `silent`.
class LoopbackPageServer {
public:
    LoopbackPageServer(QByteArray body, bool silent, QByteArray status = "200 OK")
        : m_body(std::move(body)), m_silent(silent), m_status(std::move(status))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    if (m_silent) return;
                    socket->write("HTTP/1.1 " + m_status + "\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(m_body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + m_body);
                    socket->flush();
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/osc").arg(m_server.serverPort())); }

    /// A loopback address nothing listens on: a port that was free a moment ago.
    static QUrl closedAddress()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return QUrl(QStringLiteral("http://127.0.0.1:%1/osc").arg(port));
    }

private:
    QTcpServer m_server;
    QByteArray m_body;
    bool m_silent;
    QByteArray m_status;
};

}  // namespace kestrova::testing
