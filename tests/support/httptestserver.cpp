#include "tests/support/httptestserver.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

HttpTestServer::HttpTestServer(QObject* parent)
    : QObject(parent)
{
}

HttpTestServer::~HttpTestServer() = default;

bool HttpTestServer::listen()
{
    return start(std::make_unique<QTcpServer>(), "http");
}

bool HttpTestServer::listenTls(const QSslCertificate& certificate, const QSslKey& key)
{
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(configuration);
    return start(std::move(server), "https");
}

bool HttpTestServer::start(std::unique_ptr<QTcpServer> server, const char* scheme)
{
    m_server = std::move(server);
    m_scheme = QString::fromLatin1(scheme);
    // QSslServer hands out a connection only once its handshake is done.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &HttpTestServer::accept);
    return m_server->listen(QHostAddress::LocalHost);
}

QString HttpTestServer::url(const QString& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(m_scheme).arg(m_server->serverPort()).arg(path);
}

void HttpTestServer::serve(const QString& path, const QByteArray& body, int status)
{
    m_responses.insert(path, {status, body});
}

QString HttpTestServer::refusedUrl(const QString& path)
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
}

void HttpTestServer::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        auto head = std::make_shared<QByteArray>();
        auto read = [this, socket, head] {
            if (head->contains("\r\n\r\n"))
                return;
            head->append(socket->readAll());
            if (head->contains("\r\n\r\n"))
                answer(socket, *head);
        };
        connect(socket, &QIODevice::readyRead, this, read);
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        read();
    }
}

void HttpTestServer::answer(QTcpSocket* socket, const QByteArray& head)
{
    // "GET /path HTTP/1.1"
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QString path = requestLine.size() > 1 ? QString::fromUtf8(requestLine[1]) : QString();
    m_requests.append(path);

    const Response response = m_responses.value(path, m_fallback);
    if (response.answered) {
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(response.status)
            + (response.status == 200 ? " OK" : " Not Found") + "\r\n";
        reply += "Content-Type: application/octet-stream\r\n";
        reply += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        reply += "Connection: close\r\n\r\n";
        reply += response.body;
        socket->write(reply);
        socket->disconnectFromHost();
    }
    emit requested(path);
}
